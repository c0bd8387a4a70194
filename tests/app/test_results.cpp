// The result windows over a real battle: the simple victory and defeat windows (gold counted up, stars, close
// and restart), the statistic window with the battle's record, the currency bar they put over the scene, and
// the final screen that the last campaign level opens once.

#include "BattleWindowsSupport.h"

#include "TowerDefenseBase/scenes/DialogLayer.h"
#include "TowerDefenseBase/scenes/gamegs/FinalLayer.h"
#include "TowerDefenseBase/scenes/gamegs/LevelStatisticLayer.h"
#include "TowerDefenseBase/scenes/gamegs/VictoryMenu.h"
#include "TowerDefenseBase/support/ScoreByTime.h"
#include "ml/Language.h"
#include "ml/macroses.h"

#include "engine/KeyCode.h"

#include <cstdlib>

namespace
{

using namespace battlewindowstest;

// Fixture for the result windows. A test starts a battle with startBattle, puts a window over it
// through push or lets the game layer open one, then steps time by hand and reads the window's
// nodes by path. base is the scene expected to run again once the battle is left; shops records
// the shop calls a tap leads to.
class ResultsTest : public BattleWindowsTest
{
protected:
    // Pushes the window modally; the test holds it, so that it can look at it after it closed.
    template <class T> IntrusivePtr<T> push(IntrusivePtr<T> window)
    {
        // A window that failed to build comes back as null instead of being pushed, so the
        // caller's assert reports it.
        if (!window) return nullptr;
        battle->pushLayer(window.ptr(), true);
        // One frame runs here, so time-based checks after push start slightly later than the push
        // itself.
        SceneSandbox::frames(1);
        return window;
    }

    // A won battle's record for tests to adjust. Its six numbers all differ, so a window that
    // shows the wrong field cannot pass by coincidence.
    static FinishLevelParams record()
    {
        FinishLevelParams params;
        params.score = 345;
        params.livesLeft = 12;
        params.livesStart = 20;
        params.stars = 2;
        params.wavesFinished = 3;
        params.creepsKilled = 17;
        return params;
    }

