// Random bodies on every path: every answer is a JSON object with a known status, whatever the bytes.

#include "server/Arena.h"
#include "server/HttpServer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <random>
#include <set>

// Feeds 20000 generated form bodies straight into an in-process Arena, without sockets, and checks
// the status and shape of each answer. One real login comes first, so that some requests carry a
// key the arena knows and get beyond the key check. Names and values are drawn from fixed lists,
// then damaged at random. State builds up over the whole run, because the same arena and store
// serve all the requests.
TEST(ArenaRandomRequests, EveryAnswerIsAJsonObject)
{
    testsupport::TempDir dir;
    arena::Log log([](const std::string&) {});
    arena::ArenaOptions options;
    // With limits in force, most of these requests from one address could end as 429, which is an
    // accepted status, and the test would pass while reaching little of the code.
    options.ratePerAddress = 0;
    options.ratePerKey = 0;
    options.botsDir = TD_BOTS_DIR;
    arena::Arena a(arena::openSqliteStore(dir.path().string(), options.rules, 0), options, log);
    arena::Request login;
    login.path = "/login.php";
    login.body = "client_id=a&nickname=A";
    login.peer = "127.0.0.1";
    rapidjson::Document d;
    d.Parse(a.handle(login, 1000).body.c_str());
    const std::string realKey = std::to_string(d["id"].GetInt64());

    const char* paths[] = {"/login.php",         "/findopponent.php", "/synchronize.php", "/statistic.php",
                           "/loadingreport.php", "/gamefinish.php",   "/file.php"};
    const char* keys[] = {"id",      "client_id", "nickname",     "bet",         "state",
                          "game_id", "game_data", "scores_count", "scores_skip", "loading_percent",
                          "action",  "bot",       "dir",          "name",        "x"};
    const char* values[] = {"",
                            "0",
                            "-1",
                            "1",
                            "50",
                            "9223372036854775807",
                            "99999999999999999999",
                            "wait",
                            "ready",
                            "break",
                            "win",
                            "lose",
                            "restart",
                            "yes",
                            "bots",
                            "default",
                            "%7B%7D",
                            "%7B%22state%22%3A2%7D",
                            "%5B",
                            "%00",
                            "%",
                            "%zz",
                            "+",
                            "&",
                            "=",
                            "1073741824"};
    // 500 is not in the set, so an internal error fails the test.
    const std::set<int> statuses = {200, 400, 403, 404, 413, 415, 429};
    // The seed is fixed and the generator's output is set by the C++ standard; picking by
    // remainder instead of a library distribution keeps the sequence the same on each platform.
    std::mt19937 rng(7);
    // The list must be taken by reference: by value the array would decay to a pointer and sizeof
    // would no longer give its length.
    auto pick = [&](auto& list) { return list[rng() % (sizeof(list) / sizeof(list[0]))]; };
    for (int i = 0; i < 20000; ++i)
    {
        arena::Request r;
        r.path = pick(paths);
        r.peer = "127.0.0.1";
        // From 0 to 7 fields, so empty bodies and repeated names both occur.
        const int fields = static_cast<int>(rng() % 8);
        for (int f = 0; f < fields; ++f)
        {
            if (!r.body.empty()) r.body += '&';
            const std::string k = pick(keys);
            std::string v = (k == "id" && rng() % 2) ? realKey : pick(values);
            // One value in ten gets a raw byte from 0 to 255 added, which may be NUL, a separator
            // or broken UTF-8.
            if (rng() % 10 == 0) v += static_cast<char>(rng() % 256);
            // One field in eight loses its '=', so that "bet" and "50" become the single name
            // "bet50".
            r.body += k + (rng() % 8 ? "=" : "") + v;
        }
        const arena::Answer answer = a.handle(r, 1000 + i);
        ASSERT_TRUE(statuses.count(answer.status)) << r.path << " " << r.body << " -> " << answer.status;
        // A served file is sent as it is, without the "result" member that the other answers
        // carry.
        if (r.path == "/file.php" && answer.status == 200) continue;
        rapidjson::Document doc;
        doc.Parse(answer.body.c_str());
        ASSERT_TRUE(doc.IsObject()) << r.path << " " << r.body << " -> " << answer.body;
        ASSERT_TRUE(doc.HasMember("result")) << answer.body;
    }
    // The last request was at 20999, so this sweep meets all the leftover games and queue entries
    // long after their last contact; it only has to return.
    a.sweep(10000000);
}
