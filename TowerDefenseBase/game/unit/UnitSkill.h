#pragma once
// Base of the skills a unit carries beside its behaviour machine (healing, timed events, shield and rage
// counters, sniping). The concrete kinds are built by tag name through the builder table below, which the
// skill sources fill; the unit's definition names them inside its "skills" element.

#include "engine/Ref.h"
#include "ml/IntrusivePtr.h"

#include <functional>
#include <string>

namespace pugi
{
class xml_node;
}
class Unit;

class UnitSkill : public eng::Ref
{
public:
    ~UnitSkill() override;
    virtual void update(float dt, Unit* unit) = 0;
    virtual void onDamage(float amount);
    // Whether the skill is executing now and holds its unit.
    virtual bool execution();
    virtual const std::string& getOnlyState() const { return _onlyState; }
    virtual const std::string& getNeedUnitSkill() const { return _needUnitSkill; }
    virtual int getNeedUnitSkillLevel() const { return _needUnitSkillLevel; }

    Unit* getUnit() const { return _unit; }
    // Reads "onlystate", "unitskill" and "unitskilllevel"; true only when a unit is given.
    bool init(const pugi::xml_node& node, Unit* unit);

    // Builders of the skill kinds by element tag ("medic", "runeventsbytime", ...).
    using Builder = std::function<IntrusivePtr<UnitSkill>(const pugi::xml_node& node, Unit* unit)>;
    static void book(const std::string& tag, Builder builder);
    // Null for a tag without a builder, or when the builder refuses.
    static IntrusivePtr<UnitSkill> build(const std::string& tag, const pugi::xml_node& node, Unit* unit);

protected:
    Unit* _unit = nullptr;
    std::string _onlyState;
    std::string _needUnitSkill;
    int _needUnitSkillLevel = 0;
};

// A skill that sets one of its unit's damage rates while active (the counter skill: type "shield" or "rage"
// and its value). The unit reads it in skillActivated and skillDeactivated.
class UnitSkillRateSource
{
public:
    virtual ~UnitSkillRateSource() = default;
    virtual float getValue() const = 0;
    virtual const std::string& getType() const = 0;
};
