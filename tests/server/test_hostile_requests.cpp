// Hostile requests: each gets a JSON refusal and one log line, and the server goes on answering.

#include "ArenaTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace arenatest;

namespace
{

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, or the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Starts each test with a fresh server and two running games, a with b and c with d. The tests
// send their requests as c, which leaves a's game as one that c has no part in and d as a witness
// that c's own game survived.
struct Hostile : testing::Test
{
    void SetUp() override
    {
        arena::ArenaOptions o;
        o.botsDir = TD_BOTS_DIR;
        server = std::make_unique<LocalArena>(o);
        a = Player{server->port(), "a"};
        b = Player{server->port(), "b"};
        c = Player{server->port(), "c"};
        d = Player{server->port(), "d"};
        a.login();
        b.login();
        c.login();
        d.login();
        pair(a, b);
        pair(c, d);
        // Drops the lines written by the logins and the pairing.
        server->clearLog();
    }

    // The server still serves a well-formed request.
    void expectAlive()
    {
        // Sent without an id, so it does not depend on what a test did to the players.
        EXPECT_EQ(post(server->port(), "/statistic.php", "scores_count=1&scores_skip=0").field("result"),
                  "ok");
    }

    std::unique_ptr<LocalArena> server;
    Player a, b, c, d;
};

} // namespace

TEST_F(Hostile, CorpusIsRefusedWithOneLineEach)
{
    std::ifstream in(std::string(TD_FIXTURES_DIR) + "/arena/hostile_requests.jsonl");
    // Without the fixture the loop would run no case at all.
    ASSERT_TRUE(in);
    std::string line;
    int cases = 0;
    while (std::getline(in, line))
    {
        if (line.empty()) continue;
        rapidjson::Document t;
        t.Parse(line.c_str());
        ASSERT_TRUE(t.IsObject()) << line;
        const std::string name = t["name"].GetString();
        std::string body = t["body"].GetString();
        // {KEY} and {MYGAME} make a request that really comes from c, while {GAME} names the game
        // of a and b. The braces keep {GAME} from matching inside {MYGAME}.
        body = replaceAll(body, "{KEY}", std::to_string(c.key));
        body = replaceAll(body, "{MYGAME}", std::to_string(c.game));
        body = replaceAll(body, "{GAME}", std::to_string(a.game));
        std::vector<std::string> headers;
        headers.push_back(std::string("Content-Type: ") + (t.HasMember("type")
                                                               ? t["type"].GetString()
                                                               : "application/x-www-form-urlencoded"));
        // Cleared for each case, so the count of "refused" below belongs to this request alone.
        server->clearLog();
        Reply r = http(server->port(), t["method"].GetString(), t["path"].GetString(), body, headers);
        EXPECT_EQ(r.status, t["status"].GetInt()) << name << ": " << r.body;
        EXPECT_EQ(r.field("result"), "fail") << name << ": " << r.body;
        EXPECT_FALSE(r.field("error").empty()) << name;
        EXPECT_EQ(server->logCount("refused"), 1u) << name;
        ++cases;
    }
    // Guards against a fixture that has been cut short, which would otherwise pass with few cases
    // or none.
    EXPECT_GT(cases, 40);
    expectAlive();
    // The pair whose player was used stays in its game.
    EXPECT_EQ(d.loading(101).field("result"), "ok");
}

