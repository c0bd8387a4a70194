#pragma once
// One finger (or the mouse as finger 0): its id and where it is, was and started, in world design points, y
// up.

#include "engine/Ref.h"
#include "engine/Types.h"

namespace eng
{

class Touch : public Ref
{
public:
    Touch(int id, const Vec2& location) : _id(id), _start(location), _previous(location), _location(location)
    {
    }

    int getId() const { return _id; }
    const Vec2& getLocation() const { return _location; }
    const Vec2& getPreviousLocation() const { return _previous; }
    const Vec2& getStartLocation() const { return _start; }
    // Location minus previous location: the movement since the last event of this touch.
    Vec2 getDelta() const { return _location - _previous; }

    // Moves the touch; the old location becomes the previous one.
    void moveTo(const Vec2& location)
    {
        _previous = _location;
        _location = location;
    }

private:
    int _id;
    Vec2 _start;
    Vec2 _previous;
    Vec2 _location;
};

} // namespace eng
