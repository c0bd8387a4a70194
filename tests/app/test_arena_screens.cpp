// The arena's screens on the shipped layouts, against scripted server answers: hostile leaderboards,
// matchmaking with its bot fallback, the loading handshake, and the win report of the result window.

#include "SceneTestSupport.h"

#include "TowerDefenseBase/online/OnlineConnector.h"
#include "TowerDefenseBase/scenes/online/LoginLayer.h"
#include "TowerDefenseBase/scenes/online/WaitOpponentLayer.h"
#include "TowerDefenseBase/support/LevelParams.h"
#include "app/AppServices.h"
#include "ml/ScrollMenu.h"
#include "ml/Text.h"
#include "platform/DesktopJavaSide.h"

#include "engine/Diagnostics.h"
#include "engine/Http.h"
#include "engine/MainQueue.h"

#include <gtest/gtest.h>

#include <memory>

using namespace scenetest;

namespace
{

constexpr const char* kBase = "http://arena.test";

// The fixture runs a scene on a fake HTTP transport. A test scripts an answer for each path,
// pushes a layer into the scene, lets settle() carry requests and answers back and forth, and then
// looks at the layer or at the bodies that sent() finds in the transport's record.
class ArenaScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp here, so the test body does not run, but TearDown still does, with
        // main and scene null.
        if (!hasGeneratedArt()) GTEST_SKIP() << "the placeholder art of the build is not there";
        // The desktop's platform side: it reports an internet connection.
        desktopjava::install();
        eng::HttpClient::getInstance()->setTransport(fake);
        Config::shared()->set("multiplayerServerURL", kBase);
        // The matchmaking test gives this delay 240 rounds to run out, and the break test steps
        // 5.f to get past it.
        Config::shared()->set("online_runbot_duration", "3");
        OnlineConnector* c = OnlineConnector::shared();
        // The connector is a shared object that outlives the test, so an id left by an earlier
        // test has to go before the login.
        c->setClientId(std::string());
        c->setAccountSource(
            [] {
                return OnlineConnector::Account{"0123456789abcdef0123456789abcdef", "tester"};
            });
        // Scripted before the scene runs, so that a login finds its answer. The leaderboard test
        // expects this id back from getPlayerId().
        answer("/login.php", R"({"result":"ok","id":1500000000})");
        main = LayerExt::create();
        scene = ServicedScene::create(main, box.services);
        SceneSandbox::run(scene);
    }
    void TearDown() override
    {
        // Requests still under way finish against the fake transport before it is taken out of the
        // client.
        settle();
        eng::HttpClient::getInstance()->setTransport(nullptr);
        OnlineConnector::shared()->setAccountSource(nullptr);
        OnlineConnector::shared()->setClientId(std::string());
    }
    void answer(const std::string& path, const std::string& body)
    {
        // The path is appended to kBase, the same address that the config gives the connector.
        // Tests call this again for a path to change what the server says from then on.
        fake->setAnswer(kBase + path, 200, body);
    }
    void settle(int frames = 3)
    {
        // Each round waits for the transport, then runs the queued main-thread work, then one
        // frame. A request sent during that frame is answered in the next round at the earliest,
        // so a chain of requests needs several rounds.
        for (int i = 0; i < frames; ++i)
        {
            eng::HttpClient::getInstance()->waitForIdle(0, 10);
            eng::MainQueue::runPending();
            SceneSandbox::frames(1);
        }
    }
    size_t sent(const std::string& text) const
    {
        size_t n = 0;
        // Adds 1 for each request whose body contains the text, however often it occurs there. The
        // count runs from the start of the test, as each test has a transport of its own.
        for (const auto& r : fake->requests())
            n += r.getRequestDataString().find(text) != std::string::npos;
        return n;
    }

    SceneSandbox box;
    std::shared_ptr<eng::FakeHttpTransport> fake = std::make_shared<eng::FakeHttpTransport>();
    IntrusivePtr<LayerExt> main;
    IntrusivePtr<SmartScene> scene;
};

// The nickname goes in as raw JSON, so the caller passes its quotes too and can use escapes. The
// numbers are sent as strings: record(1, "\"x\"") has score "999", win_count "1", game_count "2"
// and rank "2".
std::string record(int i, const std::string& nickname)
{
    return R"({"id":")" + std::to_string(i) + R"(","nickname":)" + nickname + R"(,"score":")" +
           std::to_string(1000 - i) + R"(","win_count":")" + std::to_string(i) + R"(","game_count":")" +
           std::to_string(2 * i) + R"(","rank":")" + std::to_string(i + 1) + R"("})";
}

