#pragma once
// A small modal question window built in code: a dim over the screen, a window picture that slides in from
// below with an elastic bounce, a text and two buttons. It claims and swallows every touch while it is on
// screen. A button press switches the whole input off for its short animation; then the window slides out,
// tells its delegate which button closed it and removes itself.

#include "engine/Layer.h"

#include <string>

namespace eng
{
class EventListenerTouchOneByOne;
class Label;
class Node;
class Sprite;
class Touch;
} // namespace eng
class NewPopupWindow;

class NewPopupWindowProtocol
{
public:
    virtual ~NewPopupWindowProtocol() = default;
    // Once, when the window has finished closing (getActiveBtn tells which button closed it).
    virtual void newPopupWindowHasBeenClosed(NewPopupWindow* window) = 0;
};

class NewPopupWindow : public eng::Layer
{
public:
    static constexpr const char* kWindowImage = "images/gamescene/pause/pause_window.png";
    static constexpr const char* kButtonImage = "images/gamescene/pause/button_quit.png";
    static constexpr const char* kFont = "fonts/cartonsixns.ttf";
    static constexpr int kFirstButton = 0;
    static constexpr int kSecondButton = 2;

    // Autoreleased and not yet on screen; null (logged) when the window picture cannot be loaded. The caller
    // adds it to its own node and calls show().
    static NewPopupWindow* createWindowWithTextAndTwoButton(const std::string& text,
                                                            const std::string& firstButtonText,
                                                            const std::string& secondButtonText);

    ~NewPopupWindow() override;
    bool init() override;

    // Not owned.
    void setDelegate(NewPopupWindowProtocol* delegate) { _delegate = delegate; }
    NewPopupWindowProtocol* getDelegate() const { return _delegate; }
    void show();
    void hide();
    // 0 after the first button closed the window; 2 otherwise.
    int getActiveBtn() const { return _activeBtn; }

    void setTouchHandling(bool on) { _touchHandling = on; }
    bool isTouchHandling() const { return _touchHandling; }
    // With it any end of a touch closes the window.
    void setTextOnly(bool on) { _textOnly = on; }
    bool isTextOnly() const { return _textOnly; }

    void onExit() override;

    eng::Sprite* getDim() const { return _dim; }
    eng::Sprite* getContainer() const { return _container; }
    eng::Sprite* getWindow() const { return _window; }
    eng::Label* getText() const { return _text; }
    eng::Sprite* getFirstButton() const { return _firstButton; }
    eng::Sprite* getSecondButton() const { return _secondButton; }

protected:
    NewPopupWindow();
    bool initContent(const std::string& text, const std::string& firstButtonText,
                     const std::string& secondButtonText);

private:
    void onTouchEnded(eng::Touch* touch);
    bool hits(eng::Node* button, eng::Touch* touch) const;
    void press(eng::Node* button, bool closeButton, int result);
    void finish();
    void setInputEnabled(bool enabled);

    eng::Sprite* _container = nullptr; // children: the window picture
    eng::Sprite* _dim = nullptr;
    eng::Sprite* _window = nullptr;
    eng::Label* _text = nullptr;
    eng::Sprite* _firstButton = nullptr;
    eng::Sprite* _secondButton = nullptr;
    eng::Sprite* _closeButton = nullptr;
    bool _touchHandling = true;
    bool _textOnly = false;
    NewPopupWindowProtocol* _delegate = nullptr;
    int _activeBtn = kSecondButton;
    eng::EventListenerTouchOneByOne* _listener = nullptr;
    // Whether this window switched the input off and has not switched it on again.
    bool _inputOff = false;
    bool _closing = false;
};