    // Reads a label as a number while a count is running and its exact text depends on timing.
    // Text that does not start with a number gives 0, so a lower bound above 0 also catches an
    // empty label.
    static int number(eng::Node* root, const std::string& path)
    {
        return std::atoi(text(root, path).c_str());
    }
};

// ---- The simple result window ----------------------------------------------------------------------------

TEST_F(ResultsTest, VictoryCountsTheGoldUpAndCloseLeavesTheBattle)
{
    ASSERT_TRUE(startBattle());
    // A victory with 120 gold and 2 stars. The text is read before the push, because push already
    // runs a frame and the count could have moved.
    IntrusivePtr<VictoryMenu> created = VictoryMenu::create(battle.ptr(), true, 120, 2);
    ASSERT_TRUE(created);
    EXPECT_EQ(text(created.ptr(), "score/value"), "0") << "the count starts from 0";
    IntrusivePtr<VictoryMenu> window = push(created);
    // Only the node of the exact star count shows: with 2 stars star2 is visible, while star0,
    // star1 and star3 are hidden. The statistic window differs, since it shows star1 and star2
    // together.
    for (int stars = 0; stars <= 3; ++stars)
        EXPECT_EQ(visible(window, "star" + std::to_string(stars)), stars == 2) << stars;
    EXPECT_EQ(text(window, "menu/restart/normal/cost"), "2");
    EXPECT_NE(battle->getChildByName(ScoreLayer::kName), nullptr)
        << "the currency bar is put over the battle";

    // Half of the 2 s count should give about 60 of 120; the bounds 40 and 80 leave room for the
    // frame run by push. The next step brings the total to 2.1 s, past the end.
    SceneSandbox::step(1.f);
    const int halfway = number(window, "score/value");
    EXPECT_GT(halfway, 40);
    EXPECT_LT(halfway, 80);
    SceneSandbox::step(1.1f);
    EXPECT_EQ(text(window, "score/value"), "120") << "counted up in 2 s";

    SceneSandbox::tap(getNodeByPath(window, "menu/close"));
    // The currency bar goes with the tap itself, while the battle goes later: it still runs after
    // 0.1 s and is gone after 0.3 s in all.
    EXPECT_EQ(battle->getChildByName(ScoreLayer::kName), nullptr);
    SceneSandbox::step(0.1f);
    EXPECT_EQ(running(), battle.ptr()) << "the battle is left 0.2 s after the tap";
    SceneSandbox::step(0.2f);
    EXPECT_EQ(running(), base);
}

// Opens the window through the game layer's own openStatisticWindow instead of pushing one, so the
// choice of window class and of the defeat look is tested too.
TEST_F(ResultsTest, DefeatWindowFromTheBattleEnd)
{
    ASSERT_TRUE(startBattle());
    GameLayer* layer = battle->getGameLayer();
    // Must be set before openStatisticWindow, which picks the window class by it.
    layer->getParamCollection().set("levelstatistic_type", "VictoryMenu");
    FinishLevelParams params = record();
    // The record is a win with 12 lives and 2 stars, so both values are cleared to make it a
    // consistent defeat.
    params.livesLeft = 0;
    params.stars = 0;
    layer->openStatisticWindow(params);
    SceneSandbox::frames(1);
    // The reference keeps the window alive for the checks, whatever the battle does with it.
    IntrusivePtr<VictoryMenu> window(topChild<VictoryMenu>(battle.ptr()));
    ASSERT_NE(window, nullptr) << "levelstatistic_type is not LevelStatisticLayer: the simple window";
    EXPECT_FALSE(window->isVictory());
    EXPECT_EQ(text(window, "caption"), Language::shared()->string("defeat_caption")) << "defeat.xml";
    EXPECT_TRUE(visible(window, "star0"));
    EXPECT_FALSE(layer->isRunning()) << "the window is modal";

    eng::InputInjector::keyTap(eng::KeyCode::BACK);
    // Long enough to cover the 0.2 s that the simple window waits before the battle is left.
    SceneSandbox::step(0.3f);
    EXPECT_EQ(running(), base) << "the back key closes it";
}

// Runs the restart button against a price in fuel (currency 3) and in gold (currency 1), each once
// with enough and once with too little. With a price of 2 fuel, a balance of 5 restarts and a
// balance of 1 opens the shop; with 50 gold, 60 restarts and 10 does not.
TEST_F(ResultsTest, RestartChecksThePriceInItsOwnCurrency)
{
    struct Case
    {
        int currency;
        int amount;
        int balance;
        bool restarts;
    };
    // Fuel and gold prices alike: too little opens the first shop and leaves the battle as it is.
    const Case cases[] = {{3, 2, 5, true}, {3, 2, 1, false}, {1, 50, 60, true}, {1, 50, 10, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.currency) + ":" + std::to_string(c.balance));
        // The recorded calls add up, so they are cleared for each case; otherwise the exact
        // comparison below would see those of earlier cases.
        shops = ShopCalls();
        pay.currency = c.currency;
        pay.amount = c.amount;
        // The currency that is not asked for gets plenty (100 fuel or 1000 gold). A window that
        // checked the wrong balance would then restart in the short cases and fail the test.
        ScoreCounter::shared()->setMoney(ScoreId::fuel, c.currency == 3 ? c.balance : 100, false);
        ScoreCounter::shared()->setMoney(ScoreId::gold, c.currency == 1 ? c.balance : 1000, false);
        ASSERT_TRUE(startBattle());
        // Holding the old layer keeps its memory in use, so a new layer cannot get the same
        // address and make the pointer comparison meaningless.
        IntrusivePtr<GameLayer> first(battle->getGameLayer());
        IntrusivePtr<VictoryMenu> window = push(VictoryMenu::create(battle.ptr(), false, 0, 0));
        ASSERT_NE(window, nullptr);
        SceneSandbox::tap(getNodeByPath(window, "menu/restart"));
        SceneSandbox::frames(2);
        if (c.restarts)
        {
            EXPECT_NE(battle->getGameLayer(), first.ptr());
            EXPECT_TRUE(shops.first.empty());
            EXPECT_EQ(battle->getChildByName(ScoreLayer::kName), nullptr);
        }
        else
        {
            EXPECT_EQ(battle->getGameLayer(), first.ptr());
            // One call with only the first flag set. The shop button of the currency bar asks for
            // the same shop with the first two flags set.
            EXPECT_EQ(shops.first, (std::vector<std::vector<bool>>{{true, false, false, false}}));
            EXPECT_EQ(window->getParent(), battle.ptr()) << "the window stays";
        }
        // The next case starts a battle of its own, so the scenes of this one are dropped and the
        // pool is emptied first.
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
    }
}

