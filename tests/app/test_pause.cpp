// The pause window over a real battle, driven by taps and keys: it stops the battle until resumed, its
// switches and sliders change the sound settings and store them, quit leaves the battle, restart starts the
// level again or sends the player to the shop, the full-screen switch asks to quit, and the settings window
// of the menus.

#include "BattleWindowsSupport.h"

#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/scenes/DialogLayer.h"
#include "TowerDefenseBase/scenes/DialogRestartGame.h"
#include "TowerDefenseBase/scenes/MainGS.h"
#include "TowerDefenseBase/scenes/gamegs/GamePauseLayer.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "ml/MenuItem.h"
#include "ml/SmartScene.h"
#include "ml/macroses.h"
#include "ml/mlSlider.h"

#include "engine/Application.h"
#include "engine/KeyCode.h"

#include <cmath>

namespace
{

using namespace battlewindowstest;

class PauseTest : public BattleWindowsTest
{
protected:
    // Opens the battle's pause window and lets its entry finish. The test holds the window, so that it can
    // look at it after it closed.
    IntrusivePtr<GamePauseLayer> openPause()
    {
        // The cast gives null when the battle has no pause window, for instance when it refused to
        // open one, so every caller asserts the result before using it. The 0.3 seconds cover the
        // whole entry, and taps come after it.
        battle->openPause(nullptr);
        SceneSandbox::step(0.3f);
        return IntrusivePtr<GamePauseLayer>(dynamic_cast<GamePauseLayer*>(battle->getPauseLayer()));
    }

    // Pushes a window built here instead of the battle's own, for tests that need another layout
    // or the currency bar. Returns null when the layout cannot be loaded, and then nothing is
    // pushed.
    IntrusivePtr<GamePauseLayer> pushPause(const std::string& layout, bool showScoreLayer = false)
    {
        IntrusivePtr<GamePauseLayer> pause = GamePauseLayer::create(battle.ptr(), layout, showScoreLayer);
        if (!pause) return nullptr;
        battle->pushLayer(pause.ptr(), true);
        SceneSandbox::step(0.3f);
        return pause;
    }

    // Taps the item through the real touch path, so a hidden or disabled item is not forced to
    // act. It returns void because ASSERT_NE needs that; a failed assertion ends only this helper
    // and the calling test goes on.
    static void tapItem(GamePauseLayer* pause, const std::string& name)
    {
        eng::MenuItem* item = pause->getItem(name);
        ASSERT_NE(item, nullptr) << name;
        SceneSandbox::tap(item);
    }

    // A touch on a slider's bar at a fraction of its width.
    static void slide(mlSlider* slider, float fraction)
    {
        // The point is built in the slider's own coordinates and then converted, so the scale and
        // place of the window are taken into account. With a bar 200 wide, fraction 0.75 gives a
        // local x of 150 at half the height.
        const eng::Size size = slider->getContentSize();
        const eng::Vec2 point =
            slider->convertToWorldSpace(eng::Vec2(size.width * fraction, size.height / 2.f));
        // Press and release hit the same point with no move between them, so the slider has to
        // take its value from a plain touch and not only from a drag.
        eng::InputInjector::touchBegan(0, point);
        eng::InputInjector::touchEnded(0, point);
    }

    // Position of the first unit in the board's list, or (-1, -1) when the list is empty. Two
    // empty boards therefore compare equal, so a test has to make sure there are creeps before it
    // relies on "did not move".
    static eng::Vec2 firstCreep(GameBoard* board)
    {
        const auto& creeps = board->getUnits(0);
        return creeps.empty() ? eng::Vec2(-1.f, -1.f) : creeps.front()->getPosition();
    }

