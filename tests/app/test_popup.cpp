// The two-button popup window built in code, and the layout-driven yes/no dialog: what is on screen, the
// buttons, the input switch during a press, the delegate, the back key.

#include "SceneTestSupport.h"

#include "TowerDefenseBase/scenes/DialogLayer.h"
#include "ml/SmartScene.h"
#include "platform/NewPopupWindow.h"

#include "engine/Diagnostics.h"
#include "engine/EventListener.h"
#include "engine/KeyCode.h"
#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/Sprite.h"

#include <gtest/gtest.h>

namespace
{

using scenetest::SceneSandbox;

// Drives the popup window and the yes/no dialog with injected taps and keys, stepping time by hand
// so that each stage of an animation can be looked at. Recorder is the popup's delegate and keeps
// what it saw at the moment of closing. PopupTest lays a touch-counting layer under the window, so
// a touch that gets through shows up as a number. DialogTest puts the dialog on a SmartScene and
// reads the scene's group count and the list of answers.
struct Recorder : NewPopupWindowProtocol
{
    // The state is read inside the call, because once the window has left its parent a test could
    // no longer tell which came first.
    void newPopupWindowHasBeenClosed(NewPopupWindow* window) override
    {
        ++calls;
        button = window->getActiveBtn();
        attached = window->getParent() != nullptr;
        dimOpacity = window->getDim()->getOpacity();
        inputOn = eng::Director::getInstance()->getEventDispatcher()->isEnabled();
    }
    int calls = 0;
    // -1 is neither button's number, so a delegate that was never called cannot pass for one that
    // reported the first button, 0.
    int button = -1;
    bool attached = false;
    int dimOpacity = -1;
    bool inputOn = false;
};

class PopupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!scenetest::hasGeneratedArt()) GTEST_SKIP() << "needs the generated placeholder art";
        host = SceneSandbox::run(eng::Scene::create());
        // A screen under the window that counts every touch reaching it.
        screen = eng::Layer::create();
        host->addChild(screen);
        auto* listener = eng::EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [this](eng::Touch*, eng::Event*)
        {
            ++screenTouches;
            return true;
        };
        // Scene graph priority ties the listener to its layer's place in the drawing order, so a
        // window added above hears a touch first and can swallow it.
        eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                                   screen);
    }

    // Returns null if the window could not be built, so callers assert on the result. The window
    // comes back at rest: the slide and the fade are over by 0.52 s in the test of show(), and 0.6
    // s are stepped here.
    NewPopupWindow* open(const std::string& text = "Leave the battle?")
    {
        window = NewPopupWindow::createWindowWithTextAndTwoButton(text, "Yes", "No");
        if (!window) return nullptr;
        window->setDelegate(&recorder);
        host->addChild(window.ptr(), 10000);
        window->show();
        SceneSandbox::step(0.6f);
        return window.ptr();
    }
    static eng::Vec2 worldOf(eng::Node* node) { return SceneSandbox::worldOf(node); }
    static bool inputOn() { return eng::Director::getInstance()->getEventDispatcher()->isEnabled(); }

    // Declared first, so it is built before the other members and destroyed after them, when the
    // window's handle is already gone.
    SceneSandbox sandbox;
    eng::Scene* host = nullptr;
    eng::Layer* screen = nullptr;
    int screenTouches = 0;
    Recorder recorder;
    // Keeps the window alive after it has left the scene, so a test can still ask a closed window
    // for its parent.
    IntrusivePtr<NewPopupWindow> window;
};

