// The connector over a scripted transport: what each call sends, how answers reach the observers, the
// connection state, the reporters and the log.

#include "OnlineTestSupport.h"

#include "server/Form.h"

#include "engine/Diagnostics.h"

#include <gtest/gtest.h>

using namespace onlinetest;

namespace
{

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A body that does
// not parse fails the test and yields an empty form, so the caller can carry on.
arena::Form form(const std::string& body)
{
    auto f = arena::Form::parse(body, nullptr);
    EXPECT_TRUE(f) << body;
    return f ? *f : arena::Form();
}

std::string field(const std::string& body, const std::string& key)
{
    const arena::Form f = form(body);
    return f.get(key);
}

std::vector<std::string> keys(const std::string& body)
{
    std::vector<std::string> out;
    // Kept in a named variable: before C++23 a range-for over form(body).fields() would not keep
    // the temporary form alive during the loop.
    const arena::Form f = form(body);
    for (const auto& [k, v] : f.fields())
        out.push_back(k);
    return out;
}

struct Connector : testing::Test
{
    // Declared before the connector, so the fake transport and URL are set before it is built.
    // Destruction runs the other way: the connector goes first, and the late callbacks are pumped
    // afterwards.
    FakeArena server;
    OnlineConnector c;
};

} // namespace

TEST_F(Connector, EachCallSendsItsFieldsInOrder)
{
    c.setAccountSource([] { return OnlineConnector::Account{"account-1", "Al&ce=#1 ok"}; });
    EXPECT_TRUE(c.checkUserInfo());
    // The connector's own copy of the nickname loses the #, although the login below sends the
    // name unchanged.
    EXPECT_EQ(c.getPlayerNickname(), "Al&ce=1 ok");
    server.answer("/login.php", R"({"result":"ok","id":1234567890})");
    // Zero means no answer yet; a failed login becomes -2, so it ends the wait and fails the
    // comparison instead of timing out.
    int loginId = 0;
    c.observerLogin.add(1, [&](bool ok, int id) { loginId = ok ? id : -2; });
    c.login();
    EXPECT_TRUE(pumpUntil([&] { return loginId != 0; }));
    EXPECT_EQ(loginId, 1234567890);
    EXPECT_EQ(c.getPlayerId(), 1234567890);
    // The raw display name reaches the server intact through the form encoding.
    EXPECT_EQ(field(server.lastBody(), "nickname"), "Al&ce=#1 ok");
    EXPECT_EQ(field(server.lastBody(), "client_id"), "account-1");
    EXPECT_EQ(server.lastUrl(), "http://arena.test/login.php");

    // One row per call: the path it must reach, the exact field names in order, and one field
    // whose value is compared.
    struct Case
    {
        std::function<void()> call;
        const char* path;
        std::vector<std::string> fields;
        const char* check;
        const char* value;
    };
    // Several rows pin down optional fields: id is left out of a statistic request when it is -1,
    // bot is sent only for a match against the bot, and name only when it is not empty. Note that
    // quit travels as "break", both in a search and at the end of a match.
    const Case cases[] = {
        {[&] { c.searchOpponent(SearchOpponentState::wait); },
         "/findopponent.php",
         {"id", "bet", "state"},
         "state",
         "wait"},
        {[&] { c.searchOpponent(SearchOpponentState::quit); },
         "/findopponent.php",
         {"id", "bet", "state"},
         "state",
         "break"},
        {[&] { c.gameState("{\"id\":1}"); },
         "/synchronize.php",
         {"id", "game_id", "game_data"},
         "game_data",
         "{\"id\":1}"},
        {[&] { c.statistic(0, 0, -1); },
         "/statistic.php",
         {"scores_count", "scores_skip"},
         "scores_count",
         "0"},
        {[&] { c.statistic(20, 5, 77); },
         "/statistic.php",
         {"scores_count", "scores_skip", "id"},
         "id",
         "77"},
        {[&] { c.loadingReport(101); },
         "/loadingreport.php",
         {"id", "game_id", "loading_percent"},
         "loading_percent",
         "101"},
        {[&] { c.winReport(true, true); },
         "/gamefinish.php",
         {"id", "game_id", "state", "bot"},
         "state",
         "win"},
        {[&] { c.winReport(false, false); }, "/gamefinish.php", {"id", "game_id", "state"}, "state", "lose"},
        {[&] { c.gameFinish(FinishAction::quit); },
         "/gamefinish.php",
         {"id", "game_id", "action"},
         "action",
         "break"},
        {[&] { c.gameFinish(FinishAction::restart); },
         "/gamefinish.php",
         {"id", "game_id", "action"},
         "action",
         "restart"},
        {[&] { c.requestFile("bots", ""); }, "/file.php", {"dir"}, "dir", "bots"},
        {[&] { c.requestFile("bots", "x"); }, "/file.php", {"dir", "name"}, "name", "x"},
    };
    for (const Case& k : cases)
    {
        k.call();
        // The checks look at the last request recorded, so the call has to be finished before they
        // read it.
        server.settle();
        EXPECT_EQ(server.lastUrl(), std::string(FakeArena::kBase) + k.path);
        EXPECT_EQ(keys(server.lastBody()), k.fields) << k.path;
        EXPECT_EQ(field(server.lastBody(), k.check), k.value) << k.path;
    }
    // Still the body of the final row, whose own check covered only the name field.
    EXPECT_EQ(field(server.lastBody(), "dir"), "bots");
}

