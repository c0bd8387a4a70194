// The window side: SDL input into the engine, the windowed loop with its statistics overlay, and screenshots.

#include "RenderTestSupport.h"
#include "TestNodes.h"

#include "support/TestSupport.h"

#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/InputInjector.h"
#include "engine/Scene.h"
#include "engine/Touch.h"
#include "engine/render/SdlGLView.h"
#include "engine/render/SdlInput.h"
#include "engine/render/WindowHost.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace eng;
using namespace rendertest;

namespace
{

// --- input ---

struct KeyCase
{
    int sdlKey;
    KeyCode key;
};

// Runs each pair of the table through the static translateKey, so no window or GL session is
// needed and a failure names the SDL key.
TEST(SdlInputKeys, TranslatesTheKeysTheGameUses)
{
    // Several SDL keys may share one engine code: Escape and the Android back key both give BACK,
    // and the keypad 7 gives the same code as the digit. The last two rows pin the fallback: a key
    // without an engine code gives NONE.
    const KeyCase cases[] = {
        {SDLK_ESCAPE, KeyCode::BACK},
        {SDLK_AC_BACK, KeyCode::BACK},
        {SDLK_0, KeyCode::KEY_0},
        {SDLK_9, KeyCode::KEY_9},
        {SDLK_KP_7, KeyCode::KEY_7},
        {SDLK_F1, KeyCode::F1},
        {SDLK_F9, KeyCode::F9},
        {SDLK_F12, KeyCode::F12},
        {SDLK_LEFT, KeyCode::LEFT_ARROW},
        {SDLK_RIGHT, KeyCode::RIGHT_ARROW},
        {SDLK_UP, KeyCode::UP_ARROW},
        {SDLK_DOWN, KeyCode::DOWN_ARROW},
        {SDLK_a, KeyCode::A},
        {SDLK_z, KeyCode::Z},
        {SDLK_RETURN, KeyCode::ENTER},
        {SDLK_SPACE, KeyCode::SPACE},
        {SDLK_F13, KeyCode::NONE},
        {SDLK_VOLUMEUP, KeyCode::NONE},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(SdlInput::translateKey(c.sdlKey), c.key) << SDL_GetKeyName(c.sdlKey);
    // Pins the number itself, which the table cannot do: renumbering the enum would leave every
    // row above passing.
    EXPECT_EQ(static_cast<int>(SdlInput::translateKey(SDLK_ESCAPE)), 6) << "the back key is code 6";
}

// Records what the engine's dispatcher delivers.
class InputRecorder
{
public:
    // Registers three listeners whose lambdas hold this, so a recorder must stay at one address
    // while it is registered. Touches and scrolls go to one log in order of arrival, key events to
    // another.
    InputRecorder()
    {
        EventDispatcher* d = Director::getInstance()->getEventDispatcher();
        _touch = EventListenerTouchOneByOne::create();
        _touch->onTouchBegan = [this](Touch* t, Event*)
        {
            log.push_back({'B', t->getLocation()});
            // Returning true claims the touch. A one-by-one listener that declines the start is
            // not sent the moves, end or cancel of that touch.
            return true;
        };
        _touch->onTouchMoved = [this](Touch* t, Event*) { log.push_back({'M', t->getLocation()}); };
        _touch->onTouchEnded = [this](Touch* t, Event*) { log.push_back({'E', t->getLocation()}); };
        _touch->onTouchCancelled = [this](Touch* t, Event*) { log.push_back({'C', t->getLocation()}); };
        d->addEventListenerWithFixedPriority(_touch, 1);
        _mouse = EventListenerMouse::create();
        _mouse->onMouseScroll = [this](EventMouse* e)
        {
            log.push_back({'S', e->getLocation()});
            scrollY = e->getScrollY();
        };
        d->addEventListenerWithFixedPriority(_mouse, 1);
        _keys = EventListenerKeyboard::create();
        _keys->onKeyPressed = [this](KeyCode k, Event*) { keys.push_back({'P', k}); };
        _keys->onKeyReleased = [this](KeyCode k, Event*) { keys.push_back({'R', k}); };
        d->addEventListenerWithFixedPriority(_keys, 1);
    }
    // Takes the listeners off the dispatcher, which belongs to the Director singleton and outlives
    // the recorder; a later event would otherwise call lambdas with a dangling this.
    ~InputRecorder()
    {
        EventDispatcher* d = Director::getInstance()->getEventDispatcher();
        d->removeEventListener(_touch);
        d->removeEventListener(_mouse);
        d->removeEventListener(_keys);
    }
    // The letter is the kind of event: B began, M moved, E ended, C cancelled, S scrolled. The
    // place is the one the engine reports, so it is in design points, not window pixels.
    std::vector<std::pair<char, Vec2>> log;
    // P for pressed and R for released, with the translated key.
    std::vector<std::pair<char, KeyCode>> keys;
    // Holds the last scroll only; a second wheel event overwrites it.
    float scrollY = 0.f;

private:
    EventListenerTouchOneByOne* _touch;
    EventListenerMouse* _mouse;
    EventListenerKeyboard* _keys;
};

class SdlInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_GL();
        view = GLSession::instance().view();
        view->setFrameSize(Size(400.f, 240.f));
        // The places expected in the tests are worked out for exactly this window size, so a
        // window that kept another size skips the test instead of failing it.
        if (view->getFrameSize() != Size(400.f, 240.f))
            GTEST_SKIP() << "the offscreen window cannot be resized here";
        // 40-pixel bars left and right of a 320 x 240 design.
        view->setDesignResolutionSize(320.f, 240.f, ResolutionPolicy::ShowAll);
        windowId = view->getWindowId();
    }
    // Runs even when SetUp skipped, so it must not use view. Touches are cancelled first, so that
    // a press left down by one test does not reach the next.
    void TearDown() override
    {
        InputInjector::cancelAllTouches();
        Director::getInstance()->reset();
    }
    // Builds a press or a release, told apart by type alone because the state field stays zero.
    // The place is in window pixels from the top-left corner, y down.
    SDL_Event mouseButton(Uint32 type, int x, int y)
    {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = windowId;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    // The button mask stays zero even when a test means a drag, so the input has to remember the
    // earlier press to turn this into a touch move.
    SDL_Event motion(int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = windowId;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    SDL_Event windowEvent(Uint8 what)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = windowId;
        e.window.event = what;
        return e;
    }
    SDL_Event key(Uint32 type, SDL_Keycode sym, bool repeat = false)
    {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = windowId;
        e.key.keysym.sym = sym;
        // SDL marks the presses it generates while a key is held with a non-zero repeat.
        e.key.repeat = repeat ? 1 : 0;
        return e;
    }

    SdlGLView* view = nullptr;
    uint32_t windowId = 0;
};

TEST_F(SdlInputTest, LeftButtonIsTouchZeroInDesignPointsThroughTheLetterbox)
{
    InputRecorder rec;
    SdlInput input(view);
    input.handleEvent(motion(100, 100)); // no button: no touch
    input.handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 200, 60));
    input.handleEvent(motion(220, 80));
    input.handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 240, 100));
    input.handleEvent(motion(250, 100)); // released: no touch

    // Five events went in, and the two motions without a held button must leave no entry. The
    // assert stops the test before the indexing below could run past the end.
    ASSERT_EQ(rec.log.size(), 3u);
    EXPECT_EQ(rec.log[0].first, 'B');
    // Window (200, 60) from the top-left: 40 pixels of bar off x, y flipped in a 240-high frame.
    EXPECT_EQ(rec.log[0].second, Vec2(160.f, 180.f));
    EXPECT_EQ(rec.log[1].first, 'M');
    // (220, 80) in the window gives x = 220 - 40 = 180 and y = 240 - 80 = 160; the release at
    // (240, 100) gives (200, 140) in the same way.
    EXPECT_EQ(rec.log[1].second, Vec2(180.f, 160.f));
    EXPECT_EQ(rec.log[2].first, 'E');
    EXPECT_EQ(rec.log[2].second, Vec2(200.f, 140.f));
    // The release must also free the touch id in the injector, not just report the end.
    EXPECT_TRUE(InputInjector::activeTouchIds().empty());
}

