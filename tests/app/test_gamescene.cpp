// The battle scene and its layer as a whole: what a level builds, calling waves early, fast mode, pause, the
// second chance when the lives run out, the way to the result windows, restarts, and the way in through the
// loading scene.

#include "BattleTestSupport.h"

#include "app/AppServices.h"
#include "app/ApplicationShell.h"

#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "TowerDefenseBase/scenes/gamegs/LevelStatisticLayer.h"
#include "TowerDefenseBase/scenes/gamegs/ScoreNode.h"
#include "TowerDefenseBase/scenes/gamegs/VictoryMenu.h"
#include "TowerDefenseBase/scenes/gamegs/WaveIcon.h"
#include "ml/KeyboardListener.h"
#include "ml/Language.h"
#include "ml/LayerExt.h"
#include "ml/MenuItem.h"
#include "platform/NewPopupWindow.h"

#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"

using namespace battletest;

namespace
{

// A window that asks for a restart and records what the scene told it.
class RestartWindow : public LayerExt, public RestartRequester
{
public:
    // init() runs before the window is handed out, and the caller gets an owning pointer, so the
    // window lives as long as the test holds it, whether or not it is ever added to a scene.
    static IntrusivePtr<RestartWindow> create()
    {
        auto window = make_intrusive<RestartWindow>();
        window->init();
        return window;
    }
    // Keeps the reasons in call order. The tests compare the whole list, so a wrong reason shows
    // up as well as a missing or repeated call: 3 is expected when the price of a restart is not
    // covered, 1 when an online bet is not.
    void onNotEnought(int kind) override { kinds.push_back(kind); }
    std::vector<int> kinds;
};

// Looks through the direct children alone and returns the first that has the type or derives from
// it. A window nested deeper is not found, and the result is then null, so callers check it before
// use.
template <class T> T* childOfType(eng::Node* parent)
{
    for (eng::Node* child : parent->getChildren())
        if (auto* found = dynamic_cast<T*>(child)) return found;
    return nullptr;
}

} // namespace

// The common ground of the battle tests. The scene and the shortcuts to its layer, interface,
// board and counters come from BattleSceneEnv; added here are helpers for wave icons and the
// popup. They dereference the current battle, so startScene() must have succeeded first.
class GameSceneTest : public BattleSceneEnv
{
protected:
    // Takes a snapshot as plain pointers, which own nothing. An icon leaves the interface once its
    // wave is called, so a list taken earlier must not be used after that.
    std::vector<WaveIcon*> icons() const
    {
        std::vector<WaveIcon*> result;
        for (const auto& icon : ui()->getWaveIcons())
            result.push_back(icon);
        return result;
    }

    // Waits for a visible wave icon and presses it.
    WaveIcon* pressIconWhenShown()
    {
        WaveIcon* icon = nullptr;
        stepUntil(
            [&]
            {
                // The list is read anew on each step, because the icon may not exist yet when the
                // waiting begins, and an icon that exists may still be hidden.
                auto list = icons();
                icon = list.empty() ? nullptr : list.front();
                return icon && icon->getIcon()->isVisible();
            },
            60 * 30);
        // stepUntil gives up after 1800 steps and its answer is not looked at, so the condition is
        // tested once more. After a timeout nothing is tapped, and the result is null or a hidden
        // icon; a caller has to check it.
        if (icon && icon->getIcon()->isVisible()) tapNode(icon->getIcon());
        return icon;
    }

    // Null stands for two cases: no popup is open, or the open one is of another type.
    NewPopupWindow* popup() const { return dynamic_cast<NewPopupWindow*>(layer()->getPopup()); }
};

// ---- What a level builds
// ------------------------------------------------------------------------------------