// A score_animation action in the layout takes the place of the built-in count. The layout is
// written before the window is created, and it has no menu, caption or stars, so the window must
// also build without them.
TEST_F(ResultsTest, ScoreAnimationOfTheLayoutReplacesTheCount)
{
    ASSERT_TRUE(startBattle());
    sandbox.write("ini/gamescene/victory.xml", R"(<victory>
      <children>
        <node type="node" name="score"><children>
          <node type="label" name="value" font="fonts/font.fnt" text="9"/>
        </children></node>
      </children>
      <actions><a name="score_animation" value="Text[0.5,777]"/></actions>
    </victory>)");
    IntrusivePtr<VictoryMenu> window = push(VictoryMenu::create(battle.ptr(), true, 120, 3));
    ASSERT_NE(window, nullptr);
    // Just past the 0.5 s of the action. The built-in count would stand near 36 here (0.6 of 2 s
    // for 120 gold), and the layout's own text is 9, so 777 can only come from the action.
    SceneSandbox::step(0.6f);
    EXPECT_EQ(text(window, "score/value"), "777");
}

// ---- The statistic window --------------------------------------------------------------------------------

TEST_F(ResultsTest, LayoutByModeAndResult)
{
    // Result 0 is a defeat, 1 a victory and 2 neutral. Mode 4 is online and has its own files; it
    // has no neutral one, so result 2 falls back to the online victory. layoutFile is static, so
    // no battle is needed.
    struct Case
    {
        int mode;
        int result;
        const char* file;
    };
    const Case cases[] = {{1, 0, "defeat2.xml"},         {1, 1, "victory2.xml"},
                          {2, 1, "victory2.xml"},        {3, 2, "neutral2.xml"},
                          {1, 2, "neutral2.xml"},        {4, 0, "online_defeat2.xml"},
                          {4, 1, "online_victory2.xml"}, {4, 2, "online_victory2.xml"}};
    for (const Case& c : cases)
        EXPECT_EQ(LevelStatisticLayer::layoutFile(c.mode, c.result), std::string("ini/gamescene/") + c.file)
            << c.mode << "/" << c.result;
}

TEST_F(ResultsTest, StatisticWindowShowsTheRecord)
{
    // Star macros are made up to the most stars the table gives (asked for level 0 of the mode).
    services->hooks.maxStars = [](int level, int mode) { return level == 0 && mode == 1 ? 2 : 0; };
    ASSERT_TRUE(startBattle());
    FinishLevelParams params = record();
    // One star more than the table's 2, so that the limit is what hides star3 and not the record.
    params.stars = 3;
    // Result 1 picks the victory layout, and 150 and 4 are the gold and tickets of the award;
    // waves, kills and score come from the record.
    auto window = push(LevelStatisticLayer::create(battle.ptr(), 1, 150, 4, 2, params));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getLayoutFile(), "ini/gamescene/victory2.xml");
    EXPECT_EQ(text(window, "window/waves"), "3");
    EXPECT_EQ(text(window, "window/kills"), "17");
    EXPECT_EQ(text(window, "window/score"), "345");
    EXPECT_EQ(text(window, "window/award/gold"), "150");
    EXPECT_EQ(text(window, "window/award/tickets"), "4");
    EXPECT_TRUE(visible(window, "window/star1"));
    EXPECT_TRUE(visible(window, "window/star2"));
    EXPECT_FALSE(visible(window, "window/star3")) << "no macro beyond the most stars";
    EXPECT_FALSE(visible(window, "window/heroes")) << "useHero is off";
    EXPECT_FALSE(macros::isExist("awardgold")) << "the macros live only during the load";
    EXPECT_NE(battle->getChildByName(ScoreLayer::kName), nullptr);
}

// The counterpart of the test above: no table limits the stars here, so star3 is hidden only
// because the record has 2.
TEST_F(ResultsTest, StatisticStarsWithoutATable)
{
    ASSERT_TRUE(startBattle());
    auto window = push(LevelStatisticLayer::create(battle.ptr(), 1, 0, 0, 0, record()));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(visible(window, "window/star1"));
    EXPECT_TRUE(visible(window, "window/star2"));
    EXPECT_FALSE(visible(window, "window/star3")) << "2 of the 3 campaign stars";
}