TEST_F(SdlInputTest, WheelCarriesTheCursorPlace)
{
    InputRecorder rec;
    SdlInput input(view);
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = windowId;
    e.wheel.y = 2;
    e.wheel.preciseY = 2.f;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
#if SDL_VERSION_ATLEAST(2, 26, 0)
    // From SDL 2.26 on the wheel event carries the cursor place itself. With older headers the
    // place has to come from the last motion, so one is sent first.
    e.wheel.mouseX = 100;
    e.wheel.mouseY = 40;
#else
    input.handleEvent(motion(100, 40));
#endif
    input.handleEvent(e);
    ASSERT_FALSE(rec.log.empty());
    EXPECT_EQ(rec.log.back().first, 'S');
    // x = 100 - 40 = 60 and y = 240 - 40 = 200, through the same bars and flip as a touch.
    EXPECT_EQ(rec.log.back().second, Vec2(60.f, 200.f));
    EXPECT_FLOAT_EQ(rec.scrollY, 2.f);
}

TEST_F(SdlInputTest, KeysArriveOnceWithoutAutoRepeat)
{
    InputRecorder rec;
    SdlInput input(view);
    input.handleEvent(key(SDL_KEYDOWN, SDLK_ESCAPE));
    input.handleEvent(key(SDL_KEYDOWN, SDLK_ESCAPE, true));
    input.handleEvent(key(SDL_KEYDOWN, SDLK_ESCAPE, true));
    input.handleEvent(key(SDL_KEYUP, SDLK_ESCAPE));
    input.handleEvent(key(SDL_KEYDOWN, SDLK_VOLUMEUP)); // no engine code: nothing
    // Five events leave two entries: the repeats and the key without an engine code are dropped.
    ASSERT_EQ(rec.keys.size(), 2u);
    EXPECT_EQ(rec.keys[0], std::make_pair('P', KeyCode::BACK));
    EXPECT_EQ(rec.keys[1], std::make_pair('R', KeyCode::BACK));
}

