#pragma once
// Window events into the engine, through the input injector.
//
// - The left mouse button is touch 0: pressed = began, motion while pressed = moved, released = ended, all in
//   design points through the letterbox. Every button, motion and wheel event also goes out as a mouse event;
//   the wheel carries the cursor's place.
// - Keys: Escape (and the Android back key SDL reports) is the back key; letters, digits (the keypad's too),
//   F1-F12, arrows and the usual editing and modifier keys map to their codes; auto-repeat is not delivered
//   (a held key is one press and one release).
// - Focus lost or minimised: touches still down are cancelled and the background callback runs once; focus
//   gained or restored runs the foreground callback once. Resizes update the view's frame size.
// - Closing the window (or SDL's quit) asks the loop to stop.

#include "engine/KeyCode.h"

#include <functional>

union SDL_Event;

namespace eng
{

class SdlGLView;

class SdlInput
{
public:
    struct Callbacks
    {
        std::function<void()> onBackground;
        std::function<void()> onForeground;
        std::function<void()> onQuit;
    };

    explicit SdlInput(SdlGLView* view);
    void setCallbacks(Callbacks callbacks) { _callbacks = std::move(callbacks); }

    // Handles every queued event. False once the window was closed.
    bool pollEvents();
    void handleEvent(const SDL_Event& event);
    bool isQuitRequested() const { return _quit; }
    bool isInBackground() const { return _background; }

    // The engine key for an SDL key code (SDL_Keycode); NONE for keys the game has no code for.
    static KeyCode translateKey(int sdlKey);

private:
    void enterBackground();
    void enterForeground();

    SdlGLView* _view = nullptr;
    Callbacks _callbacks;
    bool _leftDown = false;
    bool _quit = false;
    bool _background = false;
    float _cursorX = 0.f, _cursorY = 0.f; // last cursor place in window units
};

} // namespace eng
