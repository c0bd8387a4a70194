/*
 * Shows a pulsing button that points at a route's entry and starts the wave on a press or when its
 * ring is full. init builds the nodes; update then runs every frame to place the icon, turn the
 * arrow, decide visibility from _elapsed and start the ring once. Press and full ring both arrive
 * in on_click, where _clicked lets the callback run a single time.
 */
#include "TowerDefenseBase/scenes/gamegs/WaveIcon.h"

#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/HudSupport.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "engine/FileUtils.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/ImageManager.h"
#include "ml/MenuItem.h"
#include "ml/Scroller.h"
#include "ml/Text.h"

#include "engine/Actions.h"
#include "engine/ActionsEase.h"
#include "engine/Diagnostics.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <algorithm>
#include <cmath>

namespace
{

// The icon keeps this far from the left and right, and the top and bottom, screen edges. The bottom and top
// margins are the HUD bands (within 88 of each edge) plus the icon's reach with its arrow (67) and a little,
// so a marker never lies under the counter panel, the speed, shop and pause buttons or the bottom bar.
constexpr float kMarginX = 150.f;
// 88 + 67 = 155, and 5 more for the gap.
constexpr float kMarginY = 160.f;
// Seconds for half a beat. Arrow and icon share it, so both repeat once per second.
constexpr float kPulse = 0.5f;

// A null result is not fatal: init leaves out the arrow or the ring. Only the main icon image is
// required.
IntrusivePtr<eng::Sprite> folderSprite(const std::string& name)
{
    const std::string image = hud::imageFolder() + name;
    if (!hud::imageExists(image))
    {
        eng::log("WaveIcon: the image [%s] is missing", image.c_str());
        return nullptr;
    }
    return ImageManager::sprite(image);
}

} // namespace

IntrusivePtr<WaveIcon> WaveIcon::create(GameLayer* layer, const eng::Vec2& point, float delay, float cooldown,
                                        const Callback& callback, int routeType)
{
    auto icon = make_intrusive<WaveIcon>();
    return icon->init(layer, point, delay, cooldown, callback, routeType) ? icon : nullptr;
}

WaveIcon::WaveIcon() = default;
WaveIcon::~WaveIcon()
{
    // The ring's countdown calls back into this icon.
    if (_ring) _ring->stopAllActions();
}

bool WaveIcon::init(GameLayer* layer, const eng::Vec2& point, float delay, float cooldown,
                    const Callback& callback, int routeType)
{
    if (!eng::Menu::init()) return false;
    if (!callback)
    {
        eng::log("WaveIcon: an icon without a callback is not created");
        return false;
    }
    // Kept as a plain pointer that update reads every frame, so the layer has to outlive the icon.
    _layer = layer;
    _point = point;
    _callback = callback;
    // The icon appears after the shorter time: delay 10 and cooldown 3 give 3, delay 2 and
    // cooldown 3 give 2.
    _threshold = std::min(delay, cooldown);
    _duration = delay;
    _elapsed = 0.f;

    const std::string image =
        hud::imageFolder() + (routeType == kSkyRouteType ? "wave_direction0.png" : "wave_direction1.png");
    if (!hud::imageExists(image))
    {
        eng::log("WaveIcon: the image [%s] is missing; no icon for the wave", image.c_str());
        return false;
    }
    _icon = mlMenuItem::create(image, [this](eng::Ref* sender) { on_click(sender); });
    if (!_icon) return false;
    _icon->setSound(kSoundGameWaveIcon);
    _icon->setName("icon");
    _icon->setPosition(eng::Vec2::ZERO);
    addChild(_icon);
    const eng::Size size = _icon->getContentSize();
    const eng::Vec2 centre(size.width / 2.f, size.height / 2.f);

    // Arrow, ring and countdown are all children of the icon, so they pulse and hide with it. The
    // pivot sits at the icon's centre, and turning it swings the arrow around the icon.
    _direction = eng::Node::create();
    _direction->setPosition(centre);
    _icon->addChild(_direction, -1);
    if (IntrusivePtr<eng::Sprite> arrow = folderSprite("wave_direction2.png"))
    {
        arrow->setPosition(eng::Vec2(35.f, 0.f));
        _direction->addChild(arrow);
        // The two moves cancel out (+10, then -10), so the arrow does not drift however long it
        // repeats.
        arrow->runAction(eng::RepeatForever::create(eng::Sequence::create(
            eng::EaseInOut::create(eng::MoveBy::create(kPulse, eng::Vec2(10.f, 0.f)), 2.f),
            eng::EaseInOut::create(eng::MoveBy::create(kPulse, eng::Vec2(-10.f, 0.f)), 2.f))));
    }
    if (IntrusivePtr<eng::Sprite> ring = folderSprite("wave_direction3.png"))
    {
        _ring = eng::ProgressTimer::create(ring);
        _ring->setType(eng::ProgressTimer::Type::RADIAL);
        _ring->setPercentage(0.f);
        _ring->setPosition(centre);
        _icon->addChild(_ring, 1);
    }
    // The countdown: what a player needs to decide whether to call the wave early.
    const char* font = eng::FileUtils::getInstance()->isFileExist("fonts/font_stroke.fnt")
                           ? "fonts/font_stroke.fnt"
                           : "fonts/font.fnt";
    _countdown = Text::create(font, "");
    if (_countdown)
    {
        _countdown->setName("countdown");
        _countdown->setPosition(centre);
        _countdown->setScale(0.6f);
        _countdown->setVisible(false);
        _icon->addChild(_countdown.ptr(), 2);
    }
    _icon->runAction(eng::RepeatForever::create(
        eng::Sequence::create(eng::EaseInOut::create(eng::ScaleTo::create(kPulse, 1.05f), 2.f),
                              eng::EaseInOut::create(eng::ScaleTo::create(kPulse, 1.f), 2.f))));

    setVisible(false);
    _icon->setVisible(false);
    // Sets the first position without adding time. There may be no parent yet, in which case world
    // coordinates are used until a later update converts them.
    update(0.f);
    scheduleUpdate();
    return true;
}

