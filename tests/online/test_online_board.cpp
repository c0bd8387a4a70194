// The online boards on the arena map: mirrors follow snapshots (and refuse what the game's tables do not
// know), the local board's snapshots rebuild it on the other side, the silence rule, and the bot.

#include "OnlineBoardSupport.h"

#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/unit/Hero.h"
#include "TowerDefenseBase/online/NetworkInput.h"
#include "engine/Diagnostics.h"

#include <rapidjson/document.h>

#include <fstream>

using namespace onlinetest;

namespace
{

// Fills only the header: session 0, which a freshly started board accepts without setSessionID,
// and no objects. Health, gears and score differ from one another, so a mix-up between the lives,
// money and score counters would show.
GameBoardState stateWith(unsigned id)
{
    GameBoardState s;
    s.id = id;
    s.sessionId = 0;
    s.health = 17;
    s.gears = 250;
    s.score = 40;
    return s;
}

// Counts through the board's own unit list rather than getMirroredTowers, so a tower that left the
// mirror list but stayed on the board would be noticed. Each comparison adds 0 or 1.
int towersOn(const GameBoard& board)
{
    int n = 0;
    for (const auto& u : board.getUnits(1))
        n += u->getType() == UnitType::tower;
    return n;
}

} // namespace

// One snapshot object is edited and applied again under a rising id, 1 to 5, so each check sees
// the effect of a single change. applyState works at once: no tick runs in this test.
TEST_F(OnlineBoardEnv, MirrorBuildsUpgradesAndRemovesWithoutMoney)
{
    OnlineBoard& o = start(GameBoardType::opponent);
    // Kept as a signed int for the subtractions below. The count goes from 6 to 4 when two towers
    // stand, and back to 5 when one of them leaves.
    const int places = static_cast<int>(o.board->getTowerPlaces().size());
    ASSERT_EQ(places, 6);
    GameBoardState s = stateWith(1);
    // The values are the name, position, unit id and level. The id is the sender's, and the mirror
    // takes it over.
    s.towers.push_back({"gun", {200, 340}, 77, 1});
    s.towers.push_back({"laser", {400, 340}, 78, 1});
    o.board->applyState(s);
    ASSERT_EQ(o.board->getMirroredTowers().size(), 2u);
    EXPECT_EQ(o.board->getMirroredTowers()[0]->getId(), 77);
    EXPECT_EQ(towersOn(*o.board), 2);
    EXPECT_EQ(static_cast<int>(o.board->getTowerPlaces().size()), places - 2);
    EXPECT_EQ(counter(ScoreId::opponentLives), 17);
    EXPECT_EQ(counter(ScoreId::opponentMoney), 250);
    EXPECT_EQ(counter(ScoreId::opponentScore), 40);

    // Level 3 is reached one upgrade per snapshot, past this player's own laboratory limit.
    const int money = counter(ScoreId::battleMoney);
    // The tower stands at level 1 and is asked for 3, so ids 2 and 3 raise it by one each. Id 4
    // asks for 3 again and shows that it stops there.
    s.id = 2;
    s.towers[0].level = 3;
    o.board->applyState(s);
    EXPECT_EQ(o.board->getMirroredTowers()[0]->getLevel(), 2u);
    s.id = 3;
    o.board->applyState(s);
    EXPECT_EQ(o.board->getMirroredTowers()[0]->getLevel(), 3u);
    EXPECT_EQ(o.board->getMirroredTowers()[0]->getId(), 77);
    s.id = 4;
    o.board->applyState(s);
    EXPECT_EQ(o.board->getMirroredTowers()[0]->getLevel(), 3u);

    // One tower fewer: exactly that one goes, and nobody is paid for it.
    s.id = 5;
    // Erasing the first entry leaves only id 78. A mirror that trimmed its list from the end would
    // keep 77 instead and fail the id check.
    s.towers.erase(s.towers.begin());
    o.board->applyState(s);
    ASSERT_EQ(o.board->getMirroredTowers().size(), 1u);
    EXPECT_EQ(o.board->getMirroredTowers()[0]->getId(), 78);
    EXPECT_EQ(towersOn(*o.board), 1);
    // The money was read before the first upgrade, so this one comparison covers both upgrades and
    // the removal.
    EXPECT_EQ(counter(ScoreId::battleMoney), money);
    EXPECT_EQ(static_cast<int>(o.board->getTowerPlaces().size()), places - 1);
}

