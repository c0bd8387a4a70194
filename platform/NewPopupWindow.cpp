/*
 * Shows a modal window with a text and two buttons, and tells a delegate when it has closed. The
 * factory builds it in two steps, init for the touch listener and the two layers, then initContent
 * for the pictures and texts. The caller adds it to the scene and calls show, which slides it in.
 * A touch on a button runs press, then hide, then finish, which informs the delegate and removes
 * the window. Input is switched off for the whole game during these animations, and _inputOff
 * records that this window did it, so that onExit or the destructor can switch it back on.
 */
#include "platform/NewPopupWindow.h"

#include "engine/Actions.h"
#include "engine/ActionsEase.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"

namespace
{

eng::EventDispatcher* dispatcher()
{
    return eng::Director::getInstance()->getEventDispatcher();
}

eng::Size windowSize()
{
    return eng::Director::getInstance()->getWinSize();
}

constexpr float kElasticPeriod = 0.8f;
const eng::Color3B kTextColor(254, 252, 66);

} // namespace

// Answers null when either step fails. The half-built window is then released here; otherwise it
// is autoreleased, so the caller has to add it to a parent or retain it to keep it.
NewPopupWindow* NewPopupWindow::createWindowWithTextAndTwoButton(const std::string& text,
                                                                 const std::string& firstButtonText,
                                                                 const std::string& secondButtonText)
{
    auto* window = new NewPopupWindow();
    if (!window->init() || !window->initContent(text, firstButtonText, secondButtonText))
    {
        window->release();
        return nullptr;
    }
    return eng::autoreleased(window);
}

NewPopupWindow::NewPopupWindow() = default;

NewPopupWindow::~NewPopupWindow()
{
    // Taken away in the middle of a press or of closing: input must not stay off for the whole game.
    if (_inputOff) dispatcher()->setEnabled(true);
}

bool NewPopupWindow::init()
{
    if (!eng::Layer::init()) return false;
    // The result until a button is pressed, so a window closed in another way reports the second
    // button.
    _activeBtn = kSecondButton;
    _touchHandling = true;
    _textOnly = false;
    _delegate = nullptr;

    _listener = eng::EventListenerTouchOneByOne::create();
    _listener->setSwallowTouches(true);
    // Claiming every touch, together with swallowing, keeps touches from reaching what lies below
    // the window. The buttons are only checked when the touch ends.
    _listener->onTouchBegan = [](eng::Touch*, eng::Event*) { return true; };
    _listener->onTouchMoved = [](eng::Touch*, eng::Event*) {};
    _listener->onTouchEnded = [this](eng::Touch* touch, eng::Event*) { onTouchEnded(touch); };
    dispatcher()->addEventListenerWithSceneGraphPriority(_listener, this);

    const eng::Size size = windowSize();
    _dim = eng::Sprite::create();
    _dim->setTextureRect(eng::Rect(0.f, 0.f, size.width, size.height));
    _dim->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    _dim->setPosition(size.width / 2, size.height / 2);
    _dim->setOpacity(100);
    _dim->setColor(eng::Color3B::BLACK);
    addChild(_dim);

    // Invisible itself; its children keep their own opacity (no cascading).
    _container = eng::Sprite::create();
    _container->setTextureRect(eng::Rect(0.f, 0.f, size.width, size.height));
    _container->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    // Starts one full window height below its place: with a height of 640 the centre is at -320
    // and the top edge at 0, just out of sight. show moves it to the middle and hide brings it
    // back here.
    _container->setPosition(size.width / 2, -size.height / 2);
    _container->setOpacity(0);
    addChild(_container);
    return true;
}

bool NewPopupWindow::initContent(const std::string& text, const std::string& firstButtonText,
                                 const std::string& secondButtonText)
{
    const eng::Size size = windowSize();
    _window = eng::Sprite::create(kWindowImage);
    eng::Sprite* first = eng::Sprite::create(kButtonImage);
    eng::Sprite* second = eng::Sprite::create(kButtonImage);
    if (!_window || !first || !second)
    {
        // Without its picture or its buttons the window could never be closed while it swallows every touch.
        eng::log("NewPopupWindow: images [%s] and [%s] are needed; the window is not shown", kWindowImage,
                 kButtonImage);
        return false;
    }
    _window->setPosition(size.width / 2, size.height / 2);
    _container->addChild(_window);
    const eng::Size box = _window->getBoundingBox().size;
    const float W = box.width;
    const float H = box.height;

    // The width is fixed at 85 % of the window and the height is left at 0, meaning open, so the
    // text wraps and its content height shows how much room it needs.
    _text = eng::Label::createWithTTF(text, kFont, H * 0.12f, eng::Size(W * 0.85f, 0.f),
                                      eng::TextHAlignment::CENTER, eng::TextVAlignment::CENTER);
    _text->setColor(kTextColor);
    _text->setPosition(W * 0.5f, H * 0.62f);
    _window->addChild(_text);
    // A long text shrinks, from 15 % of the window height down to 4 %, until it fits half the window.
    if (_text->getContentSize().height > H * 0.5f)
        for (int k = 15; k >= 4; --k)
        {
            // With a window 400 high the sizes tried are 60, 56, 52 and so on down to 16, and the
            // first that keeps the text within 200 stays. If none fits, the text keeps the
            // smallest size.
            _text->setTTFConfig(eng::TTFConfig(kFont, H * static_cast<float>(k) / 100.f));
            if (_text->getContentSize().height <= H * 0.5f) break;
        }

    // Positions are fractions of the window picture, and the caption is a child of its button, so
    // it is squeezed along with it.
    auto placeButton = [this, W, H](eng::Sprite* button, float x, const std::string& caption)
    {
        button->setPosition(W * x, H * 0.25f);
        _window->addChild(button);
        const eng::Size b = button->getContentSize();
        eng::Label* label = eng::Label::createWithTTF(caption, kFont, b.height * 0.3f);
        label->setPosition(b.width / 2, b.height / 2);
        button->addChild(label);
    };
    _firstButton = first;
    _secondButton = second;
    placeButton(_firstButton, 0.3f, firstButtonText);
    placeButton(_secondButton, 0.75f, secondButtonText);
    // Named, so that scripted input can find them.
    _firstButton->setName("popup_first");
    _secondButton->setName("popup_second");
    return true;
}