// Sends whole requests through rawRequest(), because the chunked one cannot be built with http(),
// which always adds a Content-Length.
TEST_F(Hostile, OversizedAndDeepPayloads)
{
    const std::string key = std::to_string(c.key);
    const std::string game = std::to_string(c.game);
    struct Case
    {
        const char* name;
        std::string raw;
        int status;
    };
    // 204800 bytes, announced in Content-Length when sent through request().
    const std::string big(200 * 1024, 'x');
    std::string chunked =
        "POST /login.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n\r\n";
    // Each chunk holds 0x1400 = 5120 bytes, and 40 of them make 204800, the same amount as `big`.
    // No length is announced, so the server can only find the excess while reading.
    for (int i = 0; i < 40; ++i)
        chunked += "1400\r\n" + std::string(0x1400, 'y') + "\r\n";
    chunked += "0\r\n\r\n";
    auto request = [](const std::string& path, const std::string& body)
    {
        return "POST " + path +
               " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
               "application/x-www-form-urlencoded\r\n"
               "Content-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    // The sizes are chosen so that each case meets its own limit. The 70 KB snapshot (71680 bytes)
    // is far smaller than the 204800-byte bodies, yet must also give 413. The 20000 nested arrays
    // take only 40000 bytes, so their 400 comes from the content and not from the size.
    const Case cases[] = {
        {"a body past the limit, announced", request("/login.php", "client_id=" + big), 413},
        {"a body past the limit, chunked", chunked, 413},
        {"a snapshot past its limit",
         request("/synchronize.php",
                 "id=" + key + "&game_id=" + game + "&game_data=" + std::string(70 * 1024, 'z')),
         413},
        {"a snapshot nested 20000 deep",
         request("/synchronize.php", "id=" + key + "&game_id=" + game +
                                         "&game_data=" + std::string(20000, '[') + std::string(20000, ']')),
         400},
        {"a snapshot nested 5000 deep in objects",
         request("/synchronize.php",
                 [&]
                 {
                     std::string s = "id=" + key + "&game_id=" + game + "&game_data=";
                     // Each round adds {"a": in encoded form, 13 bytes on the wire and 5 once
                     // decoded: 65000 bytes sent, 25000 decoded. The objects are never closed.
                     for (int i = 0; i < 5000; ++i)
                         s += "%7B%22a%22%3A";
                     return s;
                 }()),
         400},
    };
    for (const Case& k : cases)
    {
        // As in the corpus test, exactly one "refused" line must come from this case alone.
        server->clearLog();
        Reply r = rawRequest(server->port(), k.raw);
        EXPECT_EQ(r.status, k.status) << k.name;
        EXPECT_EQ(r.field("result"), "fail") << k.name << ": " << r.body.substr(0, 200);
        EXPECT_EQ(server->logCount("refused"), 1u) << k.name;
    }
    // Headers past the connection's memory: refused by the HTTP layer without a crash.
    Reply flood = rawRequest(server->port(),
                             "POST /login.php HTTP/1.1\r\nX: " + std::string(100 * 1024, 'h') + "\r\n\r\n");
    // Status 0 is accepted too, since the HTTP layer may drop the connection without an answer.
    EXPECT_TRUE(flood.status == 0 || flood.status >= 400) << flood.status;
    // Garbage instead of HTTP.
    Reply garbage =
        rawRequest(server->port(), std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11));
    // The length 11 is passed explicitly above because the bytes include zeros, at which a plain C
    // string would end.
    EXPECT_TRUE(garbage.status == 0 || garbage.status >= 400);
    expectAlive();
}

// Checks that control characters are removed, the length is cut to 48 bytes and template-like or
// form-like text comes back unchanged.
TEST_F(Hostile, NicknamesAreStoredCleanedAndShownAsText)
{
    Player e{server->port(), "e"};
    std::string nasty = "##player_name##&x=y\x01\x1b[2J";
    // The start is 24 bytes, two of them control characters, so the whole nickname is 5024 bytes.
    nasty += std::string(5000, 'n');
    ASSERT_EQ(e.login(nasty).field("result"), "ok");
    // Read back through a second request, so this is what the server kept and not an echo of the
    // login.
    const std::string stored = e.statistic().field("nickname");
    EXPECT_EQ(stored.size(), 48u);
    // 22 bytes of the start remain once \x01 and \x1b are gone; the other 26 of the 48 are left
    // for the "n" filler.
    EXPECT_EQ(stored.rfind("##player_name##&x=y[2J", 0), 0u);
    // The log line gives the size as sent, 5024, next to the size stored.
    EXPECT_EQ(server->logCount("nickname of " + std::to_string(nasty.size()) + " bytes stored as 48 bytes"),
              1u);
    // The log never carries the account id in full.
    for (const std::string& l : server->logLines())
        EXPECT_EQ(l.find("account e)"), std::string::npos) << l;
}
