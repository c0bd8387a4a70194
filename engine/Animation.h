#pragma once
// A frame animation: an ordered list of sprite frames, each shown for the same delay, played `loops` times.
// Frames are shared (retained), never copied; the animate action shows them on a sprite.

#include "engine/Ref.h"

#include <vector>

namespace eng
{

class SpriteFrame;

class Animation : public Ref
{
public:
    // Null entries are skipped; a loop count below 1 counts as 1, a negative delay as 0.
    static Animation* create(const std::vector<SpriteFrame*>& frames, float delayPerUnit,
                             unsigned int loops = 1);
    ~Animation() override;

    // A new animation with the same frames, delay and loops.
    Animation* clone() const;

    const std::vector<SpriteFrame*>& getFrames() const { return _frames; }
    float getDelayPerUnit() const { return _delayPerUnit; }
    unsigned int getLoops() const { return _loops; }
    // Frames × delay × loops.
    float getDuration() const;

protected:
    Animation() = default;
    bool init(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned int loops);

    std::vector<SpriteFrame*> _frames;
    float _delayPerUnit = 0.f;
    unsigned int _loops = 1;
};

} // namespace eng
