// The auto player on the battle fixture: its play step (money boost and kept lives before the start, the wave
// calls of a battle without interface, random builds with the rotation over tower names, digging, the
// "base_point" rule, upgrade passes) and its chain of states from the map to the battle and back.

#include "TowerDefenseBase/scenes/gamegs/AutoPlayer.h"
#include "TowerDefenseBase/scenes/gamegs/WaveIcon.h"
#include "engine/ImageData.h"

#include "BoardLayerSupport.h"
#include "support/TestServices.h"

#include <climits>
#include <filesystem>
#include <set>

using namespace boardtest;

namespace
{

// True between the announcement of a wave and its start, while there are still waves to come. This
// is the span in which the auto player can call a wave early.
bool waitingForWave(const GameBoard& board)
{
    const WaveGenerator& waves = board.getWaveGenerator();
    return !waves.isRunning() && waves.isAnnounced() && !waves.getWaves().empty();
}

// The pointers are plain ones and hold no reference, so use them only while the board keeps its
// units.
std::vector<Unit*> towersOf(const GameBoard& board)
{
    std::vector<Unit*> towers;
    for (const auto& unit : board.getUnits(1))
        if (unit->getType() == UnitType::tower) towers.push_back(unit);
    return towers;
}

} // namespace

// Tests of this fixture drive the play step by hand: makePlayer() takes the player off the
// scheduler, startedBattle() or start() supplies a board, and playUntil() alternates play steps
// with board ticks.
class AutoPlayerTest : public BattleEnv
{
protected:
    // No map unless a test stands one in; the battle's board is found in the running scene.
    std::shared_ptr<testservices::BareTestServices> screens = testservices::none();

    void TearDown() override
    {
        // stop() hands the extra reference of launch() to the pool, and the drain below releases
        // it. Both happen before the base fixture takes down its environment.
        if (player) player->stop();
        player = nullptr;
        eng::PoolManager::drain();
        BattleEnv::TearDown();
    }

    // As the map's developer keys start it: with the extra reference that it gives up when it ends. The clock
    // seed it draws is replaced by a fixed one.
    IntrusivePtr<AutoPlayer> launch(bool fromSelectedLevel, bool singleLevel, int rate, bool keepLives)
    {
        IntrusivePtr<AutoPlayer> created =
            AutoPlayer::create(fromSelectedLevel, singleLevel, rate, keepLives, screens);
        EXPECT_TRUE(created);
        // stop() gives one reference back, so this one must be there first; without it the release
        // would take the reference held by the test.
        if (created) created->retain();
        // Has to follow create(), which seeds the generator from the clock and would overwrite an
        // earlier seed.
        srand48(5);
        return created;
    }

    // An auto player that no state drives: the tests call its play step themselves.
    void makePlayer(bool keepLives = false)
    {
        if (player) player->stop();
        player = launch(false, true, 1, keepLives);
        ASSERT_TRUE(player);
        // Removes the scheduled state, so that step() ticks the board without the player acting on
        // its own and each play step is one the test asked for.
        eng::Director::getInstance()->getScheduler()->unscheduleAllForTarget(player.ptr());
    }

    // A battle whose first wave runs: the money boost of the start is over.
    void startedBattle(GameMode mode = GameMode::normal, int level = 0)
    {
        // The first tick announces the wave, callWave() requests it and the second tick starts it.
        // The final ASSERT leaves only this helper, not the test that called it.
        battle = start<GameBoard, LayerView>(mode, level);
        step(1);
        battle.board->callWave(0.f, 0.f);
        step(1);
        ASSERT_TRUE(battle.board->isGameStarted());
    }

    // Play steps with one board tick after each, until the condition holds; whether it held.
    bool playUntil(const std::function<bool()>& condition, int maxSteps)
    {
        // The condition is checked before every play step and once more after the last, so 200
        // steps make up to 201 checks. A condition may therefore also record what each step
        // changed.
        for (int i = 0; i < maxSteps; ++i)
        {
            if (condition()) return true;
            player->playStep(battle.board, kFrame);
            step(1);
        }
        return condition();
    }