TEST_F(OnlineBoardEnv, MirrorCreepsAndHeroesFollowTheirSnapshots)
{
    OnlineBoard& o = start(GameBoardType::opponent);
    GameBoardState s = stateWith(1);
    // The values are name, id, health, rate, route subtype, route index, route segment and the
    // share of that segment already walked: here route 0, segment 2, halfway along.
    s.creeps.push_back({"soldier", 501, 33.f, 1.5f, 0, 0, 2, 0.5f});
    // The values are id, name, position, state, health, level and skill levels.
    s.heroes.push_back({9, "hero1", {500, 270}, 2, 250.f, 2, {1}}); // a short skill list
    o.board->applyState(s);
    ASSERT_EQ(o.board->getMirroredCreeps().size(), 1u);
    Unit* creep = o.board->getMirroredCreeps()[0];
    EXPECT_EQ(creep->getId(), 501);
    // Lives on this board come from the snapshot's health field, so the copy of a creep carries no
    // life cost of its own.
    EXPECT_EQ(creep->getLifeCost(), 0);
    EXPECT_FLOAT_EQ(creep->getCurrentHealth(), 33.f);
    EXPECT_FLOAT_EQ(creep->getRate(), 1.5f);
    EXPECT_FALSE(creep->getIsShowHealthIndicator());
    EXPECT_EQ(creep->getMover().getRouteCurrentSegment(), 2u);
    ASSERT_EQ(o.board->getMirroredHeroes().size(), 1u);
    Hero* hero = o.board->getMirroredHeroes()[0];
    EXPECT_EQ(hero->getId(), 9);
    EXPECT_FLOAT_EQ(hero->getCurrentHealth(), 250.f);

    // Health 0 from a snapshot does not kill a mirror; leaving the snapshot does.
    s.id = 2;
    s.creeps[0].health = 0.f;
    o.board->applyState(s);
    // Two ticks give a death time to take the unit off the board, so a mirror that died of zero
    // health would be missing from the count.
    step(2);
    EXPECT_EQ(o.board->getUnits(0).size(), 1u);
    s.id = 3;
    s.creeps.clear();
    o.board->applyState(s);
    // applyState drops the creep from the mirror list at once, while the unit list is checked only
    // after two more ticks.
    EXPECT_TRUE(o.board->getMirroredCreeps().empty());
    step(2);
    EXPECT_TRUE(o.board->getUnits(0).empty());

    // A hero 3 units from its snapshot point stays; 4 units away it walks there.
    hero->setBasePosition({500, 270});
    s.id = 4;
    s.heroes[0].position = {503, 270};
    o.board->applyState(s);
    EXPECT_EQ(hero->getBasePosition(), eng::Vec2(500, 270));
    // The hero did not move for id 4, so the distance is again measured from 500: 504 - 500 = 4.
    s.id = 5;
    s.heroes[0].position = {504, 270};
    o.board->applyState(s);
    // No tick runs between applyState and this check, so the order to walk changes the base
    // position immediately.
    EXPECT_NE(hero->getBasePosition(), eng::Vec2(500, 270));
}