// Survival has no winner: the record still holds 12 lives and 2 stars, yet the result is neutral.
// The window is opened by the game layer, so the layer's choice of the result is tested as well.
TEST_F(ResultsTest, SurvivalStatisticIsNeutral)
{
    ASSERT_TRUE(startBattle(GameMode::survival));
    FinishLevelParams params = record();
    params.wavesFinished = 7;
    GameLayer* layer = battle->getGameLayer();
    layer->getParamCollection().set("levelstatistic_type", "LevelStatisticLayer");
    layer->openStatisticWindow(params);
    SceneSandbox::frames(1);
    // The cast gives null if another class of window was opened, which the assert below then
    // reports.
    IntrusivePtr<LevelStatisticLayer> window(dynamic_cast<LevelStatisticLayer*>(battle->getStatisticLayer()));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getResult(), LevelStatisticLayer::kNeutral);
    EXPECT_EQ(window->getLayoutFile(), "ini/gamescene/neutral2.xml");
    EXPECT_EQ(text(window, "window/waves"), "7");
}

// Uses both buttons in one battle scene: the first window restarts the level, and a second one is
// pushed over the restarted level and closed.
TEST_F(ResultsTest, StatisticRestartAndClose)
{
    // Enough fuel for the restart; without it the tap would lead to the shop instead.
    ScoreCounter::shared()->setMoney(ScoreId::fuel, 5, false);
    ASSERT_TRUE(startBattle());
    IntrusivePtr<GameLayer> first(battle->getGameLayer());
    auto window = push(LevelStatisticLayer::create(battle.ptr(), 0, 0, 0, 2, record()));
    ASSERT_NE(window, nullptr);
    SceneSandbox::step(0.4f);
    SceneSandbox::tap(getNodeByPath(window, "window/menu/restart"));
    SceneSandbox::frames(2);
    EXPECT_NE(battle->getGameLayer(), first.ptr()) << "restarted";
    EXPECT_EQ(window->getParent(), nullptr);
    EXPECT_EQ(battle->getChildByName(ScoreLayer::kName), nullptr);

    // Reusing the variable drops the last reference the test has to the first window. This one is
    // a victory, and its close leaves the battle within two frames, without the 0.2 s wait of the
    // simple window.
    window = push(LevelStatisticLayer::create(battle.ptr(), 1, 0, 0, 2, record()));
    ASSERT_NE(window, nullptr);
    SceneSandbox::step(0.4f);
    SceneSandbox::tap(getNodeByPath(window, "window/menu/close"));
    SceneSandbox::frames(2);
    EXPECT_EQ(running(), base) << "close leaves the battle";
}

// With no fuel the restart tap must not restart. It leads to the second shop, either directly or,
// when useDialogs is on, only after the player answers yes in a dialog.
TEST_F(ResultsTest, StatisticRestartWithoutThePriceOffersTheShop)
{
    struct Case
    {
        bool dialog;
    };
    for (const Case& c : {Case{false}, Case{true}})
    {
        SCOPED_TRACE(c.dialog ? "with dialog" : "without dialog");
        shops = ShopCalls();
        // Set before the window is created, which takes its dialog setting from this macro.
        macros::set("useDialogs", c.dialog ? "yes" : "no");
        ScoreCounter::shared()->setMoney(ScoreId::fuel, 0, false);
        ASSERT_TRUE(startBattle());
        IntrusivePtr<GameLayer> first(battle->getGameLayer());
        auto window = push(LevelStatisticLayer::create(battle.ptr(), 0, 0, 0, 2, record()));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getUseDialog(), c.dialog);
        SceneSandbox::step(0.4f);
        SceneSandbox::tap(getNodeByPath(window, "window/menu/restart"));
        SceneSandbox::step(0.4f);
        // Checked before the dialog is answered, so it covers both cases: the old layer is still
        // the one in play.
        EXPECT_EQ(battle->getGameLayer(), first.ptr());
        if (c.dialog)
        {
            DialogLayer* dialog = topChild<DialogLayer>(battle.ptr());
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(shops.second.empty()) << "the question comes first";
            SceneSandbox::tap(getNodeByPath(dialog, "window/menu/yes"));
            SceneSandbox::frames(2);
        }
        // Both ways must end in the same single call, so one check serves the two cases.
        EXPECT_EQ(shops.second, (std::vector<std::pair<int, int>>{{1, 2}}))
            << "the fuel page of the second shop";
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
    }
}

