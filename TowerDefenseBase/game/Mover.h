#pragma once
// Steps a unit along a list of points at a speed, reports every new position and picks the facing angle,
// among the angles the unit has animations for, that the direction of travel falls into.

#include "engine/Types.h"

#include <functional>
#include <vector>

namespace pugi
{
class xml_node;
}

class Mover
{
public:
    using OnChangePosition = std::function<void(const eng::Vec2& position)>;
    using OnFinish = std::function<void()>;

    Mover() = default;
    virtual ~Mover() = default;

    // The unit definition's "mover" element: params/allowangles@value (comma-separated degrees, appended)
    // and params/thresold@value (degrees).
    void load(const pugi::xml_node& node);

    // Starts the route from its first point. An empty route finishes at once.
    void setRoute(const std::vector<eng::Vec2>& route);
    const std::vector<eng::Vec2>& getRoute() const { return _route; }
    void update(float dt);

    // Moves to the point, facing the way moved, and reports the position.
    void setLocation(const eng::Vec2& position);
    const eng::Vec2& getPosition() const { return _position; }
    // Takes the allowed angle whose window holds the vector's direction; a zero vector or a direction on a
    // window border keeps the current angle.
    void setDirection(const eng::Vec2& direction);

    float getVelocity() const { return _velocity; }
    void setVelocity(float velocity) { _velocity = velocity; }
    float getDefaultVelocity() const { return _defaultVelocity; }
    void setDefaultVelocity(float velocity) { _defaultVelocity = velocity; }
    const std::vector<unsigned>& getAllowAngles() const { return _allowAngles; }
    void setAllowAngles(const std::vector<unsigned>& angles)
    {
        _allowAngles = angles;
        _choice.valid = false;
    }
    unsigned getAngleThresold() const { return _angleThresold; }
    void setAngleThresold(unsigned thresold)
    {
        _angleThresold = thresold;
        _choice.valid = false;
    }
    unsigned getCurrentAngle() const { return _currentAngle; }
    void setCurrentAngle(unsigned angle) { _currentAngle = angle; }
    const OnChangePosition& getOnChangePosition() const { return _onChangePosition; }
    void setOnChangePosition(OnChangePosition callback) { _onChangePosition = std::move(callback); }
    const OnFinish& getOnFinish() const { return _onFinish; }
    void setOnFinish(OnFinish callback) { _onFinish = std::move(callback); }

    // Online synchronisation: the segment the peer's copy of the unit is on (clamped to the route), and
    // optionally the one this mover heads for from now on.
    void setRouteCurrentSegment(unsigned segment, bool alsoCurrent);
    // The index of the route point the mover heads for; the route's length when it is done.
    unsigned getRouteCurrentSegment() const { return _currentIndex; }
    // Nudges the speed by 10% toward the requested segment; the argument is not used.
    void setRouteCurrentSegmentPercent(float percent);
    // How far along the current segment, as a ratio of squared lengths; 0 outside a segment.
    float getRouteCurrentSegmentPercent() const;

    // A random allowed angle, 0 when there is none.
    unsigned getRandomAngle() const;

private:
    // The last direction whose angle was worked out, and how far it may turn before the choice could change.
    // Along a segment the direction barely moves, so the angle is worked out again only when the segment
    // (or a target's bearing) changes; a direction within the cone gets the same choice as the full check.
    struct Choice
    {
        bool valid = false;
        double x = 0.0;
        double y = 0.0;
        // tan of the half-angle of the cone around (x, y) with the same choice.
        double tanCone = 0.0;
        // Whether a window held the direction (else the current angle stays), and its angle.
        bool found = false;
        unsigned angle = 0;
    };
    bool sameChoice(const eng::Vec2& direction) const;
    void chooseAngle(const eng::Vec2& direction);

    std::vector<eng::Vec2> _route;
    unsigned _requestedSegment = 0;
    unsigned _currentIndex = 0;
    eng::Vec2 _position;
    float _velocity = 0.f;
    float _defaultVelocity = 0.f;
    std::vector<unsigned> _allowAngles;
    unsigned _angleThresold = 0;
    unsigned _currentAngle = 0;
    Choice _choice;
    OnChangePosition _onChangePosition;
    OnFinish _onFinish;
};
