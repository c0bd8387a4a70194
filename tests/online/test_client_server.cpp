// Two connectors (libcurl, as the game talks) against a started tdarena: they log in, find each other, load,
// exchange game states, report, and the statistics say so. Then one plays the bot.

#include "ArenaTestSupport.h"
#include "OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

using namespace onlinetest;

namespace
{

using Clock = std::chrono::steady_clock;

// Timed actions pumped together with the main-thread queue (the screens' delays).
struct Timeline
{
    // Keyed by due time, so begin() is the next action to run; a multimap because two actions may
    // fall due at the same instant.
    std::multimap<Clock::time_point, std::function<void()>> due;
    void after(double seconds, std::function<void()> f)
    {
        // The cast is needed because adding a duration of double would give a time point that does
        // not convert to the clock's own type.
        due.emplace(Clock::now() +
                        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)),
                    std::move(f));
    }
    // Pumps the main-thread queue and, after each pump, runs the actions that have fallen due
    // before testing the condition. Everything runs on the calling thread, so actions and
    // observers need no locking between them. Returns false when limit seconds pass without done()
    // holding.
    bool run(const std::function<bool()>& done, double limit = 20)
    {
        return pumpUntil(
            [&]
            {
                while (!due.empty() && due.begin()->first <= Clock::now())
                {
                    // The action is taken out of the map before it runs, so one that calls after()
                    // changes a map that no longer holds it, and it cannot be started twice.
                    auto f = std::move(due.begin()->second);
                    due.erase(due.begin());
                    f();
                }
                return done();
            },
            limit);
    }
};

// The find-opponent screen's loop, sped up.
struct Finder
{
    // Both are references and the callbacks capture this, so the connector, the timeline and the
    // Finder itself must stay in place while the queue is pumped.
    OnlineConnector& c;
    Timeline& t;
    bool started = false;
    void begin(int key)
    {
        // Each answer decides the next request: a failed one asks again with wait after 0.05 s, a
        // wait answer is followed by ready after 0.05 s, and a ready answer ends the loop.
        c.observerSearchOpponent.add(
            key,
            [this](bool ok, float, SearchOpponentState s)
            {
                // Ends the loop: the answer to the last ready request still arrives here and must
                // not schedule another search.
                if (started) return;
                if (!ok)
                    t.after(0.05, [this] { c.searchOpponent(SearchOpponentState::wait); });
                else if (s == SearchOpponentState::ready)
                {
                    c.searchOpponent(SearchOpponentState::ready);
                    started = true;
                }
                else if (s == SearchOpponentState::wait)
                    t.after(0.05, [this] { c.searchOpponent(SearchOpponentState::ready); });
            });
        c.searchOpponent(SearchOpponentState::wait);
    }
};

// The id doubles as the score, so snapshot(2, 0, 2) gives id 2, health 0, state 2 and score 2.
std::string snapshot(unsigned id, int health, int state = 0)
{
    return "{\"id\":" + std::to_string(id) + ",\"sessionid\":0,\"health\":" + std::to_string(health) +
           ",\"state\":" + std::to_string(state) + ",\"score\":" + std::to_string(id) + ",\"gears\":10}";
}

struct ClientServer : testing::Test
{
    void SetUp() override
    {
        // The server must be running before port() is read for the URL. Setting a null transport
        // drops a scripted one, so requests really go over the network.
        ASSERT_TRUE(server.start({"--data", data.path().string(), "--bots", TD_BOTS_DIR}));
        eng::HttpClient::getInstance()->setTransport(nullptr);
        Config::shared()->set("multiplayerServerURL", "http://127.0.0.1:" + std::to_string(server.port()));
    }
    void TearDown() override
    {
        // Requests still out are finished and their callbacks run here, while the server process
        // and its data directory still exist.
        eng::HttpClient::getInstance()->waitForIdle(0, 10);
        eng::MainQueue::runPending();
    }
    // Declared before the server so that it is destroyed after it: the directory outlives the
    // process that was given it.
    testsupport::TempDir data;
    arenatest::ChildServer server;
};

} // namespace