TEST_F(PopupTest, TheWindowIsBuiltBelowTheScreen)
{
    window = NewPopupWindow::createWindowWithTextAndTwoButton("Leave the battle?", "Yes", "No");
    ASSERT_NE(window, nullptr);
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    EXPECT_EQ(window->getActiveBtn(), NewPopupWindow::kSecondButton);
    // The opacity as built; show() sets it to 0 and fades it to 150.
    EXPECT_EQ(window->getDim()->getOpacity(), 100);
    EXPECT_EQ(window->getDim()->getColor(), eng::Color3B::BLACK);
    EXPECT_EQ(window->getDim()->getContentSize(), win);
    EXPECT_EQ(window->getDim()->getPosition(), eng::Vec2(win.width / 2, win.height / 2));
    // One whole screen height below its resting place: -height / 2 here against height / 2 once it
    // has slid in.
    EXPECT_EQ(window->getContainer()->getPosition(), eng::Vec2(win.width / 2, -win.height / 2));
    EXPECT_EQ(window->getContainer()->getOpacity(), 0);
    EXPECT_FALSE(window->getContainer()->isCascadeOpacityEnabled());

    // Fractions of the 600 x 400 window picture.
    ASSERT_EQ(window->getWindow()->getContentSize(), eng::Size(600, 400));
    EXPECT_EQ(window->getWindow()->getPosition(), eng::Vec2(win.width / 2, win.height / 2));
    eng::Label* text = window->getText();
    // 48 is 12 % of the height 400, and the line width 510 is 85 % of 600. The text stands at 0.5
    // and 0.62 of the picture, the buttons at 0.3 and 0.75 of its width and a quarter of its
    // height.
    EXPECT_FLOAT_EQ(text->getTTFConfig().fontSize, 48.f);
    EXPECT_FLOAT_EQ(text->getMaxLineWidth(), 510.f);
    EXPECT_EQ(text->getPosition(), eng::Vec2(300, 248));
    EXPECT_EQ(text->getColor(), eng::Color3B(254, 252, 66));
    EXPECT_EQ(window->getFirstButton()->getPosition(), eng::Vec2(180, 100));
    EXPECT_EQ(window->getSecondButton()->getPosition(), eng::Vec2(450, 100));
    auto* caption = dynamic_cast<eng::Label*>(window->getFirstButton()->getChildren().at(0));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getString(), "Yes");
    EXPECT_FLOAT_EQ(caption->getTTFConfig().fontSize, 80.f * 0.3f);
    EXPECT_EQ(caption->getPosition(), eng::Vec2(100, 40));
}

TEST_F(PopupTest, ShowSlidesTheWindowInAndFadesTheDim)
{
    window = NewPopupWindow::createWindowWithTextAndTwoButton("Leave?", "Yes", "No");
    host->addChild(window.ptr(), 10000);
    window->show();
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    EXPECT_EQ(window->getDim()->getOpacity(), 0);
    // The steps add up to 0.08, 0.2, 0.32 and 0.52 s: before the fade, in the middle of it, after
    // it, and after the slide.
    SceneSandbox::step(0.08f);
    EXPECT_EQ(window->getDim()->getOpacity(), 0) << "the dim waits 0.1 s";
    SceneSandbox::step(0.12f);
    EXPECT_GT(window->getDim()->getOpacity(), 0);
    EXPECT_LT(window->getDim()->getOpacity(), 150);
    SceneSandbox::step(0.12f);
    EXPECT_EQ(window->getDim()->getOpacity(), 150);
    SceneSandbox::step(0.2f);
    EXPECT_NEAR(window->getContainer()->getPosition().y, win.height / 2, 0.01f);
    EXPECT_NEAR(window->getContainer()->getPosition().x, win.width / 2, 0.01f);
}

TEST_F(PopupTest, ATouchBesideTheButtonsIsSwallowedAndChangesNothing)
{
    ASSERT_NE(open(), nullptr);
    // One touch near the screen's corner and one on the text inside the window, since neither
    // place may close it or let the touch through.
    eng::InputInjector::tap(eng::Vec2(40.f, 40.f));
    eng::InputInjector::tap(worldOf(window->getText()));
    // Long enough for a close to have run to its end, had either touch started one.
    SceneSandbox::step(1.f);
    EXPECT_EQ(screenTouches, 0);
    EXPECT_EQ(window->getParent(), host);
    EXPECT_EQ(recorder.calls, 0);
    EXPECT_TRUE(inputOn());
}