TEST_F(ResultsTest, HeroTrialHearsOfTheWindowOnceAndADefeatInItStaysPut)
{
    int told = 0;
    // Starts as true so that the later check for false proves the hook really passed the defeat
    // on, and not just that nothing was written.
    bool victory = true;
    bool trial = true;
    // The hooks refer to locals of this test, so they are valid only while its body runs.
    services->hooks.statisticShown = [&](GameScene*, bool won)
    {
        ++told;
        victory = won;
    };
    services->hooks.heroTestDriveActive = [&](GameScene*) { return trial; };
    ScoreCounter::shared()->setMoney(ScoreId::fuel, 5, false);
    ASSERT_TRUE(startBattle());
    IntrusivePtr<GameLayer> first(battle->getGameLayer());
    // Result 0 makes this a defeat, although the record itself has lives and stars left: the
    // window goes by the result it is given.
    auto window = push(LevelStatisticLayer::create(battle.ptr(), 0, 0, 0, 2, record()));
    ASSERT_NE(window, nullptr);
    // 0.4 s plus the frame of push stays below the 0.5 s delay; the 0.2 s step below goes past it.
    SceneSandbox::step(0.4f);
    EXPECT_EQ(told, 0) << "told 0.5 s after the window came";
    SceneSandbox::step(0.2f);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(victory);

    // Covered by another window and shown again: not told twice.
    IntrusivePtr<LayerExt> cover = LayerExt::create();
    // Covering the window and removing the cover shows it a second time. The full second that
    // follows is longer than the delay, so a repeated call would have come by then.
    battle->pushLayer(cover.ptr(), true);
    SceneSandbox::frames(1);
    cover->removeFromParent();
    SceneSandbox::step(1.f);
    EXPECT_EQ(told, 1);

    SceneSandbox::tap(getNodeByPath(window, "window/menu/close"));
    SceneSandbox::frames(2);
    EXPECT_EQ(running(), battle.ptr()) << "a lost trial is not left by close";
    // The same window takes this tap, which also shows that the refused close left it in place and
    // working.
    SceneSandbox::tap(getNodeByPath(window, "window/menu/restart"));
    SceneSandbox::frames(2);
    EXPECT_EQ(window->getParent(), nullptr) << "restart only closes the window";
    EXPECT_EQ(battle->getGameLayer(), first.ptr()) << "the trial restarts the level itself";
}

TEST_F(ResultsTest, OnlineStatisticShowsBothWinCounts)
{
    // The name carries the marks of a macro. They must be stripped and the rest kept as plain
    // text, which turns it into player_nameNeo.
    services->hooks.playerNickname = [] { return std::string("##player_name##Neo"); };
    // The requests are only stored, so the test decides when, in which order and how often each
    // one is answered.
    std::vector<std::function<void(bool, const OnlinePlayerInfo&)>> answers;
    std::vector<bool> asked;
    services->hooks.playerScore = [] { return 41; };
    services->hooks.requestStatistic =
        [&](bool own, std::function<void(bool, const OnlinePlayerInfo&)> answer)
    {
        asked.push_back(own);
        answers.push_back(std::move(answer));
    };
    // The window takes the mode from the board: an online layout is chosen by mode 4.
    ASSERT_TRUE(startBattle(GameMode::online));
    auto window = push(LevelStatisticLayer::create(battle.ptr(), 1, 90, 0, 50, record()));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getLayoutFile(), "ini/gamescene/online_victory2.xml");
    EXPECT_EQ(text(window, "window/player_name"), "player_nameNeo") << "the nickname cannot expand macros";
    // The player's own count is asked for first and the opponent's second, so answers[0] and
    // answers[1] belong to them in that order. The assert also guards those two indices.
    ASSERT_EQ(asked, (std::vector<bool>{true, false}));
    ASSERT_NE(window->getLocalWinLabel(), nullptr);
    ASSERT_NE(window->getOpponentWinLabel(), nullptr);
    // Until an answer comes, the label shows the count known locally.
    EXPECT_EQ(window->getLocalWinLabel()->getString(), "41");

    OnlinePlayerInfo info;
    info.score = 7;
    // Answered in reverse order: each answer must reach its own label and leave the other alone.
    answers[1](true, info);
    EXPECT_EQ(window->getOpponentWinLabel()->getString(), "7");
    info.score = 99;
    answers[0](false, info);
    EXPECT_EQ(window->getLocalWinLabel()->getString(), "41") << "a failed answer changes nothing";
    // The same callback is used again after its failure, so the window must not treat a failed
    // answer as the last one.
    answers[0](true, info);
    EXPECT_EQ(window->getLocalWinLabel()->getString(), "99");
}

