// Board snapshots: the format both boards share, hostile snapshots, and the dispatcher's queue.

#include "OnlineTestSupport.h"

#include "TowerDefenseBase/online/CommandsDispatcher.h"
#include "TowerDefenseBase/online/NetworkInput.h"
#include "engine/Diagnostics.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <fstream>

using namespace onlinetest;

namespace
{

// A snapshot with at least one entry in each list. The second hero has no skills because the
// format treats that case differently: its skills key is left out.
GameBoardState sample()
{
    GameBoardState s;
    s.id = 4;
    s.sessionId = 1;
    s.health = 18;
    s.state = 0;
    s.score = 120;
    s.gears = 300;
    s.creeps.push_back({"creep1", 17, 42.5f, 1.0f, 1, 2, 3, 0.25f});
    s.towers.push_back({"gun", {120.0f, 45.5f}, 9, 2});
    s.heroes.push_back({5, "hero1", {300.0f, 420.0f}, 1, 80.0f, 3, {1, 2, 0}});
    s.heroes.push_back({6, "hero2", {1.0f, 2.0f}, 2, 10.0f, 1, {}});
    s.bonusItems.push_back({"bonus_mine", {700.0f, 390.0f}});
    s.activeSkills.push_back({"desant", {600.0f, 380.0f}});
    return s;
}

} // namespace

// The text is compared literally, so a changed key, field order or number format fails here.
// Points are written with two decimals as "120.00x45.50", and skill levels as one comma-separated
// string.
TEST(Snapshot, WritesTheSharedFormat)
{
    EXPECT_EQ(
        sample().write(),
        R"({"id":4,"sessionid":1,"health":18,"state":0,"score":120,"gears":300,)"
        R"("creeps":[{"name":"creep1","id":17,"health":42.5,"rate":1.0,"rst":1,"routeindex":2,"routesegment":3,)"
        R"("routesegmentpersent":0.25}],"towers":[{"id":9,"name":"gun","pos":"120.00x45.50","level":2}],)"
        R"("heroes":[{"id":5,"name":"hero1","pos":"300.00x420.00","state":1,"health":80.0,"level":3,)"
        R"("skills":"1,2,0"},{"id":6,"name":"hero2","pos":"1.00x2.00","state":2,"health":10.0,"level":1}],)"
        R"("bonusitems":[{"name":"bonus_mine","pos":"700.00x390.00"}],)"
        R"("activeskills":[{"name":"desant","pos":"600.00x380.00"}]})");
    GameBoardState back;
    ASSERT_TRUE(back.parse(sample().write()));
    // Comparing the two texts covers each written field without comparing the structs member by
    // member.
    EXPECT_EQ(back.write(), sample().write());
    EXPECT_TRUE(back.heroes[1].skills.empty());
    GameBoardState nan = sample();
    // Values that JSON cannot hold become zero one by one: only the x of the point is lost, and
    // its y stays 45.50.
    nan.creeps[0].health = std::nanf("");
    nan.towers[0].position.x = INFINITY;
    const std::string text = nan.write();
    EXPECT_NE(text.find("\"health\":0.0"), std::string::npos);
    EXPECT_NE(text.find("\"pos\":\"0.00x45.50\""), std::string::npos);
    EXPECT_TRUE(RapidJsonNode(text)); // still JSON
}

TEST(Snapshot, EmptyOrBrokenTextsReadAsZeros)
{
    for (const char* text : {"", "null", "not json", "[1]"})
    {
        // Starting from a filled snapshot shows that parse clears what was there before, and does
        // not just leave a new object at its defaults.
        GameBoardState s = sample();
        s.parse(std::string(text));
        EXPECT_EQ(s.sessionId, 0) << text;
        EXPECT_EQ(s.id, 0u);
        EXPECT_TRUE(s.creeps.empty() && s.towers.empty() && s.heroes.empty());
    }
    GameBoardState s;
    EXPECT_FALSE(s.parse(std::string(100000, '[')));
}