TEST_F(GameSceneTest, ALevelBuildsTheWholeBattleScreen)
{
    // An ASSERT, not an EXPECT: the lines below reach through the scene, the layer and the
    // interface, which must not be touched if the start failed.
    ASSERT_TRUE(startScene());
    EXPECT_EQ(scene->getName(), "gameScene");
    EXPECT_EQ(scene->getGameLayersCount(), 1u);
    EXPECT_EQ(scene->getMainLayer(), layer());
    EXPECT_EQ(layer()->getName(), "gamelayer");
    ASSERT_NE(layer()->getScroller(), nullptr);
    EXPECT_EQ(layer()->getScroller()->getName(), "mainlayer");
    EXPECT_EQ(layer()->getObjectsNode()->getName(), "objects");
    EXPECT_EQ(layer()->getObjectsNode()->getParent(), layer()->getScroller());
    EXPECT_EQ(layer()->getTowerPlaces().size(), 4u);
    EXPECT_EQ(layer()->getDecorations("tree").size(), 2u);
    EXPECT_EQ(board()->getGameLayer(), layer());

    // The interface lies over the layer, enabled in the normal state, with the level's wave cooldown.
    ASSERT_NE(ui(), nullptr);
    EXPECT_EQ(ui()->getParent(), layer());
    EXPECT_EQ(ui()->getName(), "interface");
    EXPECT_TRUE(ui()->getEnabled());
    EXPECT_EQ(ui()->getTouchState(), GameInterface::touchNormal);
    EXPECT_FLOAT_EQ(ui()->getWaveCooldown(), 12.f);
    for (const char* name : {"shop", "pause", "desant", "bomb", "ratenormal", "ratefast"})
        EXPECT_NE(button(name), nullptr) << name;
    EXPECT_EQ(button("lootpicker"), nullptr);
    // The two rate buttons sit on the same spot, so just one of them may be visible at a time; a
    // tap there then has one clear meaning.
    EXPECT_TRUE(button("ratenormal")->isVisible());
    EXPECT_FALSE(button("ratefast")->isVisible());
    EXPECT_EQ(button("pause")->getPosition(), eng::Vec2(1090.f, 600.f));
    // The skills wait for the first wave.
    EXPECT_FALSE(dynamic_cast<eng::MenuItem*>(button("desant"))->isEnabled());

    // The counter panel hangs from the top of the screen.
    ScoreNode* scores = scene->getScoreNode();
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(scores->getParent(), scene.ptr());
    EXPECT_EQ(scores->getLocalZOrder(), 9);
    EXPECT_EQ(scores->getPosition(), eng::Vec2(0.f, kDesign.height));

    // The first wave is announced with an icon at the entry of the one road it uses; it waits for the player.
    ASSERT_EQ(icons().size(), 1u);
    EXPECT_EQ(icons()[0]->getName(), "waveicon");
    EXPECT_EQ(icons()[0]->getMapPoint(), eng::Vec2(0.f, 400.f));
    // A duration of zero means there is no countdown that could start the wave, which is why the
    // generator is still not running below.
    EXPECT_FLOAT_EQ(icons()[0]->getDuration(), 0.f);
    EXPECT_TRUE(tutorialSeen("level0_waveicon"));
    EXPECT_TRUE(tutorialSeen("level0_enter"));
    EXPECT_FALSE(board()->getWaveGenerator().isRunning());
    EXPECT_TRUE(layer()->isUpdateScheduled());
}

TEST_F(GameSceneTest, OptionalButtonsArePlacedByParametersAndMayBeAbsent)
{
    ASSERT_TRUE(startScene());
    EXPECT_EQ(button("ratenormal")->getPosition(), eng::Vec2(910.f, 600.f));
    EXPECT_EQ(button("ratefast")->getPosition(), eng::Vec2(910.f, 600.f));
    // Lets go of the first battle in order: the test's own reference, then the director's, then
    // the objects waiting in the autorelease pool. The second battle must not start while parts of
    // the first are still around.
    scene = nullptr;
    eng::Director::getInstance()->reset();
    eng::PoolManager::drain();

    // Without the speed switch the same layouts load and the rest of the interface is there.
    Config::shared()->set("useRateSpeedButton", "no");
    ASSERT_TRUE(startScene());
    EXPECT_EQ(button("ratenormal"), nullptr);
    EXPECT_EQ(button("ratefast"), nullptr);
    EXPECT_EQ(button("pause")->getPosition(), eng::Vec2(1090.f, 600.f));
}

TEST_F(GameSceneTest, TheWaveCooldownComesFromTheDifficultyOfTheMode)
{
    struct Case
    {
        GameMode mode;
        float cooldown;
    };
    // Both cases play level 1, so the difference between 2 and 4 seconds can come from the mode
    // alone.
    const Case cases[] = {{GameMode::normal, 2.f}, {GameMode::hard, 4.f}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(startScene(1, c.mode));
        EXPECT_FLOAT_EQ(ui()->getWaveCooldown(), c.cooldown) << static_cast<int>(c.mode);
        scene = nullptr;
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
    }
}

// ---- Calling waves
// ------------------------------------------------------------------------------------------