    // A window without a parent has been removed from its scene. The caller must hold a reference,
    // because the removal may drop the last other one and the pointer would dangle.
    static bool closed(GamePauseLayer* pause) { return pause->getParent() == nullptr; }
};

TEST_F(PauseTest, StopsTheBattleUntilResumed)
{
    ASSERT_TRUE(startBattle());
    GameLayer* layer = battle->getGameLayer();
    ASSERT_NE(layer, nullptr);
    // The wave is started by hand and given 2.5 seconds to put creeps on the board. Without them
    // firstCreep would return its fixed point and the check for standing still would pass for
    // nothing.
    layer->startWave(nullptr, 0.f, 0.f);
    SceneSandbox::step(2.5f);
    ASSERT_FALSE(layer->getGameBoard()->getUnits(0).empty()) << "creeps walk before the pause";

    // The helper openPause() is not used here: it steps 0.3 seconds, after which the scale is
    // already the base scale. A single frame catches the window while it is still shrinking
    // towards it.
    battle->openPause(nullptr);
    SceneSandbox::frames(1);
    IntrusivePtr<GamePauseLayer> pause(dynamic_cast<GamePauseLayer*>(battle->getPauseLayer()));
    ASSERT_NE(pause, nullptr);
    EXPECT_GT(pause->getScale(), pause->getBaseScale()) << "the window grows in from 1.2 times its size";
    SceneSandbox::step(0.3f);
    EXPECT_FLOAT_EQ(pause->getScale(), pause->getBaseScale());
    EXPECT_EQ(pause->getOpacity(), 255);
    EXPECT_TRUE(pause->isRunning());
    EXPECT_FALSE(layer->isRunning()) << "the battle under a modal pause is not running";

    // One position serves both checks: it must be the same after a second under the pause and
    // different after a second of running again.
    const eng::Vec2 before = firstCreep(layer->getGameBoard());
    SceneSandbox::step(1.f);
    EXPECT_EQ(firstCreep(layer->getGameBoard()), before) << "nothing moves while paused";

    // The two steps bracket the closing time: the window is still attached after 0.1 seconds and
    // gone after 0.25. The 0.3 seconds that other tests wait after a resume rest on this.
    tapItem(pause, "resume");
    SceneSandbox::step(0.1f);
    EXPECT_FALSE(closed(pause)) << "the window fades out first";
    SceneSandbox::step(0.15f);
    EXPECT_TRUE(closed(pause));
    EXPECT_EQ(battle->getPauseLayer(), nullptr);
    EXPECT_TRUE(layer->isRunning());
    SceneSandbox::step(1.f);
    EXPECT_NE(firstCreep(layer->getGameBoard()), before) << "the creeps walk on after the resume";
}

TEST_F(PauseTest, BackKeyResumes)
{
    ASSERT_TRUE(startBattle());
    IntrusivePtr<GamePauseLayer> pause = openPause();
    ASSERT_NE(pause, nullptr);
    // The key goes through the input system with no item involved, and must end in the same state
    // as a tap on "resume".
    eng::InputInjector::keyTap(eng::KeyCode::BACK);
    SceneSandbox::step(0.3f);
    EXPECT_TRUE(closed(pause));
    EXPECT_TRUE(battle->getGameLayer()->isRunning());
}

TEST_F(PauseTest, SwitchesTurnSoundAndMusicOffAndOnAndStoreIt)
{
    ASSERT_TRUE(startBattle());
    IntrusivePtr<GamePauseLayer> pause = openPause();
    ASSERT_NE(pause, nullptr);
    // One row per sound channel, so that both run through the same checks. The member function
    // pointer selects which getter of the audio engine is asked.
    struct Channel
    {
        const char* on;
        const char* off;
        const char* key;
        bool (AudioEngine::*enabled)() const;
    };
    const Channel channels[] = {
        {"sound_on", "sound_off", UserDataKey::soundEnabled, &AudioEngine::isSoundEnabled},
        {"music_on", "music_off", UserDataKey::musicEnabled, &AudioEngine::isMusicEnabled}};
    for (const Channel& c : channels)
    {
        SCOPED_TRACE(c.on);
        // The visible item shows the present state, not the action: "sound_on" is seen while sound
        // is on, and tapping it turns the sound off and swaps the two items.
        EXPECT_TRUE(pause->getItem(c.on)->isVisible());
        EXPECT_FALSE(pause->getItem(c.off)->isVisible());

        tapItem(pause, c.on);
        EXPECT_FALSE((AudioEngine::shared()->*c.enabled)());
        // The default passed is the opposite of the expected value. If nothing had been stored,
        // get would return true and the check would fail; the check after switching on uses false
        // in the same way.
        EXPECT_FALSE(UserData::shared()->get<bool>(c.key, true));
        EXPECT_FALSE(pause->getItem(c.on)->isVisible());
        EXPECT_TRUE(pause->getItem(c.off)->isVisible());

        tapItem(pause, c.off);
        EXPECT_TRUE((AudioEngine::shared()->*c.enabled)());
        EXPECT_TRUE(UserData::shared()->get<bool>(c.key, false));
        EXPECT_TRUE(pause->getItem(c.on)->isVisible());
        EXPECT_FALSE(pause->getItem(c.off)->isVisible());
    }
}

TEST_F(PauseTest, SlidersShowTheStoredVolumesAndSetNewOnes)
{
    // The volumes are stored first and then applied to the audio engine, both before the window is
    // built, since the sliders take their starting position then. A volume of 0.4 shows as
    // progress 40.
    UserData::shared()->write(UserDataKey::soundVolume, 0.4f);
    UserData::shared()->write(UserDataKey::musicVolume, 0.6f);
    AudioEngine::shared()->applyStoredSettings();
    ASSERT_TRUE(startBattle());
    IntrusivePtr<GamePauseLayer> pause = openPause();
    ASSERT_NE(pause, nullptr);
    ASSERT_NE(pause->getSoundSlider(), nullptr);
    ASSERT_NE(pause->getMusicSlider(), nullptr);
    EXPECT_FLOAT_EQ(pause->getSoundSlider()->getProgress(), 40.f);
    EXPECT_FLOAT_EQ(pause->getMusicSlider()->getProgress(), 60.f);

    // Both sliders are moved before anything is checked, so a slider that changed the other
    // channel would be noticed. The tolerance of 0.011 is slightly more than one hundredth of the
    // volume range.
    slide(pause->getMusicSlider(), 0.75f);
    slide(pause->getSoundSlider(), 0.25f);
    EXPECT_NEAR(AudioEngine::shared()->getMusicVolume(), 0.75f, 0.011f);
    EXPECT_NEAR(AudioEngine::shared()->getSoundVolume(), 0.25f, 0.011f);
    EXPECT_NEAR(UserData::shared()->get<float>(UserDataKey::musicVolume, 0.f), 0.75f, 0.011f);
    EXPECT_NEAR(UserData::shared()->get<float>(UserDataKey::soundVolume, 0.f), 0.25f, 0.011f);

    // Switching a channel off keeps its volume on the slider.
    tapItem(pause, "music_on");
    // Progress runs to 100 where the volume runs to 1, so the tolerance is the same one times a
    // hundred. A slider that fell to 0 with the music off would fail here.
    EXPECT_NEAR(pause->getMusicSlider()->getProgress(), 75.f, 1.1f);
}

TEST_F(PauseTest, QuitLeavesTheBattle)
{
    ASSERT_TRUE(startBattle());
    IntrusivePtr<GamePauseLayer> pause = openPause();
    ASSERT_NE(pause, nullptr);
    tapItem(pause, "quit");
    // Leaving takes some time: right after the tap the battle is still the running scene. The
    // disabled item keeps a second tap from resuming a battle that is about to be popped.
    EXPECT_FALSE(pause->getItem("resume")->isEnabled()) << "no resume while leaving";
    EXPECT_EQ(running(), battle.ptr());
    SceneSandbox::step(0.3f);
    EXPECT_EQ(running(), base) << "the battle scene is popped";
}

TEST_F(PauseTest, RestartStartsTheLevelAgainWhenThePriceIsThere)
{
    // Five fuel covers the price of 2 that the button shows, so the restart is not refused.
    ScoreCounter::shared()->setMoney(ScoreId::fuel, 5, false);
    ASSERT_TRUE(startBattle());
    // The old layer is held on purpose. If it were freed, the new layer could be given the same
    // address and the comparison of pointers below would fail although the level had restarted.
    IntrusivePtr<GameLayer> first(battle->getGameLayer());
    IntrusivePtr<GamePauseLayer> pause = openPause();
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(text(pause->getItem("restart"), "normal/cost"), "2") << "the price is shown on the button";
    EXPECT_TRUE(visible(pause->getItem("restart"), "normal/icon")) << "fuel price shown inside restart";
    tapItem(pause, "restart");
    SceneSandbox::frames(2);
    ASSERT_NE(battle->getGameLayer(), nullptr);
    EXPECT_NE(battle->getGameLayer(), first.ptr()) << "a new battle layer";
    EXPECT_EQ(battle->getPauseLayer(), nullptr);
    // The fixture records each shop it is asked for; both lists empty means the restart went
    // through without sending the player to buy.
    EXPECT_TRUE(shops.first.empty() && shops.second.empty());
}

TEST_F(PauseTest, RestartWithoutThePriceOpensTheShop)
{
    // One way to be refused. An empty "first" means the first shop must not be opened, and a
    // "second" starting with 0 means the same for the second shop; otherwise they hold the
    // arguments the shop must receive.
    struct Case
    {
        const char* shopVersion;
        bool dialog;
        std::vector<bool> first;
        std::pair<int, int> second;
    };
    // Too little fuel: the second shop on its fuel page, the first shop with the free-fuel option, or the
    // question that leads to the second shop.
    const Case cases[] = {
        {"2", false, {}, {1, 2}}, {"1", false, {true, false, false, false}, {0, 0}}, {"2", true, {}, {1, 2}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("shopversion ") + c.shopVersion + (c.dialog ? " with dialog" : ""));
        // The recorded calls are cleared for each case, because the checks below compare the whole
        // list and a call from the case before would break them.
        shops = ShopCalls();
        Config::shared()->set("shopversion", c.shopVersion);
        macros::set("useDialogs", c.dialog ? "yes" : "no");
        // One fuel is below the price of 2. It is set again in each case, so that no case depends
        // on what the one before left.
        ScoreCounter::shared()->setMoney(ScoreId::fuel, 1, false);
        ASSERT_TRUE(startBattle());
        IntrusivePtr<GameLayer> first(battle->getGameLayer());
        IntrusivePtr<GamePauseLayer> pause = openPause();
        ASSERT_NE(pause, nullptr);
        EXPECT_EQ(pause->getUseDialog(), c.dialog);
        tapItem(pause, "restart");
        SceneSandbox::step(0.4f);
        EXPECT_EQ(battle->getGameLayer(), first.ptr()) << "no restart";
        // With dialogs on, the refusal first asks a question and the shop opens only after "yes".
        // Without them the shop is opened directly and there is nothing to tap.
        if (c.dialog)
        {
            DialogLayer* dialog = topChild<DialogLayer>(battle.ptr());
            ASSERT_NE(dialog, nullptr) << "the shop question is on top";
            EXPECT_EQ(dialog->getLayout(), GamePauseLayer::kNoFuelDialog);
            SceneSandbox::tap(getNodeByPath(dialog, "window/menu/yes"));
            SceneSandbox::frames(2);
        }
        if (c.first.empty())
            EXPECT_TRUE(shops.first.empty());
        else
            ASSERT_EQ(shops.first, std::vector<std::vector<bool>>{c.first});
        // The lists are compared with exactly one entry, so opening the shop twice fails as well
        // as opening it with the wrong arguments.
        if (c.second.first == 0)
            EXPECT_TRUE(shops.second.empty());
        else
            ASSERT_EQ(shops.second, (std::vector<std::pair<int, int>>{c.second}));
        EXPECT_NE(battle->getChildByName(c.second.first ? "shop2" : "shop"), nullptr) << "the shop is pushed";
        // Ends the case's scenes and empties the release pool, so that the next startBattle begins
        // with a fresh director and not on top of this battle.
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
    }
}

TEST_F(PauseTest, RefusedRestartWithoutAShopLeavesTheWindowUsable)
{
    // With no hook there is no second shop to create, and with 0 fuel no restart either, so the
    // tap on "restart" leads nowhere.
    services->hooks.createShop2 = nullptr;
    ScoreCounter::shared()->setMoney(ScoreId::fuel, 0, false);
    ASSERT_TRUE(startBattle());
    IntrusivePtr<GamePauseLayer> pause = openPause();
    ASSERT_NE(pause, nullptr);
    tapItem(pause, "restart");
    SceneSandbox::frames(1);
    // Unlike quit, nothing replaces the window here. If an item stayed disabled after the refusal,
    // the player would be stuck in the pause, so the test also resumes to prove the way out.
    EXPECT_TRUE(pause->getItem("resume")->isEnabled());
    EXPECT_TRUE(pause->getItem("restart")->isEnabled());
    tapItem(pause, "resume");
    SceneSandbox::step(0.3f);
    EXPECT_TRUE(closed(pause));
}

TEST_F(PauseTest, FullScreenSwitchIsStoredAndAsksToQuit)
{
    ASSERT_TRUE(startBattle());
    IntrusivePtr<GamePauseLayer> pause = openPause();
    ASSERT_NE(pause, nullptr);
    // The cast is needed for the image name and the parameters. The layout gives the item an "on"
    // and an "off" image, and the current image is compared with these instead of a file name
    // written here.
    auto* item = dynamic_cast<mlMenuItem*>(pause->getItem("fullscreen"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getImageNormal(), item->getParamCollection().get("off"))
        << "windowed by default on desktop";

    tapItem(pause, "fullscreen");
    EXPECT_TRUE(UserData::shared()->get<bool>(UserDataKey::fullscreen, false));
    // The file itself is read, because the value held by UserData would look the same if it had
    // not been written out yet.
    EXPECT_NE(testsupport::readFile(UserData::shared()->getFilePath()).find("<fullscreen value=\"yes\""),
              std::string::npos)
        << "saved at once";
    EXPECT_EQ(item->getImageNormal(), item->getParamCollection().get("on"));
    SceneSandbox::step(0.4f);
    // The question is held so that its parent can still be read after "no" has removed it.
    IntrusivePtr<DialogRestartGame> question(topChild<DialogRestartGame>(battle.ptr()));
    ASSERT_NE(question, nullptr);
    SceneSandbox::tap(getNodeByPath(question, "window/menu/no"));
    SceneSandbox::frames(2);
    EXPECT_EQ(question->getParent(), nullptr);
    EXPECT_FALSE(eng::Application::getInstance()->isEndRequested());

    // The second tap switches back to windowed and must ask again: a change in either direction
    // brings a new question, which is looked up afresh.
    tapItem(pause, "fullscreen");
    EXPECT_FALSE(UserData::shared()->get<bool>(UserDataKey::fullscreen, true));
    EXPECT_EQ(item->getImageNormal(), item->getParamCollection().get("off"));
    SceneSandbox::step(0.4f);
    question = IntrusivePtr<DialogRestartGame>(topChild<DialogRestartGame>(battle.ptr()));
    ASSERT_NE(question, nullptr);
    SceneSandbox::tap(getNodeByPath(question, "window/menu/yes"));
    // Checked without stepping a frame: the tap on "yes" itself requests the end of the
    // application.
    EXPECT_TRUE(eng::Application::getInstance()->isEndRequested());
}

TEST_F(PauseTest, WithASaveButtonTheFullScreenSwitchDoesNotAsk)
{
    ASSERT_TRUE(startBattle());
    IntrusivePtr<GamePauseLayer> pause = pushPause("ini/gamescene/pause_savebutton.xml");
    ASSERT_NE(pause, nullptr);
    // Counted after the pause was pushed and before the tap, so a question added to the battle
    // would raise the number. The setting is still stored, only the question is left out.
    const size_t children = battle->getChildrenCount();
    tapItem(pause, "fullscreen");
    SceneSandbox::step(0.3f);
    EXPECT_TRUE(UserData::shared()->get<bool>(UserDataKey::fullscreen, false));
    EXPECT_EQ(battle->getChildrenCount(), children) << "no question pushed";
}

TEST_F(PauseTest, LayoutMacrosCarryThePriceAndTheMode)
{
    // What a restart costs and the text the layout must then show. Only the macro of the currency
    // in use gets the amount: currency 1 with 50 fills costgold, while costfuel stays as its name.
    struct Case
    {
        int currency;
        int amount;
        const char* expected;
    };
    // The layout shows ##cost_currency##:##costgold##:##costfuel##:##multiplayer##:##not_multiplayer##; an
    // undefined macro stands for its own name.
    const Case cases[] = {{1, 50, "gold:50:costfuel:no:yes"},
                          {3, 2, "fuel:costgold:2:no:yes"},
                          {0, 0, "cost_currency:costgold:costfuel:no:yes"}};
    ASSERT_TRUE(startBattle());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // The price is changed while the battle is already running, so each window has to ask for
        // it when it is created. That lets one battle serve all the cases.
        pay.currency = c.currency;
        pay.amount = c.amount;
        IntrusivePtr<GamePauseLayer> pause =
            GamePauseLayer::create(battle.ptr(), "ini/gamescene/pause_macros.xml");
        ASSERT_TRUE(pause);
        EXPECT_EQ(text(pause.ptr(), "macros"), c.expected);
        EXPECT_EQ(text(pause.ptr(), "restart/normal/cost"), std::to_string(c.amount));
        // A macro left behind would leak into the next layout: with costgold still 50 from the
        // first case, the second would read "fuel:50:2:no:yes" instead of
        // "fuel:costgold:2:no:yes".
        EXPECT_FALSE(macros::isExist("cost_currency")) << "the macros live only during the load";
        EXPECT_FALSE(macros::isExist("multiplayer"));
    }
}

TEST_F(PauseTest, OnlineMatchGoesOnUnderThePause)
{
    ASSERT_TRUE(startBattle(GameMode::online));
    IntrusivePtr<GamePauseLayer> macrosWindow =
        GamePauseLayer::create(battle.ptr(), "ini/gamescene/pause_macros.xml");
    ASSERT_TRUE(macrosWindow);
    // The last two values are the reverse of those in an offline battle, and the price is the
    // fixture's default of 2 fuel. This window is only created, never pushed, so it does not
    // disturb the pause opened next.
    EXPECT_EQ(text(macrosWindow.ptr(), "macros"), "fuel:costgold:2:yes:no");

    GameLayer* layer = battle->getGameLayer();
    IntrusivePtr<GamePauseLayer> pause = openPause();
    ASSERT_NE(pause, nullptr);
    // getItem answers null for a name the layout does not have, so the absence can be checked
    // directly.
    EXPECT_EQ(pause->getItem("restart"), nullptr) << "no restart in the online pause";
    // The opposite of the offline pause, where the battle layer stops running as long as the
    // window is open.
    EXPECT_TRUE(layer->isRunning()) << "the match is not paused for the opponent";
    tapItem(pause, "resume");
    SceneSandbox::step(0.3f);
    EXPECT_TRUE(closed(pause));
}

TEST_F(PauseTest, BaseScaleFitsTheBackgroundIntoTheScreen)
{
    ASSERT_TRUE(startBattle());
    // The fixture's background is 1704 wide: 1136 / 1704 = 2/3.
    IntrusivePtr<GamePauseLayer> pause =
        GamePauseLayer::create(battle.ptr(), "ini/gamescene/pause_macros.xml");
    ASSERT_TRUE(pause);
    // The ratio has no exact float value, hence the small tolerance.
    EXPECT_NEAR(pause->getBaseScale(), 2.f / 3.f, 1e-4f);
    IntrusivePtr<GamePauseLayer> shipped =
        GamePauseLayer::create(battle.ptr(), GamePauseLayer::kBattleLayout);
    ASSERT_TRUE(shipped);
    // The fit only shrinks. A plain ratio of screen width to background width would be above 1 for
    // a narrow window and would enlarge it.
    EXPECT_FLOAT_EQ(shipped->getBaseScale(), 1.f) << "a window smaller than the screen keeps its size";
}

TEST_F(PauseTest, CurrencyBarComesAndGoesWithTheWindowThatAddedIt)
{
    ASSERT_TRUE(startBattle());
    // The last argument asks for the currency bar. The window remembers whether it added the bar
    // itself, and on closing removes it only in that case.
    IntrusivePtr<GamePauseLayer> pause = pushPause(GamePauseLayer::kBattleLayout, true);
    ASSERT_NE(pause, nullptr);
    EXPECT_TRUE(pause->isScoreLayerAdded());
    ASSERT_NE(battle->getChildByName(ScoreLayer::kName), nullptr);
    tapItem(pause, "resume");
    SceneSandbox::step(0.3f);
    EXPECT_EQ(battle->getChildByName(ScoreLayer::kName), nullptr);

    // A bar that was there before stays after the window closes.
    IntrusivePtr<ScoreLayer> own = ScoreLayer::addToScene(battle.ptr());
    ASSERT_TRUE(own);
    pause = pushPause(GamePauseLayer::kBattleLayout, true);
    ASSERT_NE(pause, nullptr);
    // The window found a bar already in the scene, so it adds no second one and does not count
    // this one as its own.
    EXPECT_FALSE(pause->isScoreLayerAdded());
    tapItem(pause, "resume");
    SceneSandbox::step(0.3f);
    // Comparing with the held pointer proves that it is the same bar, not one removed and added
    // again.
    EXPECT_EQ(battle->getChildByName(ScoreLayer::kName), own.ptr());
}

TEST_F(PauseTest, MissingLayoutGivesNoWindow)
{
    ASSERT_TRUE(startBattle());
    // The capture has to exist before the call, or the message about the missing layout would be
    // gone by the time it is searched for.
    eng::LogCapture log;
    EXPECT_FALSE(GamePauseLayer::create(battle.ptr(), "ini/gamescene/no_such_pause.xml"));
    EXPECT_TRUE(log.contains("ini/gamescene/no_such_pause.xml"));
}

// The settings window of the menus: the pause layout without a battle, with the menu answering the callbacks
// the window does not know.
class MenuProvider : public LayerExt
{
public:
    // Answers one name of its own and passes the others to the base class. The callback keeps a
    // plain pointer to this object, so the provider must outlive any window that holds the
    // callback; the test keeps it for that reason.
    MenuCallback get_callback_by_description(const std::string& description) override
    {
        if (description == "menu_hello") return [this](eng::Ref*) { ++hello; };
        return LayerExt::get_callback_by_description(description);
    }
    // Counts the calls, so the test can tell one call from none or several.
    int hello = 0;
};

TEST_F(PauseTest, SettingsWindowWithoutABattle)
{
    auto provider = make_intrusive<MenuProvider>();
    provider->init();
    IntrusivePtr<SmartScene> scene = SmartScene::create(provider.ptr());
    SceneSandbox::run(scene.ptr());
    // No battle is passed, so the window has to do without a price, a game mode and a currency
    // bar. The provider is handed over to resolve callback names from the layout.
    IntrusivePtr<GamePauseLayer> settings =
        GamePauseLayer::create(nullptr, "ini/gamescene/settings_provider.xml", false, provider.ptr());
    ASSERT_TRUE(settings);
    scene->pushLayer(settings.ptr(), true);
    SceneSandbox::step(0.3f);
    EXPECT_FALSE(settings->isScoreLayerAdded());

    SceneSandbox::tap(getNodeByPath(settings.ptr(), "hello"));
    EXPECT_EQ(provider->hello, 1) << "the menu answers what the window does not know";
    tapItem(settings.ptr(), "sound_on");
    EXPECT_FALSE(AudioEngine::shared()->isSoundEnabled());
    // Both the window and the menu are in the scene here, and the name has to be resolved by the
    // window before the provider is asked.
    SceneSandbox::tap(getNodeByPath(settings.ptr(), "close"));
    SceneSandbox::step(0.3f);
    EXPECT_EQ(settings->getParent(), nullptr) << "\"close\" closes the window, not the menu under it";
    EXPECT_EQ(provider->getParent(), scene.ptr());

    // The shipped layout is only created, to check that its switch and slider are found without a
    // battle too.
    IntrusivePtr<GamePauseLayer> shipped =
        GamePauseLayer::create(nullptr, "ini/maings/settings.xml", false, provider.ptr());
    ASSERT_TRUE(shipped);
    EXPECT_NE(shipped->getItem("fullscreen"), nullptr);
    EXPECT_NE(shipped->getSoundSlider(), nullptr);
}

TEST_F(PauseTest, MainMenuSettingsIsThisWindow)
{
    // As the app builds it.
    services->hooks.createSettingsWindow = [](MainGS* menu)
    { return IntrusivePtr<eng::Layer>(GamePauseLayer::createSettingsWindow(menu).ptr()); };
    IntrusivePtr<SmartScene> scene = MainGS::scene(services);
    ASSERT_TRUE(scene);
    SceneSandbox::run(scene.ptr());
    auto* menu = dynamic_cast<MainGS*>(scene->getMainLayer());
    ASSERT_NE(menu, nullptr);
    SceneSandbox::step(1.6f);
    SceneSandbox::tap(menu->getMainMenu()->getChildByName("settings"));
    SceneSandbox::step(0.3f);
    // The menu is the first group and the settings pushed over it are the second, whose last layer
    // is the window just opened.
    ASSERT_EQ(scene->getGroupCount(), 2u);
    // This pointer does not keep the window alive, so nothing reads it after the back key has
    // closed the window; from there on only the scene and the menu are checked.
    auto* settings = dynamic_cast<GamePauseLayer*>(scene->getGroup(1).back().ptr());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getGameScene(), nullptr);
    EXPECT_FALSE(menu->isRunning());

    tapItem(settings, "music_on");
    EXPECT_FALSE(AudioEngine::shared()->isMusicEnabled());
    eng::InputInjector::keyTap(eng::KeyCode::BACK);
    SceneSandbox::step(0.3f);
    EXPECT_EQ(scene->getGroupCount(), 1u);
    EXPECT_TRUE(menu->isRunning()) << "the menu is back";
    EXPECT_FALSE(eng::Director::getInstance()->isEndRequested()) << "the back key closed only the settings";
}

} // namespace
