/*
 * Runs a skill button's cooldown as one tagged action sequence, on the ring or, without one, on
 * the button itself. init() builds the ring, the cancel mark and a template of the sequence. run()
 * starts a copy, which disables the button, waits while the ring fills, enables the button and
 * ends in onFull(). The normal picture's visibility depends on the ring's percentage and the
 * enabled state; showCancel() and onFull() bring it up to date.
 */
#include "TowerDefenseBase/scenes/gamegs/MenuItemCooldown.h"

#include "TowerDefenseBase/scenes/gamegs/HudSupport.h"
#include "ml/Config.h"
#include "ml/ImageManager.h"
#include "ml/common.h"
#include "ml/loadxml/xmlProperties.h"

#include "engine/Actions.h"
#include "engine/ActionsEase.h"
#include "engine/Animation.h"
#include "engine/Diagnostics.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <cstdio>
#include <vector>

namespace
{

constexpr uint8_t kRingOpacity = 92;
constexpr uint8_t kDisabledOpacity = 128;
constexpr int kFullAnimationZOrder = 99;
constexpr float kFullAnimationDuration = 0.5f;

// The index is padded to four digits: name "x" and index 7 give
// "buttoln_skills::button_x_0007.png".
std::string fullFrameName(const std::string& name, int index)
{
    char number[8];
    std::snprintf(number, sizeof(number), "%04d", index);
    return "buttoln_skills::button_" + name + "_" + number + ".png";
}

} // namespace

IntrusivePtr<MenuItemCooldown> MenuItemCooldown::create(const std::string& disabledImage,
                                                        const std::string& normalImage, float duration,
                                                        const MenuCallback& callback,
                                                        const std::string& cancelImage)
{
    auto item = make_intrusive<MenuItemCooldown>();
    return item->init(disabledImage, normalImage, duration, callback, cancelImage) ? item : nullptr;
}

MenuItemCooldown::MenuItemCooldown() = default;

MenuItemCooldown::~MenuItemCooldown()
{
    // The cooldown calls back into this button.
    if (_ring) _ring->stopActionByTag(kCooldownTag);
}

eng::Node* MenuItemCooldown::cooldownTarget()
{
    return _ring ? static_cast<eng::Node*>(_ring.ptr()) : this;
}

bool MenuItemCooldown::init(const std::string& disabledImage, const std::string& normalImage, float duration,
                            const MenuCallback& callback, const std::string& cancelImage)
{
    if (!initWithNormalImage(normalImage, std::string(), disabledImage, std::string(), std::string(),
                             callback))
        return false;
    _duration = duration;
    _cancelImage = cancelImage;

    if (!normalImage.empty() && hud::imageExists(normalImage))
    {
        IntrusivePtr<eng::Sprite> copy = ImageManager::sprite(normalImage);
        _ring = eng::ProgressTimer::create(copy);
        _ring->setType(eng::ProgressTimer::Type::BAR);
        // With the midpoint at the bottom edge and change only along y, the bar grows upwards at
        // full width: at 50 percent the lower half shows.
        _ring->setMidpoint(eng::Vec2(0.5f, 0.f));
        _ring->setBarChangeRate(eng::Vec2(0.f, 1.f));
        _ring->setPercentage(0.f);
        _ring->setOpacity(kRingOpacity);
        eng::Node* holder = getDisabledImage() ? getDisabledImage() : this;
        const eng::Size size = holder->getContentSize();
        _ring->setPosition(eng::Vec2(size.width / 2.f, size.height / 2.f));
        holder->addChild(_ring, 1);
        if (eng::Node* disabled = getDisabledImage()) disabled->setOpacity(kDisabledOpacity);
    }
    // Without a ring picture the button still waits out its cooldown, on itself.
    eng::FiniteTimeAction* wait =
        _ring ? static_cast<eng::FiniteTimeAction*>(eng::ProgressFromTo::create(_duration, 0.f, 100.f))
              : eng::DelayTime::create(_duration);
    // The order matters: the ring is full and the button enabled before onFull() runs, since
    // updateNormalVisibility() tests both. The callbacks take a plain `this`; a counted pointer
    // would let the button keep itself alive through `_cooldownAction`.
    _cooldownAction = eng::Sequence::create(eng::CallFunc::create([this]() { setEnabled(false); }), wait,
                                            eng::CallFunc::create([this]() { setEnabled(true); }),
                                            eng::CallFunc::create([this]() { onFull(); }));
    _cooldownAction->setTag(kCooldownTag);
    if (!cancelImage.empty())
    {
        if (hud::imageExists(cancelImage))
        {
            _cancel = ImageManager::sprite(cancelImage);
            const eng::Size size = getContentSize();
            _cancel->setPosition(eng::Vec2(size.width / 2.f, size.height / 2.f));
            _cancel->setCascadeColorEnabled(true);
            _cancel->setCascadeOpacityEnabled(true);
            _cancel->setVisible(false);
            addChild(_cancel, 2);
        }
        else
            eng::log("MenuItemCooldown: the cancel image [%s] is missing", cancelImage.c_str());
    }
    return true;
}