    // A tower table of three towers that play like the tesla.
    void writeThreeTowers()
    {
        const std::string tesla = testsupport::readFile(fixtures() + "ini/units/tesla1.xml");
        for (const std::string name : {"bolt", "spark"})
        {
            std::string text = tesla;
            // 12 is the length of name="tesla", and also of maxlevel="3" in the next line. If the
            // fixture lost either text, find() would return npos and replace() would throw.
            text.replace(text.find("name=\"tesla\""), 12, "name=\"" + name + "\"");
            // One level fits the single cost value that these two towers get in the table below,
            // while tesla keeps its three.
            text.replace(text.find("maxlevel=\"3\""), 12, "maxlevel=\"1\"");
            writeContent("ini/units/" + name + "1.xml", text);
        }
        writeContent("ini/towers.xml", R"(<towers digcost="50">
  <tower name="tesla"><cost value="120,180,260"/></tower>
  <tower name="bolt"><cost value="100"/></tower>
  <tower name="spark"><cost value="110"/></tower>
</towers>)");
        // Loaded after the files are written, and by the tests before a battle starts, so that the
        // battle finds the new names.
        mlTowersInfo::shared()->load("ini/towers.xml");
    }

    LayerBattle battle;
    IntrusivePtr<AutoPlayer> player;
};

TEST_F(AutoPlayerTest, OneInstanceLivesAsLongAsItsObject)
{
    EXPECT_EQ(AutoPlayer::getInstance(), nullptr);
    player = launch(false, false, 3, true);
    ASSERT_TRUE(player);
    EXPECT_EQ(AutoPlayer::getInstance(), player.ptr());
    EXPECT_FLOAT_EQ(player->getRate(), 3.f);
    EXPECT_TRUE(player->getKeepLives());
    EXPECT_FALSE(player->getSingleLevel());
    EXPECT_EQ(player->getLevelIndex(), 0);
    // The state's name is also the key under which the scheduler holds it, as the next check
    // shows.
    EXPECT_EQ(player->getState(), "AutoPlayer::state_selectLevel");
    auto* scheduler = eng::Director::getInstance()->getScheduler();
    EXPECT_TRUE(scheduler->isScheduled("AutoPlayer::state_selectLevel", player.ptr()));
    // Stopped, it gives up the extra reference through the pool and is gone with the last one.
    player->stop();
    EXPECT_FALSE(scheduler->isScheduled("AutoPlayer::state_selectLevel", player.ptr()));
    EXPECT_TRUE(player->hasEnded());
    // Drops the reference of the test, yet the object lives on: the one given up by stop() waits
    // in the pool until the drain.
    player = nullptr;
    EXPECT_NE(AutoPlayer::getInstance(), nullptr);
    eng::PoolManager::drain();
    EXPECT_EQ(AutoPlayer::getInstance(), nullptr);
}

TEST_F(AutoPlayerTest, BeforeTheStartMoneyGrowsByHalfAndLivesAreKept)
{
    for (const bool keep : {false, true})
    {
        SCOPED_TRACE(keep ? "keep lives" : "lives as they are");
        makePlayer(keep);
        // Without towers nothing is bought, so the boost is all that changes the money.
        mlTowersInfo::shared()->load("ini/no_towers.xml");
        battle = start<GameBoard, LayerView>(GameMode::normal);
        // The first tick announces the first wave; the first play step calls it, the next tick starts it.
        step(1);
        // 650 is the starting money the next numbers build on: 650 + 325 = 975, then 975 + 487, as
        // half of 975 is rounded down.
        ASSERT_EQ(money(), 650);
        player->playStep(battle.board, kFrame);
        EXPECT_EQ(money(), 975);
        EXPECT_EQ(lives(), keep ? AutoPlayer::kKeptLives : 20);
        // No tick has run since the call, so the game has not started and the boost applies a
        // second time.
        player->playStep(battle.board, kFrame);
        EXPECT_EQ(money(), 975 + 487);

        // Once the first wave runs the money stays as it is.
        step(1);
        ASSERT_TRUE(battle.board->isGameStarted());
        // 7 differs from the 20 lives of the start, so a play step that still set the lives would
        // be noticed.
        ScoreCounter::shared()->setMoney(ScoreId::lives, 7, false);
        const int before = money();
        player->playStep(battle.board, kFrame);
        EXPECT_EQ(money(), before);
        EXPECT_EQ(lives(), 7);
        // Clears the running battle, so that the second pass starts its own from an empty
        // director.
        eng::Director::getInstance()->reset();
    }
}

