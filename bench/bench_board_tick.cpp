// Board ticks per second on the battle fixture level with many creeps and towers: the target pass, every
// unit's behaviour machine and the death pipeline, as one frame of a crowded battle costs them.

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Clock.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "ml/Config.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

void prepare()
{
    static bool done = false;
    if (done) return;
    done = true;
    eng::setLogSink([](const std::string&) {});
    auto* files = eng::FileUtils::getInstance();
    files->setResourceRoot(std::string(TD_FIXTURES_DIR) + "/battle/");
    files->setSearchPaths({""});
    const std::filesystem::path writable = std::filesystem::temp_directory_path() / "bench_board_tick";
    std::filesystem::create_directories(writable);
    files->setWritablePath(writable.string());
    Config::shared()->set("isometricValue", "1.5");
    Config::shared()->set("levelMapSize", "1024x768");
    resetIsometricValue();
    UserData::shared()->reload();
    UserData::shared()->tower_upgradeLevel("tesla", 3);
    ScoreCounter::shared()->reload();
    mlTowersInfo::shared()->load("ini/towers.xml");
    // A pinned wall clock keeps the target refresh interval at its start value.
    eng::Clock::setMonotonicOverride(0.0);
}

// Creeps stand spread over both roads (so the battle stays crowded however long it runs) and cannot die;
// towers stand in rows beside the roads and fire at them.
void BM_BoardTick(benchmark::State& state)
{
    prepare();
    srand48(1);
    const int creeps = static_cast<int>(state.range(0));
    const int towers = static_cast<int>(state.range(1));

    IntrusivePtr<GameBoard> board = GameBoard::create();
    IntrusivePtr<GameLayer> layer = GameLayer::create(nullptr, board);
    board->setLayer(layer);
    board->loadLevel(0, GameMode::normal);
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(layer);
    eng::Director::getInstance()->runWithScene(scene);
    eng::Director::getInstance()->mainLoopStep(0.f);

    for (int i = 0; i < creeps; ++i)
    {
        const float y = i % 2 ? 400.f : 250.f;
        const eng::Vec2 at(40.f + static_cast<float>((i * 37) % 940),
                           y + static_cast<float>(i % 5) * 6.f - 12.f);
        IntrusivePtr<Unit> creep =
            board->createCreep(i % 3 ? "soldier" : "tank", {at, at + eng::Vec2(1.f, 0.f)}, at);
        if (!creep) continue;
        creep->getMover().setDefaultVelocity(0.f);
        creep->setCurrentHealth(1e9f);
    }
    for (int i = 0; i < towers; ++i)
    {
        IntrusivePtr<Unit> tower = board->buildTower("tesla", 1 + i % 3, nullptr);
        const float y = i % 2 ? 330.f : 320.f + 0.f;
        tower->setPosition({60.f + static_cast<float>((i * 53) % 900), i % 4 < 2 ? y : 180.f});
        board->addUnit(tower);
    }

    const float dt = 1.f / 60.f;
    for (auto _ : state)
        board->update(dt);
    state.SetItemsProcessed(state.iterations());
    state.counters["units"] = static_cast<double>(board->getUnits(0).size() + board->getUnits(1).size());

    eng::Director::getInstance()->reset();
}

} // namespace

BENCHMARK(BM_BoardTick)->Args({50, 10})->Args({200, 30})->Args({500, 60})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