// Drives the connection through unknown, lost, lost, restored and lost again, and expects events
// for the last two steps only.
TEST_F(Connector, ConnectionChangesAreRaisedOncePerChange)
{
    std::vector<bool> changes;
    c.observerConnectionChanged.add(1, [&](bool ok) { changes.push_back(ok); });
    EXPECT_TRUE(c.isConnected()); // also before any answer
    server.fail("/statistic.php");
    c.statistic(0, 0, -1);
    server.settle();
    EXPECT_TRUE(changes.empty()); // out of the initial state: no event
    EXPECT_FALSE(c.isConnected());
    // A second failure while already disconnected is not a change, so it stays silent too.
    c.statistic(0, 0, -1);
    server.settle();
    EXPECT_TRUE(changes.empty());
    server.answer("/statistic.php", R"({"result":"ok"})");
    c.statistic(0, 0, -1);
    server.settle();
    EXPECT_EQ(changes, std::vector<bool>{true});
    server.answer("/statistic.php", "{}", 500); // an unsuccessful answer counts as lost
    c.statistic(0, 0, -1);
    server.settle();
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(Connector, SearchAnswers)
{
    struct Case
    {
        const char* answer;
        bool ok;
        SearchOpponentState state;
        int gameId;
    };
    // The rows run in order on one connector, so state carries over. An empty opponent_state
    // counts as a failure although the result is ok, and its game id is still taken; an unknown
    // word such as "dance" is a success with state quit. A failed result sets the game id back to
    // 0.
    const Case cases[] = {
        {R"({"result":"ok","game_id":5,"opponent":{"id":"17","nickname":"##Bob##","score":"1016"},"opponent_state":"wait"})",
         true, SearchOpponentState::wait, 5},
        {R"({"result":"ok","game_id":5,"opponent_state":"ready"})", true, SearchOpponentState::ready, 5},
        {R"({"result":"ok","game_id":6,"opponent_state":""})", false, SearchOpponentState::quit, 6},
        {R"({"result":"ok","game_id":7,"opponent_state":"dance"})", true, SearchOpponentState::quit, 7},
        {R"({"result":"fail"})", false, SearchOpponentState::quit, 0},
    };
    for (const Case& k : cases)
    {
        server.answer("/findopponent.php", k.answer);
        bool got = false;
        bool ok = false;
        SearchOpponentState state = SearchOpponentState::wait;
        // Starts below zero, so the range check fails unless the observer has set it.
        float elapsed = -1;
        c.observerSearchOpponent.add(1,
                                     [&](bool o, float e, SearchOpponentState s)
                                     {
                                         got = true;
                                         ok = o;
                                         state = s;
                                         elapsed = e;
                                     });
        c.searchOpponent(SearchOpponentState::wait);
        ASSERT_TRUE(pumpUntil([&] { return got; })) << k.answer;
        EXPECT_EQ(ok, k.ok) << k.answer;
        EXPECT_EQ(state, k.state) << k.answer;
        EXPECT_EQ(c.getGameId(), k.gameId) << k.answer;
        EXPECT_GE(elapsed, 0.0f);
        EXPECT_LT(elapsed, 5.0f);
    }
    // Only the first row names an opponent, so these also show that later answers without one
    // leave it untouched. The ids and scores arrive as strings and are converted, and "##Bob##" is
    // stored as "Bob".
    EXPECT_EQ(c.getOpponentId(), 17);
    EXPECT_EQ(c.getOpponentNickname(), "Bob");
    EXPECT_EQ(c.getOpponentScore(), 1016);
}

TEST_F(Connector, StatisticAnswersSetThePlayerAndTheOpponent)
{
    c.setClientId("x");
    // The login comes first because the connector needs its own id to recognise itself in the
    // score list.
    server.answer("/login.php", R"({"result":"ok","id":1073741900})");
    c.login();
    server.settle();
    server.answer("/statistic.php",
                  R"({"result":"ok","scores":[{"id":"5","score":"1"},{"id":"1073741900","score":"1200"}]})");
    c.statistic(20, 0, -1);
    server.settle();
    // The entry for id 5 is passed over; the score is taken from the entry whose id matches the
    // login, here 1200.
    EXPECT_EQ(c.getPlayerScore(), 1200);

    int playerEvents = 0;
    int opponentEvents = 0;
    int statisticEvents = 0;
    // The observers count only events that carry the expected values, so an event with wrong data
    // leaves the total short.
    c.observerPlayerInfo.add(1, [&](bool, const OnlineConnector::PlayerInfo& p)
                             { playerEvents += p.score == 900; });
    c.observerOpponentInfo.add(1, [&](bool, const OnlineConnector::PlayerInfo& p)
                               { opponentEvents += p.id == 33 && p.nickname == "Eve"; });
    // Registered after the list request, so it counts only the two single-player answers that
    // follow, both of which hold a score.
    c.observerStatistic.add(1,
                            [&](bool ok, const RapidJsonNode& a) { statisticEvents += a.contain("score"); });
    server.answer("/statistic.php", R"({"result":"ok","score":"900","nickname":"me"})");
    c.statisticLocal();
    server.settle();
    server.answer("/statistic.php", R"({"result":"ok","score":"5","nickname":"E#ve"})");
    // The answer itself has no id, so the 33 the opponent observer expects must come from the
    // request.
    c.statistic(0, 0, 33);
    server.settle();
    EXPECT_EQ(playerEvents, 1);
    EXPECT_EQ(opponentEvents, 1);
    EXPECT_EQ(statisticEvents, 2);
}

TEST_F(Connector, ReportersKeepOneRequestInFlightWithTheLatestValue)
{
    server.answer("/synchronize.php", R"({"result":"ok","game_data":"","outcome":""})");
    // Requests to this path stay unanswered until released, which keeps the first one in flight
    // while the test changes the text.
    server.fake->hold(std::string(FakeArena::kBase) + "/synchronize.php");
    int answers = 0;
    c.observerGameState.add(1, [&](bool ok, const RapidJsonNode&) { answers += ok; });
    std::string text = "first";
    c.startReportingGameState(text);
    c.startReportingGameState(text); // already in flight: nothing more goes out
    ASSERT_TRUE(server.fake->waitForRequests(1));
    // The request in flight already carries "first"; the change can only show in the ones sent
    // after its answer.
    text = "second";
    EXPECT_EQ(server.count(), 1u);
    const unsigned sent = c.gameStateSendCount();
    server.fake->release(std::string(FakeArena::kBase) + "/synchronize.php");
    // Three answers guarantee that at least two requests went out after the change, since a new
    // one is sent only once the previous has been answered.
    ASSERT_TRUE(pumpUntil([&] { return answers >= 3; }));
    c.stopReportingGameState();
    server.settle();
    // Stopping does not recall a request that is already out, so this gives the last one up to two
    // seconds to end. The settle() after it delivers what is left before the requests are
    // examined.
    pumpUntil(
        [&] { return !c.isReportingGameState() && eng::HttpClient::getInstance()->inFlightCount() == 0; }, 2);
    server.settle();
    auto requests = server.fake->requests();
    EXPECT_EQ(form(requests.front().getRequestDataString()).get("game_data"), "first");
    EXPECT_EQ(form(requests.back().getRequestDataString()).get("game_data"), "second");
    EXPECT_GT(c.gameStateSendCount(), sent);
    // The count is taken once everything is quiet, so a reporter still running would show up as a
    // higher number.
    const size_t after = server.count();
    server.settle();
    EXPECT_EQ(server.count(), after); // stopped: nothing more

    FinishAction own = FinishAction::wait;
    std::vector<FinishAction> seen;
    server.answer("/gamefinish.php", R"({"result":"ok","opponent_action":"restart"})");
    c.observerOpponentAction.add(1,
                                 [&](bool ok, FinishAction a)
                                 {
                                     seen.push_back(a);
                                     // Stops the reporter from inside its own observer, on the
                                     // second answer; the check for exactly two below shows that
                                     // no further report follows.
                                     if (seen.size() == 2) c.stopReportingGameFinish();
                                 });
    c.startReportingGameFinish(own);
    ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 2; }));
    server.settle();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], FinishAction::restart);
}

