#pragma once
// A landing troop: it guards the point it landed on (its base position) and fights creeps hand to hand.
// The board offers it only creeps near that point; the troop walks to the side of the creep it holds,
// stops it, fights it, and walks back to its point when no creep is left. Heroes derive from it.

#include "TowerDefenseBase/game/unit/Unit.h"

class UnitDesant : public Unit
{
public:
    static IntrusivePtr<UnitDesant> create(GameBoard* board, const std::string& directory,
                                           const std::string& file);

    ~UnitDesant() override;

    // The plain unit's init; the troop then guards the place it stands on until it is given another.
    bool init(GameBoard* board, const std::string& directory, const std::string& file) override;
    using Unit::init;

    // Only creeps within the troop's radius of its base position (whereever the troop stands).
    bool checkTargetByRadius(Unit* target) const override;
    // Keeps the creeps it holds while they are offered, takes more up to its max targets, stops those that
    // reach it, and decides between fighting, walking to the first one and walking back.
    void capture_targets(const Targets& targets) override;
    // Lets the held creeps go, then the unit's own clear.
    void clear() override;
    using Unit::setProperty;
    bool setProperty(const std::string& name, const std::string& value) override;
    // The plain death; the creeps it held walk on.
    void on_die() override;

    const eng::Vec2& getBasePosition() const { return _basePosition; }
    void setBasePosition(const eng::Vec2& position) { _basePosition = position; }
    float getHandRadius() const { return _handRadius; }
    float getHandRadiusSector() const { return _handRadiusSector; }
    const Targets& getHeldTargets() const { return _heldTargets; }

    // [own position, base position].
    std::vector<eng::Vec2> buildRouteToBase() const;
    // [own position, the side of the first held creep that faces the troop, just inside the hand radius].
    std::vector<eng::Vec2> buildRouteToTarget() const;
    // The first held creep is within the hand radius, to the left or right of the troop (within the hand
    // sector around 0 or 180 degrees).
    bool isNearestTarget() const;
    // Within 10 of the base position.
    bool isNearestBase() const;

protected:
    // Sends every held creep on its way and forgets it.
    void releaseHeldTargets();

    float _handRadius = 60.f;
    float _handRadiusSector = 30.f;
    Targets _heldTargets;
    eng::Vec2 _basePosition;
};