TEST_F(GameSceneTest, CallingAWaveEarlyPaysTheBonus)
{
    // Level 1 in its default mode has a cooldown of 2 s, short enough for the second icon to
    // appear well inside its countdown of 10 s.
    ASSERT_TRUE(startScene(1));
    const int start = counter(ScoreId::battleMoney);
    EXPECT_EQ(start, 300);

    // The first wave has no countdown: calling it pays nothing.
    WaveIcon* first = pressIconWhenShown();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(counter(ScoreId::battleMoney), start);
    EXPECT_TRUE(board()->getWaveGenerator().isRunning());
    EXPECT_TRUE(ui()->getWaveIcons().empty());
    EXPECT_TRUE(layer()->isWaveStartedByPlayer());
    EXPECT_EQ(layer()->getTag(), 77);
    EXPECT_TRUE(tutorialSeen("level1_startwave"));

    // The second is announced 10 s ahead; its icon shows after the 2 s cooldown and is called at once.
    ASSERT_TRUE(stepUntil([&] { return !ui()->getWaveIcons().empty(); }, 60 * 10));
    WaveIcon* second = ui()->getWaveIcons().front();
    EXPECT_FLOAT_EQ(second->getDuration(), 10.f);
    ASSERT_TRUE(stepUntil([&] { return second->getIcon()->isVisible(); }, 60 * 5));
    // Moves the reading away from the moment the icon appears, so that the elapsed time falls
    // clearly between the bounds of 2 and 3 seconds checked below.
    stepSeconds(0.5f);
    const float elapsed = second->getElapsed();
    ASSERT_GT(elapsed, 2.f);
    ASSERT_LT(elapsed, 3.f);
    // The bonus shrinks in step with the countdown, and the cast drops the fraction. With 2.55 s
    // of 10 s gone, 100 * (1 - 0.255) is 74.5, so 74 is paid and the money goes from 300 to 374.
    // The elapsed time is read just before the tap, as a later reading would give a smaller sum.
    const int bonus = static_cast<int>(100.f * (1.f - elapsed / 10.f));
    tapNode(second->getIcon());
    EXPECT_EQ(counter(ScoreId::battleMoney), start + bonus);
    auto* label = dynamic_cast<eng::Label*>(ui()->getChildByName("gearforwave"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "+" + std::to_string(bonus));
    EXPECT_TRUE(ui()->getWaveIcons().empty());
    // Two waves have been called by now, the first without a bonus and the second with one, and
    // the index has moved on by one for each.
    EXPECT_EQ(board()->getWaveGenerator().getWaveIndex(), 2u);
}

TEST_F(GameSceneTest, GiftsComeAtTheWavesOfTheListInTurn)
{
    // The list is written before any battle starts, because the layer already holds both entries
    // right after startScene().
    writeContent("ini/usersgift.xml", R"(<usersgift><list><levels>
        <gift level="0" wave="0"/><gift level="1" wave="0"/></levels></list></usersgift>)");
    int gifts = 0;
    // Stands in for the real gift window: it counts the requests and returns an empty layer. The
    // counter is captured by reference, so each case can set it back to zero before its battle.
    services->hooks.createUserGifts = [&gifts](GameScene*)
    {
        ++gifts;
        return IntrusivePtr<eng::Layer>(LayerExt::create());
    };
    struct Case
    {
        int counter;
        int level;
        int gifts;
    };
    // The counter points into the list; past its end there is no gift (rather than a read past the list).
    const Case cases[] = {{0, 0, 1}, {1, 0, 0}, {1, 1, 1}, {2, 1, 0}, {7, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases)
    {
        // With counter 1 the second entry is the current one, and it belongs to level 1. That is
        // why case {1, 0, 0} gets nothing in level 0 while {1, 1, 1} gets its gift. Counters 2 and
        // 7 lie past the end of the two entries, and -1 lies before the start.
        gifts = 0;
        UserData::shared()->write<int>(UserDataKey::giftCounter, c.counter);
        ASSERT_TRUE(startScene(c.level));
        EXPECT_EQ(layer()->getUserGifts().size(), 2u);
        // Starts the wave directly, without an icon to tap. The two steps that follow give the
        // layer time to ask for the gift.
        layer()->startWave(nullptr, 0.f, 0.f);
        step(2);
        EXPECT_EQ(gifts, c.gifts) << c.counter << " " << c.level;
        scene = nullptr;
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
    }
}

TEST_F(GameSceneTest, SurvivalAnnouncesEachWaveAndFloatsTheScoreOfEveryKill)
{
    ASSERT_TRUE(startScene(0, GameMode::survival));
    layer()->startWave(nullptr, 0.f, 0.f);
    step(2);
    auto* banner = dynamic_cast<NodeExt*>(layer()->getChildByName("new_wave_alert"));
    ASSERT_NE(banner, nullptr);
    auto* text = dynamic_cast<eng::Label*>(banner->getChildByPath("text"));
    ASSERT_NE(text, nullptr);
    // The first wave is wave 1, as the counter panel counts.
    EXPECT_EQ(text->getString(), "Wave 1");

    ASSERT_TRUE(stepUntil([&] { return !board()->getUnits(0).empty(); }, 60 * 3));
    // An owning pointer is needed here: the creep dies in the next lines and the board may let go
    // of it, yet its z-order is still read at the end.
    IntrusivePtr<Unit> creep = board()->getUnits(0).front();
    // Health below zero does not remove the creep on the spot. The death is worked out in the
    // steps that follow, so the flying score has to be waited for.
    creep->setCurrentHealth(-1.f);
    ASSERT_TRUE(
        stepUntil([&] { return layer()->getObjectsNode()->getChildByName("scorefly") != nullptr; }, 60 * 3));
    eng::Node* fly = layer()->getObjectsNode()->getChildByName("scorefly");
    // The score is placed 100 above the creep it belongs to, so it stays readable over the place
    // of the kill.
    EXPECT_EQ(fly->getLocalZOrder(), creep->getLocalZOrder() + 100);
}

TEST_F(GameSceneTest, ACreepMetForTheFirstTimeShowsItsCardOnce)
{
    writeContent("ini/tutorial/units/soldier.xml", "<card/>");
    std::vector<std::string> cards;
    // Notes each request by name, so a second card for the same creep would show as a second
    // entry. The hook builds the node itself, which is why the card file above can be a bare
    // element.
    services->hooks.createUnitInfo = [&cards](GameLayer*, const std::string& name)
    {
        cards.push_back(name);
        IntrusivePtr<eng::Node> card = eng::Node::create();
        card->setName("card_" + name);
        return card;
    };
    ASSERT_TRUE(startScene());
    layer()->startWave(nullptr, 0.f, 0.f);
    // The first wave brings three soldiers a second apart.
    ASSERT_TRUE(stepUntil([&] { return board()->getUnits(0).size() >= 2; }, 60 * 5));
    // Two soldiers are on the board at this point, so a single entry proves that the second one
    // brought no card of its own.
    EXPECT_EQ(cards, std::vector<std::string>{"soldier"});
    EXPECT_NE(ui()->getChildByName("card_soldier"), nullptr);
    // The fact is kept in the user data, not just in the layer. The default of false makes sure
    // that the flag was really written.
    EXPECT_TRUE(UserData::shared()->get<bool>(UserDataKey::showUnitInfo("soldier"), false));
}

// ---- Fast mode and pause
// ------------------------------------------------------------------------------------

TEST_F(GameSceneTest, FastModeSwitchesTheTimeScaleAndSurvivesAWindow)
{
    // The rate is set before the battle is built; the expected time scale of 3 below comes from
    // this value.
    Config::shared()->set("speedRate", "3");
    ASSERT_TRUE(startScene());
    auto* scheduler = eng::Director::getInstance()->getScheduler();
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), 1.f);

    tapNode(button("ratenormal"));
    EXPECT_TRUE(layer()->getFastMode());
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), 3.f);
    EXPECT_FALSE(button("ratenormal")->isVisible());
    EXPECT_TRUE(button("ratefast")->isVisible());

    // A window over the battle runs at normal speed; back in the battle the fast rate returns.
    IntrusivePtr<LayerExt> window = LayerExt::create();
    // One step after each change gives the scene time to notice that a window has come or gone,
    // and to set the time scale and the interface to match.
    scene->pushLayer(window, true);
    step(1);
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), 1.f);
    EXPECT_FALSE(ui()->getEnabled());
    window->removeFromParent();
    step(1);
    // The fast rate is back without another tap, so the chosen mode has to outlast the window.
    // Resetting the mode along with the time scale would leave the player at normal speed.
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), 3.f);
    EXPECT_TRUE(ui()->getEnabled());

    tapNode(button("ratefast"));
    EXPECT_FALSE(layer()->getFastMode());
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), 1.f);
    EXPECT_TRUE(button("ratenormal")->isVisible());
}

