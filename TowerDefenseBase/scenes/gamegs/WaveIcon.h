#pragma once
// The early-start button of a coming wave: shown at the screen edge nearest to the route's entry, with an
// arrow toward the entry and a ring that fills over the wave's pre-delay. Pressing it (or the ring filling
// up) calls the callback with the time it was shown and the full delay, from which the battle layer pays the
// early-start bonus.

#include "ml/IntrusivePtr.h"

#include "engine/Menu.h"

#include <functional>

namespace eng
{
class ProgressTimer;
}
class GameLayer;
class Text;
class mlMenuItem;

class WaveIcon : public eng::Menu
{
public:
    // (icon, elapsed seconds, full delay in seconds).
    using Callback = std::function<void(WaveIcon* icon, float elapsed, float duration)>;
    // Route type of the sky (icon "wave_direction0.png"; every other type uses "wave_direction1.png").
    static constexpr int kSkyRouteType = 2;

    // `point` in map space; `delay` the wave's pre-delay, `cooldown` the interface's wave cooldown. The
    // callback is required. Null when init fails.
    static IntrusivePtr<WaveIcon> create(GameLayer* layer, const eng::Vec2& point, float delay,
                                         float cooldown, const Callback& callback, int routeType);
    WaveIcon();
    ~WaveIcon() override;
    bool init(GameLayer* layer, const eng::Vec2& point, float delay, float cooldown, const Callback& callback,
              int routeType);
    using eng::Menu::init;

    void update(float dt) override;
    void on_click(eng::Ref* sender);
    // Shows the icon on the next frame.
    void setActive(bool on);
    void pauseWaveIcon();
    void resumeWaveIcon();

    float getElapsed() const { return _elapsed; }
    float getDuration() const { return _duration; }
    float getAppearThreshold() const { return _threshold; }
    mlMenuItem* getIcon() const { return _icon.ptr(); }
    eng::ProgressTimer* getRing() const { return _ring.ptr(); }
    eng::Node* getDirectionNode() const { return _direction.ptr(); }
    const eng::Vec2& getMapPoint() const { return _point; }

protected:
    GameLayer* _layer = nullptr;
    IntrusivePtr<eng::Node> _direction;
    IntrusivePtr<mlMenuItem> _icon;
    IntrusivePtr<eng::ProgressTimer> _ring;
    // The whole seconds left before the wave comes by itself, over the icon (hidden without a countdown).
    IntrusivePtr<Text> _countdown;
    int _shownSeconds = -1;
    Callback _callback;
    eng::Vec2 _point;
    float _elapsed = 0.f;
    float _threshold = 0.f;
    float _duration = 0.f;
    bool _ringStarted = false;
    bool _clicked = false;
};
