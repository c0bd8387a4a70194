// Two real games against a real arena: tdarena on a free loopback port and two tdgame processes, headless,
// each started as a player starts it and driven by a script of taps (tdgame --script). They log in, press
// the arena's play button, find each other, load, play (one builds towers, the other does not and loses),
// see the server's verdict, and both ask for the rematch, which starts a second match. A third game that
// finds nobody plays the bot from a script the server serves.

#include "ArenaTestSupport.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

// One tdgame run with its own user data (three campaign levels passed, so the arena is open, and gold for the
// bet) and the account name the desktop takes the nickname from.
class Game
{
public:
    Game(const std::string& user, const std::string& script) : _user(user)
    {
        testsupport::writeFile(_dir.path() / "w" / "xmlfile_pugi.xml",
                               "<?xml version=\"1.0\"?>\n<root>\n<level_passed value=\"3\"/>\n"
                               "<scores_1 value=\"1000\"/>\n</root>\n");
        testsupport::writeFile(_dir.path() / "script.txt", script);
    }
    ~Game()
    {
        if (_pid > 0)
        {
            ::kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }

    void start(int port)
    {
        const std::string log = (_dir.path() / "log").string();
        std::vector<std::string> args = {TD_TDGAME_EXE, "--headless",
                                         "--seed",      "11",
                                         "--writable",  (_dir.path() / "w").string(),
                                         "--arena",     "http://127.0.0.1:" + std::to_string(port),
                                         "--script",    (_dir.path() / "script.txt").string()};
        _pid = fork();
        if (_pid == 0)
        {
            setenv("USER", _user.c_str(), 1);
            FILE* f = std::freopen(log.c_str(), "w", stderr);
            (void)f;
            dup2(fileno(stderr), fileno(stdout));
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    // The exit status, or -1 when the run is still going after the limit (it is killed then).
    int wait(double seconds)
    {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until)
        {
            int status = 0;
            if (waitpid(_pid, &status, WNOHANG) == _pid)
            {
                _pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    std::string log() const
    {
        std::ifstream in(_dir.path() / "log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
    size_t count(const std::string& text) const
    {
        const std::string l = log();
        size_t n = 0;
        for (size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1))
            ++n;
        return n;
    }
    // The log lines that carry a word, for a failure message.
    std::string lines(const std::string& word) const
    {
        std::stringstream in(log());
        std::string line, out;
        while (std::getline(in, line))
            if (line.find(word) != std::string::npos) out += line + "\n";
        return out;
    }

private:
    std::string _user;
    testsupport::TempDir _dir;
    int _pid = -1;
};

// Into the arena from the main menu: the map's arena button, the login screen's play button, the match.
const char* kToTheMatch = R"(wait 4
press play 30
press multiplayer 30
waitfor login/window/menu/play 20
wait 1
press login/window/menu/play
waitfor gameScene 90
waitfor gamelayer/mainlayer/objects/towerplace0 90
)";

// The other side's records on the server, by nickname.
std::map<std::string, std::pair<int, int>> records(int port)
{
    arenatest::Reply r = arenatest::post(port, "/statistic.php", "scores_count=20&scores_skip=0");
    std::map<std::string, std::pair<int, int>> out;
    rapidjson::Document d = r.json();
    if (!d.IsObject() || !d.HasMember("scores") || !d["scores"].IsArray()) return out;
    for (const auto& s : d["scores"].GetArray())
        out[s["nickname"].GetString()] = {std::atoi(s["win_count"].GetString()),
                                          std::atoi(s["game_count"].GetString())};
    return out;
}

} // namespace

TEST(TwoGames, PlayAMatchSeeTheVerdictAndStartTheRematch)
{
    testsupport::TempDir data;
    arenatest::ChildServer server;
    ASSERT_TRUE(server.start({"--data", data.path().string(), "--bots", TD_BOTS_DIR}));

    // alice builds nothing and declines the extra lives; bob builds two guns at once.
    Game alice("alice", std::string(kToTheMatch) + R"(wait 6
key G
press popup_second 300
say declined the lives offer
waitfor levelstatistic/window/menu/restart 60
wait 1.5
press levelstatistic/window/menu/restart
say asked for a rematch
waitgone levelstatistic 120
waitgone waitopponent 60
wait 3
quit
)");
    Game bob("bob", std::string(kToTheMatch) + R"(wait 3
press gamelayer/mainlayer/objects/towerplace0
wait 0.5
press gun
wait 0.3
press gun
wait 1
press gamelayer/mainlayer/objects/towerplace1
wait 0.5
press gun
wait 0.3
press gun
wait 1
key G
waitfor levelstatistic/window/menu/restart 300
wait 1.5
press levelstatistic/window/menu/restart
say asked for a rematch
waitgone levelstatistic 120
waitgone waitopponent 60
wait 3
quit
)");
    alice.start(server.port());
    bob.start(server.port());
    const int a = alice.wait(420);
    const int b = bob.wait(60);
    EXPECT_EQ(a, 0) << alice.lines("script");
    EXPECT_EQ(b, 0) << bob.lines("script");

    // Both found each other and played synchronised boards; alice's mirror of bob built his two guns.
    for (Game* g : {&alice, &bob})
    {
        EXPECT_TRUE(g->logged("Online: the local board of session 0 synchronises"));
        EXPECT_TRUE(g->logged("Online: the opponent board of session 0 synchronises"));
        EXPECT_FALSE(g->logged("against the bot"));
    }
    EXPECT_EQ(alice.count("Online: the opponent built gun"), 2u) << alice.lines("Online");
    // The verdicts: alice lost, bob won; the server's statistics say so.
    EXPECT_TRUE(alice.logged("Arena: the server's verdict: lose")) << alice.lines("Arena");
    EXPECT_TRUE(bob.logged("Arena: the server's verdict: win")) << bob.lines("Arena");
    const auto stats = records(server.port());
    ASSERT_TRUE(stats.count("alice") && stats.count("bob")) << server.log();
    EXPECT_EQ(stats.at("alice"), std::make_pair(0, 1));
    EXPECT_EQ(stats.at("bob"), std::make_pair(1, 1));
    // Both asked for a rematch and the second match started with new boards of session 1.
    for (Game* g : {&alice, &bob})
    {
        EXPECT_TRUE(g->logged("tdgame: script: asked for a rematch"));
        EXPECT_TRUE(g->logged("Online: the local board of session 1 synchronises")) << g->lines("Online");
        EXPECT_TRUE(g->logged("Online: the opponent board of session 1 synchronises"));
    }
    // Nothing the other side sent was refused.
    EXPECT_FALSE(alice.logged("skipped")) << alice.lines("skipped");
    EXPECT_FALSE(bob.logged("skipped")) << bob.lines("skipped");
}

TEST(TwoGames, NobodyComesAndTheBotPlays)
{
    testsupport::TempDir data;
    arenatest::ChildServer server;
    ASSERT_TRUE(server.start({"--data", data.path().string(), "--bots", TD_BOTS_DIR}));
    // carol builds nothing: the bot's towers hold out longer than her bare road, so she loses.
    Game carol("carol", std::string(kToTheMatch) + R"(wait 2
key G
press popup_second 300
waitfor levelstatistic/window/menu 30
say result shown
wait 3
quit
)");
    carol.start(server.port());
    EXPECT_EQ(carol.wait(420), 0) << carol.lines("script");
    EXPECT_TRUE(carol.logged("Arena: the match starts against the bot")) << carol.lines("Arena");
    EXPECT_TRUE(carol.logged("Online: bot script of")) << carol.lines("Online");
    // A bot match sends neither snapshots nor loading reports.
    EXPECT_FALSE(carol.logged("game_data="));
    EXPECT_FALSE(carol.logged("loading_percent="));
    EXPECT_FALSE(carol.logged("synchronises"));
    EXPECT_TRUE(carol.logged("Arena: the server's verdict: lose")) << carol.lines("state=") << server.log();
    EXPECT_TRUE(carol.logged("tdgame: script: result shown"));
    // Bot results change no record.
    const auto stats = records(server.port());
    ASSERT_TRUE(stats.count("carol"));
    EXPECT_EQ(stats.at("carol"), std::make_pair(0, 0));
}