void NewPopupWindow::show()
{
    const eng::Size size = windowSize();
    // Earlier animations are stopped first, so that they do not pull against the new ones when
    // show is called again.
    _dim->stopAllActions();
    _dim->setOpacity(0);
    _dim->runAction(eng::Sequence::create(eng::DelayTime::create(0.1f), eng::FadeTo::create(0.2f, 150)));
    _container->stopAllActions();
    _container->runAction(eng::EaseElasticOut::create(
        eng::MoveTo::create(0.5f, eng::Vec2(size.width / 2, size.height / 2)), kElasticPeriod));
}

// The bounding box is given in the parent's coordinates, so the touch is converted to the parent's
// space and not to the button's own. A missing button, or one without a parent, is never hit.
bool NewPopupWindow::hits(eng::Node* button, eng::Touch* touch) const
{
    if (!button || !button->getParent()) return false;
    const eng::Vec2 point = button->getParent()->convertToNodeSpace(touch->getLocation());
    return button->getBoundingBox().containsPoint(point);
}

void NewPopupWindow::onTouchEnded(eng::Touch* touch)
{
    // The touch has been swallowed already, so with handling off it is simply dropped.
    if (!_touchHandling) return;
    if (hits(_closeButton, touch))
        press(_closeButton, true, kSecondButton);
    else if (hits(_firstButton, touch))
        press(_firstButton, false, kFirstButton);
    else if (hits(_secondButton, touch))
        press(_secondButton, false, kSecondButton);
    // A text-only window closes on a touch anywhere.
    if (_textOnly) hide();
}

// Squeezes the button for 0.1 s and restores it for another 0.1 s, then stores the result and
// closes. Input is off meanwhile, so a second touch cannot start another press.
void NewPopupWindow::press(eng::Node* button, bool closeButton, int result)
{
    setInputEnabled(false);
    eng::FiniteTimeAction* squeeze =
        closeButton ? eng::ScaleTo::create(0.1f, 0.9f) : eng::ScaleTo::create(0.1f, 0.8f, 1.2f);
    button->runAction(eng::Sequence::create(squeeze, eng::ScaleTo::create(0.1f, 1.f, 1.f),
                                            eng::CallFunc::create(
                                                [this, result]()
                                                {
                                                    // Stored before hide, so that the delegate can read
                                                    // the choice once the window has closed.
                                                    _activeBtn = result;
                                                    setInputEnabled(true);
                                                    hide();
                                                })));
}

// Starts the closing once; the flag makes further calls return at once, so finish is not scheduled
// twice. It runs after the 0.3 s slide and a 0.05 s pause, and input stays off until then.
void NewPopupWindow::hide()
{
    if (_closing) return;
    _closing = true;
    const eng::Size size = windowSize();
    setInputEnabled(false);
    _container->stopAllActions();
    _dim->stopAllActions();
    _dim->runAction(eng::Sequence::create(eng::DelayTime::create(0.6f), eng::FadeTo::create(0.2f, 0)));
    _container->runAction(eng::Sequence::create(
        eng::EaseElasticIn::create(eng::MoveTo::create(0.3f, eng::Vec2(size.width / 2, -size.height / 2)),
                                   kElasticPeriod),
        eng::DelayTime::create(0.05f), eng::CallFunc::create([this]() { finish(); })));
}

void NewPopupWindow::finish()
{
    // Alive to the end of the frame: the call comes from inside one of its own children's actions.
    retain();
    // Balances the retain above: the extra reference is dropped later by the autorelease pool, not
    // here.
    autorelease();
    // Comes before the delegate is told, so a window it opens starts with working input. It also
    // clears _inputOff, so removing this window does not touch the dispatcher again.
    setInputEnabled(true);
    // The listener's lambda holds a plain pointer to this window, so it has to go before the
    // window does.
    dispatcher()->removeEventListenersForTarget(this);
    _listener = nullptr;
    if (_delegate) _delegate->newPopupWindowHasBeenClosed(this);
    removeFromParentAndCleanup(true);
}

// The dispatcher's switch is shared by the whole game; change it through this method so that
// _inputOff stays true to what this window did.
void NewPopupWindow::setInputEnabled(bool enabled)
{
    dispatcher()->setEnabled(enabled);
    _inputOff = !enabled;
}

// Covers a window taken off the scene in the middle of a press or of closing, when the action that
// would restore input may not run. Clearing the flag keeps the destructor from enabling input a
// second time.
void NewPopupWindow::onExit()
{
    eng::Layer::onExit();
    if (_inputOff)
    {
        _inputOff = false;
        dispatcher()->setEnabled(true);
    }
}
