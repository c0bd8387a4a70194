#pragma once
// A horizontal slider: a bar, a progress bar filling from the left, and a ball with normal, pressed and
// disabled images.
//
// Percent: an int from 0 to the maximum percent (100 unless set); setPercent clamps and fires nothing.
// Touch: a one-by-one listener with the slider's scene-graph priority claims (and swallows) a touch that
// lands on the bar or the ball while the slider is enabled and visible with all its ancestors; the ball jumps
// to the touch, follows it while it moves and shows its pressed image until the touch ends. Events:
// ON_SLIDEBALL_DOWN when the touch lands; ON_PERCENTAGE_CHANGED whenever a touch changes the percent (landing
// or moving); ON_SLIDEBALL_UP when it ends; ON_SLIDEBALL_CANCEL when it is cancelled. The change callback
// (setChangeCallback) runs on every touch-made change and once more on release, so whoever only listens to it
// always sees the final value. Setting the percent in code fires neither.
// Layout: content size = the bar's (the progress bar's without a bar); bar and progress bar centred in it;
// the ball centred at (width × percent / maximum, height / 2). Defaults: anchor (0.5, 0.5), enabled,
// cascading colour and opacity on.

#include "engine/Node.h"

#include <functional>
#include <string>

namespace eng
{

class Event;
class EventListenerTouchOneByOne;
class ProgressTimer;
class Sprite;
class Touch;

class Slider : public Node
{
public:
    enum class EventType
    {
        ON_PERCENTAGE_CHANGED,
        ON_SLIDEBALL_DOWN,
        ON_SLIDEBALL_UP,
        ON_SLIDEBALL_CANCEL,
    };
    using EventCallback = std::function<void(Slider* sender, EventType type)>;

    static Slider* create();
    // Missing files are logged and leave that part out.
    static Slider* create(const std::string& barFile, const std::string& progressFile,
                          const std::string& ballNormal, const std::string& ballPressed = "",
                          const std::string& ballDisabled = "");
    bool init() override;
    ~Slider() override;

    // Parts as sprites (null removes the part) or from image files.
    void setBarSprite(Sprite* sprite);
    void setProgressBarSprite(Sprite* sprite);
    void setBallNormalSprite(Sprite* sprite);
    void setBallPressedSprite(Sprite* sprite);
    void setBallDisabledSprite(Sprite* sprite);
    void loadBarTexture(const std::string& file);
    void loadProgressBarTexture(const std::string& file);
    void loadSlidBallTextures(const std::string& normal, const std::string& pressed = "",
                              const std::string& disabled = "");
    Sprite* getBarSprite() const { return _bar; }
    ProgressTimer* getProgressBar() const { return _progress; }
    Sprite* getBallNormalSprite() const { return _ballNormal; }
    Sprite* getBallPressedSprite() const { return _ballPressed; }
    Sprite* getBallDisabledSprite() const { return _ballDisabled; }
    Node* getBallNode() const { return _ball; }

    void setPercent(int percent);
    int getPercent() const { return _percent; }
    // At least 1; the percent is clamped again.
    void setMaxPercent(int maxPercent);
    int getMaxPercent() const { return _maxPercent; }

    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    bool isBallPressed() const { return _pressed; }

    void setEventCallback(EventCallback callback) { _eventCallback = std::move(callback); }
    void setChangeCallback(std::function<void(Ref* sender)> callback)
    {
        _changeCallback = std::move(callback);
    }

    // Whether a world point lies on the bar or the ball.
    bool hitTest(const Vec2& worldPoint) const;

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    void onExit() override;

protected:
    Slider();
    void replacePart(Sprite*& slot, Sprite* sprite, Node* parent, int z);
    void updateLayout();
    void updateBall();
    void percentFromTouch(Touch* touch);
    void fire(EventType type);

    Sprite* _bar = nullptr;
    ProgressTimer* _progress = nullptr;
    Node* _ball = nullptr;
    Sprite* _ballNormal = nullptr;
    Sprite* _ballPressed = nullptr;
    Sprite* _ballDisabled = nullptr;

    int _percent = 0;
    int _maxPercent = 100;
    bool _enabled = true;
    bool _pressed = false;
    EventCallback _eventCallback;
    std::function<void(Ref*)> _changeCallback;
    EventListenerTouchOneByOne* _touchListener = nullptr;
};

} // namespace eng