TEST(Snapshot, NetworkPointsAndNames)
{
    EXPECT_TRUE(network::parsePoint("120.00x45.50"));
    EXPECT_FLOAT_EQ(network::parsePoint("-1.5x+2")->y, 2.0f);
    // Both numbers need digits before the dot and after it. Exponents, words, prefixes, a missing
    // half and trailing spaces are refused.
    for (const char* bad : {"add:1x1", "1..2x3", "1e3x1", "x", "1x", ".5x1", "1.x1", "nanxnan", "1x1 "})
        EXPECT_FALSE(network::parsePoint(bad)) << bad;
    EXPECT_TRUE(network::isName("hero_1"));
    EXPECT_FALSE(network::isName("hero/../1"));
    EXPECT_EQ(network::routeSubType(2), 2);
    // Subtypes end at 2. Anything beyond, such as 3, becomes -1.
    EXPECT_EQ(network::routeSubType(3), -1);
    // Levels above 3 are lowered to 3, so 9 becomes 3. An empty item, as in "1,,2", discards the
    // whole list.
    EXPECT_EQ(network::parseSkills("1,9,0"), (std::vector<unsigned>{1, 3, 0}));
    EXPECT_TRUE(network::parseSkills("1,,2").empty());
    // The number is too large for 32 bits and still ends at 3 instead of wrapping round to some
    // small level.
    EXPECT_EQ(network::parseSkills("99999999999"), std::vector<unsigned>{3});
}

// Each fixture line names a snapshot text, how many entries of each list must survive, and whether
// reading it logs a line. The range checks then apply to whatever was kept.
TEST(Snapshot, HostileCorpusIsReadWithinBounds)
{
    std::ifstream in(std::string(TD_FIXTURES_DIR) + "/online/hostile_snapshots.jsonl");
    ASSERT_TRUE(in);
    std::string line;
    int cases = 0;
    while (std::getline(in, line))
    {
        rapidjson::Document t;
        t.Parse(line.c_str());
        ASSERT_TRUE(t.IsObject());
        SCOPED_TRACE(t["name"].GetString());
        eng::LogCapture log;
        GameBoardState s;
        // These texts count as readable even though parts of them are bad: the bad entries are
        // dropped and the rest is kept.
        EXPECT_TRUE(s.parse(std::string(t["snapshot"].GetString())));
        const auto& kept = t["kept"];
        // Only the lists named in the fixture are compared, so a case can leave out those it is
        // not about.
        auto expect = [&](const char* key, size_t n)
        {
            if (kept.HasMember(key))
            {
                EXPECT_EQ(n, static_cast<size_t>(kept[key].GetInt())) << key;
            }
        };
        expect("creeps", s.creeps.size());
        expect("towers", s.towers.size());
        expect("heroes", s.heroes.size());
        expect("bonusitems", s.bonusItems.size());
        expect("activeskills", s.activeSkills.size());
        // At most one line for each snapshot, however many of its entries were dropped, so a bad
        // sender cannot flood the log.
        EXPECT_EQ(log.count("Online: snapshot"), t["logged"].GetBool() ? 1u : 0u);
        EXPECT_LE(s.health, GameBoardState::kMaxCount);
        EXPECT_LE(s.gears, GameBoardState::kMaxCount);
        EXPECT_GE(s.state, 0);
        EXPECT_LE(s.state, 2);
        for (const auto& c : s.creeps)
        {
            EXPECT_TRUE(network::isName(c.name));
            EXPECT_GE(c.routeSubType, -1);
            EXPECT_LE(c.routeSubType, 2);
            EXPECT_GE(c.routeSegmentPercent, 0.0f);
            EXPECT_LE(c.routeSegmentPercent, 1.0f);
            EXPECT_GE(c.health, 0.0f);
            EXPECT_TRUE(std::isfinite(c.rate));
        }
        for (const auto& h : s.heroes)
        {
            EXPECT_LE(h.skills.size(), 16u);
            for (unsigned k : h.skills)
                EXPECT_LE(k, 3u);
            EXPECT_LE(h.level, 100u);
        }
        ++cases;
    }
    EXPECT_GE(cases, 10);
}

// Runs a dispatcher against the fake server. Members are destroyed in reverse order, so the
// dispatcher goes before the connector it points to, and the server goes last.
struct Dispatcher : testing::Test
{
    void SetUp() override
    {
        connector.setClientId("x");
        d.setConnector(&connector);
        // A good answer with neither snapshot nor outcome, so the server's own replies add nothing
        // to the queue that the tests count.
        server.answer("/synchronize.php", R"({"result":"ok","game_data":"","outcome":""})");
    }
    void TearDown() override
    {
        // The session is ended first so that no new request starts, and then the ones in flight
        // are waited for.
        d.breakSession();
        server.settle();
    }
    FakeArena server;
    OnlineConnector connector;
    CommandsDispatcher d;
};