// ---- The final screen ------------------------------------------------------------------------------------

TEST_F(ResultsTest, LastLevelShowsTheFinalScreenOnce)
{
    // With a single location, level 0 is the last level of the campaign.
    UserData::shared()->write(UserDataKey::locationsCount, 1);
    for (const char* kind : {"VictoryMenu", "LevelStatisticLayer"})
    {
        SCOPED_TRACE(kind);
        // Cleared once per window kind and not per round: the first round must find the flag unset
        // and the second must find it set by the first.
        UserData::shared()->write(UserDataKey::finalMovieShown, false);
        for (int round = 0; round < 2; ++round)
        {
            ASSERT_TRUE(startBattle());
            if (std::string(kind) == "VictoryMenu")
            {
                IntrusivePtr<VictoryMenu> window = push(VictoryMenu::create(battle.ptr(), true, 10, 3));
                ASSERT_NE(window, nullptr);
                SceneSandbox::tap(getNodeByPath(window, "menu/close"));
            }
            else
            {
                auto window = push(LevelStatisticLayer::create(battle.ptr(), 1, 10, 0, 2, record()));
                ASSERT_NE(window, nullptr);
                SceneSandbox::step(0.4f);
                SceneSandbox::tap(getNodeByPath(window, "window/menu/close"));
            }
            // Covers the delayed close of the simple window; the statistic window needs less.
            SceneSandbox::step(0.3f);
            IntrusivePtr<FinalLayer> final(topChild<FinalLayer>(battle.ptr()));
            if (round == 0)
            {
                ASSERT_NE(final, nullptr) << "the final screen after the last level";
                // The final screen lies over the battle, so closing the result window must not
                // have left the battle yet.
                EXPECT_EQ(running(), battle.ptr());
                EXPECT_TRUE(UserData::shared()->get<bool>(UserDataKey::finalMovieShown, false));
                EXPECT_EQ(AudioEngine::shared()->getCurrentMusic(), macros::parse(kMusicMap));
                SceneSandbox::tap(getNodeByPath(final, "menu/quit"));
                SceneSandbox::frames(2);
                // Looks into the file on disk, because the value in memory was already set when
                // the screen was made and would say nothing about saving.
                EXPECT_NE(testsupport::readFile(UserData::shared()->getFilePath()).find("final_movie_shown"),
                          std::string::npos)
                    << "quit saves the user data";
            }
            else
            {
                EXPECT_EQ(final, nullptr) << "shown once per player";
            }
            // The first round gets here through the quit button of the final screen, the second
            // straight from the close button.
            EXPECT_EQ(running(), base);
            eng::Director::getInstance()->reset();
            eng::PoolManager::drain();
        }
    }
}

TEST_F(ResultsTest, FinalScreenOnlyAfterAVictoryOnTheLastLevel)
{
    // Each case breaks one condition: with 2 locations level 0 is not the last, with 1 location
    // the battle is lost, and a count of 0 must not make level 0 count as the last.
    struct Case
    {
        int locations;
        bool victory;
    };
    // Level 0 is the last level only when there is one location; a defeat there shows nothing either.
    for (const Case& c : {Case{2, true}, Case{1, false}, Case{0, true}})
    {
        SCOPED_TRACE(std::to_string(c.locations) + (c.victory ? " victory" : " defeat"));
        UserData::shared()->write(UserDataKey::locationsCount, c.locations);
        UserData::shared()->write(UserDataKey::finalMovieShown, false);
        ASSERT_TRUE(startBattle());
        IntrusivePtr<VictoryMenu> window = push(VictoryMenu::create(battle.ptr(), c.victory, 10, 1));
        ASSERT_NE(window, nullptr);
        SceneSandbox::tap(getNodeByPath(window, "menu/close"));
        SceneSandbox::step(0.3f);
        EXPECT_EQ(running(), base);
        // The flag must stay unset too, or a player would lose the final screen without having
        // seen it.
        EXPECT_FALSE(UserData::shared()->get<bool>(UserDataKey::finalMovieShown, false));
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
    }
}

