#pragma once
// A projectile: flies from its shooter (the base) to a target along a straight or a parabolic path and hits
// on arrival with the base's attack values as they are at the moment of impact. The flight runs in the
// machine state "readyfire"; arriving sends the machine "die", and the hit happens on entering "death".

#include "TowerDefenseBase/game/unit/Unit.h"

class Bullet : public Unit
{
public:
    enum Trajectory : int
    {
        line = 0,
        parabolic = 1,
    };

    // Null when the bullet cannot be built (no base or no target, or the unit cannot be prepared).
    static IntrusivePtr<Bullet> create(GameBoard* board, const std::string& file, Unit* base, Unit* target,
                                       float rotation, const eng::Vec2& start);

    Bullet();
    ~Bullet() override;

    // Loads the definition from the file as the shooter names it, takes the base's sector flag and allowed
    // targets, aims at the target (body part and random spread) and stands at the start point.
    bool init(GameBoard* board, const std::string& file, Unit* base, Unit* target, float rotation,
              const eng::Vec2& start);
    using Unit::init;

    void update(float dt) override;
    // Drops base and target, then the unit's own clear.
    void clear() override;
    using Unit::setProperty;
    bool setProperty(const std::string& name, const std::string& value) override;
    // The hit (entry of "death").
    void on_die() override;
    // One frame of flight.
    void readyfire_update(float dt) override;

    // The position after this frame of flight; arriving moves the bullet and ends the flight.
    eng::Vec2 computePosition(float dt);
    eng::Vec2 computePositionLine(float dt);
    eng::Vec2 computePositionParabolic(float dt);
    // The target's position plus the aim offset, while not yet known or when steering.
    void updateTargetPoint();
    // Points the bullet at the point (rotation clockwise in degrees).
    void updateAngle(const eng::Vec2& point);
    // Faces the point and moves there with the drawing order of its place.
    using Unit::turn;
    void turn(const eng::Vec2& point);
    // A parabolic bullet without a height flies 200 high; the flight time starts at 0.
    void prepare();

    Unit* getBase() const { return _base.ptr(); }
    Unit* getTarget() const { return _target.ptr(); }
    Trajectory getTrajectory() const { return _trajectory; }
    const std::string& getBodyPart() const { return _bodyPart; }
    const eng::Vec2& getStartPoint() const { return _startPoint; }
    const eng::Vec2& getTargetPoint() const { return _targetPoint; }
    const eng::Vec2& getAimOffset() const { return _aimOffset; }
    bool getSteering() const { return _steering; }
    bool getStuck() const { return _stuck; }
    float getTriggerRadius() const { return _triggerRadius; }
    bool getTurnOnAppear() const { return _turnOnAppear; }
    float getParabolicHeight() const { return _parabolicHeight; }
    float getParabolicDuration() const { return _parabolicDuration; }
    float getElapsed() const { return _elapsed; }

private:
    // Drawing order at a place: sky bullets above everything, others by their height on the map.
    int zOrderAt(const eng::Vec2& position) const;
    // Ends a flight that hit nothing: no damage and no "on_die" event, but the board takes the bullet away.
    void endWithoutHit();
    // Moves the bullet into the target's "bullet_node" child (or the target) where it is on screen.
    void stickInto(Unit* target);

    std::string _bodyPart;
    Trajectory _trajectory = line;
    IntrusivePtr<Unit> _base;
    IntrusivePtr<Unit> _target;
    eng::Vec2 _startPoint;
    eng::Vec2 _targetPoint;
    eng::Vec2 _aimOffset;
    bool _steering = false;
    bool _stuck = false;
    float _triggerRadius = -1.f;
    bool _turnOnAppear = false;
    float _parabolicHeight = 0.f;
    float _elapsed = 0.f;
    float _parabolicDuration = 0.f;
    // The target's body part offset without the random spread: what the hit test measures against.
    eng::Vec2 _bodyOffset;
};
