#include "TowerDefenseBase/game/Mover.h"

#include "TowerDefenseBase/support/RouteHelpers.h"
#include "engine/Diagnostics.h"
#include "ml/SafeMath.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{

// Adds 360 until the angle is not negative.
double normalizeAngle(double angle)
{
    if (angle >= 0.0) return angle;
    const double r = std::fmod(angle, 360.0);
    return r < 0.0 ? r + 360.0 : r;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

void Mover::load(const pugi::xml_node& node)
{
    const pugi::xml_node params = node.child("params");
    if (const pugi::xml_node angles = params.child("allowangles"))
    {
        const std::string list = angles.attribute("value").as_string();
        size_t begin = 0;
        while (begin <= list.size() && !list.empty())
        {
            size_t end = list.find(',', begin);
            if (end == std::string::npos) end = list.size();
            const std::string piece = trimmed(list.substr(begin, end - begin));
            char* stop = nullptr;
            errno = 0;
            const long value = std::strtol(piece.c_str(), &stop, 10);
            if (piece.empty() || *stop != '\0' || errno != 0 || value < 0 || value > INT_MAX)
                eng::log("mover %s: allowangles [%s]: [%s] is not an angle in degrees; skipped",
                         node.path().c_str(), list.c_str(), piece.c_str());
            else
                _allowAngles.push_back(static_cast<unsigned>(value));
            begin = end + 1;
        }
        _choice.valid = false;
    }
    if (const pugi::xml_node thresold = params.child("thresold"))
    {
        const double value = thresold.attribute("value").as_double(0.0);
        if (!std::isfinite(value) || value < 0.0)
        {
            eng::log("mover %s: thresold [%s] is not a non-negative number; 0 used", node.path().c_str(),
                     thresold.attribute("value").as_string());
            _angleThresold = 0;
        }
        else
            _angleThresold = value >= static_cast<double>(UINT_MAX) ? UINT_MAX : static_cast<unsigned>(value);
        _choice.valid = false;
    }
}

void Mover::setRoute(const std::vector<eng::Vec2>& route)
{
    _route = route;
    _currentIndex = 0;
    if (_route.empty())
    {
        if (_onFinish) _onFinish();
        return;
    }
    const eng::Vec2 start = _route.size() > 1 ? (_route[1] - _route[0]).normalized() : eng::Vec2(1.f, 0.f);
    setDirection(start);
    // The unit is put on the route's start without turning toward it: the jump from wherever it stood is
    // no direction of travel, the route's first segment is.
    _position = _route[0];
    setLocation(_route[0]);
}

void Mover::update(float dt)
{
    if (_currentIndex >= _route.size() || !(_velocity > 0.f) || !(dt > 0.f)) return;
    const float step = _velocity * dt;

    // Points closer than one step are passed in this step.
    eng::Vec2 d;
    while (_currentIndex < _route.size())
    {
        d = _route[_currentIndex] - _position;
        if (d.length() >= step) break;
        ++_currentIndex;
    }

    // Full speed across the screen, half speed straight up or down: the map is seen at an angle.
    const eng::Vec2 n = d.normalized();
    setLocation(_position + n * (step * ((std::fabs(n.x) + 1.f) / 2.f)));

    if (_currentIndex >= _route.size() && _onFinish) _onFinish();
}

void Mover::setLocation(const eng::Vec2& position)
{
    // Must be computed before _position is overwritten, or the move would have no direction.
    const eng::Vec2 direction = (position - _position).normalized();
    _position = position;
    setDirection(direction);
    if (_onChangePosition)
    {
        // The callback gets a copy, so its argument stays the same even if it moves this unit
        // again.
        const eng::Vec2 reported = _position;
        _onChangePosition(reported);
    }
}

void Mover::setDirection(const eng::Vec2& direction)
{
    if (direction == eng::Vec2::ZERO || !std::isfinite(direction.x) || !std::isfinite(direction.y)) return;
    // Without windows no direction changes the angle.
    if (_allowAngles.empty()) return;
    if (!sameChoice(direction))
    {
        chooseAngle(direction);
        return;
    }
    if (_choice.found) _currentAngle = _choice.angle;
}

bool Mover::sameChoice(const eng::Vec2& direction) const
{
    if (!_choice.valid) return false;
    const double x = static_cast<double>(direction.x);
    const double y = static_cast<double>(direction.y);
    // The same direction again (a straight segment along an axis) needs no cone.
    if (x == _choice.x && y == _choice.y) return true;
    // The angle between the two directions is below the cone's half-angle when the cross product is small
    // against the dot product (exact in double for float inputs).
    const double dot = _choice.x * x + _choice.y * y;
    const double cross = _choice.x * y - _choice.y * x;
    return dot > 0.0 && std::fabs(cross) < _choice.tanCone * dot;
}

void Mover::chooseAngle(const eng::Vec2& direction)
{
    const double a = normalizeAngle(getDirectionByVector(direction));
    const double t = static_cast<double>(_angleThresold);
    // The choice only changes where a window border lies (or where the angle wraps at 0), so it holds for
    // every direction closer to this one than the nearest border.
    double margin = std::min(a, 360.0 - a);
    _choice.found = false;
    for (unsigned allowed : _allowAngles)
    {
        const double lower = static_cast<double>(allowed) - t;
        const double upper = static_cast<double>(allowed) + t;
        margin = std::min(margin, std::min(std::fabs(a - upper), std::fabs(a - normalizeAngle(lower))));
        if (_choice.found) continue;
        const bool belowUpper = a < upper;
        const bool aboveLower = a > normalizeAngle(lower);
        // A window that reaches below 0 wraps around: it holds on either side of 0.
        const bool inside = lower < 0.0 ? (belowUpper || aboveLower) : (belowUpper && aboveLower);
        if (inside)
        {
            _choice.found = true;
            _choice.angle = allowed;
        }
    }
    if (_choice.found) _currentAngle = _choice.angle;

    // Room for the rounding of the angle itself (a float of degrees) on both directions compared.
    constexpr double kRounding = 1e-3;
    constexpr double kDegree = 3.14159265358979323846 / 180.0;
    const double cone = std::min(margin - 2.0 * kRounding, 45.0);
    _choice.valid = true;
    _choice.x = static_cast<double>(direction.x);
    _choice.y = static_cast<double>(direction.y);
    // Too close to a border: only the very same direction shares the choice.
    _choice.tanCone = std::isfinite(a) && cone > 0.0 ? std::tan(cone * kDegree) : 0.0;
}

void Mover::setRouteCurrentSegment(unsigned segment, bool alsoCurrent)
{
    // A segment from outside (a peer's snapshot) must not point past the route.
    const unsigned length = static_cast<unsigned>(_route.size());
    if (segment > length) segment = length;
    _requestedSegment = segment;
    if (alsoCurrent) _currentIndex = segment;
}

void Mover::setRouteCurrentSegmentPercent(float)
{
    if (_currentIndex == 0 || _currentIndex >= _route.size()) return;
    if (_currentIndex < _requestedSegment)
        _velocity *= 1.1f;
    else if (_currentIndex > _requestedSegment)
        _velocity /= 1.1f;
}

float Mover::getRouteCurrentSegmentPercent() const
{
    if (_currentIndex == 0 || _currentIndex >= _route.size()) return 0.f;
    const eng::Vec2& from = _route[_currentIndex - 1];
    const eng::Vec2& to = _route[_currentIndex];
    // A zero-length segment has no percent; 0 keeps NaN out of snapshots.
    return ml::ratio((_position - from).lengthSquared(), (from - to).lengthSquared(), 0.f);
}

unsigned Mover::getRandomAngle() const
{
    return ml::pickOr(_allowAngles, 0u);
}