TEST_F(GameSceneTest, PauseOpensOnceFromTheButtonOrTheBackKey)
{
    ASSERT_TRUE(startScene());
    tapNode(button("pause"));
    eng::Layer* pause = scene->getPauseLayer();
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->getParent(), scene.ptr());
    EXPECT_FALSE(ui()->getEnabled());
    EXPECT_FALSE(scene->isCanOpenPause());
    // The battle stands still under the pause.
    EXPECT_FALSE(layer()->isRunning());
    // Asks for a pause while one is already open. The same layer must remain the pause layer,
    // otherwise a second one would lie over the first and closing one would not resume the battle.
    scene->openPause(nullptr);
    EXPECT_EQ(scene->getPauseLayer(), pause);

    // Taking the layer out of the scene is all it takes to resume; no separate call ends the
    // pause. The scene reacts within the next step.
    pause->removeFromParent();
    step(1);
    EXPECT_EQ(scene->getPauseLayer(), nullptr);
    EXPECT_TRUE(ui()->getEnabled());
    EXPECT_TRUE(layer()->isRunning());

    key(eng::KeyCode::BACK);
    ASSERT_NE(scene->getPauseLayer(), nullptr);
    // Closes the pause opened by the back key. If it stayed, the last check would find this layer
    // and pass even if the space bar did nothing.
    scene->getPauseLayer()->removeFromParent();
    step(1);

    // The shipped hotkeys press the pause button with the space bar.
    KeyboardListener::shared()->ensureListening();
    key(eng::KeyCode::SPACE);
    EXPECT_NE(scene->getPauseLayer(), nullptr);
}

// ---- Second chance
// ------------------------------------------------------------------------------------------