TEST_F(ClientServer, TwoPlayersMatchExchangeStatesAndReport)
{
    OnlineConnector a;
    OnlineConnector b;
    // The names contain &, # and =, which would break the form fields if they were sent unencoded.
    a.setAccountSource([] { return OnlineConnector::Account{"account-alice", "Alice & Co"}; });
    b.setAccountSource([] { return OnlineConnector::Account{"account-bob", "B#b=1"}; });
    ASSERT_TRUE(a.checkUserInfo());
    ASSERT_TRUE(b.checkUserInfo());
    int logins = 0;
    // Only successful logins add to the count, so a refused one shows up as a timeout of the wait
    // below.
    a.observerLogin.add(1, [&](bool ok, int) { logins += ok; });
    b.observerLogin.add(1, [&](bool ok, int) { logins += ok; });
    a.login();
    b.login();
    Timeline t;
    ASSERT_TRUE(t.run([&] { return logins == 2; }));
    EXPECT_NE(a.getPlayerId(), b.getPlayerId());

    Finder fa{a, t};
    Finder fb{b, t};
    fa.begin(2);
    fb.begin(2);
    ASSERT_TRUE(t.run([&] { return fa.started && fb.started; }));
    EXPECT_EQ(a.getGameId(), b.getGameId());
    // The # is dropped from the name shown to the opponent, while & and = survive.
    EXPECT_EQ(a.getOpponentNickname(), "Bb=1");
    EXPECT_EQ(b.getOpponentNickname(), "Alice & Co");

    // The wait-opponent window: 101 again until the opponent's is 101.
    int loaded = 0;
    // The connector pointer is captured by value because the loop variable changes, the counter by
    // reference because both share it. A side reports again only while its answer is below or
    // other than 101, so each adds one to loaded and 2 means both are through.
    for (OnlineConnector* c : {&a, &b})
        c->observerLoading.add(3,
                               [&, c](bool, int percent)
                               {
                                   if (percent == 101)
                                       ++loaded;
                                   else
                                       t.after(0.05, [c] { c->loadingReport(101); });
                               });
    a.loadingReport(101);
    b.loadingReport(101);
    ASSERT_TRUE(t.run([&] { return loaded == 2; }));

    // Both reporters run; each side sees the other's latest snapshot.
    std::string textA = snapshot(1, 20);
    // Same id as A's but different health, so the two texts differ and neither side can pass by
    // seeing its own.
    std::string textB = snapshot(1, 19);
    std::string seenByA;
    std::string seenByB;
    std::string outcomeB;
    a.observerGameState.add(4,
                            [&](bool ok, const RapidJsonNode& r)
                            {
                                // An empty game_data means there is nothing new to keep, so the
                                // last snapshot seen stays.
                                if (ok && !r.get<std::string>("game_data").empty())
                                    seenByA = r.get<std::string>("game_data");
                            });
    b.observerGameState.add(4,
                            [&](bool ok, const RapidJsonNode& r)
                            {
                                if (ok && !r.get<std::string>("game_data").empty())
                                    seenByB = r.get<std::string>("game_data");
                                if (!r.get<std::string>("outcome").empty())
                                    outcomeB = r.get<std::string>("outcome");
                            });
    // The reporters pick up later assignments to these strings, so both must stay alive until
    // reporting has stopped.
    a.startReportingGameState(textA);
    b.startReportingGameState(textB);
    ASSERT_TRUE(t.run([&] { return seenByA == textB && seenByB == textA; }));
    textA = snapshot(2, 0, 2); // A's board is lost
    ASSERT_TRUE(t.run([&] { return outcomeB == "win"; }));
    a.stopReportingGameState();
    b.stopReportingGameState();

    // Filled only by the observers until both have answered, since operator[] inserts a missing
    // key and would spoil the size test. A failed report is stored as -1, a loss as 0 and a win as
    // 1.
    std::map<OnlineConnector*, int> verdict;
    a.observerWinReport.add(5, [&](bool ok, bool win) { verdict[&a] = ok ? win : -1; });
    b.observerWinReport.add(5, [&](bool ok, bool win) { verdict[&b] = ok ? win : -1; });
    a.winReport(false, false);
    b.winReport(true, false);
    ASSERT_TRUE(t.run([&] { return verdict.size() == 2; }));
    EXPECT_EQ(verdict[&a], 0);
    EXPECT_EQ(verdict[&b], 1);

    // The statistics say so.
    int info = 0;
    // Zero means no answer yet and -1 a failed one, so a failure ends the wait and is caught by
    // the comparison below.
    b.observerPlayerInfo.add(6, [&](bool ok, const OnlineConnector::PlayerInfo& p)
                             { info = ok ? p.score : -1; });
    b.statisticLocal();
    std::string first;
    a.observerStatistic.add(6,
                            [&](bool ok, const RapidJsonNode& r)
                            {
                                if (ok && r.contain("scores"))
                                    first = r.node("scores").node(0).get<std::string>("nickname");
                            });
    // Asks for up to 20 scores from the top; the id of -1 leaves the id field out of the request.
    a.statistic(20, 0, -1);
    ASSERT_TRUE(t.run([&] { return info != 0 && !first.empty(); }));
    EXPECT_EQ(info, 1016);
    EXPECT_EQ(first, "B#b=1"); // the server keeps the name; the connector neutralises what it shows
    EXPECT_EQ(b.getPlayerScore(), 1016);

    // The end-of-match handshake: A breaks, B's reporter hears it.
    FinishAction own = FinishAction::wait;
    // Starts as wait, so quit can only have come from A's call.
    FinishAction heard = FinishAction::wait;
    b.observerOpponentAction.add(7,
                                 [&](bool ok, FinishAction act)
                                 {
                                     if (ok) heard = act;
                                 });
    a.gameFinish(FinishAction::quit);
    b.startReportingGameFinish(own);
    ASSERT_TRUE(t.run([&] { return heard == FinishAction::quit; }));
    b.stopReportingGameFinish();
}