TEST_F(ResultsTest, FinalScreenBackKeyLeavesTheBattle)
{
    ASSERT_TRUE(startBattle());
    // Made directly, without a result window before it. The second call has to give null although
    // the first screen has not been shown yet.
    IntrusivePtr<FinalLayer> final = FinalLayer::create();
    ASSERT_TRUE(final);
    EXPECT_FALSE(FinalLayer::create()) << "the flag is written when the screen is made";
    battle->pushLayer(final.ptr(), true);
    SceneSandbox::frames(1);
    eng::InputInjector::keyTap(eng::KeyCode::BACK);
    SceneSandbox::frames(2);
    EXPECT_EQ(running(), base);
}

// ---- The currency bar ------------------------------------------------------------------------------------

TEST_F(ResultsTest, FuelTimerText)
{
    struct Case
    {
        int seconds;
        const char* text;
    };
    // 125 s is 2 x 60 + 5, so "2m 5s". A zero part is left out but the space after the minutes
    // stays, hence "1m " for 60. Minutes are not turned into hours (3600 gives "60m "), and zero
    // or less gives an empty text.
    const Case cases[] = {{125, "2m 5s"}, {60, "1m "}, {7, "7s"}, {0, ""}, {-3, ""}, {3600, "60m "}};
    for (const Case& c : cases)
        EXPECT_EQ(ScoreLayer::timeText(c.seconds), c.text) << c.seconds;
}

TEST_F(ResultsTest, CurrencyBarFollowsTheCounters)
{
    // The counters are filled before the bar exists, so its first texts must come from their
    // present values and not from a change it hears of.
    ScoreCounter* counters = ScoreCounter::shared();
    counters->setMoney(ScoreId::gold, 40, false);
    counters->setMoney(ScoreId::stars, 5, false);
    counters->setMoney(ScoreId::tickets, 2, false);
    counters->setMoney(ScoreId::fuel, 3, false);
    counters->setMoney(ScoreId::fuelTimer, 125, false);
    // A scene of the game, which holds its services.
    base = SceneSandbox::run(scenetest::ServicedScene::create(eng::Layer::create(), services).ptr());
    IntrusivePtr<ScoreLayer> bar = ScoreLayer::addToScene(base);
    ASSERT_TRUE(bar);
    EXPECT_FALSE(ScoreLayer::addToScene(base)) << "one bar per scene";
    EXPECT_TRUE(bar->getUseAction());
    EXPECT_EQ(text(bar.ptr(), "valuegold"), "40") << "the first values are shown at once";
    EXPECT_EQ(text(bar.ptr(), "valuestar"), "5");
    EXPECT_EQ(text(bar.ptr(), "valueticket"), "2");
    EXPECT_EQ(text(bar.ptr(), "valuefuel"), "3");
    EXPECT_EQ(text(bar.ptr(), "valuetime"), "2m 5s");
    EXPECT_TRUE(visible(bar.ptr(), "valuetime")) << "the tank is not full";

    // 40 + 60 makes 100. The change only marks the bar as dirty; the text then counts up, so it
    // lies between the two values after 0.25 s and has arrived after 0.65 s.
    counters->addMoney(ScoreId::gold, 60, false);
    EXPECT_TRUE(bar->isDirty());
    EXPECT_EQ(text(bar.ptr(), "valuegold"), "40") << "shown with the next frame";
    SceneSandbox::step(0.25f);
    const int counting = std::atoi(text(bar.ptr(), "valuegold").c_str());
    EXPECT_GT(counting, 40);
    EXPECT_LT(counting, 100);
    SceneSandbox::step(0.4f);
    EXPECT_EQ(text(bar.ptr(), "valuegold"), "100");

    // Compared with the tank size from the table, so the test holds when that size changes.
    counters->setMoney(ScoreId::fuel, ScoreByTime::shared()->max_fuel(), false);
    SceneSandbox::frames(1);
    EXPECT_FALSE(visible(bar.ptr(), "valuetime")) << "a full tank needs no timer";
    EXPECT_FALSE(visible(bar.ptr(), "fueltimeadvanced"));

    ScoreLayer::removeFromScene(base);
    EXPECT_EQ(base->getChildByName(ScoreLayer::kName), nullptr);
    // The order matters: the bar has left the scene, then the test's reference goes, then the
    // pool's. Only after that does the counter change, which would reach a dead object if the bar
    // were still listening.
    bar.reset(nullptr);
    eng::PoolManager::drain();
    counters->addMoney(ScoreId::gold, 1, false); // a bar gone from the scene hears nothing
}

