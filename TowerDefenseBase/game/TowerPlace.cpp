/*
 * Shows a place for a tower as a sprite whose look follows two flags, active and opponent. init
 * takes the flags from the definition and draws the first view, and setActive redraws after
 * switching the place on. If the layout file exists, the look comes from events; otherwise
 * updateView picks the pictures itself from the configured folder.
 */
#include "TowerDefenseBase/game/TowerPlace.h"

#include "TowerDefenseBase/support/RouteHelpers.h"
#include "engine/Actions.h"
#include "engine/Animation.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"
#include "ml/Config.h"
#include "ml/loadxml/xmlLoader.h"

#include <cstdio>
#include <cstdlib>

namespace
{

// The animation of the active place runs under this tag so a view update can replace it.
constexpr int kViewActionTag = 0x504c4143;

std::string folder()
{
    return Config::shared()->get("resourceGameSceneFolder");
}

} // namespace

IntrusivePtr<TowerPlace> TowerPlace::create(const TowerPlaseDef& def)
{
    auto place = make_intrusive<TowerPlace>();
    return place->init(def) ? place : nullptr;
}

bool TowerPlace::init(const TowerPlaseDef& def)
{
    if (!SpriteExt::init()) return false;
    if (eng::FileUtils::getInstance()->isFileExist(kLayout))
    {
        _viewByEvents = true;
        xmlLoader::load(this, kLayout);
    }
    // Both flags go in before updateView, which reads them to choose the view.
    _active = def.active;
    _opponent = def.opponent;
    updateView();
    setPosition(def.position);
    return true;
}

void TowerPlace::setActive(bool value)
{
    (void)value;
    ENG_ASSERT_MSG(_active == false, "_active == false");
    _active = true;
    updateView();
}

bool TowerPlace::checkClick(const eng::Vec2& point, float& distance) const
{
    // Written on a miss too. It is the straight-line distance, while the hit test uses an ellipse.
    distance = getPosition().distance(point);
    return checkRadiusByEllipse(getPosition(), point, kClickRadius);
}

void TowerPlace::updateView()
{
    if (_viewByEvents)
    {
        if (_active)
            runEvent(_opponent ? "opponentSelf" : "activeSelf");
        else
            runEvent(_opponent ? "unactiveOpponent" : "unactiveSelf");
        return;
    }

    // Otherwise the old animation would keep replacing the picture chosen below.
    stopActionByTag(kViewActionTag);
    auto* cache = eng::SpriteFrameCache::getInstance();
    const std::string base = folder();
    if (!_active)
    {
        const std::string name = base + (_opponent ? "opponent_slot/10015.png" : "unactive_slot.png");
        // With neither a cached frame nor a file, the sprite keeps its previous picture.
        if (cache->getSpriteFrameByName(name))
            setSpriteFrame(name);
        else if (eng::FileUtils::getInstance()->isFileExist(name))
            setTexture(name);
        return;
    }

    std::vector<eng::SpriteFrame*> frames;
    // For i = 3 the name is opponent_slot/10003.png or active_slot/active_slot_03.png.
    for (int i = 1; i <= 15; ++i)
    {
        char name[64];
        if (_opponent)
            std::snprintf(name, sizeof(name), "opponent_slot/%d.png", 10000 + i);
        else
            std::snprintf(name, sizeof(name), "active_slot/active_slot_%02d.png", i);
        const std::string path = base + name;
        eng::SpriteFrame* frame = cache->getSpriteFrameByName(path);
        // Frames that ship as single pictures rather than in an atlas animate just the same.
        if (!frame && eng::FileUtils::getInstance()->isFileExist(path))
            frame = eng::SpriteFrame::create(path);
        // One missing frame drops the whole animation, and the sprite's picture is left as it was.
        if (!frame)
        {
            eng::log("TowerPlace: the frame [%s] is missing; the place is shown without its animation",
                     path.c_str());
            return;
        }
        frames.push_back(frame);
    }
    // Set directly, so the place has its picture even if creating the animation fails below.
    setSpriteFrame(frames.front());
    // A random frame delay keeps neighbouring places from blinking in step.
    const float r = static_cast<float>(drand48() * 2.0 - 1.0);
    // r lies in [-1, 1), so the delay runs from 0.4 to just under 0.6. The draw also advances the
    // process-wide drand48 generator, whose state replays record.
    eng::Animation* animation = eng::Animation::create(frames, 0.5f + 0.1f * r);
    if (!animation) return;
    eng::Action* action = eng::RepeatForever::create(eng::Animate::create(animation));
    if (!action) return;
    action->setTag(kViewActionTag);
    runAction(action);
}
