#pragma once
// A skill button with a cooldown: after run() the button is disabled while a ring over its disabled image
// fills in `duration` seconds; then it is enabled again and may play a short "ready" animation. A cancel mark
// shows while the skill is being targeted.
//
// Layout properties: "radialtype" ("radial" for a radial ring, anything else a bar), "midpoint" and
// "barchangerate" (point texts for the ring).

#include "ml/IntrusivePtr.h"
#include "ml/MenuItem.h"

#include <string>

namespace eng
{
class Action;
class ProgressTimer;
class Sprite;
} // namespace eng

class MenuItemCooldown : public mlMenuItem
{
public:
    static constexpr int kCancelPressTag = 291;
    // Tag of the cooldown sequence.
    static constexpr int kCooldownTag = 0x434f4f4c;

    // Without a callback the item's own press handling is used. Null when init fails.
    static IntrusivePtr<MenuItemCooldown> create(const std::string& disabledImage,
                                                 const std::string& normalImage, float duration,
                                                 const MenuCallback& callback,
                                                 const std::string& cancelImage);
    MenuItemCooldown();
    ~MenuItemCooldown() override;
    bool init(const std::string& disabledImage, const std::string& normalImage, float duration,
              const MenuCallback& callback, const std::string& cancelImage);
    using mlMenuItem::init;

    // Starts the cooldown from empty.
    void run();
    // Empties the ring and disables the button.
    void stop();
    bool isRunning() const { return _running; }
    void showCancel(bool on);
    // The cancel flag.
    bool isActive() const { return _cancelShown; }
    void setPercentage(float percentage);
    float getPercentage() const;
    // Frames "buttoln_skills::button_" + name + "_0001.png" ... play on the button when the ring is full.
    void setAnimationOnFull(const std::string& name) { _animationOnFull = name; }
    const std::string& getAnimationOnFull() const { return _animationOnFull; }
    float getDuration() const { return _duration; }
    eng::ProgressTimer* getRing() const { return _ring.ptr(); }
    eng::Sprite* getCancelSprite() const { return _cancel.ptr(); }

    void selected() override;
    void unselected() override;
    bool setProperty(int id, const std::string& value) override;
    bool setProperty(const std::string& name, const std::string& value) override;
    using mlMenuItem::setProperty;

protected:
    void onFull();
    void updateNormalVisibility();
    // The ring, or the button itself when it has no ring picture.
    eng::Node* cooldownTarget();

    IntrusivePtr<eng::ProgressTimer> _ring;
    IntrusivePtr<eng::Action> _cooldownAction;
    float _duration = 0.f;
    bool _cancelShown = false;
    IntrusivePtr<eng::Sprite> _cancel;
    std::string _cancelImage;
    std::string _animationOnFull;
    bool _running = false;
};