TEST_F(PopupTest, EachButtonClosesTheWindowAndReportsItself)
{
    // The numbers are written out rather than taken from the window's constants, so a change of
    // their values fails here. They are 0 and 2, not neighbours.
    struct Case
    {
        bool first;
        int expected;
    } cases[] = {{true, 0}, {false, 2}};
    for (const auto& c : cases)
    {
        // Assigned in place, so the recorder's address, which each window is given as its
        // delegate, stays the same.
        recorder = Recorder();
        ASSERT_NE(open(), nullptr);
        eng::Sprite* button = c.first ? window->getFirstButton() : window->getSecondButton();
        eng::InputInjector::tap(worldOf(button));
        EXPECT_FALSE(inputOn()) << "input is off while the button animates";
        // The press as stepped here: at 0.1 s the button is squeezed to 0.8 by 1.2, at 0.2 s it is
        // back to full size, and by 0.6 s the window has slid out and reported.
        SceneSandbox::step(0.1f);
        EXPECT_NEAR(button->getScaleX(), 0.8f, 0.02f);
        EXPECT_NEAR(button->getScaleY(), 1.2f, 0.02f);
        SceneSandbox::step(0.1f);
        EXPECT_FLOAT_EQ(button->getScaleX(), 1.f);
        EXPECT_FALSE(inputOn()) << "and stays off while the window slides out";
        EXPECT_EQ(recorder.calls, 0);

        SceneSandbox::step(0.4f);
        EXPECT_EQ(recorder.calls, 1);
        EXPECT_EQ(recorder.button, c.expected);
        EXPECT_TRUE(recorder.attached) << "the delegate is told before the window leaves";
        EXPECT_TRUE(recorder.inputOn);
        EXPECT_GT(recorder.dimOpacity, 0) << "the window is gone before the dim has faded";
        EXPECT_EQ(window->getParent(), nullptr);
        EXPECT_TRUE(inputOn());
        // A listener left behind could go on swallowing touches meant for the screen below.
        EXPECT_FALSE(eng::Director::getInstance()->getEventDispatcher()->hasListenersForTarget(window.ptr()));
        // Another second shows that no leftover action reports the closing twice.
        SceneSandbox::step(1.f);
        EXPECT_EQ(recorder.calls, 1);
        eng::InputInjector::tap(eng::Vec2(40.f, 40.f));
        EXPECT_EQ(screenTouches, 1) << "the screen below hears touches again";
        // The count is compared with 1 in each round, so the second round must start from 0.
        screenTouches = 0;
    }
}

TEST_F(PopupTest, DuringThePressNoOtherTouchReachesAnyScreen)
{
    ASSERT_NE(open(), nullptr);
    eng::InputInjector::tap(worldOf(window->getFirstButton()));
    // A quarter of the way through the button's 0.2 s animation, while input is off.
    SceneSandbox::step(0.05f);
    eng::InputInjector::tap(eng::Vec2(40.f, 40.f));
    eng::InputInjector::tap(worldOf(window->getSecondButton()));
    EXPECT_EQ(screenTouches, 0);
    SceneSandbox::step(1.f);
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.button, NewPopupWindow::kFirstButton) << "the second tap changed nothing";
}

