/*
 * Keeps a unit's effect record. load() fills the unit's own attack and defence values, and
 * applyEffects() turns an attacker's values into entries in the victim's negative part, with the
 * victim's resistances worked in. update() then runs the timers down, while
 * currentVelocityFactor() and timedDamage() read the result without changing it.
 */
#include "TowerDefenseBase/game/effects.h"

#include "TowerDefenseBase/game/unit/UnitValues.h"
#include "ml/common.h"

#include <pugixml.hpp>

#include <algorithm>

namespace
{

// Stops at exactly 0, so a long frame cannot leave a negative time behind.
float countDown(float value, float dt)
{
    return std::max(0.f, value - dt);
}

// A resistance divides the damage taken; zero or below would make it infinite, so such a value is refused.
float resistance(const pugi::xml_node& node, const char* name, const std::string& source)
{
    const float value = unitvalues::attrFloat(node, name, 1.f, source);
    if (value > 0.f) return value;
    unitvalues::logBadValue(source, name, node.attribute(name).as_string());
    return 1.f;
}

} // namespace

mlEffect::mlEffect(Unit* owner) : _owner(owner) {}

// Fields are copied by hand, so a new one must be added here or assignment will drop it. The
// defaulted copy constructor differs: it takes over the owner too.
mlEffect& mlEffect::operator=(const mlEffect& other)
{
    if (this == &other) return *this;
    Unit* owner = _owner;
    negative = other.negative;
    damage = other.damage;
    armor = other.armor;
    isCanStoppedMove = other.isCanStoppedMove;
    fireRate = other.fireRate;
    iceRate = other.iceRate;
    electroRate = other.electroRate;
    velocityRate = other.velocityRate;
    fireTime = other.fireTime;
    iceTime = other.iceTime;
    electroTime = other.electroTime;
    velocityTime = other.velocityTime;
    fireResist = other.fireResist;
    electroResist = other.electroResist;
    iceResist = other.iceResist;
    _owner = owner;
    return *this;
}

void mlEffect::load(const pugi::xml_node& node, const std::string& source)
{
    const std::string where = source.empty() ? std::string("effects") : source + ": effects";
    // A missing child gives an empty node, whose attributes all read as absent.
    const pugi::xml_node neg = node.child("negative");
    const pugi::xml_node pos = node.child("positive");
    using unitvalues::attrFloat;

    negative.velocityMoveRate = attrFloat(neg, "velocityMoveRate", 1.f, where);
    negative.velocityMoveTimeLeft = attrFloat(neg, "velocityMoveTimeLeft", 0.f, where);

    damage = attrFloat(pos, "damage", 0.f, where);
    fireRate = attrFloat(pos, "fireRate", 0.f, where);
    iceRate = attrFloat(pos, "iceRate", 0.f, where);
    electroRate = attrFloat(pos, "electroRate", 0.f, where);
    // The neutral value is 1, not 0: it is a speed factor, and 0 would bring the target to a halt.
    velocityRate = attrFloat(pos, "velocityRate", 1.f, where);
    fireTime = attrFloat(pos, "fireTime", 0.f, where);
    iceTime = attrFloat(pos, "iceTime", 0.f, where);
    electroTime = attrFloat(pos, "electroTime", 0.f, where);
    velocityTime = attrFloat(pos, "velocityTime", 0.f, where);
    isCanStoppedMove = strToBool(pos.attribute("isCanStoppedMove").as_string());
    armor = attrFloat(pos, "armor", 0.f, where);
    fireResist = resistance(pos, "fireResist", where);
    electroResist = resistance(pos, "electroResist", where);
    iceResist = resistance(pos, "iceResist", where);
}

void mlEffect::update(float dt)
{
    negative.fire.time = countDown(negative.fire.time, dt);
    negative.ice.time = countDown(negative.ice.time, dt);
    negative.electro.time = countDown(negative.electro.time, dt);
    negative.velocityMoveTimeLeft = countDown(negative.velocityMoveTimeLeft, dt);
    if (negative.fire.time <= 0.f) negative.fireTotal = 0.f;
    if (negative.ice.time <= 0.f) negative.iceTotal = 0.f;
    if (negative.electro.time <= 0.f) negative.electroTotal = 0.f;
}

// Totals add up over hits, while time and rate each keep their maximum. Against fireResist 2, a
// hit of rate 10 for 3 s adds 15 to the total and sets rate 5, time 3. A second of rate 4 for 4 s
// adds 8, making 23, and leaves rate 5 with time 4.
void mlEffect::applyEffects(const mlEffect& d)
{
    negative.iceTotal += std::max(0.f, d.iceRate * d.iceTime / iceResist);
    negative.fireTotal += std::max(0.f, d.fireRate * d.fireTime / fireResist);
    negative.electroTotal += std::max(0.f, d.electroRate * d.electroTime / electroResist);

    auto strongest = [](Negative::Damage& kind, float time, float rate)
    {
        kind.time = std::max(0.f, std::max(kind.time, time));
        kind.rate = std::max(0.f, std::max(kind.rate, rate));
    };
    strongest(negative.fire, d.fireTime, d.fireRate / fireResist);
    strongest(negative.ice, d.iceTime, d.iceRate / iceResist);
    strongest(negative.electro, d.electroTime, d.electroRate / electroResist);

    negative.velocityMoveTimeLeft = std::max(negative.velocityMoveTimeLeft, d.velocityTime);
    // The smaller factor is the stronger slow: 0.5 wins over 0.8.
    negative.velocityMoveRate = std::max(0.f, std::min(negative.velocityMoveRate, d.velocityRate));
}

float mlEffect::currentVelocityFactor() const
{
    if (negative.velocityMoveTimeLeft > 0.f) return std::max(0.f, negative.velocityMoveRate);
    return 1.f;
}

float mlEffect::timedDamage(float dt) const
{
    // A frame longer than the time left is charged only for that time: rate 10 with 0.2 s left and
    // dt 0.5 gives 2. Resistances are already in the rates and are not applied again.
    auto part = [dt](const Negative::Damage& kind)
    { return kind.rate * std::max(0.f, std::min(dt, kind.time)); };
    return std::max(0.f, part(negative.fire) + part(negative.ice) + part(negative.electro));
}
