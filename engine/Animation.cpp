/*
 * Builds animations that share their sprite frames by reference count: create() returns an
 * autoreleased object, init() takes one reference for each frame it stores, and the destructor
 * gives those references back.
 */
#include "engine/Animation.h"

#include "engine/SpriteFrame.h"

#include <algorithm>

namespace eng
{

Animation* Animation::create(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned int loops)
{
    auto* animation = new Animation();
    animation->init(frames, delayPerUnit, loops);
    return autoreleased(animation);
}

bool Animation::init(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned int loops)
{
    for (SpriteFrame* frame : frames)
        if (frame)
        {
            frame->retain();
            _frames.push_back(frame);
        }
    _delayPerUnit = std::max(delayPerUnit, 0.f);
    _loops = std::max(loops, 1u);
    return true;
}

Animation::~Animation()
{
    for (SpriteFrame* frame : _frames)
        frame->release();
}

Animation* Animation::clone() const
{
    return create(_frames, _delayPerUnit, _loops);
}

float Animation::getDuration() const
{
    // Four frames with a delay of 0.25 and 2 loops give 4 × 0.25 × 2 = 2.
    return static_cast<float>(_frames.size()) * _delayPerUnit * static_cast<float>(_loops);
}

} // namespace eng