TEST_F(OnlineBoardEnv, StatesOfAnotherSessionAndTheOutcome)
{
    OnlineBoard& o = start(GameBoardType::opponent);
    o.board->setSessionID(1);
    GameBoardState s = stateWith(1);
    s.sessionId = 2;
    s.towers.push_back({"gun", {200, 340}, 77, 1});
    // The board is in session 1 and the snapshot says 2, so it is dropped whole: neither the tower
    // nor the lives counter is taken over.
    o.board->applyState(s);
    EXPECT_TRUE(o.board->getMirroredTowers().empty());
    EXPECT_EQ(counter(ScoreId::opponentLives), 0);

    // The outcome is taken alone; the next tick finishes the match as won on the player's own lives.
    o.board->startSync(false);
    EXPECT_TRUE(o.board->isSyncing());
    // The session matches now and the gun is still listed, so the empty mirror list below is due
    // to the outcome alone.
    s.sessionId = 1;
    s.state = 1;
    o.board->applyState(s);
    EXPECT_EQ(o.board->getOutcome(), 1);
    EXPECT_FALSE(o.board->isSyncing());
    EXPECT_TRUE(o.board->getMirroredTowers().empty());
    // Zero lives is the corner case of a won match: livesLeft is then reported as 1. With 12 lives
    // left, as in SilenceEndsTheMatch, the real number is reported.
    ScoreCounter::shared()->setMoney(ScoreId::lives, 0, false);
    step(2);
    EXPECT_TRUE(o.board->isGameFinished());
    EXPECT_EQ(o.board->getFinishParams().livesLeft, 1);
    EXPECT_FALSE(o.board->isDefeatPopupShown() && counter(ScoreId::lives) <= 0);
}

TEST_F(OnlineBoardEnv, TheLocalBoardsSnapshotsRebuildItOnTheOtherSide)
{
    // This list is static and so shared by both boards. It is filled for the local board's start
    // and emptied before the mirror's, whose heroes have to come from the snapshot.
    GameBoard::heroesOnLevel = {0};
    OnlineBoard& local = start(GameBoardType::local);
    GameBoard::heroesOnLevel.clear();
    OnlineBoard& mirror = start(GameBoardType::opponent);
    ScoreCounter::shared()->setMoney(ScoreId::battleMoney, 1000, false);
    ASSERT_TRUE(local.board->createTower("gun", local.board->getTowerPlace("towerplace0"), true));
    ASSERT_TRUE(local.board->createTower("frost", local.board->getTowerPlace("towerplace3"), true));
    local.board->createBonusItem({300, 420}, "bonus_mine");
    // Nine seconds at 60 ticks a second leave about four seconds of the first wave, enough for
    // creeps to be on the road.
    step(60 * 9); // the first wave starts by itself after 5 s
    ASSERT_FALSE(local.board->getUnits(0).empty());
    ASSERT_FALSE(local.board->getHeroes().empty());

    local.board->startSync(false);
    local.board->sendState(0.5f);
    GameBoardState sent;
    // Reading the outgoing text back, instead of copying a struct, takes the snapshot through the
    // same write and parse as a real match.
    ASSERT_TRUE(sent.parse(dispatcher.outgoing()));
    EXPECT_EQ(sent.towers.size(), 2u);
    EXPECT_EQ(sent.bonusItems.size(), 1u);
    ASSERT_FALSE(sent.heroes.empty());
    EXPECT_FALSE(sent.heroes[0].skills.empty()); // the first snapshot carries the skill levels
    mirror.board->applyState(sent);
    EXPECT_EQ(mirror.board->getMirroredTowers().size(), 2u);
    // Compared with the snapshot and not with a fixed number, because how many creeps are alive
    // depends on the wave.
    EXPECT_EQ(mirror.board->getMirroredCreeps().size(), sent.creeps.size());
    EXPECT_EQ(mirror.board->getMirroredHeroes().size(), sent.heroes.size());
    // Towers are mirrored in snapshot order, so equal indexes match. The sent positions come from
    // the parsed text and already have its rounding.
    for (size_t i = 0; i < sent.towers.size(); ++i)
        EXPECT_EQ(mirror.board->getMirroredTowers()[i]->getPosition(), sent.towers[i].position);
    // The mine went out once (the reporter sent that text): the next snapshot has no items.
    const unsigned sends = connector.gameStateSendCount();
    // One-shot items are let go only once their text has really been sent. Without this wait the
    // mine would be carried into the next snapshot.
    ASSERT_TRUE(pumpUntil([&] { return connector.gameStateSendCount() > sends; }));
    arena.settle();
    local.board->sendState(0.5f);
    GameBoardState next;
    ASSERT_TRUE(next.parse(dispatcher.outgoing()));
    EXPECT_TRUE(next.bonusItems.empty());
    EXPECT_GT(next.id, sent.id);
}

