// Whole battles, headless, from the fixture level to their end in each mode: waves leave, creeps walk the
// roads, towers are built and upgraded through the board, creeps die and pay or get through and cost lives,
// and the result reaches the user data. The same battle with the same seed ends in the same state.

#include "test_board_support.h"

#include <algorithm>

using namespace boardtest;

namespace
{

// Records the lives the board takes.
class IntegrationBoard : public GameBoard
{
public:
    void subHealth(int health) override
    {
        livesLost += health;
        GameBoard::subHealth(health);
    }
    int livesLost = 0;
};

int progress(const std::string& name)
{
    return Achievements::shared()->info(name).progress;
}

constexpr int kMaxFrames = 60 * 60 * 15;

} // namespace

class BattleIntegrationTest : public BattleEnv
{
protected:
    void SetUp() override
    {
        BattleEnv::SetUp();
        UserData::shared()->tower_upgradeLevel("tesla", 3);
    }

    // Plays the fixture level: the first wave is called by the player, a tesla is built on the place by the
    // lower road and upgraded at once, and whenever the battle money allows the place by the upper road is
    // dug open and gets a tesla too, upgraded later. Returns the frames played.
    int play(GameMode mode, Battle& battle)
    {
        battle = start<IntegrationBoard>(mode);
        GameBoard& board = *battle.board;
        step(1);
        battle.board->callWave(0.f, 0.f);
        IntrusivePtr<Unit> tower = board.createTower("tesla", eng::Vec2(400.f, 340.f), true);
        EXPECT_TRUE(tower);
        if (!tower) return 0;
        const int afterBuild = money();
        tower = board.upgradeTower(tower, false, true);
        EXPECT_TRUE(tower);
        EXPECT_EQ(money(), afterBuild - 180);

        IntrusivePtr<Unit> upperTower;
        int frames = 1;
        while (!board.isGameFinished() && frames < kMaxFrames)
        {
            step(1);
            ++frames;
            TowerPlace* upper = battle.board->getTowerPlaceInLocation({500.f, 195.f});
            if (upper && !upper->getActive() && money() >= 50 + 120)
            {
                EXPECT_TRUE(board.activateTowerPlace(upper));
                digs += 1;
                upperTower = board.createTower("tesla", upper, true);
                EXPECT_TRUE(upperTower);
            }
            if (upperTower && upperTower->getLevel() == 1 && money() >= 180)
            {
                upperTower = board.upgradeTower(upperTower, false, true);
                EXPECT_TRUE(upperTower);
            }
        }
        return frames;
    }

    int digs = 0;

    // What holds at the end of every battle.
    void checkBookkeeping(const Battle& battle, int startMoney, int startLives)
    {
        const GameBoard& board = *battle.board;
        const auto& result = board.getFinishParams();
        auto* counted = static_cast<IntegrationBoard*>(battle.board.ptr());
        EXPECT_TRUE(board.isGameFinished());
        EXPECT_EQ(result.livesStart, startLives);
        EXPECT_EQ(result.livesLeft, lives());
        // Lives stop at zero, however many a last creep costs.
        EXPECT_EQ(lives(), std::max(0, startLives - counted->livesLost));
        // Money: the start, minus what the towers and the digging cost, plus what every killed creep paid.
        EXPECT_EQ(money(), startMoney - result.moneySpent - digs * mlTowersInfo::shared()->getCostFotDig() +
                               progress("ach_gold"));
        EXPECT_EQ(result.creepsKilled, progress("ach_kill"));
        EXPECT_GT(result.creepsKilled, 0);
        EXPECT_EQ(result.score, battleScore());
        EXPECT_GT(result.score, 0);
        // Stars from the thresholds, none for a defeat.
        int stars = 0;
        if (result.livesLeft > 0)
            for (int i = 0; i < 3; ++i)
                if (result.livesLeft >= board.getStar(i)) stars = i + 1;
        EXPECT_EQ(result.stars, stars);
    }
};