void WaveIcon::update(float dt)
{
    eng::Vec2 world = _point;
    // Converted anew each frame, so the icon follows the entry while the map is moved or scaled.
    if (_layer && _layer->getMainLayer()) world = _layer->getMainLayer()->convertToWorldSpace(_point);
    const eng::Size screen = hud::screenSize();
    eng::Vec2 clamped = world;
    // On a screen 1000 wide x is held within 150 to 850, so an entry at -40 gives 150. The inner
    // max covers tiny screens: std::clamp needs its upper bound to be no lower than the lower one.
    clamped.x = std::clamp(world.x, kMarginX, std::max(kMarginX, screen.width - kMarginX));
    clamped.y = std::clamp(world.y, kMarginY, std::max(kMarginY, screen.height - kMarginY));
    setPosition(getParent() ? getParent()->convertToNodeSpace(clamped) : clamped);
    const eng::Vec2 toEntry = world - clamped;
    // An entry inside the margins gives a zero vector, which has no direction, so the arrow keeps
    // its last angle.
    if (_direction && (toEntry.x != 0.f || toEntry.y != 0.f))
        _direction->setRotation(getDirectionByVector(toEntry));

    // The comparison is strict, and setActive relies on that when it steps just past the
    // threshold.
    const bool visible = _elapsed > _threshold;
    setVisible(visible);
    if (_icon) _icon->setVisible(visible);
    if (visible && !_ringStarted)
    {
        _ringStarted = true;
        if (_ring)
        {
            // Without a positive delay there is nothing to time: the ring is drawn full and the
            // icon does not press itself.
            if (_duration > 0.f)
            {
                _ring->runAction(eng::Sequence::create(eng::ProgressFromTo::create(_duration, 0.f, 100.f),
                                                       eng::CallFunc::create(
                                                           [this]()
                                                           {
                                                               // Presses the button in code, so the automatic start
                                                               // takes the same path as a tap.
                                                               if (_icon) _icon->activate();
                                                           })));
            }
            else
                _ring->setPercentage(100.f);
        }
    }
    if (_countdown)
    {
        // Rounded up, so 2.3 seconds left reads "3" and the label disappears when nothing is left.
        const int left =
            _duration > 0.f ? static_cast<int>(std::ceil(std::max(0.f, _duration - _elapsed))) : 0;
        _countdown->setVisible(visible && left > 0);
        // The string is rewritten only when the whole second changes, not every frame.
        if (left != _shownSeconds && left > 0)
        {
            _shownSeconds = left;
            _countdown->setString(std::to_string(left));
        }
    }
    _elapsed += dt;
}

void WaveIcon::on_click(eng::Ref* sender)
{
    (void)sender;
    // The ring filling up and a press in the same moment start the wave once.
    if (_clicked || !_callback) return;
    // Set before the callback, so a second call from inside it returns at once. The reference
    // below keeps the icon alive if the callback removes it.
    _clicked = true;
    IntrusivePtr<WaveIcon> keep(this);
    _callback(this, _elapsed, _duration);
}

void WaveIcon::setActive(bool on)
{
    // There is no way to hide the icon through this call; false is ignored. A time already beyond
    // the threshold is kept: threshold 3 and elapsed 5 stay at 5.
    if (!on) return;
    // Just past the threshold, so the next frame shows the icon.
    _elapsed = std::max(std::nextafter(_threshold, _threshold + 1.f), _elapsed);
}

void WaveIcon::pauseWaveIcon()
{
    // Holds the ring's fill and the automatic start at its end; _elapsed is advanced by update,
    // which this call does not touch.
    if (_ring) _ring->pause();
}

void WaveIcon::resumeWaveIcon()
{
    if (_ring) _ring->resume();
}