TEST_F(AutoPlayerTest, TheMoneyBoostStopsAtItsCap)
{
    makePlayer();
    mlTowersInfo::shared()->load("ini/no_towers.xml");
    // No tick follows, so the battle stays before its start and every case below gets the boost.
    battle = start<GameBoard, LayerView>(GameMode::normal);
    // The cap is INT_MAX / 2 = 1073741823. One below it, adding half would give 1610612733, so the
    // result is cut to the cap. Money already at or above the cap is left alone and not lowered.
    // Half of 1 is 0, so 1 stays 1, while 3 grows by 1 to 4.
    const struct
    {
        int before;
        int after;
    } cases[] = {{INT_MAX / 2 - 1, INT_MAX / 2},
                 {INT_MAX / 2, INT_MAX / 2},
                 {INT_MAX - 5, INT_MAX - 5},
                 {1, 1},
                 {3, 4}};
    for (const auto& c : cases)
    {
        ScoreCounter::shared()->setMoney(ScoreId::battleMoney, c.before, false);
        player->playStep(battle.board, kFrame);
        EXPECT_EQ(money(), c.after) << "from " << c.before;
    }
}

TEST_F(AutoPlayerTest, WithoutInterfaceTheFirstWaveIsCalledAtOnce)
{
    makePlayer();
    battle = start<GameBoard, LayerView>(GameMode::normal);
    step(1);
    ASSERT_TRUE(waitingForWave(*battle.board));
    ASSERT_FALSE(battle.board->isGameStarted());
    // The play step only calls the wave; the tick after it starts it, which is why the checks come
    // after step(1).
    player->playStep(battle.board, kFrame);
    step(1);
    EXPECT_TRUE(battle.view->isWaveStartedByPlayer());
    EXPECT_TRUE(battle.board->isGameStarted());
    EXPECT_EQ(battle.board->getWaveGenerator().getWaveIndex(), 1u);
}

TEST_F(AutoPlayerTest, WithoutInterfaceLaterWavesAreCalledEarlyWithTheBonus)
{
    makePlayer();
    // Without towers to buy or upgrade, the player spends nothing, and the change of money around
    // a play step is the bonus alone.
    mlTowersInfo::shared()->load("ini/no_towers.xml");
    startedBattle();
    GameBoard& board = *battle.board;
    // Wave 1 spawns its creeps; then wave 2 is announced with its pre-delay.
    ASSERT_TRUE(stepUntil([&] { return waitingForWave(board); }, 60 * 60));
    const float duration = board.getWaveGenerator().getPredelayTimer().value();
    ASSERT_FLOAT_EQ(duration, 5.f);
    int steps = 0;
    int bonus = -1;
    while (steps < 60 * 10)
    {
        // Read directly before the play step and compared before the next board tick, so money
        // from the board's own events cannot mix with the bonus.
        const int before = money();
        player->playStep(battle.board, kFrame);
        if (!waitingForWave(board) || battle.board->getWaveGenerator().isRunning())
        {
            bonus = money() - before;
            break;
        }
        step(1);
        ++steps;
    }
    // Called once 2 of the 5 seconds are gone (duration / 2.5): 60 % of the maximum bonus of 100 is left.
    EXPECT_NEAR(steps * kFrame, duration / AutoPlayer::kEarlyCallDivisor, 2.f * kFrame);
    // 3 of 5 seconds left give 100 * 3 / 5 = 60 at most. The range reaches down to 58 because the
    // call may come a frame late and the bonus is a whole number.
    EXPECT_GE(bonus, 58);
    EXPECT_LE(bonus, 60);
    // The call is carried out by the next tick; only then does the index move to 2.
    step(1);
    EXPECT_EQ(board.getWaveGenerator().getWaveIndex(), 2u);
}

