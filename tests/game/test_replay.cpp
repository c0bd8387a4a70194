// The board's input hook and replays on the battle fixture: which calls are the player's, a replay taking
// the board over, the file's text read back; and the battle rules the balancing bench relies on (lives stop
// at zero, the laboratory level limits a tower's level).

#include "test_board_support.h"

#include "TowerDefenseBase/game/Replay.h"

using namespace boardtest;

namespace
{

// Keeps every input the board reports.
class InputLog : public BoardInputHook
{
public:
    void onInput(GameBoard&, const BoardInput& input, long tick) override
    {
        inputs.push_back(input);
        ticks.push_back(tick);
    }
    std::vector<BoardInput> inputs;
    std::vector<long> ticks;
};

TowerPlace* openPlace(GameBoard& board)
{
    for (const auto& place : board.getTowerPlaces())
        if (place->getActive()) return place;
    return nullptr;
}

} // namespace

class ReplayBoardTest : public BattleEnv
{
};

TEST_F(ReplayBoardTest, OnlyThePlayersCallsAreInputsAndCarryTheirTick)
{
    Battle battle = start(GameMode::normal);
    InputLog log;
    battle.board->setInputHook(&log);
    step(3);
    battle.board->setStartScore(10000);
    TowerPlace* place = openPlace(*battle.board);
    ASSERT_NE(place, nullptr);
    const int index = battle.board->towerPlaceIndex(place);
    const eng::Vec2 at = place->getPosition();
    ASSERT_TRUE(battle.board->createTower("tesla", place, true));
    battle.board->callWave(1.f, 4.f);
    {
        // What the battle does itself (a level event, a unit's skill) is no input.
        BoardInternalCall internal(battle.board);
        battle.board->callWave(0.f, 0.f);
    }
    // Refused inputs are not recorded either.
    EXPECT_FALSE(battle.board->createTower("nosuchtower", openPlace(*battle.board), true));

    ASSERT_EQ(log.inputs.size(), 2u);
    EXPECT_EQ(log.inputs[0].kind, BoardInput::Kind::build);
    EXPECT_EQ(log.inputs[0].name, "tesla");
    EXPECT_EQ(log.inputs[0].index, index);
    EXPECT_EQ(log.inputs[0].point, at);
    EXPECT_EQ(log.inputs[1].kind, BoardInput::Kind::wave);
    EXPECT_FLOAT_EQ(log.inputs[1].a, 1.f);
    EXPECT_FLOAT_EQ(log.inputs[1].b, 4.f);
    EXPECT_EQ(log.ticks, (std::vector<long>{3, 3}));
    battle.board->setInputHook(nullptr);
}

TEST_F(ReplayBoardTest, ARecordedBattleReplaysToItsStateAndTheReplayTakesTheBoardOver)
{
    replay::ReplayRecorder recorder(5, nullptr);
    GameBoard::setLoadObserver([&](GameBoard& board) { recorder.attach(board); });
    Battle recorded = start(GameMode::normal);
    GameBoard::setLoadObserver(nullptr);
    step(2);
    recorded.board->setStartScore(400);
    ASSERT_TRUE(recorded.board->createTower("tesla", openPlace(*recorded.board), true));
    recorded.board->callWave(0.f, 0.f);
    // Something outside the board draws from the generator between two ticks, as a screen may.
    lrand48();
    step(600);
    ASSERT_TRUE(recorded.board->createTower("gun", openPlace(*recorded.board), true));
    step(300);
    recorder.stop();
    const replay::ReplayFile file = recorder.file();
    EXPECT_EQ(file.endHash, recorded.board->stateHash());
    EXPECT_EQ(file.endTick, 902);
    recorded = Battle();
    eng::Director::getInstance()->reset();

    // The text read back is the same replay.
    replay::ReplayFile read;
    std::string error;
    ASSERT_TRUE(replay::ReplayFile::parse(file.text(), read, error)) << error;
    EXPECT_EQ(read.text(), file.text());

    UserData::shared()->reload();
    ScoreCounter::shared()->reload();
    srand48(1);
    replay::ReplayPlayer player(read);
    GameBoard::setLoadObserver([&](GameBoard& board) { player.attach(board); });
    Battle replayed = start(GameMode::normal);
    GameBoard::setLoadObserver(nullptr);
    // The board takes no input but the replay's while it plays.
    EXPECT_FALSE(replayed.board->createTower("gun", openPlace(*replayed.board), false));
    ASSERT_TRUE(stepUntil([&] { return player.isDone(); }, 2000));
    EXPECT_EQ(player.divergence(), "");
    EXPECT_EQ(player.finalHash(), file.endHash);
    EXPECT_EQ(player.ticks(), 902);
    // Done, the board is the player's again.
    EXPECT_TRUE(replayed.board->beginPlayerInput());
}