TEST_F(OnlineBoardEnv, SilenceEndsTheMatch)
{
    OnlineBoard& o = start(GameBoardType::opponent);
    ScoreCounter::shared()->setMoney(ScoreId::lives, 12, false);
    o.board->startSync(false);
    // 570 frames are 9.5 s and the 60 below make it 10.5 s, so the two loops stand on either side
    // of the limit.
    for (int i = 0; i < 60 * 9 + 30; ++i)
        o.board->recvState(kFrame);
    // Comparing the whole vector also proves that the bad connection was reported once and not on
    // every frame.
    EXPECT_EQ(host.status, std::vector<bool>{false}); // shown a second before the end
    EXPECT_EQ(o.board->getOutcome(), 0);
    for (int i = 0; i < 60; ++i)
        o.board->recvState(kFrame);
    EXPECT_EQ(o.board->getOutcome(), 1); // the connector still counts as connected
    // No step() runs in this test: recvState finishes the match itself.
    EXPECT_TRUE(o.board->isGameFinished());
    EXPECT_EQ(o.board->getFinishParams().livesLeft, 12);
    EXPECT_FALSE(o.board->isSyncing());
}

// Each fixture line holds a name, a snapshot text and the number of towers, creeps and heroes that
// must be mirrored after it. All lines go to the same board, so leftovers of one case would spoil
// the counts of the next.
TEST_F(OnlineBoardEnv, HostileSnapshotsAreSkippedWithOneLineEach)
{
    OnlineBoard& o = start(GameBoardType::opponent);
    o.board->startSync(false);
    std::ifstream in(std::string(TD_FIXTURES_DIR) + "/online/hostile_board_snapshots.jsonl");
    ASSERT_TRUE(in);
    std::string line;
    unsigned id = 0;
    int cases = 0;
    while (std::getline(in, line))
    {
        rapidjson::Document t;
        t.Parse(line.c_str());
        ASSERT_TRUE(t.IsObject()) << line;
        SCOPED_TRACE(t["name"].GetString());
        GameBoardState s;
        s.parse(std::string(t["snapshot"].GetString()));
        // Id and session are overwritten so that a snapshot is judged by its contents and not
        // turned away for its session.
        s.id = ++id;
        s.sessionId = 0;
        // A new capture for each case makes the expected count of 1 apply to this snapshot alone.
        eng::LogCapture log;
        o.board->applyState(s);
        step(3);
        EXPECT_EQ(log.count("Online: snapshot"), 1u);
        EXPECT_EQ(o.board->getMirroredTowers().size(), static_cast<size_t>(t["towers"].GetInt()));
        EXPECT_EQ(o.board->getMirroredCreeps().size(), static_cast<size_t>(t["creeps"].GetInt()));
        EXPECT_EQ(o.board->getMirroredHeroes().size(), static_cast<size_t>(t["heroes"].GetInt()));
        ++cases;
    }
    // Keeps an empty or shortened fixture from passing without testing anything.
    EXPECT_GE(cases, 8);
    // The old corpus of unreadable snapshots reaches the board as well: nothing stops it.
    std::ifstream raw(std::string(TD_FIXTURES_DIR) + "/online/hostile_snapshots.jsonl");
    while (std::getline(raw, line))
    {
        rapidjson::Document t;
        t.Parse(line.c_str());
        GameBoardState s;
        s.parse(std::string(t["snapshot"].GetString()));
        s.sessionId = 0;
        // A snapshot that carried an outcome would end the match, and the check after the loop
        // would fail for the wrong reason.
        s.state = 0;
        o.board->applyState(s);
        step(1);
    }
    EXPECT_FALSE(o.board->isGameFinished());
}

