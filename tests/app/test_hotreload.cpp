// Reloading the content during a battle session: a tower's changed definition is what the restarted battle
// builds; a broken file keeps the previous content, names itself on screen, and is taken once it is fixed.

#include "game/test_board_support.h"

#include "app/HotReload.h"
#include "engine/Label.h"

#include <filesystem>
#include <regex>

using namespace boardtest;

namespace
{

namespace fs = std::filesystem;

constexpr const char* kGun = "ini/units/gun1.xml";

// The gun's definition with another damage.
std::string withDamage(const std::string& text, int damage)
{
    return std::regex_replace(text, std::regex("damage=\"[0-9.]+\""),
                              "damage=\"" + std::to_string(damage) + "\"");
}

} // namespace

class HotReloadTest : public BattleEnv
{
protected:
    void SetUp() override
    {
        BattleEnv::SetUp();
        // The content the session plays is a copy, so that the test can edit it as a designer does.
        fs::copy(fixtures(), _content.path(), fs::copy_options::recursive);
        auto* files = eng::FileUtils::getInstance();
        files->setResourceRoot(_content.dir());
        files->setSearchPaths({""});
        restart();
    }

    void TearDown() override
    {
        battle = Battle();
        BattleEnv::TearDown();
        // The tables the reloads filled from the copy are filled again from the content now in place.
        HotReload::invalidateContentCaches();
    }

    // The session's battle from its start.
    void restart()
    {
        battle = Battle();
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
        battle = start(GameMode::normal);
        step(1);
    }

    // The damage of a gun built now on the first open place.
    float gunDamage()
    {
        for (const auto& place : battle.board->getTowerPlaces())
            if (place->getActive())
            {
                IntrusivePtr<Unit> tower = battle.board->createTower("gun", place, false);
                return tower ? tower->getEffect().damage : -1.f;
            }
        ADD_FAILURE() << "no open place";
        return -1.f;
    }

    testsupport::TempDir _content;
    Battle battle;
};

TEST_F(HotReloadTest, AChangedTowerIsBuiltWithItsNewDamageAndABrokenFileKeepsThePreviousContent)
{
    ASSERT_FLOAT_EQ(gunDamage(), 25.f);
    HotReload reload;
    int restarts = 0;
    reload.setRestart(
        [&]
        {
            ++restarts;
            restart();
        });
    EXPECT_TRUE(reload.reload().reloaded.empty()) << "nothing changed yet";
    EXPECT_EQ(restarts, 0);

    const fs::path gun = _content.path() / kGun;
    const std::string original = testsupport::readFile(gun);
    testsupport::writeFile(gun, withDamage(original, 60));
    HotReload::Report report = reload.reload();
    ASSERT_EQ(report.reloaded, std::vector<std::string>{kGun});
    EXPECT_TRUE(report.errors.empty());
    EXPECT_TRUE(report.restarted);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(battle.board->getTick(), 1) << "the battle starts again";
    EXPECT_FLOAT_EQ(gunDamage(), 60.f);

    // A half-saved file: the error names it, on screen too, and the battle goes on with 60.
    testsupport::writeFile(gun, "<unit name=\"gun\"><effects><positive damage=\"90\"/></effects>");
    report = reload.reload();
    EXPECT_TRUE(report.reloaded.empty());
    EXPECT_FALSE(report.restarted);
    EXPECT_EQ(restarts, 1);
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_EQ(report.errors[0].rfind(std::string(kGun) + ": ", 0), 0u) << report.errors[0];
    EXPECT_NE(report.errors[0].find("its previous content stays"), std::string::npos);
    auto* label = dynamic_cast<eng::Label*>(battle.scene->getChildByName(HotReload::kErrorLabel));
    ASSERT_NE(label, nullptr) << "the error is shown over the running scene";
    EXPECT_NE(label->getString().find(kGun), std::string::npos) << label->getString();
    restart();
    EXPECT_FLOAT_EQ(gunDamage(), 60.f) << "the previous content stays";
    EXPECT_TRUE(reload.reload().errors.empty()) << "an unchanged broken file is reported once";

    // Fixed: taken, and the previous copy no longer hides it.
    testsupport::writeFile(gun, withDamage(original, 75));
    report = reload.reload();
    EXPECT_EQ(report.reloaded, std::vector<std::string>{kGun});
    EXPECT_EQ(restarts, 2);
    EXPECT_FLOAT_EQ(gunDamage(), 75.f);

    // A removed file is kept too.
    fs::remove(gun);
    report = reload.reload();
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_EQ(report.errors[0], std::string(kGun) + " was removed; its previous content stays");
    restart();
    EXPECT_FLOAT_EQ(gunDamage(), 75.f);
}
