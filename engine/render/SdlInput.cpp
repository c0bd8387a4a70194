/*
 * Drains SDL's event queue and turns each event into calls on InputInjector, the view or the
 * stored callbacks. Everything passes through the one switch in handleEvent, so an event can also
 * be fed in by hand without the queue. Three flags carry state from one event to the next: left
 * button held, in background, and quit, which is never reset here. The cursor is kept in window
 * units and converted to design points at each use, so a resize between two events is taken into
 * account.
 */
#include "engine/render/SdlInput.h"

#include "engine/InputInjector.h"
#include "engine/render/SdlGLView.h"

#include <SDL.h>

namespace eng
{

SdlInput::SdlInput(SdlGLView* view) : _view(view) {}

// Ranges that run in step with the engine's codes are handled by arithmetic, the rest by the
// switch.
KeyCode SdlInput::translateKey(int sdlKey)
{
    // SDL's letter codes are the lowercase ASCII values, so SDLK_c - SDLK_a is 2 and the result is
    // KeyCode::A + 2. This needs the letters in KeyCode to be consecutive, starting at A.
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (sdlKey - SDLK_a));
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return keyCodeForDigit(sdlKey - SDLK_0);
    // The offset counts from zero and the function keys from one: SDLK_F5 - SDLK_F1 is 4, so 5 is
    // passed.
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return keyCodeForFunctionKey(sdlKey - SDLK_F1 + 1);
    switch (sdlKey)
    {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return KeyCode::BACK;
    // Listed singly because SDL puts the keypad's 0 after its 9, so subtracting SDLK_KP_0 would
    // not give the digit.
    case SDLK_KP_0:
        return KeyCode::KEY_0;
    case SDLK_KP_1:
        return KeyCode::KEY_1;
    case SDLK_KP_2:
        return KeyCode::KEY_2;
    case SDLK_KP_3:
        return KeyCode::KEY_3;
    case SDLK_KP_4:
        return KeyCode::KEY_4;
    case SDLK_KP_5:
        return KeyCode::KEY_5;
    case SDLK_KP_6:
        return KeyCode::KEY_6;
    case SDLK_KP_7:
        return KeyCode::KEY_7;
    case SDLK_KP_8:
        return KeyCode::KEY_8;
    case SDLK_KP_9:
        return KeyCode::KEY_9;
    case SDLK_LEFT:
        return KeyCode::LEFT_ARROW;
    case SDLK_RIGHT:
        return KeyCode::RIGHT_ARROW;
    case SDLK_UP:
        return KeyCode::UP_ARROW;
    case SDLK_DOWN:
        return KeyCode::DOWN_ARROW;
    case SDLK_RETURN:
        return KeyCode::ENTER;
    // Unlike the keypad digits, keypad Enter keeps a code of its own, so code that accepts either
    // Enter has to test for both.
    case SDLK_KP_ENTER:
        return KeyCode::KP_ENTER;
    case SDLK_SPACE:
        return KeyCode::SPACE;
    case SDLK_BACKSPACE:
        return KeyCode::BACKSPACE;
    case SDLK_TAB:
        return KeyCode::TAB;
    case SDLK_LSHIFT:
        return KeyCode::LEFT_SHIFT;
    case SDLK_RSHIFT:
        return KeyCode::RIGHT_SHIFT;
    case SDLK_LCTRL:
        return KeyCode::LEFT_CTRL;
    case SDLK_RCTRL:
        return KeyCode::RIGHT_CTRL;
    case SDLK_LALT:
        return KeyCode::LEFT_ALT;
    case SDLK_RALT:
        return KeyCode::RIGHT_ALT;
    case SDLK_MENU:
        return KeyCode::MENU;
    case SDLK_CAPSLOCK:
        return KeyCode::CAPS_LOCK;
    case SDLK_INSERT:
        return KeyCode::INSERT;
    case SDLK_DELETE:
        return KeyCode::DELETE;
    case SDLK_HOME:
        return KeyCode::HOME;
    case SDLK_END:
        return KeyCode::END;
    case SDLK_PAGEUP:
        return KeyCode::PAGE_UP;
    case SDLK_PAGEDOWN:
        return KeyCode::PAGE_DOWN;
    case SDLK_PAUSE:
        return KeyCode::PAUSE;
    case SDLK_SCROLLLOCK:
        return KeyCode::SCROLL_LOCK;
    case SDLK_PRINTSCREEN:
        return KeyCode::PRINT;
    case SDLK_NUMLOCKCLEAR:
        return KeyCode::NUM_LOCK;
    case SDLK_KP_PLUS:
        return KeyCode::KP_PLUS;
    case SDLK_KP_MINUS:
        return KeyCode::KP_MINUS;
    case SDLK_KP_MULTIPLY:
        return KeyCode::KP_MULTIPLY;
    case SDLK_KP_DIVIDE:
        return KeyCode::KP_DIVIDE;
    case SDLK_QUOTE:
        return KeyCode::APOSTROPHE;
    case SDLK_COMMA:
        return KeyCode::COMMA;
    case SDLK_MINUS:
        return KeyCode::MINUS;
    case SDLK_PERIOD:
        return KeyCode::PERIOD;
    case SDLK_SLASH:
        return KeyCode::SLASH;
    case SDLK_SEMICOLON:
        return KeyCode::SEMICOLON;
    case SDLK_EQUALS:
        return KeyCode::EQUAL;
    case SDLK_LEFTBRACKET:
        return KeyCode::LEFT_BRACKET;
    case SDLK_BACKSLASH:
        return KeyCode::BACK_SLASH;
    case SDLK_RIGHTBRACKET:
        return KeyCode::RIGHT_BRACKET;
    case SDLK_BACKQUOTE:
        return KeyCode::GRAVE;
    // handleEvent drops a key that comes back as NONE.
    default:
        return KeyCode::NONE;
    }
}