void MenuItemCooldown::run()
{
    showCancel(false);
    eng::Node* target = cooldownTarget();
    // Ends a cooldown still under way, so a second run() starts over instead of having two
    // sequences drive the ring.
    target->stopActionByTag(kCooldownTag);
    eng::Action* cooldown = _cooldownAction->clone();
    cooldown->setTag(kCooldownTag);
    _running = true;
    target->runAction(cooldown);
}

// Leaves no sequence to enable the button again; that takes another completed run() or a
// setEnabled() call from outside.
void MenuItemCooldown::stop()
{
    showCancel(false);
    cooldownTarget()->stopActionByTag(kCooldownTag);
    if (_ring) _ring->setPercentage(0.f);
    _running = false;
    setEnabled(false);
}

void MenuItemCooldown::showCancel(bool on)
{
    // The flag is kept even without a cancel picture, so isActive() works either way.
    _cancelShown = on;
    if (_cancel) _cancel->setVisible(on);
    updateNormalVisibility();
}

// Without a ring the normal picture is left alone. With one, both tests must hold: it is hidden at
// 60 percent, and also at 100 while the button is disabled.
void MenuItemCooldown::updateNormalVisibility()
{
    if (eng::Node* normal = getNormalImage())
        if (_ring) normal->setVisible(_ring->getPercentage() >= 100.f && isEnabled());
}

void MenuItemCooldown::setPercentage(float percentage)
{
    // Moves the ring alone: the enabled state and the normal picture do not follow, and onFull()
    // is not called.
    if (_ring) _ring->setPercentage(percentage);
}

float MenuItemCooldown::getPercentage() const
{
    // Without a ring this is 100 even during a cooldown; isRunning() tells the two states apart.
    return _ring ? _ring->getPercentage() : 100.f;
}

void MenuItemCooldown::onFull()
{
    _running = false;
    updateNormalVisibility();
    if (_animationOnFull.empty()) return;
    ImageManager* images = ImageManager::shared();
    // Frame 1 decides for the whole set: without it no animation plays, while later gaps are just
    // left out.
    if (!images->spriteFrame(fullFrameName(_animationOnFull, 1))) return;
    const int last = Config::shared()->get<bool>("desertBuild") ? 7 : 17;
    std::vector<eng::SpriteFrame*> frames;
    for (int i = 1; i <= last; ++i)
        if (eng::SpriteFrame* frame = images->spriteFrame(fullFrameName(_animationOnFull, i)))
            frames.push_back(frame);
    eng::Node* normal = getNormalImage();
    if (!normal || frames.empty()) return;
    eng::Sprite* sprite = eng::Sprite::createWithSpriteFrame(frames.front());
    if (!sprite) return;
    const eng::Size size = normal->getContentSize();
    sprite->setPosition(eng::Vec2(size.width / 2.f + 1.5f, size.height / 2.f - 1.5f));
    normal->addChild(sprite, kFullAnimationZOrder);
    // The half second is shared among the frames found, so gaps do not shorten the animation: 10
    // frames get 0.05 seconds each.
    eng::Animation* animation =
        eng::Animation::create(frames, kFullAnimationDuration / static_cast<float>(frames.size()), 1);
    sprite->runAction(eng::Sequence::create(eng::Animate::create(animation), eng::RemoveSelf::create(true)));
}

void MenuItemCooldown::selected()
{
    mlMenuItem::selected();
    if (_cancel && isScaleEffectUsed())
    {
        _cancel->stopActionByTag(kCancelPressTag);
        // Easing with rate 2 squares the progress: from scale 1, half the time (0.15 seconds)
        // covers a quarter of the way, to 0.95.
        eng::Action* press = eng::EaseIn::create(eng::ScaleTo::create(0.3f, 0.8f), 2.f);
        press->setTag(kCancelPressTag);
        _cancel->runAction(press);
    }
}

void MenuItemCooldown::unselected()
{
    mlMenuItem::unselected();
    if (_cancel && isScaleEffectUsed())
    {
        // Press and release share one tag, so a quick tap drops the unfinished press and the mark
        // grows back from the scale it had reached.
        _cancel->stopActionByTag(kCancelPressTag);
        eng::Action* release = eng::ScaleTo::create(0.2f, 1.f);
        release->setTag(kCancelPressTag);
        _cancel->runAction(release);
    }
}

bool MenuItemCooldown::setProperty(int id, const std::string& value)
{
    switch (id)
    {
    case xmlLoader::kMidPoint:
        // Without a ring the value is dropped but still reported as handled, so the base class
        // does not see it.
        if (_ring) _ring->setMidpoint(strToPoint(value));
        return true;
    case xmlLoader::kBarChangeRate:
        if (_ring) _ring->setBarChangeRate(strToPoint(value));
        return true;
    default:
        return mlMenuItem::setProperty(id, value);
    }
}

bool MenuItemCooldown::setProperty(const std::string& name, const std::string& value)
{
    if (name == "radialtype")
    {
        if (_ring)
            _ring->setType(value == "radial" ? eng::ProgressTimer::Type::RADIAL
                                             : eng::ProgressTimer::Type::BAR);
        return true;
    }
    return mlMenuItem::setProperty(name, value);
}
