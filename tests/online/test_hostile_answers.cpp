// Hostile server answers: each leaves the connector running, refused ones with one log line, and whatever
// reaches the observers is within its documented kinds.

#include "OnlineTestSupport.h"

#include "engine/Diagnostics.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <fstream>

using namespace onlinetest;

namespace
{

// The flag starts as true, so a refused answer passes only if an observer really reported a
// failure.
struct Observed
{
    int events = 0;
    bool ok = true;
};

// Sends the request of `path` and waits for its event.
Observed call(OnlineConnector& c, const std::string& path)
{
    Observed o;
    // All the observers share this one counter, so an answer that raised two different events
    // would be noticed by the caller.
    auto done = [&](bool ok)
    {
        ++o.events;
        o.ok = ok;
    };
    c.observerLogin.add(1, [&](bool ok, int) { done(ok); });
    c.observerSearchOpponent.add(1, [&](bool ok, float, SearchOpponentState) { done(ok); });
    c.observerGameState.add(1, [&](bool ok, const RapidJsonNode&) { done(ok); });
    c.observerStatistic.add(1, [&](bool ok, const RapidJsonNode&) { done(ok); });
    c.observerLoading.add(1, [&](bool ok, int) { done(ok); });
    c.observerWinReport.add(1, [&](bool ok, bool) { done(ok); });
    c.observerOpponentAction.add(1, [&](bool ok, FinishAction) { done(ok); });
    // This observer has no success flag, so any file answer counts as ok; a refused one shows only
    // as an empty text.
    c.observerFile.add(1, [&](const std::string&) { done(true); });
    // Any path not listed falls through to the file request. The game finish path is exercised
    // through winReport, not gameFinish.
    if (path == "/login.php")
        c.login();
    else if (path == "/findopponent.php")
        c.searchOpponent(SearchOpponentState::wait);
    else if (path == "/synchronize.php")
        c.gameState("{}");
    else if (path == "/statistic.php")
        c.statistic(20, 0, -1);
    else if (path == "/loadingreport.php")
        c.loadingReport(101);
    else if (path == "/gamefinish.php")
        c.winReport(true, false);
    else
        c.requestFile("bots", "");
    EXPECT_TRUE(pumpUntil([&] { return o.events > 0; })) << path;
    return o;
}

// Whatever the server sent, a stored name has at most 24 bytes, no # and no control characters
// below 0x20.
void expectSanePlayers(const OnlineConnector& c)
{
    for (const std::string& name : {c.getOpponentNickname(), c.getPlayerNickname()})
    {
        EXPECT_LE(name.size(), 24u);
        EXPECT_EQ(name.find('#'), std::string::npos);
        // Read as unsigned char because the bytes of non-ASCII UTF-8 letters are negative where
        // char is signed and would fail the comparison.
        for (unsigned char ch : name)
            EXPECT_GE(ch, 0x20);
    }
}

} // namespace

TEST(HostileAnswers, CorpusLeavesTheConnectorRunning)
{
    FakeArena server;
    std::ifstream in(std::string(TD_FIXTURES_DIR) + "/online/hostile_answers.jsonl");
    ASSERT_TRUE(in);
    std::string line;
    int cases = 0;
    while (std::getline(in, line))
    {
        // Each remaining line is one JSON object with a name, a path, the raw answer and whether
        // it must be refused.
        if (line.empty()) continue;
        rapidjson::Document t;
        t.Parse(line.c_str());
        ASSERT_TRUE(t.IsObject()) << line;
        const std::string name = t["name"].GetString();
        const std::string path = t["path"].GetString();
        const bool refused = t["refused"].GetBool();
        SCOPED_TRACE(name);
        // A new connector for each case, so nothing left by one answer can influence the next.
        OnlineConnector c;
        c.setClientId("client");
        // The length is passed explicitly so that an answer containing a zero byte is not cut
        // short there.
        server.answer(path, std::string(t["answer"].GetString(), t["answer"].GetStringLength()));
        eng::LogCapture log;
        Observed o = call(c, path);
        EXPECT_EQ(o.events, 1);
        // The log capture is new for each case, so the count belongs to this answer alone: one
        // line if refused, none if accepted.
        EXPECT_EQ(log.count("Online: answer from " + path), refused ? 1u : 0u);
        if (refused)
        {
            EXPECT_FALSE(o.ok);
        }
        EXPECT_LT(c.getGameId() + 0LL, 1LL << 31);
        EXPECT_GE(c.getGameId(), 0);
        expectSanePlayers(c);
        ++cases;
    }
    // Guards against a corpus that is empty or cut short, with which the loop would pass without
    // testing much.
    EXPECT_GT(cases, 30);
}

TEST(HostileAnswers, OversizedAndDeepAnswersAreRefused)
{
    FakeArena server;
    // The padding alone has the maximum size, so the whole answer is certain to exceed it.
    const std::string huge =
        "{\"result\":\"ok\",\"pad\":\"" + std::string(OnlineConnector::kMaxAnswerBytes, 'x') + "\"}";
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Opens 50000 nested objects and closes none, so the text is deep and incomplete at once.
    const std::string deepObjects = []
    {
        std::string s;
        for (int i = 0; i < 50000; ++i)
            s += "{\"a\":";
        return s;
    }();
    // Three answers times four paths gives twelve combinations, each with its own connector and
    // log capture.
    for (const std::string* answer : {&huge, &deep, &deepObjects})
        for (const char* path : {"/login.php", "/statistic.php", "/synchronize.php", "/gamefinish.php"})
        {
            OnlineConnector c;
            server.answer(path, *answer);
            eng::LogCapture log;
            Observed o = call(c, path);
            EXPECT_FALSE(o.ok) << path;
            EXPECT_EQ(log.count("Online: answer from " + std::string(path) + " refused"), 1u) << path;
        }
    // A huge file answer is refused too; the bot loader sees an empty text.
    OnlineConnector c;
    server.answer("/file.php", huge);
    // A starting value that is not empty separates an empty text that was delivered from no
    // delivery at all.
    std::string got = "unset";
    c.observerFile.add(1, [&](const std::string& text) { got = text; });
    c.requestFile("bots", "");
    ASSERT_TRUE(pumpUntil([&] { return got != "unset"; }));
    EXPECT_TRUE(got.empty());
}

TEST(HostileAnswers, FailedVerdictsStillReachTheirWindows)
{
    FakeArena server;
    OnlineConnector c;
    server.fail("/gamefinish.php");
    int verdicts = 0;
    int actions = 0;
    c.observerWinReport.add(1, [&](bool ok, bool win) { verdicts += !ok && !win; });
    c.observerOpponentAction.add(1, [&](bool ok, FinishAction) { actions += !ok; });
    // Both calls use the same path and fail alike, yet each failure must come back to the observer
    // of its own call.
    c.winReport(true, false);
    c.gameFinish(FinishAction::restart);
    EXPECT_TRUE(pumpUntil([&] { return verdicts == 1 && actions == 1; }));
}