TEST_F(GameSceneTest, LivesRunningOutOfferFiveLivesFor500Gold)
{
    struct Case
    {
        int gold;
        bool bought;
    };
    // The two sides of the price: 500 is just enough, 499 is one short.
    const Case cases[] = {{500, true}, {499, false}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(startScene());
        // Gold is set before the lives, so the sum is in place by the time the layer sees that no
        // lives are left and opens the offer.
        setCounter(ScoreId::gold, c.gold);
        setCounter(ScoreId::lives, 0);
        step(1);
        ASSERT_TRUE(layer()->isShowPopup()) << c.gold;
        NewPopupWindow* window = popup();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getParent(), layer());
        EXPECT_EQ(window->getLocalZOrder(), GameLayer::kPopupZOrder);
        // The layer stops updating while the offer is open. That holds back the defeat, so the
        // board is not finished yet even though the lives are at zero.
        EXPECT_FALSE(layer()->isUpdateScheduled());
        EXPECT_FALSE(board()->isGameFinished());

        stepSeconds(1.f);
        tap(worldOf(window->getFirstButton()));
        stepSeconds(1.5f);
        EXPECT_FALSE(layer()->isShowPopup());
        EXPECT_EQ(layer()->getPopup(), nullptr);
        if (c.bought)
        {
            // The whole price is taken, 500 - 500 = 0, and the lives rise from 0 to 5. The five
            // extra steps then show that the running battle does not end after all.
            EXPECT_EQ(counter(ScoreId::gold), 0);
            EXPECT_EQ(counter(ScoreId::lives), 5);
            step(5);
            EXPECT_FALSE(board()->isGameFinished());
            EXPECT_TRUE(layer()->isUpdateScheduled());
        }
        else
        {
            // A refused purchase costs nothing and leaves the lives at zero. Once the popup is
            // gone the battle goes on to its defeat, stored as result 1, where the won battle in
            // the next test stores 2.
            EXPECT_EQ(counter(ScoreId::gold), 499);
            EXPECT_EQ(counter(ScoreId::lives), 0);
            step(5);
            EXPECT_TRUE(board()->isGameFinished());
            EXPECT_EQ(UserData::shared()->get<int>(UserDataKey::lastGameResult, -1), 1);
            auto* result = childOfType<VictoryMenu>(scene);
            ASSERT_NE(result, nullptr);
            EXPECT_FALSE(result->isVictory());
        }
        scene = nullptr;
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
    }
}

// ---- The end of a battle
// ------------------------------------------------------------------------------------

TEST_F(GameSceneTest, TheFinishLeadsToTheChosenResultWindow)
{
    struct Case
    {
        const char* type;
        bool statistic;
    };
    const Case cases[] = {{"VictoryMenu", false}, {"LevelStatisticLayer", true}};
    for (const Case& c : cases)
    {
        // The macro names the window type to open. The record of finished levels is emptied as
        // well, since each case expects to find exactly one entry in it.
        macros::set("levelstatistic_type", c.type);
        finishedLevels.clear();
        ASSERT_TRUE(startScene());
        // Starts from 4 so that the check for 5 shows the win being added to the old count, not
        // written over it.
        UserData::shared()->write<int>(UserDataKey::gameWinCounter, 4);
        // Ends the battle with no life lost, so it counts as a win: 20 lives left and 3 stars.
        board()->finishGame();
        // The interface goes quiet as soon as the layer takes the board's report; the result reaches the
        // level parameters.
        step(1);
        EXPECT_FALSE(ui()->getEnabled());
        EXPECT_EQ(ui()->getTouchState(), GameInterface::touchDisabled);
        ASSERT_EQ(finishedLevels.size(), 1u);
        EXPECT_EQ(finished.livesLeft, 20);
        EXPECT_EQ(finished.stars, 3);
        EXPECT_EQ(UserData::shared()->get<int>(UserDataKey::lastGameResult, -1), 2);
        EXPECT_EQ(UserData::shared()->get<int>(UserDataKey::gameWinCounter, 0), 5);

        // A tenth of a second later the window opens, with the gold the level parameters award.
        stepSeconds(0.2f);
        EXPECT_FALSE(layer()->isUpdateScheduled());
        // The two windows are reached in different ways: the statistic layer through the scene's
        // own accessor, the victory menu by searching the scene's children.
        if (c.statistic)
        {
            auto* window = dynamic_cast<LevelStatisticLayer*>(scene->getStatisticLayer());
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->getResult(), LevelStatisticLayer::kVictory);
            EXPECT_EQ(window->getParent(), scene.ptr());
        }
        else
        {
            auto* window = childOfType<VictoryMenu>(scene);
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->isVictory());
            EXPECT_EQ(window->getGold(), 30);
            EXPECT_EQ(window->getStars(), 3);
        }
        // Closing a window over a finished battle leaves its interface off.
        IntrusivePtr<LayerExt> other = LayerExt::create();
        // While a battle is still going on, closing a window turns the interface back on, as the
        // fast mode and pause tests show. A finished battle must not fall under that rule, or the
        // player could act behind the result window.
        scene->pushLayer(other, true);
        other->removeFromParent();
        step(1);
        EXPECT_FALSE(ui()->getEnabled());
        scene = nullptr;
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
    }
}