TEST_F(BattleIntegrationTest, NormalBattleIsWonAndRecorded)
{
    Battle battle;
    const int frames = play(GameMode::normal, battle);
    ASSERT_LT(frames, kMaxFrames);
    step(10);
    checkBookkeeping(battle, 650, 20);
    const auto& result = battle.board->getFinishParams();
    // Every creep of the three waves and the one the level placed either died or got through.
    EXPECT_EQ(result.creepsKilled + progress("ach_skip"), 3 + 3 + 4 + 1);
    EXPECT_EQ(result.wavesFinished, 3);
    ASSERT_GT(result.livesLeft, 0);
    EXPECT_GE(result.stars, 1);

    UserData* user = UserData::shared();
    EXPECT_EQ(user->get<std::string>("level_0complite_"), "complite_yes");
    EXPECT_EQ(user->level_getCountPassed(), 1);
    EXPECT_EQ(user->level_getScoresByIndex(0), result.stars);
    EXPECT_TRUE(user->get<bool>("level_successfull0"));
    EXPECT_EQ(user->get<bool>("level_star3normal0"), result.stars == 3);
    EXPECT_EQ(user->get<bool>("level_3star0"), result.stars == 3);
    EXPECT_FALSE(user->get<bool>("level_successfull_hard0"));
    EXPECT_TRUE(user->get<bool>("GameBoard_event_levelFinished_flurry0_mode_1"));
    EXPECT_EQ(progress("ach_win"), 1);
    EXPECT_EQ(progress("ach_failed"), 0);
    EXPECT_EQ(progress("ach_build"), 2);
    EXPECT_EQ(result.moneySpent, 120 + 180 + 120 + 180);
    // The level's event lists ran on the layer as the waves started.
    EXPECT_EQ(battle.view->getTag(), 202);
}

TEST_F(BattleIntegrationTest, HardBattleIsLostWithoutStars)
{
    Battle battle;
    const int frames = play(GameMode::hard, battle);
    ASSERT_LT(frames, kMaxFrames);
    step(10);
    checkBookkeeping(battle, 300, 5);
    const auto& result = battle.board->getFinishParams();
    EXPECT_LE(result.livesLeft, 0);
    EXPECT_EQ(result.stars, 0);
    EXPECT_TRUE(battle.board->isDefeatPopupShown());

    UserData* user = UserData::shared();
    EXPECT_EQ(user->get<std::string>("level_0complite_"), "");
    EXPECT_EQ(user->level_getCountPassed(), 0);
    EXPECT_EQ(user->level_getScoresByIndex(0), 0);
    EXPECT_FALSE(user->get<bool>("level_successfull_hard0"));
    EXPECT_TRUE(user->get<bool>("GameBoard_event_levelFinished_flurry0_mode_2"));
    EXPECT_EQ(progress("ach_failed"), 1);
    EXPECT_EQ(progress("ach_win_hard"), 0);
}

TEST_F(BattleIntegrationTest, SurvivalGrowsWavesUntilTheLivesRunOut)
{
    Battle battle;
    const int frames = play(GameMode::survival, battle);
    ASSERT_LT(frames, kMaxFrames);
    step(10);
    checkBookkeeping(battle, 400, 12);
    const auto& result = battle.board->getFinishParams();
    const WaveGenerator& waves = battle.board->getWaveGenerator();
    // Endless: more waves were played than the level holds, and more are still queued.
    EXPECT_GT(result.wavesFinished, 3);
    EXPECT_GT(waves.getWaveIndex(), 3u);
    EXPECT_FALSE(waves.getWaves().empty());
    EXPECT_FALSE(battle.board->isFinishedWaves());
    EXPECT_LE(result.livesLeft, 0);
    EXPECT_EQ(result.stars, 0);

    UserData* user = UserData::shared();
    EXPECT_EQ(user->get<std::string>("level_0complite_"), "");
    EXPECT_TRUE(user->get<bool>("GameBoard_event_levelFinished_flurry0_mode_2"));
}

TEST_F(BattleIntegrationTest, SameSeedSameInputsSameEnd)
{
    auto run = [this](long seed, int sampleFrame, uint64_t& sample, FinishLevelParams& result)
    {
        eng::Director::getInstance()->reset();
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        UserData::shared()->tower_upgradeLevel("tesla", 3);
        srand48(seed);
        Battle battle = start(GameMode::normal);
        step(1);
        battle.board->callWave(0.f, 0.f);
        battle.board->upgradeTower(battle.board->createTower("tesla", eng::Vec2(400.f, 340.f), true), false,
                                   true);
        int frames = 1;
        while (!battle.board->isGameFinished() && frames < kMaxFrames)
        {
            step(1);
            if (++frames == sampleFrame) sample = battle.board->stateHash();
        }
        result = battle.board->getFinishParams();
        const uint64_t end = battle.board->stateHash();
        eng::Director::getInstance()->reset();
        return std::make_pair(frames, end);
    };
    uint64_t sampleA = 0, sampleB = 0, sampleC = 0;
    FinishLevelParams resultA, resultB, resultC;
    const auto a = run(7, 1500, sampleA, resultA);
    const auto b = run(7, 1500, sampleB, resultB);
    ASSERT_LT(a.first, kMaxFrames);
    EXPECT_EQ(a, b);
    EXPECT_EQ(sampleA, sampleB);
    EXPECT_EQ(resultA, resultB);
    // Another seed sends creeps down other lanes: the battle differs on the way.
    run(8, 1500, sampleC, resultC);
    EXPECT_NE(sampleA, sampleC);
}
