// Answers of the arena server as the client reads them: the first byte picks the request, the rest is the
// body the server answers it (and every request that follows from it) with. The request goes out the way the
// game sends it, through the engine's web client, and its answer reaches the connector and whoever listens:
// the login screen (login, then its statistic and leaderboard pages), the find-opponent screen, the
// snapshot dispatcher, the services' statistic and win report, the wait window of a match and the
// end-of-match handshake. Before every input the connector is brought back to a known player and opponent
// by two good answers. Network input: a fatal assertion is a fault.

#include "FuzzSupport.h"

#include "TowerDefenseBase/online/CommandsDispatcher.h"
#include "TowerDefenseBase/online/OnlineConnector.h"
#include "TowerDefenseBase/scenes/online/LoginLayer.h"
#include "TowerDefenseBase/scenes/online/WaitOpponentLayer.h"
#include "app/AppServices.h"
#include "engine/Director.h"
#include "engine/Scene.h"

#include <memory>
#include <string>

namespace
{
constexpr size_t kMaxInput = 64 * 1024;
constexpr int kListener = -77;

enum Reader
{
    kLogin,
    kFindOpponent,
    kGameState,
    kStatistic,
    kLoading,
    kWinReport,
    kGameFinish,
    kFile,
    kReaders,
};

AppServices& services()
{
    static std::shared_ptr<AppServices> s = std::make_shared<AppServices>();
    return *s;
}

constexpr const char* kGoodLogin = R"({"result":"ok","id":7})";

// A player of id 7 with an opponent of id 9, connected, in game 3.
void prime(fuzz::Server& server, OnlineConnector& c)
{
    server.answerAll(std::string());
    server.answer("/login.php", kGoodLogin);
    server.answer("/findopponent.php",
                  R"({"result":"ok","game_id":3,"opponent":{"id":"9","nickname":"rival","score":"40"},)"
                  R"("opponent_state":"wait"})");
    c.login();
    c.searchOpponent(SearchOpponentState::wait);
    fuzz::pumpNetwork();
}

void run(Reader reader, eng::Scene* scene, fuzz::Server& server, OnlineConnector& c)
{
    switch (reader)
    {
    case kLogin:
    case kStatistic:
    {
        // The login screen: its login, then the statistic pages it asks for (the list on entering, the
        // player's own record once logged in). The statistic reader logs in with a good answer, so that the
        // player's own record is asked for too; the services ask for both players' records.
        if (reader == kStatistic)
        {
            server.answer("/login.php", kGoodLogin);
            services().requestStatistic(true, [](bool, const OnlinePlayerInfo&) {});
            services().requestStatistic(false, [](bool, const OnlinePlayerInfo&) {});
        }
        IntrusivePtr<LoginLayer> login = LoginLayer::create(services().shared_from_this());
        if (!login) __builtin_trap();
        scene->addChild(login.ptr());
        fuzz::pumpNetwork();
        fuzz::step(1);
        fuzz::pumpNetwork();
        login->removeFromParent();
        break;
    }
    case kFindOpponent:
    {
        IntrusivePtr<FindOpponentLayer> finder = FindOpponentLayer::create(services().shared_from_this());
        if (!finder) __builtin_trap();
        scene->addChild(finder.ptr());
        fuzz::pumpNetwork();
        fuzz::step(2);
        fuzz::pumpNetwork();
        if (finder->getParent()) finder->removeFromParent();
        break;
    }
    case kGameState:
    {
        // The dispatcher's session sends the first snapshot at once; its answer is the input.
        CommandsDispatcher* d = CommandsDispatcher::shared();
        d->startSession(nullptr, GameBoardType::opponent);
        c.stopReportingGameState();
        c.gameState("{}");
        fuzz::pumpNetwork();
        GameBoardState state;
        while (d->recvState(state))
        {
        }
        d->breakSession();
        break;
    }
    case kLoading:
    {
        IntrusivePtr<WaitOpponentLayer> wait = WaitOpponentLayer::create();
        if (!wait) __builtin_trap();
        scene->addChild(wait.ptr());
        fuzz::pumpNetwork();
        fuzz::step(1);
        if (wait->getParent()) wait->removeFromParent();
        break;
    }
    case kWinReport:
        services().winReport(true, false, [](bool, bool) {});
        services().winReport(false, true, [](bool, bool) {});
        fuzz::pumpNetwork();
        break;
    case kGameFinish:
    {
        FinishAction own = FinishAction::restart;
        c.observerOpponentAction.add(kListener, [](bool, FinishAction) {});
        c.startReportingGameFinish(own);
        c.stopReportingGameFinish();
        c.gameFinish(FinishAction::wait);
        fuzz::pumpNetwork();
        c.observerOpponentAction.remove(kListener);
        break;
    }
    default:
        c.observerFile.add(kListener, [](const std::string&) {});
        c.requestFile("bots", "");
        fuzz::pumpNetwork();
        c.observerFile.remove(kListener);
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start(true);
    fuzz::installServer();
    (void)services();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInput) return 0;
    const Reader reader = static_cast<Reader>(data[0] % kReaders);
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz::Server& server = fuzz::installServer();
    OnlineConnector& c = *OnlineConnector::shared();
    fuzz::network(
        [&]
        {
            prime(server, c);
            IntrusivePtr<eng::Scene> scene = eng::Scene::create();
            eng::Director::getInstance()->runWithScene(scene.ptr());
            fuzz::step(1);
            server.answerAll(body);
            run(reader, scene.ptr(), server, c);
            fuzz::pumpNetwork();
        });
    fuzz::resetScene();
    fuzz::pumpNetwork();
    return 0;
}