TEST_F(GameSceneTest, ARestartChecksThePriceThenBuildsTheBattleAgain)
{
    // Sets the same price of 100 gold for whatever level and mode is asked for.
    services->hooks.levelPay = [](int, GameMode) { return GameScene::Pay{ScoreId::gold, 100}; };
    int starts = 0;
    // Level 0 adds 1 and any other level adds 100, so the sum shows both how often a level was
    // started and whether it was the right one. The first start and one restart give 2.
    services->hooks.levelStarted = [&starts](int level, GameMode) { starts += level == 0 ? 1 : 100; };
    ASSERT_TRUE(startScene());
    EXPECT_EQ(starts, 1);
    IntrusivePtr<RestartWindow> window = RestartWindow::create();

    setCounter(ScoreId::gold, 99);
    // Holding the old layer keeps its memory in use. The new layer therefore cannot land at the
    // same address, and comparing the pointers below is a sound test for a rebuilt battle.
    IntrusivePtr<GameLayer> old = layer();
    EXPECT_FALSE(scene->tryRestartLevel(window));
    EXPECT_EQ(window->kinds, std::vector<int>{3});
    EXPECT_EQ(layer(), old.ptr());

    setCounter(ScoreId::gold, 100);
    // An odd sum left from the old battle. After the restart the counter stands at 650, so the
    // money was set anew and not carried over.
    setCounter(ScoreId::battleMoney, 5);
    EXPECT_TRUE(scene->tryRestartLevel(window));
    EXPECT_EQ(window->kinds.size(), 1u);
    EXPECT_EQ(starts, 2);
    ASSERT_NE(layer(), nullptr);
    EXPECT_NE(layer(), old.ptr());
    EXPECT_EQ(scene->getMainLayer(), layer());
    EXPECT_EQ(counter(ScoreId::battleMoney), 650);
    step(2);
    EXPECT_TRUE(layer()->isRunning());
    EXPECT_EQ(ui()->getTouchState(), GameInterface::touchNormal);
}

TEST_F(GameSceneTest, ShakeReturnsTheScreenToWhereItWas)
{
    ASSERT_TRUE(startScene());
    const eng::Vec2 home = layer()->getPosition();
    // Goes in through the text property, while the second shake below calls the method directly;
    // both must end at the same home position.
    EXPECT_TRUE(layer()->setProperty("shake", "2"));
    step(4);
    EXPECT_NE(layer()->getPosition(), home);
    // A second shake in the middle of the first starts from home again.
    layer()->shake(2.f);
    stepSeconds(2.f);
    // The way back is made of float steps, so the position is compared with a small tolerance
    // instead of exactly.
    EXPECT_NEAR(layer()->getPosition().x, home.x, 1e-3f);
    EXPECT_NEAR(layer()->getPosition().y, home.y, 1e-3f);
}

// ---- The way in
// ---------------------------------------------------------------------------------------------

TEST_F(GameSceneTest, TheLoadingSceneOpensTheBattle)
{
    // The app's own services build the battle.
    ApplicationShell shell;
    EXPECT_TRUE(shell.services()->isBattleAvailable());
    // A plain scene in the place of the menu the player came from. The test keeps a reference,
    // because its address is needed at the end to see that the way back leads to this very scene.
    IntrusivePtr<eng::Scene> base = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(base);
    step(1);
    ASSERT_TRUE(shell.openBattle(1, GameMode::hard));
    ASSERT_TRUE(stepUntil(
        []
        {
            eng::Scene* running = eng::Director::getInstance()->getRunningScene();
            return running && running->getName() == "gameScene";
        },
        60 * 10));
    auto* battle = dynamic_cast<GameScene*>(eng::Director::getInstance()->getRunningScene());
    ASSERT_NE(battle, nullptr);
    EXPECT_EQ(battle->getLevelIndex(), 1);
    EXPECT_EQ(battle->getLevelMode(), GameMode::hard);
    // The mode has to travel all the way from the request to the board, where the rules of the
    // battle are applied, and not just as far as the scene.
    EXPECT_EQ(battle->getGameLayer()->getGameBoard()->getGameMode(), GameMode::hard);

    // Leaving the battle goes back through the loading scene to where the player was.
    battle->closeLevel();
    ASSERT_TRUE(
        stepUntil([&] { return eng::Director::getInstance()->getRunningScene() == base.ptr(); }, 60 * 5));
}