TEST_F(SdlInputTest, FocusLossCancelsTouchesAndGoesToTheBackgroundOnce)
{
    InputRecorder rec;
    SdlInput input(view);
    int background = 0, foreground = 0, quit = 0;
    // The order is background, foreground, quit.
    input.setCallbacks({[&] { ++background; }, [&] { ++foreground; }, [&] { ++quit; }});

    input.handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)); // already in front: nothing
    EXPECT_EQ(foreground, 0);
    input.handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 200, 60));
    input.handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    // Minimizing a window can report both a lost focus and a minimize; the second must not count
    // as another move to the background.
    input.handleEvent(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_EQ(background, 1);
    EXPECT_TRUE(input.isInBackground());
    ASSERT_EQ(rec.log.size(), 2u);
    EXPECT_EQ(rec.log[1].first, 'C');
    // The release that follows belongs to no touch.
    input.handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 200, 60));
    EXPECT_EQ(rec.log.size(), 2u);

    // Coming back is reported twice as well, and only the first of the two may call the foreground
    // callback.
    input.handleEvent(windowEvent(SDL_WINDOWEVENT_RESTORED));
    input.handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(foreground, 1);
    EXPECT_FALSE(input.isInBackground());

    // Polling answers true while the program should go on, and false once a close was handled.
    EXPECT_TRUE(input.pollEvents());
    input.handleEvent(windowEvent(SDL_WINDOWEVENT_CLOSE));
    EXPECT_EQ(quit, 1);
    EXPECT_FALSE(input.pollEvents());
}

// --- the windowed loop ---

class WindowHostTest : public ::testing::Test
{
protected:
    // Window and design are the same size, so one design point is one pixel. The red square covers
    // 110..210 x 70..170, and the green one, added later and so drawn on top, 150..170 x 110..130.
    void SetUp() override
    {
        REQUIRE_GL();
        view = GLSession::instance().view();
        view->setFrameSize(Size(320.f, 240.f));
        view->setDesignResolutionSize(320.f, 240.f, ResolutionPolicy::ShowAll);
        // The host makes its own renderer: one at a time.
        GLSession::instance().dropRenderer();
        Scene* scene = Scene::create();
        scene->addChild(solid(Vec2(160.f, 120.f), Size(100.f, 100.f), Color3B(255, 0, 0)));
        scene->addChild(solid(Vec2(160.f, 120.f), Size(20.f, 20.f), Color3B(0, 255, 0)));
        Director::getInstance()->runWithScene(scene);
    }
    void TearDown() override
    {
        Director::getInstance()->reset();
        // The switch lives in the Director singleton, so it is put back here in case a test turned
        // it on.
        Director::getInstance()->setDisplayStats(false);
    }
    SdlGLView* view = nullptr;
};