TEST_F(PopupTest, ALongTextShrinksUntilItFitsHalfTheWindow)
{
    const float H = 400.f;
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "A long question that wraps over many lines. ";
    ASSERT_NE(open(text), nullptr);
    eng::Label* label = window->getText();
    const float size = label->getTTFConfig().fontSize;
    // Turns the font size back into whole percent of the window's height; adding 0.5 rounds to the
    // nearest. A size of 28 gives 7.5, cut to 7.
    const int k = static_cast<int>(size / H * 100.f + 0.5f);
    ASSERT_GE(k, 4);
    ASSERT_LE(k, 15);
    EXPECT_FLOAT_EQ(size, H * static_cast<float>(k) / 100.f);
    EXPECT_LT(size, H * 0.12f);
    // At the 4 % floor the text may still be too tall, as there is no smaller size to try, so the
    // height is checked only above it.
    if (k > 4)
    {
        EXPECT_LE(label->getContentSize().height, H * 0.5f);
    }
    // One size larger did not fit (else the search would have stopped there).
    if (k < 15)
    {
        // The same text at the same line width, one percent larger: if the window chose 7 % (28),
        // this label has 32 and must be taller than 200, half the window.
        eng::Label* larger = eng::Label::createWithTTF(
            text, NewPopupWindow::kFont, H * (k + 1) / 100.f, eng::Size(label->getMaxLineWidth(), 0.f),
            eng::TextHAlignment::CENTER, eng::TextVAlignment::CENTER);
        EXPECT_GT(larger->getContentSize().height, H * 0.5f);
    }

    // Somewhat too long for 12 %: the first try is 15 %, larger than the start.
    std::string medium;
    for (int i = 0; i < 6; ++i)
        medium += "Several words of text. ";
    window = nullptr;
    ASSERT_NE(open(medium), nullptr);
    const float mediumSize = window->getText()->getTTFConfig().fontSize;
    eng::Label* atStart = eng::Label::createWithTTF(medium, NewPopupWindow::kFont, H * 0.12f,
                                                    eng::Size(window->getText()->getMaxLineWidth(), 0.f),
                                                    eng::TextHAlignment::CENTER, eng::TextVAlignment::CENTER);
    ASSERT_GT(atStart->getContentSize().height, H * 0.5f) << "the medium text must need fitting";
    EXPECT_LE(window->getText()->getContentSize().height, H * 0.5f);
    // The search tries 60 first, yet it must end below 48, because the label above has just shown
    // that 48 does not fit.
    EXPECT_LT(mediumSize, H * 0.12f);
    EXPECT_GE(mediumSize, H * 0.04f);
}

TEST_F(PopupTest, TextOnlyWindowsCloseOnAnyTouch)
{
    ASSERT_NE(open(), nullptr);
    window->setTextOnly(true);
    // The spot that changes nothing in a window with buttons. No button is pressed, so the one
    // reported is the second, which has been active since the window was built.
    eng::InputInjector::tap(eng::Vec2(40.f, 40.f));
    SceneSandbox::step(0.5f);
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.button, NewPopupWindow::kSecondButton);
}

TEST_F(PopupTest, WithoutTouchHandlingTheButtonsDoNothing)
{
    ASSERT_NE(open(), nullptr);
    // This switches off the window's reaction to touches but not the swallowing of them, so the
    // screen below stays covered.
    window->setTouchHandling(false);
    eng::InputInjector::tap(worldOf(window->getFirstButton()));
    SceneSandbox::step(1.f);
    EXPECT_EQ(recorder.calls, 0);
    EXPECT_EQ(screenTouches, 0) << "still swallowed";
}

TEST_F(PopupTest, AWindowTakenAwayMidPressGivesInputBack)
{
    ASSERT_NE(open(), nullptr);
    eng::InputInjector::tap(worldOf(window->getFirstButton()));
    ASSERT_FALSE(inputOn());
    // The slide-out that would switch input back on never finishes, so the removal has to do it;
    // otherwise the dispatcher would stay off for every screen. The delegate is not told.
    host->removeChild(window.ptr());
    EXPECT_TRUE(inputOn());
    SceneSandbox::step(1.f);
    EXPECT_EQ(recorder.calls, 0);
    eng::InputInjector::tap(eng::Vec2(40.f, 40.f));
    EXPECT_EQ(screenTouches, 1);
}

