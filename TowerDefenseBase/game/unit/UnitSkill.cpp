/*
 * Skill kinds register a builder under a tag with book, and build looks the tag up and lets that
 * builder make the skill.
 */
#include "TowerDefenseBase/game/unit/UnitSkill.h"

#include <pugixml.hpp>

#include <map>

namespace
{

// Created on first use, so book also works while other sources' static objects are being
// initialised.
std::map<std::string, UnitSkill::Builder>& builders()
{
    static std::map<std::string, UnitSkill::Builder> table;
    return table;
}

} // namespace

UnitSkill::~UnitSkill() = default;

void UnitSkill::onDamage(float amount) {}

bool UnitSkill::execution()
{
    return false;
}

bool UnitSkill::init(const pugi::xml_node& node, Unit* unit)
{
    _unit = unit;
    _onlyState = node.attribute("onlystate").as_string();
    _needUnitSkill = node.attribute("unitskill").as_string();
    _needUnitSkillLevel = node.attribute("unitskilllevel").as_int(0);
    return unit != nullptr;
}

void UnitSkill::book(const std::string& tag, Builder builder)
{
    builders()[tag] = std::move(builder);
}

IntrusivePtr<UnitSkill> UnitSkill::build(const std::string& tag, const pugi::xml_node& node, Unit* unit)
{
    auto it = builders().find(tag);
    // An empty std::function would throw when called, so it counts as no builder.
    if (it == builders().end() || !it->second) return nullptr;
    return it->second(node, unit);
}