TEST_F(Dispatcher, QueuesInIdOrderAndHandsOneShotsOutOnce)
{
    d.startSession(nullptr, GameBoardType::opponent);
    server.settle();
    // Hands an answer straight to the dispatcher, which lets the test choose the order of arrival.
    // The snapshot travels as a string inside the answer, so it is JSON within JSON.
    auto answer = [&](unsigned id, const std::string& outcome = "")
    {
        GameBoardState s = sample();
        s.id = id;
        RapidJsonNode a;
        a.append_node("result").set("ok");
        a.append_node("game_data").set<std::string>(s.write());
        a.append_node("outcome").set<std::string>(outcome);
        d.onRecieve(true, a);
    };
    answer(7);
    answer(5);
    answer(6);
    answer(6); // the same snapshot again
    std::vector<unsigned> ids;
    std::vector<size_t> items;
    GameBoardState s;
    // recvState returns false once the queue is empty, which ends the loop.
    while (d.recvState(s))
    {
        ids.push_back(s.id);
        items.push_back(s.bonusItems.size() + s.activeSkills.size());
    }
    EXPECT_EQ(ids, (std::vector<unsigned>{5, 6, 6, 7}));
    // Each sample has one bonus item and one active skill, which makes 2. The repeated 6 gives 0
    // because its one-shots were already handed out with the first 6.
    EXPECT_EQ(items, (std::vector<size_t>{2, 2, 0, 2}));
    EXPECT_EQ(d.receivedCount(), 4);

    // An outcome without a snapshot is still queued; a snapshot that is not an object is not.
    eng::LogCapture log;
    RapidJsonNode lose(R"({"result":"ok","game_data":"","outcome":"lose"})");
    d.onRecieve(true, lose);
    RapidJsonNode garbled(R"({"result":"ok","game_data":"[1,2","outcome":""})");
    d.onRecieve(true, garbled);
    RapidJsonNode garbledWin(R"({"result":"ok","game_data":"\"x\"","outcome":"win"})");
    d.onRecieve(true, garbledWin);
    // Both garbled texts are refused, but the second came with an outcome. Of the three answers,
    // the lose and the win are therefore queued.
    EXPECT_EQ(log.count("Online: snapshot refused"), 2u);
    ASSERT_EQ(d.queueSize(), 2u);
    ASSERT_TRUE(d.recvState(s));
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(s.sessionId, 0);
    // The same variable was used for the earlier snapshots, so this also shows that recvState
    // replaces the old contents.
    EXPECT_TRUE(s.creeps.empty());
    ASSERT_TRUE(d.recvState(s));
    EXPECT_EQ(s.state, 1);

    // The queue was just emptied, so 300 answers overfill it. It stops at its limit and reports
    // this once, not for each snapshot beyond it.
    for (int i = 0; i < 300; ++i)
        answer(100 + i);
    EXPECT_EQ(d.queueSize(), CommandsDispatcher::kMaxQueue);
    EXPECT_EQ(log.count("snapshot queue full"), 1u);
}

TEST_F(Dispatcher, ASnapshotThatNeverWentOutPassesItsOneShotsOn)
{
    const std::string url = std::string(FakeArena::kBase) + "/synchronize.php";
    // While the first request is held without an answer, the reporter cannot send again, so the
    // two snapshots below meet in the waiting text.
    server.fake->hold(url);
    d.startSession(nullptr, GameBoardType::local);
    ASSERT_TRUE(server.fake->waitForRequests(1)); // the first (empty) text is in flight
    GameBoardState first = sample();
    first.id = 1;
    GameBoardState second = sample();
    second.id = 2;
    second.bonusItems = {{"bonus_bomb", {1, 1}}};
    second.activeSkills.clear();
    second.heroes[0].skills.clear();
    d.sendState(first);
    d.sendState(second); // `first` never went out
    GameBoardState out;
    ASSERT_TRUE(out.parse(d.outgoing()));
    EXPECT_EQ(out.id, 2u);
    // The items of the unsent snapshot come first, followed by the new one's own. Its active skill
    // and skill levels are also taken over, because the second snapshot has none.
    ASSERT_EQ(out.bonusItems.size(), 2u);
    EXPECT_EQ(out.bonusItems[0].name, "bonus_mine");
    EXPECT_EQ(out.bonusItems[1].name, "bonus_bomb");
    EXPECT_EQ(out.activeSkills.size(), 1u);
    EXPECT_EQ(out.heroes[0].skills, (std::vector<unsigned>{1, 2, 0}));
    EXPECT_FALSE(d.wasSent(2));

    server.fake->release(url);
    // The second request can only start after the first is answered, and it carries the waiting
    // text, which is what marks snapshot 2 as sent.
    ASSERT_TRUE(pumpUntil([&] { return server.count() >= 2; }));
    EXPECT_TRUE(d.wasSent(2));
    GameBoardState third = sample();
    third.id = 3;
    third.bonusItems.clear();
    d.sendState(third); // the last one went out: nothing carried
    ASSERT_TRUE(out.parse(d.outgoing()));
    EXPECT_TRUE(out.bonusItems.empty());
    d.breakSession();
    server.settle();
}