TEST_F(AutoPlayerTest, TheInterfacesWaveIconIsPressedAtOnceBeforeTheStartLaterOnceADelayShareIsGone)
{
    // The icon's images, one colour each.
    setConfig("resourceGameSceneFolder", "images/gamescene/");
    // 8 by 8 pixels of four bytes each, all with the same value.
    std::vector<unsigned char> pixels(8 * 8 * 4, 200);
    for (int i = 0; i < 4; ++i)
    {
        const std::filesystem::path file =
            _scratch.path() / ("images/gamescene/wave_direction" + std::to_string(i) + ".png");
        // The folder has to exist before the image can be written into it.
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(eng::writePngFile(file.string(), 8, 8, pixels.data()));
    }
    for (const bool started : {false, true})
    {
        SCOPED_TRACE(started ? "started" : "before the start");
        makePlayer();
        if (started)
            startedBattle();
        else
        {
            battle = start<GameBoard, LayerView>(GameMode::normal);
            step(1);
        }
        std::vector<std::pair<float, float>> presses;
        // The holder and the icon together form the path interface/waveicon below the battle view,
        // so both names matter.
        eng::Node* holder = eng::Node::create();
        holder->setName("interface");
        battle.view->addChild(holder);
        // The callback only records the press and calls no wave. A change of the wave index could
        // then come only from the auto player or the board, which the last check of the loop rules
        // out.
        IntrusivePtr<WaveIcon> icon = WaveIcon::create(
            battle.view, {0.f, 400.f}, 10.f, 20.f,
            [&presses](WaveIcon*, float elapsed, float duration) { presses.emplace_back(elapsed, duration); },
            1);
        ASSERT_TRUE(icon);
        icon->setName("waveicon");
        holder->addChild(icon);
        const int wave = static_cast<int>(battle.board->getWaveGenerator().getWaveIndex());
        // Stops at the first press. 360 steps leave room for the later case, where the press is
        // due after 10 / 2.5 = 4 seconds.
        for (int i = 0; i < 60 * 6 && presses.empty(); ++i)
        {
            player->playStep(battle.board, kFrame);
            step(1);
        }
        ASSERT_EQ(presses.size(), 1u);
        EXPECT_FLOAT_EQ(presses[0].second, 10.f);
        if (started)
            EXPECT_NEAR(presses[0].first, 10.f / AutoPlayer::kEarlyCallDivisor, 2.f * kFrame);
        else
            EXPECT_LT(presses[0].first, kFrame);
        // The icon is the interface's: no start of the auto player's own beside it.
        EXPECT_EQ(static_cast<int>(battle.board->getWaveGenerator().getWaveIndex()), wave);
        eng::Director::getInstance()->reset();
    }
}

TEST_F(AutoPlayerTest, WithOneTowerNameEveryPlaceGetsATowerAndClosedPlacesAreDug)
{
    makePlayer();
    startedBattle();
    ASSERT_EQ(battle.board->getTowerPlaces().size(), 4u);
    // Enough for everything: four towers at 120 and two places dug at 50 come to 580.
    ScoreCounter::shared()->setMoney(ScoreId::battleMoney, 1000, false);
    ASSERT_TRUE(playUntil([&] { return battle.board->getTowerPlaces().empty(); }, 200));
    const std::vector<Unit*> towers = towersOf(*battle.board);
    ASSERT_EQ(towers.size(), 4u);
    // Two towers on one spot would fall together in the set, so equality with the four places also
    // proves that each got its own.
    std::set<std::pair<float, float>> spots;
    for (Unit* tower : towers)
    {
        EXPECT_EQ(tower->getName(), "tesla");
        spots.insert({tower->getPosition().x, tower->getPosition().y});
    }
    const std::set<std::pair<float, float>> places{
        {400.f, 340.f}, {600.f, 340.f}, {500.f, 195.f}, {800.f, 320.f}};
    EXPECT_EQ(spots, places);
    EXPECT_EQ(player->getTowersToUpgrade().size(), 4u);
    EXPECT_EQ(player->getLastTower(), "tesla");
    // With a single name in the table there is no other to rotate to, so the same name fills both
    // memories.
    EXPECT_EQ(player->getTowerBeforeLast(), "tesla");
    // The closed place was dug open (its price is not a tower cost).
    EXPECT_EQ(battle.board->getFinishParams().moneySpent, 4 * 120);
}

