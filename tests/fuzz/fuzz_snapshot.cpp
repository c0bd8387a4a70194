// Opponent snapshots as the opponent board of an online match receives them: each line of the input is the
// "game_data" of one synchronize answer, handed to the dispatcher as the connector hands it over, queued,
// taken by the board's per-frame receive and applied to the arena level (a board nobody watches, session 0),
// with a few frames of battle after each one. Network input: a fatal assertion is a fault.

#include "FuzzSupport.h"

#include "TowerDefenseBase/game/NullBoardView.h"
#include "TowerDefenseBase/online/CommandsDispatcher.h"
#include "TowerDefenseBase/online/GameBoardOnline.h"
#include "TowerDefenseBase/online/OnlineConnector.h"
#include "engine/Director.h"
#include "engine/Scene.h"

#include <string>
#include <vector>

namespace
{
constexpr size_t kMaxInput = 64 * 1024;
constexpr size_t kMaxSnapshots = 8;
constexpr int kFramesPerSnapshot = 4;
constexpr int kFramesAfter = 20;

std::vector<std::string> lines(const uint8_t* data, size_t size)
{
    std::vector<std::string> out;
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size() && out.size() < kMaxSnapshots)
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start(true);
    fuzz::installServer().clear();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput) return 0;
    const std::vector<std::string> snapshots = lines(data, size);
    fuzz::network(
        [&]
        {
            IntrusivePtr<eng::Scene> scene = eng::Scene::create();
            eng::Director::getInstance()->runWithScene(scene.ptr());
            fuzz::step(1);
            IntrusivePtr<GameBoardOnline> board = GameBoardOnline::create(GameBoardType::opponent, false);
            board->setSessionID(0);
            IntrusivePtr<NullBoardView> view = NullBoardView::create(board);
            board->loadLevel(0, GameMode::online);
            board->onLoadFinished();
            scene->addChild(view.ptr());
            board->startSync(false);
            // The snapshots come from the answers below, not from the reporter's requests.
            OnlineConnector::shared()->stopReportingGameState();
            fuzz::pumpNetwork();
            CommandsDispatcher* dispatcher = CommandsDispatcher::shared();
            for (const std::string& snapshot : snapshots)
            {
                RapidJsonNode answer;
                answer.append_node("result").set<std::string>("ok");
                answer.append_node("game_data").set<std::string>(snapshot);
                dispatcher->onRecieve(true, answer);
                fuzz::step(kFramesPerSnapshot);
            }
            fuzz::step(kFramesAfter);
            board->stopSync();
        });
    fuzz::resetScene();
    fuzz::pumpNetwork();
    return 0;
}