TEST_F(ReplayBoardTest, TheFileNamesWhatIsWrong)
{
    const std::string header =
        "{\"type\":\"replay\",\"version\":1,\"level\":0,\"mode\":1,\"seed\":1,\"rng\":\"1330e\"}\n";
    const std::string end = "{\"type\":\"end\",\"tick\":9,\"result\":\"stopped\",\"hash\":\"00ff\"}\n";
    struct Case
    {
        std::string text;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"", "it is empty"},
        {header, "no end line"},
        {header + "{\"type\":\"build\",\"tick\":3}\n" + end, "line 2: build needs x and y"},
        {header + "{\"type\":\"fly\",\"tick\":3}\n" + end, "line 2: unknown type \"fly\""},
        {header +
             "{\"type\":\"wave\",\"tick\":5,\"x\":0,\"y\":0,\"elapsed\":0,\"total\":0}\n"
             "{\"type\":\"rng\",\"tick\":4,\"skip\":1}\n" +
             end,
         "line 3: the ticks go backwards"},
        {header + end + end, "line 3: a line after the end"},
        {"{\"type\":\"replay\",\"version\":2}\n", "version 2; this build plays version 1"},
        {"[1,2]\n", "line 1: not a JSON object"},
    };
    for (const Case& c : cases)
    {
        replay::ReplayFile file;
        std::string error;
        EXPECT_FALSE(replay::ReplayFile::parse(c.text, file, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // A run of skips comes back one per tick.
    replay::ReplayFile file;
    std::string error;
    ASSERT_TRUE(replay::ReplayFile::parse(
        header + "{\"type\":\"rng\",\"tick\":2,\"phase\":\"pre\",\"skip\":3,\"repeat\":4}\n" + end, file,
        error))
        << error;
    ASSERT_EQ(file.events.size(), 4u);
    EXPECT_EQ(file.events[3].tick, 5);
    EXPECT_TRUE(file.events[3].pre);
    EXPECT_EQ(file.events[3].value, 3);
    EXPECT_EQ(file.endHash, 0xffu);
}

TEST_F(ReplayBoardTest, LivesStopAtZeroWhateverGetsThrough)
{
    Battle battle = start(GameMode::normal);
    battle.board->setHealth(2);
    battle.board->subHealth(5);
    EXPECT_EQ(lives(), 0);
    battle.board->subHealth(1);
    EXPECT_EQ(lives(), 0);
}

TEST_F(ReplayBoardTest, TheLaboratoryLevelLimitsTheLevelATowerReachesInBattle)
{
    // The laboratory decides how far a tower can be upgraded in battle; its "laboratory_upgrade" factors are
    // kept by the tower table but change nothing in the battle.
    Battle battle = start(GameMode::normal);
    const float base = battle.board->buildTower("gun", 1, nullptr)->getEffect().damage;
    for (int level = 1; level <= 3; ++level)
    {
        UserData::shared()->tower_upgradeLevel("gun", level);
        IntrusivePtr<Unit> tower = battle.board->buildTower("gun", 1, nullptr);
        EXPECT_EQ(tower->getMaxLevelForLevel(), static_cast<unsigned>(level)) << level;
        EXPECT_FLOAT_EQ(tower->getEffect().damage, base) << level;
    }
}