TEST_F(GameSceneTest, ALevelThatCouldOnlyBePlayedOnDefaultsIsRefusedAndTheLoadingSceneGoesBack)
{
    // A creep whose layer no route serves (the level has no routes at all).
    writeContent("ini/maps/map3.xml", R"(<level><normal healths="3"/><towerplaces/>
        <waves><wave count="2" defaultname="soldier" defaulthealthrate="1" defaultscore="5" defaultdelay="1"/></waves>
        </level>)");
    ApplicationShell shell;
    IntrusivePtr<eng::Scene> base = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(base);
    step(1);
    // Capturing starts before the battle is requested, so messages written during the loading are
    // not missed.
    eng::LogCapture log;
    // The request itself succeeds. The level is refused later, while the loading scene is at work,
    // so the return value says nothing about whether the level can be played.
    ASSERT_TRUE(shell.openBattle(3, GameMode::normal));
    bool battleSeen = false;
    // First waits until the base scene has been left. Without this the next wait would end at
    // once, because the base scene would still be the running one.
    ASSERT_TRUE(stepUntil([&] { return eng::Director::getInstance()->getRunningScene() != base.ptr(); }, 60));
    ASSERT_TRUE(stepUntil(
        [&]
        {
            eng::Scene* running = eng::Director::getInstance()->getRunningScene();
            // Remembers a battle scene seen at any step. A look at the end alone would miss one
            // that opened briefly and closed again.
            battleSeen = battleSeen || (running && running->getName() == "gameScene");
            return running == base.ptr();
        },
        60 * 10));
    EXPECT_FALSE(battleSeen);
    // The message names file and line: the wave with the soldier stands on the second line of the
    // map text above. It also says why the level is refused, so its author can find the place.
    EXPECT_TRUE(
        log.contains("ini/maps/map3.xml:2: error: creep [soldier] walks on a layer that no route of the "
                     "level serves (the level has no <routes>); the level is not played"));
    EXPECT_TRUE(log.contains("the battle of level 3 cannot be started"));
}

// ---- Online matches
// -----------------------------------------------------------------------------------------

class OnlineSceneTest : public GameSceneTest
{
protected:
    void SetUp() override
    {
        GameSceneTest::SetUp();
        // A skip in the base SetUp() returns from that function alone and would not stop this one,
        // so the hooks must not be touched without this check.
        if (IsSkipped()) return;
        testservices::Hooks& hooks = services->hooks;
        // Each request for a board is noted and answered with an ordinary board, so a match can be
        // played without a server.
        hooks.createOnlineBoard = [this](int type, int session, bool bot)
        {
            boards.push_back({type, session, bot});
            return GameBoard::create();
        };
        hooks.createWaitOpponentLayer = [](GameScene*) { return LayerExt::create(); };
        hooks.startSync = [this](GameBoard*) { ++syncs; };
        hooks.listenConnection = [this](GameScene*, bool on) { connection.push_back(on); };
        hooks.listenOpponentAction = [this](GameScene*, bool on) { opponent.push_back(on); };
        hooks.gameFinish = [this](int action) { sent.push_back(action); };
        hooks.gameBet = [] { return 100; };
        // Reads the member anew on each call, so a test can cut or restore the connection in the
        // middle of a match by changing connected.
        hooks.isConnected = [this] { return connected; };
        hooks.playerNickname = [] { return std::string("Ann##score##"); };
    }

    struct BoardCall
    {
        int type;
        int session;
        bool bot;
    };
    // In the order of the requests: the local board first, the opponent's second. A restart adds
    // another pair, so its boards are found at 2 and 3.
    std::vector<BoardCall> boards;
    int syncs = 0;
    std::vector<bool> connection;
    std::vector<bool> opponent;
    std::vector<int> sent;
    bool connected = true;
};

TEST_F(OnlineSceneTest, AMatchHasTwoBoardsAndWaitsForTheOpponent)
{
    ASSERT_TRUE(startScene(0, GameMode::online));
    ASSERT_EQ(scene->getGameLayersCount(), 2u);
    ASSERT_EQ(boards.size(), 2u);
    EXPECT_EQ(boards[0].type, GameScene::kBoardLocal);
    EXPECT_EQ(boards[1].type, GameScene::kBoardOpponent);
    EXPECT_EQ(boards[1].session, 0);
    EXPECT_EQ(connection, std::vector<bool>{true});
    EXPECT_EQ(scene->getPushMode(), SmartScene::kPushLayerNeverModal);

    // The opponent's board only scrolls: no buttons, no menus.
    GameLayer* other = scene->getGameLayer(1);
    ASSERT_NE(other->getInterface(), nullptr);
    EXPECT_TRUE(other->getInterface()->getIsOnlyScroll());
    EXPECT_EQ(other->getInterface()->getMenu(), nullptr);
    EXPECT_EQ(other->getMenuCreateTower(), nullptr);

    // When the wait window goes, every board starts synchronising.
    ASSERT_NE(scene->getWaitOpponentLayer(), nullptr);
    scene->closeWaitOpponentLayer();
    EXPECT_EQ(scene->getWaitOpponentLayer(), nullptr);
    // One start for each of the two boards. They are held back until the wait window closes,
    // because before that there is no opponent to play against.
    EXPECT_EQ(syncs, 2);
}