TEST_F(ResultsTest, CurrencyBarWithoutFuel)
{
    // Has to be set before the bar is made, as the texts are checked right after it is added.
    Config::shared()->set("useFuel", "no");
    // A scene of the game, which holds its services.
    base = SceneSandbox::run(scenetest::ServicedScene::create(eng::Layer::create(), services).ptr());
    IntrusivePtr<ScoreLayer> bar = ScoreLayer::addToScene(base);
    ASSERT_TRUE(bar);
    EXPECT_FALSE(visible(bar.ptr(), "valuefuel"));
    EXPECT_FALSE(visible(bar.ptr(), "valuetime"));
    // An empty tank is the state in which a bar with fuel would show its timer, so this change
    // tries to bring the hidden text back.
    ScoreCounter::shared()->setMoney(ScoreId::fuel, 0, false);
    SceneSandbox::frames(1);
    EXPECT_FALSE(visible(bar.ptr(), "valuetime")) << "stays hidden when the fuel changes";
}

// The bar refuses a layout without one of its gold, fuel, time and star texts and logs which file
// and which text are at fault. The first layout lacks the star text; the second has it in a nested
// node, found through pathto_star.
TEST_F(ResultsTest, CurrencyBarNeedsItsFourTexts)
{
    sandbox.write("ini/scorelayer_fuel.xml", R"(<bar><children>
      <node type="label" name="valuegold" font="fonts/font.fnt" text="0"/>
      <node type="label" name="valuefuel" font="fonts/font.fnt" text="0"/>
      <node type="label" name="valuetime" font="fonts/font.fnt" text="0"/>
    </children></bar>)");
    // Starts before the bar is created, so that the messages of the failed creation are caught.
    eng::LogCapture log;
    EXPECT_FALSE(ScoreLayer::create());
    EXPECT_TRUE(log.contains("ini/scorelayer_fuel.xml"));
    EXPECT_TRUE(log.contains("star"));

    // The texts may sit anywhere the parameters say; the tickets are optional.
    sandbox.write("ini/scorelayer_fuel.xml", R"(<bar>
      <paramcollection><p name="pathto_star" value="box/stars"/></paramcollection>
      <children>
      <node type="label" name="valuegold" font="fonts/font.fnt" text="0"/>
      <node type="label" name="valuefuel" font="fonts/font.fnt" text="0"/>
      <node type="label" name="valuetime" font="fonts/font.fnt" text="0"/>
      <node type="node" name="box"><children><node type="label" name="stars" font="fonts/font.fnt" text="0"/></children></node>
    </children></bar>)");
    ScoreCounter::shared()->setMoney(ScoreId::stars, 8, false);
    IntrusivePtr<ScoreLayer> bar = ScoreLayer::create();
    ASSERT_TRUE(bar);
    EXPECT_EQ(text(bar.ptr(), "box/stars"), "8");
    // Neither layout has a ticket text, yet this bar was built: a missing ticket text is left as
    // null and does not stop the creation.
    EXPECT_EQ(bar->getTicketText(), nullptr);
}

TEST_F(ResultsTest, CurrencyBarShopButton)
{
    // A scene of the game, which holds its services.
    base = SceneSandbox::run(scenetest::ServicedScene::create(eng::Layer::create(), services).ptr());
    IntrusivePtr<ScoreLayer> bar = ScoreLayer::addToScene(base);
    ASSERT_TRUE(bar);
    SceneSandbox::tap(getNodeByPath(bar.ptr(), "menu/shop"));
    ASSERT_EQ(shops.first, (std::vector<std::vector<bool>>{{true, true, false, false}}));
    ASSERT_NE(base->getChildByName("shop"), nullptr);
    // The shop opened by the first tap is still a child of the scene under the name "shop", so
    // this tap must not add a second call to the record.
    SceneSandbox::tap(getNodeByPath(bar.ptr(), "menu/shop"));
    EXPECT_EQ(shops.first.size(), 1u) << "no second shop while one is open";
}

} // namespace