TEST_F(PopupTest, WithoutItsPicturesThereIsNoWindow)
{
    auto* files = eng::FileUtils::getInstance();
    files->resetForTests();
    // Points the file lookup at a folder without the window's pictures, so creation fails halfway
    // and must return null instead of a partly built window.
    files->setResourceRoot(std::string(TD_FIXTURES_DIR) + "/scenes");
    eng::LogCapture capture;
    EXPECT_EQ(NewPopupWindow::createWindowWithTextAndTwoButton("?", "a", "b"), nullptr);
    EXPECT_TRUE(capture.contains("pause_window.png"));
}

// --- yes/no dialog ---

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!scenetest::hasGeneratedArt()) GTEST_SKIP() << "needs the generated placeholder art";
        main = LayerExt::create();
        scene = SmartScene::create(main.ptr());
        SceneSandbox::run(scene.ptr());
    }
    // Each answer is added to a list, so a test sees how often the dialog answered as well as what
    // it said.
    IntrusivePtr<DialogLayer> ask()
    {
        return DialogLayer::createAndRun("ini/dialogs/question.xml",
                                         [this](bool yes) { answers.push_back(yes); });
    }

    SceneSandbox sandbox{std::string(TD_FIXTURES_DIR) + "/scenes"};
    IntrusivePtr<LayerExt> main;
    IntrusivePtr<SmartScene> scene;
    std::vector<bool> answers;
};

TEST_F(DialogTest, YesAndNoAnswerOnceAndClose)
{
    const struct
    {
        const char* button;
        bool answer;
    } cases[] = {{"yes", true}, {"no", false}};
    for (const auto& c : cases)
    {
        answers.clear();
        IntrusivePtr<DialogLayer> dialog = ask();
        ASSERT_NE(dialog, nullptr);
        // One group for the main layer and one for the dialog; the main layer is stopped while the
        // question stands.
        ASSERT_EQ(scene->getGroupCount(), 2u);
        EXPECT_FALSE(main->isRunning());
        eng::Node* button = dialog->getChildByPath(std::string("menu/") + c.button);
        ASSERT_NE(button, nullptr);
        SceneSandbox::tap(button);
        // A second tap after the answer, always on yes: if it counted, the round that answers no
        // would hold false and true. The handle keeps the dialog's nodes alive for it.
        SceneSandbox::tap(dialog->getChildByPath("menu/yes"));
        EXPECT_EQ(answers, std::vector<bool>{c.answer}) << c.button;
        // The scene gets a frame to drop the dialog's group and set the main layer going again.
        SceneSandbox::frames(1);
        EXPECT_EQ(scene->getGroupCount(), 1u);
        EXPECT_TRUE(main->isRunning());
    }
}

TEST_F(DialogTest, TheBackKeyClosesWithoutAnAnswer)
{
    IntrusivePtr<DialogLayer> dialog = ask();
    eng::InputInjector::keyTap(eng::KeyCode::BACK);
    SceneSandbox::frames(1);
    EXPECT_EQ(scene->getGroupCount(), 1u);
    // An empty list, not one holding false: going back is kept apart from answering no.
    EXPECT_TRUE(answers.empty());
}

TEST_F(DialogTest, AMissingLayoutIsLoggedAndNothingIsShown)
{
    eng::LogCapture capture;
    EXPECT_EQ(DialogLayer::createAndRun("ini/dialogs/none.xml", [](bool) {}), nullptr);
    EXPECT_TRUE(capture.contains("ini/dialogs/none.xml"));
    // A failed load must leave no empty group behind, as that would keep the main layer stopped.
    EXPECT_EQ(scene->getGroupCount(), 1u);
}

TEST_F(DialogTest, AskingWithoutASmartSceneIsAProgrammingError)
{
    eng::Director::getInstance()->replaceScene(eng::Scene::create());
    // The replacement takes effect in the main loop, so one step of zero length makes the plain
    // scene the running one before the dialog looks for a SmartScene.
    eng::Director::getInstance()->mainLoopStep(0.f);
    // Set only now, so it catches the dialog's own assertion and nothing from the change of scene.
    testsupport::AssertTrap trap;
    EXPECT_FATAL(ask(), "dialog && scene");
}

} // namespace