TEST_F(AutoPlayerTest, AClosedPlaceWaitsUntilTheMoneyCoversDiggingAndTower)
{
    makePlayer();
    startedBattle();
    GameBoard& board = *battle.board;
    // Loops over a copy, because createTower() takes the used place out of the board's list. The
    // copied pointers also keep the places alive meanwhile.
    for (const auto& place : std::vector<IntrusivePtr<TowerPlace>>(battle.board->getTowerPlaces()))
        if (place->getActive())
        {
            ASSERT_TRUE(board.createTower("tesla", place, false));
        }
    // The two closed places of the fixture are left.
    ASSERT_EQ(battle.board->getTowerPlaces().size(), 2u);
    for (const auto& place : battle.board->getTowerPlaces())
        ASSERT_FALSE(place->getActive());

    // 169 covers the tower (120) or the digging (50) alone, but not the 170 that both cost. A
    // player that checked only one price would dig and then be left without a tower.
    ScoreCounter::shared()->setMoney(ScoreId::battleMoney, 120 + 49, false);
    // No ticks in between, so nothing but the play step could change the money.
    for (int i = 0; i < 20; ++i)
        player->playStep(battle.board, kFrame);
    EXPECT_EQ(battle.board->getTowerPlaces().size(), 2u);
    EXPECT_EQ(money(), 169);
    // The name drawn stays chosen while the player waits for money; it is cleared once the tower
    // stands.
    EXPECT_EQ(player->getNextTower(), "tesla");

    ScoreCounter::shared()->setMoney(ScoreId::battleMoney, 170, false);
    // One step does both: 170 - 50 - 120 = 0.
    player->playStep(battle.board, kFrame);
    EXPECT_EQ(battle.board->getTowerPlaces().size(), 1u);
    EXPECT_EQ(money(), 0);
    EXPECT_EQ(towersOf(board).size(), 3u);
    EXPECT_EQ(player->getNextTower(), "");
}

TEST_F(AutoPlayerTest, ATowerNameIsNeverOneOfTheLastTwoBuilds)
{
    writeThreeTowers();
    makePlayer();
    startedBattle();
    ScoreCounter::shared()->setMoney(ScoreId::battleMoney, 5000, false);
    std::vector<std::string> built;
    ASSERT_TRUE(playUntil(
        [&]
        {
            // Runs after each play step through playUntil(). A longer list means a new tower at
            // its end, so the names are collected in building order.
            if (player->getTowersToUpgrade().size() > built.size())
                built.push_back(player->getTowersToUpgrade().back()->getName());
            return battle.board->getTowerPlaces().empty();
        },
        400));
    ASSERT_EQ(built.size(), 4u);
    // With three names and the last two barred, the third build must take the remaining name and
    // the fourth repeats the first, for example tesla, bolt, spark, tesla. This is why all three
    // names must turn up.
    for (size_t i = 1; i < built.size(); ++i)
    {
        EXPECT_NE(built[i], built[i - 1]) << i;
        if (i >= 2)
        {
            EXPECT_NE(built[i], built[i - 2]) << i;
        }
    }
    EXPECT_EQ(std::set<std::string>(built.begin(), built.end()).size(), 3u);
}

