#pragma once
// The effect record of a unit: what others have put on it (slow, damage over time) and its own attack and
// defence values, which its hits put on others.

#include <string>

namespace pugi
{
class xml_node;
}
class Unit;

class mlEffect
{
public:
    // What other units have done to the owner.
    struct Negative
    {
        struct Damage
        {
            float time = 0.f; // seconds left
            float rate = 0.f; // damage per second
        };

        float velocityMoveRate = 1.f;
        float velocityMoveTimeLeft = 0.f;
        Damage fire;
        Damage ice;
        Damage electro;
        // Damage announced by all hits of the kind (rate x time / resistance, summed); zeroed when the kind's
        // time runs out.
        float fireTotal = 0.f;
        float iceTotal = 0.f;
        float electroTotal = 0.f;
    };

    explicit mlEffect(Unit* owner = nullptr);
    // A copy takes over every value but keeps its own owner: a unit that borrows another record for a shot
    // stays the owner of its own.
    mlEffect(const mlEffect& other) = default;
    mlEffect& operator=(const mlEffect& other);

    // The "effects" element: "positive" and "negative" children. Every field is assigned; absent attributes
    // take their defaults (so an element resets values given earlier by root keys).
    // `source` names the file in log lines about bad values.
    void load(const pugi::xml_node& node, const std::string& source = std::string());

    // Counts the timed effects down by dt (not below 0); a kind whose time is over forgets its total.
    void update(float dt);

    // Puts the hit of `damager` on this record, with this record's resistances: the longest time and the
    // strongest rate or slow win.
    void applyEffects(const mlEffect& damager);

    // The slow factor in force: velocityMoveRate (not below 0) while the slow lasts, else 1.
    float currentVelocityFactor() const;
    // Damage over time of one frame of dt, taken after this frame's countdown (not below 0).
    float timedDamage(float dt) const;

    Unit* getOwner() const { return _owner; }
    void setOwner(Unit* owner) { _owner = owner; }

    Negative negative;

    float damage = 0.f;
    float armor = 0.f;
    bool isCanStoppedMove = false;
    float fireRate = 0.f;
    float iceRate = 0.f;
    float electroRate = 0.f;
    float velocityRate = 1.f;
    float fireTime = 0.f;
    float iceTime = 0.f;
    float electroTime = 0.f;
    float velocityTime = 1.f;
    float fireResist = 1.f;
    float electroResist = 1.f;
    float iceResist = 1.f;

private:
    Unit* _owner = nullptr;
};