// Walks one player through the fallback: search, give up the search, fetch a script from the
// server, and report a win against the bot.
TEST_F(ClientServer, NoOpponentMeansTheBotScript)
{
    OnlineConnector a;
    a.setClientId("solo");
    a.setPlayerNickname("Solo");
    bool logged = false;
    a.observerLogin.add(1, [&](bool ok, int) { logged = ok; });
    a.login();
    Timeline t;
    ASSERT_TRUE(t.run([&] { return logged; }));
    bool answered = false;
    a.observerSearchOpponent.add(1, [&](bool, float, SearchOpponentState) { answered = true; });
    a.searchOpponent(SearchOpponentState::wait);
    ASSERT_TRUE(t.run([&] { return answered; }));
    // One flag serves both searches, so it must be cleared before the second or that wait would
    // end at once.
    answered = false;
    a.searchOpponent(SearchOpponentState::quit); // the bot timer ran out
    ASSERT_TRUE(t.run([&] { return answered; }));
    EXPECT_GT(a.getGameId(), 0);
    std::string script;
    a.observerFile.add(1, [&](const std::string& text) { script = text; });
    a.requestFile("bots", "");
    // A refused file gives the observer an empty text, so a failure here ends in a timeout.
    ASSERT_TRUE(t.run([&] { return !script.empty(); }));
    RapidJsonNode parsed(script);
    EXPECT_GT(parsed.node("actions").size(), 0u);
    // Starts at -2 because -1, 0 and 1 are all possible results: failed, lost and won.
    int verdict = -2;
    a.observerWinReport.add(1, [&](bool ok, bool win) { verdict = ok ? win : -1; });
    a.winReport(true, true);
    ASSERT_TRUE(t.run([&] { return verdict != -2; }));
    EXPECT_EQ(verdict, 1);
}