// Every text the screen shows below a node.
void texts(eng::Node* node, std::vector<std::string>& out)
{
    if (!node) return;
    // The starting node is looked at as well, and visibility is not checked, so hidden texts are
    // collected too.
    if (auto* text = dynamic_cast<Text*>(node)) out.push_back(text->getString());
    for (eng::Node* child : node->getChildren())
        texts(child, out);
}

} // namespace

TEST_F(ArenaScreens, HostileLeaderboardsAreShownAsPlainTextWithinTwentyRows)
{
    const std::string huge = "\"" + std::string(5000, 'x') + "\"";
    const char* nicks[] = {R"("##player_name##")", R"("a&b=c")", "\"\\u0001\\u0007bell\\u001b[2J\"", R"("#")",
                           R"("##pathto_leaderboard_menu##")"};
    std::string scores;
    // 25 records, more than the 20 rows that are kept: the five special names, the 5000-character
    // one at index 5, then p6 to p24.
    for (int i = 0; i < 25; ++i)
        scores +=
            (i ? "," : "") + record(i, i < 5 ? nicks[i] : (i == 5 ? huge : "\"p" + std::to_string(i) + "\""));
    answer("/statistic.php",
           R"({"result":"ok","online_count":3,"player_count":25,"scores":[)" + scores + "]}");
    IntrusivePtr<LoginLayer> login = LoginLayer::create(box.services);
    ASSERT_TRUE(login);
    scene->pushLayer(login, true);
    settle(6);
    EXPECT_EQ(login->getPlayerId(), 1500000000);
    // The player's own record comes as one record: it goes in the row after the list.
    answer("/statistic.php", R"({"result":"ok","online_count":3,"player_count":25,)" +
                                 record(30, R"("me\u0000#me")").substr(1));
    // In the answer just set, substr(1) cuts the opening brace of the record, so its fields lie
    // directly in the outer object instead of in a scores list.
    login->refreshStatistic(0.f);
    settle(4);
    auto* menu = dynamic_cast<ScrollMenu*>(login->getChildByPath("window/leaderboard"));
    ASSERT_TRUE(menu);
    // 20 rows of the list and the player's own record after them (the list carries public ids, never the
    // player's key).
    EXPECT_EQ(menu->getItemsCount(), 21u);
    std::vector<std::string> shown;
    texts(login, shown);
    for (const std::string& t : shown)
    {
        EXPECT_EQ(t.find('#'), std::string::npos) << t;
        // The size is in bytes. The 5000-character nickname can only pass if it was shortened.
        EXPECT_LE(t.size(), 64u) << t;
        // Unsigned matters here: as signed char, the bytes of a UTF-8 character above 0x7F would
        // be negative and fail the comparison.
        for (unsigned char ch : t)
            EXPECT_GE(ch, 0x20) << t;
    }
    auto* online = dynamic_cast<Text*>(login->getChildByPath("window/online"));
    ASSERT_TRUE(online);
    EXPECT_EQ(online->getString(), "3/25");

    // Answers of the wrong shape leave what is shown and the screen in place.
    for (const char* bad :
         {R"({"result":"ok","scores":{"a":1}})", R"({"result":"ok","scores":7})",
          R"({"result":"ok","online_count":"x","player_count":[1],"scores":[1,"a",null,[]]})", R"([1,2])",
          R"({"result":{"ok":1}})"})
    {
        answer("/statistic.php", bad);
        login->refreshStatistic(0.f);
        settle();
        EXPECT_EQ(menu->getItemsCount(), 21u) << bad;
    }
    EXPECT_TRUE(login->getParent());

    // A server that answers the player's own record with a list is asked once, not again and again.
    answer("/statistic.php", R"({"result":"ok","scores":[)" + record(1, "\"x\"") + "]}");
    // Capturing starts just before the request, so messages from the malformed answers above are
    // not counted.
    eng::LogCapture log;
    login->requestStatistic(-1);
    settle(8);
    EXPECT_EQ(log.count("not asked again"), 1u);
}

TEST_F(ArenaScreens, MatchmakingPollsAndFallsBackToTheBot)
{
    // "No opponent yet" (an ok answer without a state) counts as a failed search and is asked again.
    answer("/findopponent.php", R"({"result":"ok","game_id":0,"opponent_state":""})");
    // -1 means the hook was not called, which keeps that case apart from a battle built without
    // the bot (0).
    int bot = -1;
    // The test needs only the arguments, so the hook returns no scene.
    box.services->hooks.createBattleScene = [&bot](int, GameMode mode,
                                                   bool withBot) -> IntrusivePtr<eng::Scene>
    {
        EXPECT_EQ(mode, GameMode::online);
        bot = withBot;
        return nullptr;
    };
    IntrusivePtr<FindOpponentLayer> finder = FindOpponentLayer::create(box.services);
    ASSERT_TRUE(finder);
    scene->pushLayer(finder, true);
    for (int i = 0; i < 60 * 4 && !finder->isSessionStarted(); ++i)
        settle(1);
    EXPECT_TRUE(finder->isSessionStarted());
    EXPECT_GE(sent("state=wait"), 2u);
    EXPECT_EQ(sent("state=break"), 1u); // the bot match is announced, once
    EXPECT_FALSE(finder->getParent());
    // The loading scene of the match builds the battle against the bot.
    for (int i = 0; i < 60 * 5 && bot == -1; ++i)
        settle(1);
    EXPECT_EQ(bot, 1);
}

TEST_F(ArenaScreens, AnOkBreakStopsTheBotTimerAndTheSearch)
{
    answer("/findopponent.php", R"({"result":"ok","game_id":4,"opponent_state":"break"})");
    IntrusivePtr<FindOpponentLayer> finder = FindOpponentLayer::create(box.services);
    scene->pushLayer(finder, true);
    settle(3);
    // The baseline after the break answer: neither the bot timer nor another poll may add a
    // request to it.
    const size_t asked = fake->requestCount();
    SceneSandbox::step(5.f);
    settle();
    EXPECT_EQ(fake->requestCount(), asked);
    EXPECT_FALSE(finder->isSessionStarted());
    // Leaving tells the server.
    finder->removeFromParent();
    settle();
    // Counted from the start of the test, so a break sent twice would show here.
    EXPECT_EQ(sent("state=break"), 1u);
}

TEST_F(ArenaScreens, LoadingHandshakeShowsClampedPercentsAndCloses)
{
    IntrusivePtr<WaitOpponentLayer> wait = WaitOpponentLayer::create();
    ASSERT_TRUE(wait);
    auto* label = dynamic_cast<Text*>(wait->getChildByPath("window/progress"));
    ASSERT_TRUE(label);
    for (auto [percent, shown] :
         std::vector<std::pair<int, std::string>>{{150, "100%"}, {-5, "0%"}, {37, "37%"}})
    {
        // Called directly, without the server, to see the limits of the label: 150 is cut to 100
        // and -5 raised to 0.
        wait->responseLoading(true, percent);
        EXPECT_EQ(label->getString(), shown);
    }
    // 101 lies above the largest percent the label shows. With this answer the layer closes, and
    // its own report carries 101 too.
    answer("/loadingreport.php", R"({"result":"ok","opponent_loading_percent":101})");
    scene->pushLayer(wait, true);
    settle(4);
    EXPECT_FALSE(wait->getParent());
    EXPECT_GE(sent("loading_percent=101"), 1u);
}

TEST_F(ArenaScreens, AFailedWinReportAnswersOnceAsNotOk)
{
    AppServices services;
    fake->setFailure(std::string(kBase) + "/gamefinish.php", "refused");
    int calls = 0;
    // Starts as true, so the false expected below must have come from the callback.
    bool gotOk = true;
    services.winReport(true, false,
                       [&](bool ok, bool)
                       {
                           ++calls;
                           gotOk = ok;
                       });
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(gotOk);
    // The subscription went with the answer: a later answer reaches nobody.
    answer("/gamefinish.php", R"({"result":"ok","state":"win"})");
    // Sent through the connector and not through services.winReport, which would register a new
    // callback and hide whether the old one is gone.
    OnlineConnector::shared()->winReport(true, false);
    settle();
    EXPECT_EQ(calls, 1);
}

TEST_F(ArenaScreens, TooLittleGoldForTheBetOpensTheShopDialogNotTheSearch)
{
    LevelParams::shared()->reload();
    // The bet lies between the two amounts of this test: 10 does not cover it, 500 does.
    ScoreCounter::shared()->setMoney(ScoreId::gold, 10, false);
    std::vector<std::pair<std::string, int>> dialogs;
    box.services->hooks.shopDialog = [&](const std::string& layout, int, int tab)
    { dialogs.emplace_back(layout, tab); };
    IntrusivePtr<LoginLayer> login = LoginLayer::create(box.services);
    ASSERT_TRUE(login);
    scene->pushLayer(login, true);
    settle();
    login->startSearchOpponent();
    // Fatal on a mismatch, because the next lines read the first entry.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].first, LoginLayer::kNoGoldDialog);
    EXPECT_EQ(dialogs[0].second, 1); // the gold page
    EXPECT_EQ(sent("state=wait"), 0u);
    // With the bet in hand the search opens.
    ScoreCounter::shared()->setMoney(ScoreId::gold, 500, false);
    answer("/findopponent.php", R"({"result":"ok","game_id":0,"opponent_state":""})");
    login->startSearchOpponent();
    settle();
    EXPECT_EQ(sent("state=wait"), 1u);
}