TEST_F(Connector, LogsNeverCarryTheAccountOrTheKeyInFull)
{
    eng::LogCapture log;
    std::vector<std::string> screen;
    // The request log is a second output besides the captured engine log; its lines are collected
    // separately and checked for the shortened account.
    c.setRequestLog([&](const std::string& line) { screen.push_back(line); });
    c.setClientId("secret-account-id");
    // The escape character would start a terminal colour sequence if it reached the log as it is.
    c.setPlayerNickname("Nick\x1b[31m");
    server.answer("/login.php", R"({"result":"ok","id":1987654321})");
    c.login();
    server.settle();
    c.loadingReport(5);
    server.settle();
    ASSERT_GE(screen.size(), 3u);
    // Comparing rfind at position 0 with 0 is a test for a prefix: the account is cut to its first
    // two characters and three dots.
    EXPECT_EQ(screen[0].rfind("s:client_id=se...&nickname=", 0), 0u) << screen[0];
    // Goes through every captured line, so the later loading report is covered as well, which also
    // has an id field.
    for (const std::string& l : log.lines())
    {
        EXPECT_EQ(l.find("secret-account-id"), std::string::npos) << l;
        EXPECT_EQ(l.find("1987654321"), std::string::npos) << l;
        EXPECT_EQ(l.find('\x1b'), std::string::npos) << l;
    }
    // The id 1987654321 is shortened in the answer's log line in the same way, to 19 and three
    // dots.
    EXPECT_TRUE(log.contains("r: {\"result\":\"ok\",\"id\":19...}"));
    // A long text is cut at the limit and gains 16 more characters, so one message cannot flood
    // the log.
    EXPECT_EQ(OnlineConnector::redactForLog(std::string(5000, 'a')).size(),
              OnlineConnector::kMaxLoggedBytes + 16);
    // Numbers outside the int range are clamped to its ends. Text that is not wholly a number
    // gives 0, so "12abc" does not become 12.
    EXPECT_EQ(OnlineConnector::textToInt("99999999999"), INT_MAX);
    EXPECT_EQ(OnlineConnector::textToInt("-99999999999"), INT_MIN);
    EXPECT_EQ(OnlineConnector::textToInt("12abc"), 0);
    EXPECT_EQ(OnlineConnector::textToInt(""), 0);
}

TEST_F(Connector, AnswersAfterTheConnectorIsGoneAreDropped)
{
    server.answer("/statistic.php", R"({"result":"ok"})");
    server.fake->hold(std::string(FakeArena::kBase) + "/statistic.php");
    {
        // The inner scope destroys the connector while its request is held, after the transport
        // has confirmed receiving it.
        OnlineConnector gone;
        gone.statistic(0, 0, -1);
        ASSERT_TRUE(server.fake->waitForRequests(1));
    }
    // Released only after the scope has closed, so the answer is certain to arrive when its
    // connector no longer exists.
    server.fake->release(std::string(FakeArena::kBase) + "/statistic.php");
    server.settle(); // runs the callback of a destroyed connector: it must do nothing
    SUCCEED();
}