// A quit event does not cut the loop short: events queued behind it are still delivered before
// false is returned.
bool SdlInput::pollEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handleEvent(event);
    return !_quit;
}

// The touch clean-up comes before the early return on purpose. Losing focus and then being
// minimised calls this twice, and a touch begun in between is still cancelled, while the callback
// runs only the first time.
void SdlInput::enterBackground()
{
    if (!InputInjector::activeTouchIds().empty()) InputInjector::cancelAllTouches();
    // The button may be released while another window has the focus. With the flag cleared, later
    // motion or a late release cannot move or end a touch that was already cancelled.
    _leftDown = false;
    if (_background) return;
    _background = true;
    if (_callbacks.onBackground) _callbacks.onBackground();
}

// The shown and focus events of a newly opened window end here, because the host starts out in the
// foreground.
void SdlInput::enterForeground()
{
    if (!_background) return;
    _background = false;
    if (_callbacks.onForeground) _callbacks.onForeground();
}

void SdlInput::handleEvent(const SDL_Event& event)
{
    // Without a view, positions go through unchanged, in window units with y down.
    auto toDesign = [this](float x, float y) { return _view ? _view->windowToDesign(x, y) : Vec2(x, y); };
    auto mouseButton = [](Uint8 button)
    {
        switch (button)
        {
        case SDL_BUTTON_LEFT:
            return EventMouse::MouseButton::LEFT;
        case SDL_BUTTON_RIGHT:
            return EventMouse::MouseButton::RIGHT;
        case SDL_BUTTON_MIDDLE:
            return EventMouse::MouseButton::MIDDLE;
        // Extra buttons still produce mouse events, marked NONE, but no touch.
        default:
            return EventMouse::MouseButton::NONE;
        }
    };

    switch (event.type)
    {
    case SDL_QUIT:
        _quit = true;
        if (_callbacks.onQuit) _callbacks.onQuit();
        break;

    case SDL_WINDOWEVENT:
        // Only window events are filtered by window; without a view they are accepted from any
        // window.
        if (_view && event.window.windowID != _view->getWindowId()) break;
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            enterBackground();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            enterForeground();
            break;
        // SDL can send both events for one resize. Reading the drawable size twice does no harm.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            if (_view) _view->refreshFrameSize();
            break;
        // SDL normally follows the closing of its last window with SDL_QUIT, so onQuit can run
        // twice for one close and has to tolerate that.
        case SDL_WINDOWEVENT_CLOSE:
            _quit = true;
            if (_callbacks.onQuit) _callbacks.onQuit();
            break;
        default:
            break;
        }
        break;

    case SDL_MOUSEBUTTONDOWN:
    {
        _cursorX = static_cast<float>(event.button.x);
        _cursorY = static_cast<float>(event.button.y);
        const Vec2 p = toDesign(_cursorX, _cursorY);
        InputInjector::mouseDown(p, mouseButton(event.button.button));
        if (event.button.button == SDL_BUTTON_LEFT)
        {
            _leftDown = true;
            InputInjector::touchBegan(0, p);
        }
        break;
    }
    case SDL_MOUSEBUTTONUP:
    {
        _cursorX = static_cast<float>(event.button.x);
        _cursorY = static_cast<float>(event.button.y);
        const Vec2 p = toDesign(_cursorX, _cursorY);
        InputInjector::mouseUp(p, mouseButton(event.button.button));
        // A press, a focus loss and then a release give a mouseUp but no touchEnded, since the
        // touch was cancelled in between.
        if (event.button.button == SDL_BUTTON_LEFT && _leftDown)
        {
            _leftDown = false;
            InputInjector::touchEnded(0, p);
        }
        break;
    }
    case SDL_MOUSEMOTION:
    {
        _cursorX = static_cast<float>(event.motion.x);
        _cursorY = static_cast<float>(event.motion.y);
        const Vec2 p = toDesign(_cursorX, _cursorY);
        InputInjector::mouseMove(p);
        if (_leftDown) InputInjector::touchMoved(0, p);
        break;
    }
    case SDL_MOUSEWHEEL:
    {
#if SDL_VERSION_ATLEAST(2, 26, 0)
        // Wheel events carry the cursor only from SDL 2.26 on. Built against older headers, the
        // place of the last button or motion event is used.
        _cursorX = static_cast<float>(event.wheel.mouseX);
        _cursorY = static_cast<float>(event.wheel.mouseY);
#endif
        float x = event.wheel.preciseX, y = event.wheel.preciseY;
        // With flipped ("natural") scrolling SDL reports the opposite sign; a y of -1.5 becomes
        // 1.5 again, so the direction means the same on every system.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
        {
            x = -x;
            y = -y;
        }
        // The vertical amount goes first and the horizontal one last.
        InputInjector::mouseScroll(y, toDesign(_cursorX, _cursorY), x);
        break;
    }

    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        if (event.key.repeat) break;
        const KeyCode key = translateKey(event.key.keysym.sym);
        if (key == KeyCode::NONE) break;
        if (event.type == SDL_KEYDOWN)
            InputInjector::keyPressed(key);
        else
            InputInjector::keyReleased(key);
        break;
    }
    default:
        break;
    }
}

} // namespace eng