TEST_F(WindowHostTest, RunsFramesAndWritesTheLastOneAsPng)
{
    testsupport::TempDir dir;
    WindowHost host(view);
    ASSERT_TRUE(host.isReady()) << host.getError();
    host.setFixedStep(true);
    // The step counter is not assumed to start at zero, so the test compares the difference over
    // the run.
    const unsigned long long steps = Director::getInstance()->getTotalSteps();
    EXPECT_EQ(host.run(5), 5);
    EXPECT_EQ(Director::getInstance()->getTotalSteps() - steps, 5u) << "fixed step: one step per frame";
    // The two squares are expected to share one batch.
    EXPECT_EQ(host.getLastDrawCalls(), 1u);

    const std::string file = (dir.path() / "shot.png").string();
    ASSERT_TRUE(host.writeScreenshot(file));
    ImageData image;
    ASSERT_TRUE(decodeImageFile(file, image));
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 240);
    // x = 120 lies in the red square but left of the green one, which starts at 150; (20, 20) lies
    // outside both and shows the clear colour.
    EXPECT_TRUE(colorNear(image, 120, 120, Color4B(255, 0, 0, 255)));
    EXPECT_TRUE(colorNear(image, 160, 120, kGreen));
    EXPECT_TRUE(colorNear(image, 20, 20, Color4B::BLACK));
}

TEST_F(WindowHostTest, StatisticsOverlayShowsOnlyWhenSwitchedOn)
{
    WindowHost host(view);
    ASSERT_TRUE(host.isReady()) << host.getError();
    host.setFixedStep(true);
    host.run(2);
    // Counts bright green pixels in the 120 x 24 corner at the origin. The squares start at y =
    // 70, so whatever is lit there comes from the overlay.
    auto litInCorner = [](const ImageData& image)
    {
        int lit = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x)
                lit += pixelAt(image, x, y).g > 200;
        return lit;
    };
    ImageData off, on;
    ASSERT_TRUE(host.capture(off));
    EXPECT_EQ(litInCorner(off), 0);
    Director::getInstance()->setDisplayStats(true);
    host.run(1);
    ASSERT_TRUE(host.capture(on));
    // The picture is written before the checks, so a failing run still leaves it to look at.
    if (const char* dir = std::getenv("TD_RENDER_SHOT_DIR"); dir && *dir)
    {
        std::filesystem::create_directories(dir);
        writePngFile(std::string(dir) + "/stats.png", on);
    }
    EXPECT_GT(litInCorner(on), 20);
    EXPECT_EQ(host.getLastDrawCalls(), 1u) << "the overlay's own drawing is not counted";
}

TEST_F(WindowHostTest, EndRequestStopsTheLoop)
{
    WindowHost host(view);
    ASSERT_TRUE(host.isReady()) << host.getError();
    host.setFixedStep(true);
    int frames = 0;
    // The limit of 100 only keeps the test finite if the end request is ignored. The callback
    // returns false in each frame, which lets the loop go on, so the stop comes from the Director
    // alone.
    const long ran = host.run(100,
                              [&]
                              {
                                  if (++frames == 4) Director::getInstance()->end();
                                  return false;
                              });
    // The frame in which the end was asked for completes; no other follows.
    EXPECT_EQ(ran, 4);
}

TEST_F(WindowHostTest, OffscreenCaptureForHeadlessHosts)
{
    testsupport::TempDir dir;
    // A headless view of its own size: the capture follows the director's view, not any window.
    GLView* headless = GLView::createHeadless(Size(200.f, 150.f));
    headless->setDesignResolutionSize(320.f, 240.f, ResolutionPolicy::ShowAll);
    Director::getInstance()->setOpenGLView(headless);
    // Advances the scene without a WindowHost; the capture below then does the drawing.
    Director::getInstance()->stepFrames(1);
    const std::string file = (dir.path() / "headless.png").string();
    std::string error;
    ASSERT_TRUE(captureSceneOffscreen(file, &error)) << error;
    ImageData image;
    ASSERT_TRUE(decodeImageFile(file, image));
    EXPECT_EQ(image.width, 200);
    EXPECT_EQ(image.height, 150);
    // Scaled by 200/320 = 0.625 around the centre (100, 75).
    EXPECT_TRUE(colorNear(image, 100, 75, kGreen));
    // Scaled, the red square spans 68.75..131.25 across and the green one 93.75..106.25, so x = 75
    // hits red only.
    EXPECT_TRUE(colorNear(image, 75, 75, Color4B(255, 0, 0, 255)));
    EXPECT_TRUE(colorNear(image, 10, 10, Color4B::BLACK));
}

} // namespace