TEST_F(OnlineBoardEnv, BotPlaysItsScriptWithItsOwnMoney)
{
    OnlineBoard& o = start(GameBoardType::opponent, true);
    arena.settle();
    // Starting a bot board already asks the server for a script. That is the single request
    // counted at the end of the test.
    EXPECT_NE(arena.lastBody().find("dir=bots"), std::string::npos);
    const int start = counter(ScoreId::opponentMoney);
    ASSERT_GT(start, 0);
    EXPECT_EQ(counter(ScoreId::lives), 0); // the player's own lives are not the bot's
    const int cost = static_cast<int>(mlTowersInfo::shared()->getCost("gun", 1));
    // The five actions at second 1 are each wrong in one way: a path as tower name, place 99 on a
    // map of 6, an unknown action, hero index 7, and a point that is not two plain numbers. The
    // usable ones have indexes 5 and 6.
    o.board->recieveLoadBot(
        R"({"actions":[)"
        R"({"action":"build_tower","time":1,"tower":"../gun","place_index":0,"tower_id":5},)"
        R"({"action":"build_tower","time":1,"tower":"gun","place_index":99,"tower_id":5},)"
        R"({"action":"dance","time":1},)"
        R"({"action":"create_hero","time":1,"index":7,"pos":"500x270"},)"
        R"({"action":"create_hero","time":1,"index":0,"pos":"add:1x2"},)"
        R"({"action":"build_tower","time":12,"tower":"gun","place_index":0,"tower_id":5},)"
        R"({"action":"upgrade_tower","time":12,"tower_id":5}]})");
    EXPECT_EQ(host.botReady, 1);
    o.board->startSync(true);
    // One coin short of the price, so that the build is due but cannot be paid for.
    ScoreCounter::shared()->setMoney(ScoreId::opponentMoney, cost - 1, false);
    eng::LogCapture log;
    // 23 updates of 0.5 s reach 11.5 s: past the bad actions at 1, just before the build at 12.
    for (int i = 0; i < 23; ++i)
        o.board->botUpdate(0.5f);
    EXPECT_EQ(o.board->getBot().currentAction, 5); // every bad action dropped, one line each
    EXPECT_EQ(log.count("dropped"), 5u);
    o.board->botUpdate(0.5f); // 12.0 s: the build waits for money
    EXPECT_EQ(o.board->getBot().currentAction, 5);
    ScoreCounter::shared()->setMoney(ScoreId::opponentMoney, cost, false);
    o.board->botUpdate(0.5f);
    // The exact price is spent, which leaves 0. The upgrade is also due at 12 and is now the next
    // action.
    EXPECT_EQ(o.board->getBot().currentAction, 6);
    EXPECT_EQ(counter(ScoreId::opponentMoney), 0);
    EXPECT_EQ(towersOn(*o.board), 1);
    // No snapshots and no loading reports in a bot match.
    arena.settle();
    EXPECT_EQ(arena.count(), 1u);
    (void)start;
}

TEST_F(OnlineBoardEnv, BotBoardFinishesWhenItsLivesAreGone)
{
    OnlineBoard& o = start(GameBoardType::opponent, true);
    ScoreCounter::shared()->setMoney(ScoreId::lives, 20, false);
    // An empty action list leaves the bot with nothing to do, so only the lives decide the match.
    o.board->recieveLoadBot(R"({"actions":[]})");
    ScoreCounter::shared()->setMoney(ScoreId::opponentLives, 0, false);
    step(2);
    EXPECT_TRUE(o.board->isGameFinished());
    EXPECT_EQ(o.board->getFinishParams().livesLeft, 20); // a victory for the player
}

