/*
 * Answers questions about a unit from records kept by name in _infos. On a miss, fetch reads the
 * unit's file, fills gaps in its first element from the template chain, and stores the resulting
 * record. The merging happens only in the loaded document, not in the file. A name whose file
 * cannot be read gets no record, so the next question tries the file again.
 */
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"

#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/UnitValues.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/XmlFile.h"

#include <pugixml.hpp>

#include <set>

namespace
{

std::string unitFile(const std::string& name)
{
    return "ini/units/" + name + ".xml";
}

// A missing or broken file is logged with its name (and line) by the reader.
bool openFirstElement(const std::string& path, pugi::xml_document& doc)
{
    return eng::readXmlFile(doc, path) == eng::XmlRead::ok;
}

} // namespace

bool mlUnitInfo::isUnitExist(const std::string& name)
{
    // The file is looked for first, so asking about a name without a file does not end in the
    // reader's log.
    if (_infos.count(name) == 0 && eng::FileUtils::getInstance()->isFileExist(unitFile(name))) fetch(name);
    return _infos.count(name) != 0;
}

const mlUnitInfo::Info& mlUnitInfo::info(const std::string& name)
{
    // Static because info returns a reference, which must outlive the call.
    static const Info zero;
    if (_infos.count(name) == 0) fetch(name);
    auto it = _infos.find(name);
    return it != _infos.end() ? it->second : zero;
}

void mlUnitInfo::fetch(const std::string& name)
{
    const std::string path = unitFile(name);
    pugi::xml_document doc;
    if (!openFirstElement(path, doc)) return;
    pugi::xml_node element = doc.first_child();

    // Each template adds the attributes the element does not have yet; a template that names an earlier
    // file of the chain would never end the walk, so the chain stops there.
    std::set<std::string> visited{path};
    while (pugi::xml_attribute templ = element.attribute("template"))
    {
        const std::string file = templ.as_string();
        // Removed so that the template's own "template" attribute can be copied in below and carry
        // the chain on. If the template cannot be read or names no other, the loop ends.
        element.remove_attribute(templ);
        if (file.empty()) break;
        if (!visited.insert(file).second)
        {
            eng::log("mlUnitInfo: [%s]: the template chain returns to [%s]; stopped there", path.c_str(),
                     file.c_str());
            break;
        }
        pugi::xml_document templateDoc;
        if (!openFirstElement(file, templateDoc)) continue;
        // Values nearer to the unit win: with velocity 5 in the unit and velocity 3, health 10 in
        // the template, the result is velocity 5, health 10. Only attributes are merged, not child
        // elements.
        for (pugi::xml_attribute a = templateDoc.first_child().first_attribute(); a; a = a.next_attribute())
            if (!element.attribute(a.name())) element.append_attribute(a.name()).set_value(a.value());
    }

    Info info;
    info.layer = element.attribute("unitlayer") ? strToUnitLayer(element.attribute("unitlayer").as_string())
                                                : static_cast<int>(kUnitLayerEarth);
    info.type = element.attribute("unittype")
                    ? static_cast<int>(strToUnitType(element.attribute("unittype").as_string()))
                    : static_cast<int>(UnitType::none);
    info.radius = unitvalues::attrFloat(element, "radius", 0.f, path);
    info.velocity = unitvalues::attrFloat(element, "velocity", 0.f, path);
    info.health = unitvalues::attrFloat(element, "health", 0.f, path);
    // pugixml gives an empty node for a missing child, so without these elements damage and armor
    // become 0.
    const pugi::xml_node positive = element.child("effects").child("positive");
    info.damage = unitvalues::attrFloat(positive, "damage", 0.f, path);
    info.armor = unitvalues::attrFloat(positive, "armor", 0.f, path);
    _infos[name] = info;
}
