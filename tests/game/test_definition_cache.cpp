// Unit definitions are read from disk once and copied for every unit after that: a unit built from the
// parsed copy must be the unit built from the file, templates and all.

#include "test_unit_support.h"

#include "engine/Action.h"
#include "ml/loadxml/xmlLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace unittest;
namespace fs = std::filesystem;

namespace
{

void describeNode(const eng::Node& node, const std::string& indent, std::ostringstream& out)
{
    out << indent << node.getName() << " pos " << node.getPosition().x << "," << node.getPosition().y
        << " scale " << node.getScaleX() << "," << node.getScaleY() << " rot " << node.getRotation() << " z "
        << node.getLocalZOrder() << " visible " << node.isVisible() << " opacity "
        << static_cast<int>(node.getOpacity()) << " children " << node.getChildrenCount() << "\n";
    for (const eng::Node* child : node.getChildren())
        describeNode(*child, indent + "  ", out);
}

// Everything a definition sets on a unit, as text.
std::string describe(const Unit& unit)
{
    std::ostringstream out;
    out << "type " << static_cast<int>(unit.getType()) << " health " << unit.getHealth() << " radius "
        << unit.getRadius() << " velocity " << unit.getMover().getDefaultVelocity() << " layer "
        << unit.getUnitLayer() << " targets " << unit.getAllowTargets() << " max " << unit.getMaxTargets()
        << " lifecost " << unit.getLifeCost() << " exp " << unit.getExp() << " maxlevel "
        << unit.getMaxLevel() << " bullet " << unit.getBullet() << " linetrap " << unit.getLineTrap()
        << " onshoot " << unit.getEffectOnShoot() << " sector " << unit.getDamageBySector() << "\n";
    const mlEffect& e = unit.getEffect();
    out << "effect " << e.damage << " " << e.armor << " " << e.fireRate << " " << e.fireTime << " "
        << e.iceRate << " " << e.electroRate << " " << e.velocityRate << " " << e.velocityTime << "\n";
    for (const auto& [angle, p] : unit.getBulletParams())
        out << "bullet_params " << angle << " " << p.rotation << " " << p.offset.x << "," << p.offset.y
            << "\n";
    for (float h : unit.getHealthStates())
        out << "healthstate " << h << "\n";
    out << "mover " << unit.getMover().getAngleThresold();
    for (unsigned a : unit.getMover().getAllowAngles())
        out << " " << a;
    out << "\nmachine " << unit.current_state_tag() << " " << unit.getCockingDuration() << " "
        << unit.getRelaxationDuration() << " " << unit.getChargingDuration() << " "
        << unit.getWaitTargetDuration() << " " << unit.getDeathDuration() << " " << unit.getEnterDuration()
        << " " << unit.getFireReadyDelay() << " " << unit.getChargeVolume() << "\n";
    for (int tag = MachineUnit::state_enter; tag <= MachineUnit::state_death; ++tag)
    {
        out << "state " << tag << ":";
        for (FiniteState::Tag next : unit.state(tag).transitions())
            out << " " << next;
        out << "\n";
    }
    for (const auto& [key, value] : unit.getParamCollection())
        out << "param " << key << "=" << value << "\n";
    for (const auto& [name, action] : unit.getActions())
    {
        out << "action " << name;
        if (auto* timed = dynamic_cast<eng::FiniteTimeAction*>(action.ptr()))
            out << " " << timed->getDuration();
        out << "\n";
    }
    for (const auto& [name, list] : unit.getEvents())
        out << "events " << name << " " << list.size() << "\n";
    out << "skills " << unit.getSkills().size() << "\n";
    describeNode(unit, "", out);
    return out.str();
}

class DefinitionCacheTest : public UnitEnvTest
{
protected:
    void SetUp() override
    {
        UnitEnvTest::SetUp();
        // The fixture definitions copied to the scratch folder, which is searched first, so that the test may
        // change them behind the engine's back.
        const fs::path units = fs::path(fixtures()) / "ini/units";
        for (const auto& entry : fs::recursive_directory_iterator(units))
            if (entry.is_regular_file())
                writeContent("ini/units/" + fs::relative(entry.path(), units).string(),
                             testsupport::readFile(entry.path()));
        xmlLoader::purgeDocumentCache();
    }

    // Replaces every copied definition without telling the engine.
    void replaceAllBehindTheEnginesBack()
    {
        for (const auto& entry : fs::recursive_directory_iterator(_scratch.path() / "ini/units"))
            if (entry.is_regular_file())
                std::ofstream(entry.path(), std::ios::trunc) << "<unit name=\"changed\" health=\"1\"/>";
    }
};

} // namespace

TEST_F(DefinitionCacheTest, AUnitFromTheParsedCopyEqualsTheUnitFromTheFile)
{
    // Plain and templated units, a template of a template, a bullet, a trap and a hero.
    const char* files[] = {"soldier.xml",          "gun3.xml",
                           "berserk.xml",          "medic.xml",
                           "tesla1.xml",           "bullets/gun_bullet.xml",
                           "traps/spike_trap.xml", "hero/hero1.xml"};
    std::vector<std::string> fromDisk;
    for (const char* file : files)
    {
        IntrusivePtr<ProbeUnit> unit = makeUnit(file);
        fromDisk.push_back(describe(*unit));
        EXPECT_NE(unit->getName(), "changed");
    }
    EXPECT_GE(xmlLoader::documentCacheSize(), std::size(files));

    replaceAllBehindTheEnginesBack();
    for (size_t i = 0; i < std::size(files); ++i)
    {
        IntrusivePtr<ProbeUnit> unit = makeUnit(files[i]);
        EXPECT_EQ(describe(*unit), fromDisk[i]) << files[i];
        // Twice: the first copy's loading must not have used up the parsed document.
        IntrusivePtr<ProbeUnit> again = makeUnit(files[i]);
        EXPECT_EQ(describe(*again), fromDisk[i]) << files[i];
    }

    // A content reload drops the parsed files: the units are read from disk again.
    xmlLoader::purgeDocumentCache();
    for (const char* file : files)
    {
        IntrusivePtr<ProbeUnit> unit = makeUnit(file);
        EXPECT_EQ(unit->getName(), "changed") << file;
        EXPECT_FLOAT_EQ(unit->getHealth(), 1.f) << file;
    }
}