TEST_F(OnlineSceneTest, TryAgainNeedsTheBetAndTheOpponentsRestart)
{
    ASSERT_TRUE(startScene(0, GameMode::online));
    IntrusivePtr<RestartWindow> window = RestartWindow::create();

    // Short of the bet: the window hears of it and nothing is sent.
    setCounter(ScoreId::gold, 99);
    EXPECT_FALSE(scene->tryRestartLevel(window));
    EXPECT_EQ(window->kinds, std::vector<int>{1});
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(scene->getRestartCount(), 0);

    // Enough: the own wish is a restart, which waits for the opponent's.
    setCounter(ScoreId::gold, 100);
    GameLayer* before = scene->getGameLayer();
    // False does not mean a refusal here. The wish has been recorded, but the battle is not
    // rebuilt until the opponent wants the same, so the old layer is still in place below.
    EXPECT_FALSE(scene->tryRestartLevel(window));
    EXPECT_EQ(scene->getOwnAction(), GameScene::kActionRestart);
    EXPECT_EQ(scene->getRestartCount(), 1);
    EXPECT_EQ(scene->getGameLayer(), before);

    // A failed answer is ignored; the opponent's restart restarts with the new session.
    scene->multiplayerOnOpponentAction(false, GameScene::kActionRestart);
    EXPECT_EQ(scene->getGameLayer(), before);
    scene->multiplayerOnOpponentAction(true, GameScene::kActionRestart);
    EXPECT_NE(scene->getGameLayer(), before);
    // Two boards from the first match and two from the restart. The session number goes from 0 to
    // 1, which tells the new round from the old one.
    ASSERT_EQ(boards.size(), 4u);
    EXPECT_EQ(boards[2].session, 1);
    // Both wishes are cleared with the restart. A leftover one would let the next round restart on
    // the word of a single player.
    EXPECT_EQ(scene->getOwnAction(), GameScene::kActionWait);
    EXPECT_EQ(scene->getOpponentAction(), GameScene::kActionWait);
}

TEST_F(OnlineSceneTest, AnOpponentWhoLeavesSetsTheOwnWishBackToWaiting)
{
    ASSERT_TRUE(startScene(0, GameMode::online));
    setCounter(ScoreId::gold, 500);
    // No window is passed, as there is no shortage to report: 500 gold covers the bet of 100.
    scene->tryRestartLevel(nullptr);
    ASSERT_EQ(scene->getOwnAction(), GameScene::kActionRestart);
    scene->multiplayerOnOpponentAction(true, GameScene::kActionBreak);
    EXPECT_EQ(scene->getOpponentAction(), GameScene::kActionBreak);
    // With the opponent gone the restart can no longer happen, so the own wish must not stay open.
    EXPECT_EQ(scene->getOwnAction(), GameScene::kActionWait);

    // Leaving the match tells the server once that this player breaks off.
    scene->multiplayerOnOpponentActionEnable(true);
    scene->multiplayerReportAction(GameScene::kActionBreak);
    scene->multiplayerReportAction(GameScene::kActionBreak);
    // One entry in all: the repeated report was dropped, and the restart wish from above is not in
    // the list either.
    EXPECT_EQ(sent, std::vector<int>{GameScene::kActionBreak});
    scene = nullptr;
    eng::Director::getInstance()->reset();
    // The last thing recorded is the end of the listening, so the service is not left calling a
    // scene that is gone.
    EXPECT_EQ(opponent.back(), false);
}

TEST_F(OnlineSceneTest, ALostConnectionIsReportedOnceByWhoseItIs)
{
    ASSERT_TRUE(startScene(0, GameMode::online));
    eng::messageBoxes().clear();
    struct Case
    {
        bool connectorOnline;
        const char* caption;
    };
    // The connector's own state decides whose fault it is. If it is online the opponent has
    // dropped out, otherwise the player's own line is down.
    const Case cases[] = {{true, "online_noconnection_opponent_caption"},
                          {false, "online_noconnection_caption"}};
    for (const Case& c : cases)
    {
        connected = c.connectorOnline;
        eng::messageBoxes().clear();
        scene->connectStatus(false);
        // The same report again, as can happen while the connection stays away; it must not open a
        // second box.
        scene->connectStatus(false);
        ASSERT_EQ(eng::messageBoxes().size(), 1u) << c.caption;
        EXPECT_EQ(eng::messageBoxes()[0].title, Language::shared()->string(c.caption));
        // The return of the connection opens no box, and it ends the outage, so the next case can
        // report a loss again.
        scene->connectStatus(true);
        EXPECT_EQ(eng::messageBoxes().size(), 1u);
    }

    // The scene's reaction to the connection: both interfaces follow it.
    scene->onConnectionChanged(false);
    // Both boards are checked, since the opponent's field has an interface of its own that must be
    // switched off together with the player's.
    EXPECT_FALSE(scene->getGameLayer(0)->getInterface()->getEnabled());
    EXPECT_FALSE(scene->getGameLayer(1)->getInterface()->getEnabled());
    scene->onConnectionChanged(true);
    EXPECT_TRUE(scene->getGameLayer(0)->getInterface()->getEnabled());
}