TEST_F(AutoPlayerTest, ABasePointDrawsTheBuildToTheNearestPlace)
{
    const std::string level = testsupport::readFile(fixtures() + "ini/maps/map0.xml");
    // In the last case the point (500, 340) is 100 away from both (400, 340) and (600, 340), and
    // 145 from (500, 195), so the order of the places decides.
    const struct
    {
        const char* basePoint;
        eng::Vec2 expected;
    } cases[] = {
        {R"(<base_point x="610" y="330"/>)", {600.f, 340.f}},
        {R"(<base_point x="790" y="330"/>)", {800.f, 320.f}},
        // Equally near to the first two places: the earlier one wins.
        {R"(<base_point x="500" y="340"/>)", {400.f, 340.f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.basePoint);
        std::string text = level;
        // 13 is the length of the opening tag, which is put back with the point behind it. The
        // changed copy is saved as map1, hence level 1 below, and map0 stays as it is.
        text.replace(text.find("<decorations>"), 13, std::string("<decorations>") + c.basePoint);
        writeContent("ini/maps/map1.xml", text);
        makePlayer();
        startedBattle(GameMode::normal, 1);
        // Makes sure that the point was read from the map; otherwise the build would be a random
        // one and could match by chance.
        ASSERT_EQ(battle.view->getDecorations("base_point").size(), 1u);
        player->playStep(battle.board, kFrame);
        const std::vector<Unit*> towers = towersOf(*battle.board);
        ASSERT_EQ(towers.size(), 1u);
        EXPECT_EQ(towers.front()->getPosition(), c.expected);
        // The shared user data and score are reloaded as well, so that no case starts with what
        // the previous battle left there.
        eng::Director::getInstance()->reset();
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
    }
}

TEST_F(AutoPlayerTest, UpgradePassesRaiseEveryTowerOnceBeforeAnyTwice)
{
    // Set before the battle, as the towers are expected to climb to level 3 in it.
    UserData::shared()->tower_upgradeLevel("tesla", 3);
    makePlayer();
    startedBattle();
    ScoreCounter::shared()->setMoney(ScoreId::battleMoney, 100000, false);
    ASSERT_TRUE(playUntil([&] { return battle.board->getTowerPlaces().empty(); }, 200));
    ASSERT_EQ(player->getTowersToUpgrade().size(), 4u);

    auto levels = [&]
    {
        // A multiset keeps equal levels and sorts them, so begin() is the lowest tower and
        // rbegin() the highest.
        std::multiset<unsigned> result;
        for (Unit* tower : towersOf(*battle.board))
            result.insert(tower->getLevel());
        return result;
    };
    int upgrades = 0;
    for (int i = 0; i < 2000 && upgrades < 8; ++i)
    {
        // An upgraded tower leaves this list, so a changed size counts as one upgrade. The last of
        // a pass is seen too: the size then goes from 1 back to 4 as the next pass is filled.
        const size_t pending = player->getTowersToUpgrade().size();
        player->playStep(battle.board, kFrame);
        const std::multiset<unsigned> now = levels();
        ASSERT_EQ(now.size(), 4u);
        // Within a pass no tower is two levels ahead of another.
        EXPECT_LE(*now.rbegin() - *now.begin(), 1u);
        if (player->getTowersToUpgrade().size() != pending) ++upgrades;
        // Holds from the fourth upgrade until the fifth, so the state between the two passes is
        // checked on every step in that span.
        if (upgrades == 4)
        {
            // The pass is over: the upgraded towers are the next pass.
            EXPECT_EQ(now, (std::multiset<unsigned>{2, 2, 2, 2}));
            EXPECT_EQ(player->getTowersToUpgrade().size(), 4u);
            EXPECT_TRUE(player->getUpgradedTowers().empty());
        }
    }
    EXPECT_EQ(levels(), (std::multiset<unsigned>{3, 3, 3, 3}));
    // Each tower costs 120 + 180 + 260 = 560 over its three levels, 2240 for the four.
    EXPECT_EQ(battle.board->getFinishParams().moneySpent, 4 * (120 + 180 + 260));
    // At the top level nothing more is bought.
    const int before = money();
    for (int i = 0; i < 50; ++i)
        player->playStep(battle.board, kFrame);
    EXPECT_EQ(money(), before);
}

// ---- States
// -------------------------------------------------------------------------------------------------

class AutoPlayerStatesTest : public AutoPlayerTest
{
protected:
    void SetUp() override
    {
        // The base comes first, since the map scene needs the environment that it sets up.
        AutoPlayerTest::SetUp();
        map = eng::Scene::create();
        eng::Director::getInstance()->runWithScene(map);
        step(1);
        testservices::Hooks& hooks = screens->hooks;
        // The map counts as present only while it is the running scene, so a battle pushed on top
        // of it hides it.
        hooks.mapPresent = [this] { return eng::Director::getInstance()->getRunningScene() == map.ptr(); };
        hooks.mapSelectedLevel = [this] { return selected; };
        hooks.runLevelFromMap = [this](int level, GameMode mode)
        {
            launches.emplace_back(level, mode);
            fuelAtLaunch = ScoreCounter::shared()->getMoney(ScoreId::fuel);
            // Lets go of the previous battle before the new one is built, for players that launch
            // more than once.
            battle = LayerBattle();
            battle.board = GameBoard::create();
            battle.view = make_intrusive<LayerView>();
            // The view is tied to the board before the level loads, so it is already there for
            // whatever loading creates.
            battle.view->init(battle.board);
            battle.board->loadLevel(level, mode);
            battle.scene = eng::Scene::create();
            battle.scene->addChild(battle.view);
            // Pushed and not replaced: the map stays below and runs again when the battle scene is
            // popped, which the player waits for in state_waitMap.
            eng::Director::getInstance()->pushScene(battle.scene);
        };
        hooks.runningBattleBoard = [this]() -> GameBoard*
        {
            // Gives no board until the battle's scene is really running, and none when hideBattle
            // is set, which stands for a battle that went away.
            if (!battle.scene || eng::Director::getInstance()->getRunningScene() != battle.scene ||
                hideBattle)
                return nullptr;
            return battle.board.ptr();
        };
    }

    // Steps until the auto player has ended or launched `launchCount` battles; the state keys seen in order.
    std::vector<std::string> runPlayer(size_t launchCount, int maxFrames = 60 * 60 * 10)
    {
        std::vector<std::string> states{player->getState()};
        // Runs past launchCount launches and stops at the one after: with 1, the first battle is
        // played through and the second launch ends the loop. States are read once per frame, so
        // the list holds those that last until the end of a step.
        for (int i = 0; i < maxFrames && !player->hasEnded() && launches.size() < launchCount + 1; ++i)
        {
            step(1);
            if (player->getState() != states.back()) states.push_back(player->getState());
            if (launches.size() > launchCount) break;
        }
        return states;
    }

    IntrusivePtr<eng::Scene> map;
    int selected = 0;
    bool hideBattle = false;
    std::vector<std::pair<int, GameMode>> launches;
    // -1 until the first launch, so a launch that never happened is not taken for one without
    // fuel.
    int fuelAtLaunch = -1;
};

TEST_F(AutoPlayerStatesTest, OneLevelFromTheMapToTheEndOfTheBattleAndBack)
{
    // Gives the towers their higher levels, which helps this battle to be won; the lives checked
    // below confirm the victory.
    UserData::shared()->tower_upgradeLevel("tesla", 3);
    player = launch(true, true, 1, false);
    const std::vector<std::string> states = runPlayer(1);
    const std::vector<std::string> expected{"AutoPlayer::state_selectLevel",
                                            "AutoPlayer::state_waitLoading",
                                            "AutoPlayer::state_play",
                                            "AutoPlayer::state_victory",
                                            "AutoPlayer::state_waitMap",
                                            "AutoPlayer::state_loop",
                                            ""};
    EXPECT_EQ(states, expected);
    ASSERT_TRUE(player->hasEnded());
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0], std::make_pair(0, GameMode::normal));
    EXPECT_EQ(fuelAtLaunch, 100);
    EXPECT_TRUE(battle.board->isGameFinished());
    ASSERT_GT(battle.board->getFinishParams().livesLeft, 0);
    // The index moves on after the victory even though a single-level player launches nothing
    // more.
    EXPECT_EQ(player->getLevelIndex(), 1);
    EXPECT_EQ(eng::Director::getInstance()->getRunningScene(), map.ptr());
    EXPECT_TRUE(player->getTowersToUpgrade().empty());
    EXPECT_EQ(player->getLastTower(), "");
    // It gave up its own reference: once the pool is drained only the test's is left.
    eng::PoolManager::drain();
    // A count of 2 would mean that the reference added by launch() was not given back.
    EXPECT_EQ(player->getReferenceCount(), 1u);
    player = nullptr;
    EXPECT_EQ(AutoPlayer::getInstance(), nullptr);
}

