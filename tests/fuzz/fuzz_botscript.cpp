// A bot script as the opponent board of a bot match gets it: the board asks the server for its script, the
// answer to that file request is the input, and the board plays it on the arena level (nobody watches) for
// a few seconds of battle at the game's fastest speed. Network input: a fatal assertion is a fault.

#include "FuzzSupport.h"

#include "TowerDefenseBase/game/NullBoardView.h"
#include "TowerDefenseBase/online/GameBoardOnline.h"
#include "TowerDefenseBase/online/OnlineConnector.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"

#include <string>

namespace
{
constexpr size_t kMaxInput = 64 * 1024;
// Seconds of battle, played as frames of 1/60 s at this speed.
constexpr float kSeconds = 8.f;
constexpr float kSpeed = 8.f;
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
    fuzz::installServer().answer("/file.php", std::string(reinterpret_cast<const char*>(data), size));
    fuzz::network(
        [&]
        {
            IntrusivePtr<eng::Scene> scene = eng::Scene::create();
            eng::Director::getInstance()->runWithScene(scene.ptr());
            fuzz::step(1);
            IntrusivePtr<GameBoardOnline> board = GameBoardOnline::create(GameBoardType::opponent, true);
            board->setSessionID(0);
            board->loadBot();
            IntrusivePtr<NullBoardView> view = NullBoardView::create(board);
            board->loadLevel(0, GameMode::online);
            board->onLoadFinished();
            scene->addChild(view.ptr());
            fuzz::pumpNetwork();
            board->startSync(true);
            eng::Director::getInstance()->getScheduler()->setTimeScale(kSpeed);
            const int frames = static_cast<int>(kSeconds * 60.f / kSpeed);
            for (int i = 0; i < frames; i += 10)
            {
                fuzz::step(10);
                // A broken script is asked for again: its answer arrives between the frames.
                fuzz::pumpNetwork();
            }
            board->stopSync();
        });
    fuzz::resetScene();
    fuzz::pumpNetwork();
    fuzz::installServer().clear();
    return 0;
}