// The texts are nothing at all, an array in place of the object, actions that are not a list, and
// broken JSON. Each must be logged once, and none may report the bot as ready.
TEST_F(OnlineBoardEnv, BrokenBotScriptsAreAskedForAgain)
{
    OnlineBoard& o = start(GameBoardType::opponent, true);
    for (const char* text : {"", "[1,2]", "{\"actions\":3}", "{{{"})
    {
        eng::LogCapture log;
        o.board->recieveLoadBot(text);
        EXPECT_EQ(log.count("bot script is"), 1u) << text;
    }
    EXPECT_EQ(host.botReady, 0);
    // The count is taken after the refusals, so any growth over the next three seconds of ticks is
    // a new request for the script.
    const size_t before = arena.count();
    step(60 * 3);
    arena.settle();
    EXPECT_GT(arena.count(), before);
}

TEST_F(OnlineBoardEnv, TheDevelopersRecordingIsABotScript)
{
    GameBoard::heroesOnLevel = {0};
    OnlineBoard& local = start(GameBoardType::local);
    GameBoard::heroesOnLevel.clear();
    // Switched on before onLoadFinished and the tower calls, as the hero is expected to be the
    // first action in the file.
    local.board->setRecording(true);
    local.board->onLoadFinished();
    ScoreCounter::shared()->setMoney(ScoreId::battleMoney, 1000, false);
    local.board->sendState(3.f); // the clock of the recording
    IntrusivePtr<Unit> tower =
        local.board->createTower("gun", local.board->getTowerPlace("towerplace2"), true);
    ASSERT_TRUE(tower);
    ASSERT_TRUE(local.board->upgradeTower(tower, true, true)); // past the laboratory of a fresh profile
    RapidJsonNode file;
    // Read while the board is still running and without any call to stop recording, so the actions
    // must reach the file as they happen.
    file.loadFile(_writable.dir() + "/" + GameBoardOnline::kRecordingFile);
    const RapidJsonNode actions = file.node("actions");
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions.node(0).get<std::string>("action"), "create_hero");
    EXPECT_EQ(actions.node(0).get<int>("index"), 0);
    EXPECT_EQ(actions.node(1).get<std::string>("action"), "build_tower");
    EXPECT_EQ(actions.node(1).get<std::string>("tower"), "gun");
    EXPECT_EQ(actions.node(1).get<int>("place_index"), 2);
    // The recorded id is the unit's id plus a million: unit 12 would be stored as 1000012.
    EXPECT_EQ(actions.node(1).get<int>("id"), tower->getId() + 1000000);
    EXPECT_FLOAT_EQ(actions.node(1).get<float>("time"), 3.f);
    EXPECT_EQ(actions.node(2).get<std::string>("action"), "upgrade_tower");
}

TEST_F(OnlineBoardEnv, TheSnapshotReporterKeepsToItsRate)
{
    // The server answers at once; the reporter still waits its interval between two requests.
    arena.answer("/synchronize.php", R"({"result":"ok","game_data":"","outcome":""})");
    std::string text = "{}";
    connector.startReportingGameState(text);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    // The limit of 1 s is longer than the 500 ms window, so the condition normally ends the
    // pumping.
    pumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, 1.0);
    connector.stopReportingGameState();
    arena.settle();
    // The window divided by the interval, with two requests of slack for the edges. An interval of
    // 0.1 s, for example, would allow 5 + 2 = 7. The lower bound of 3 below proves that reporting
    // repeats at all.
    const double most = 0.5 / OnlineConnector::kGameStateInterval + 2;
    EXPECT_LE(static_cast<double>(arena.count()), most);
    EXPECT_GE(arena.count(), 3u);
}