TEST_F(AutoPlayerStatesTest, AfterAVictoryTheNextLevelAfterADefeatTheSameOne)
{
    const struct
    {
        GameMode mode;
        int selected;
        // The level expected in the second launch: one further after the win in normal mode, the
        // same again after the loss in hard mode.
        int nextLevel;
    } cases[] = {{GameMode::normal, 0, 1}, {GameMode::hard, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        launches.clear();
        selected = c.selected;
        player = launch(true, false, 1, false);
        // Set before any step, because the first launch already takes the mode along.
        player->setGameMode(c.mode);
        runPlayer(1);
        ASSERT_EQ(launches.size(), 2u);
        EXPECT_EQ(launches[0], std::make_pair(c.selected, c.mode));
        EXPECT_EQ(launches[1], std::make_pair(c.nextLevel, c.mode));
        // This player was made without singleLevel, so it would go on for ever; the test has to
        // stop it.
        EXPECT_FALSE(player->hasEnded());
        player->stop();
        EXPECT_TRUE(player->hasEnded());
        EXPECT_EQ(player->getState(), "");
        player = nullptr;
        eng::PoolManager::drain();
        EXPECT_EQ(AutoPlayer::getInstance(), nullptr);
        eng::Director::getInstance()->reset();
        // The reset took the map off the director too, and mapPresent needs it as the running
        // scene for the next case.
        eng::Director::getInstance()->runWithScene(map);
        step(1);
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
    }
}

TEST_F(AutoPlayerStatesTest, ASelectedLevelOfNoneStartsAtTheFirst)
{
    const struct
    {
        bool fromSelected;
        int selected;
        int level;
    } cases[] = {{true, -1, 0}, {false, 4, 0}, {true, 4, 4}};
    // The level is settled in create(), so no step is needed. -1 stands for no selection and
    // becomes 0, a selection of 4 is ignored without fromSelected, and with it 4 is kept.
    for (const auto& c : cases)
    {
        selected = c.selected;
        IntrusivePtr<AutoPlayer> created = launch(c.fromSelected, true, 1, false);
        EXPECT_EQ(created->getLevelIndex(), c.level) << c.fromSelected << " " << c.selected;
        created->stop();
        created = nullptr;
        // Destroys this player before the next is created, so that two never exist side by side.
        eng::PoolManager::drain();
    }
}

TEST_F(AutoPlayerStatesTest, ItEndsWhenTheBattleGoesAwayAndKeepsItsRateAsTimeScale)
{
    player = launch(true, true, 1, false);
    auto* scheduler = eng::Director::getInstance()->getScheduler();
    ASSERT_TRUE(stepUntil([&] { return player->getState() == "AutoPlayer::state_play"; }, 120));
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), 1.f);
    // A speed change in battle becomes the time scale of the following steps.
    player->setRate(3.f);
    // setRate() alone does not touch the scheduler; the play state passes the rate on during this
    // step.
    step(1);
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), 3.f);
    // The battle scene itself keeps running. Only the hook stops returning its board, and the next
    // step must end the player on that alone.
    hideBattle = true;
    step(1);
    EXPECT_TRUE(player->hasEnded());
    EXPECT_EQ(player->getState(), "");
    EXPECT_FALSE(scheduler->isScheduled("AutoPlayer::state_play", player.ptr()));
}
