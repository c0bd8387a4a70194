// Board ticks on the battle fixture level with many creeps and towers: the target pass, every unit's
// behaviour machine and the death pipeline, as one frame of a crowded battle costs them, headless
// (NullBoardView).
//
// Each size prints the mean tick (the benchmark's time, mean_us), the worst ticks (refresh_us: the mean of
// the ticks that refresh the targets, every 0.1 s; p99_us: the slowest in a hundred; max_us: the single
// slowest, hiccups of the machine included), the heap allocations per tick, and beside them a flat loop doing
// the same work the plain way the machine likes best (the creeps moved along a polyline, every tower
// range-checking them on a uniform grid) with the board's figures as multiples of it: how far the board is
// from the machine's limit.

#include "TowerDefenseBase/game/NullBoardView.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Unit.h"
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

// Every heap allocation of the program is counted, so the benchmark can say how many one tick makes.
namespace
{
std::atomic<long> gAllocations{0};
}

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{

constexpr float kDt = 1.f / 60.f;
constexpr float kMapWidth = 1024.f;
constexpr float kMapHeight = 768.f;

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

// Where the i-th creep and tower of a size stand: creeps spread over both roads, towers in rows beside them.
eng::Vec2 creepPoint(int i)
{
    const float y = i % 2 ? 400.f : 250.f;
    return {40.f + static_cast<float>((i * 37) % 940), y + static_cast<float>(i % 5) * 6.f - 12.f};
}

eng::Vec2 towerPoint(int i)
{
    const float y = i % 2 ? 330.f : 320.f;
    return {60.f + static_cast<float>((i * 53) % 900), i % 4 < 2 ? y : 180.f};
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The same work done the flat way: every creep steps along a two-point polyline (its position recomputed from
// the segment and the distance walked), the creeps are binned into a uniform grid of the towers' range, and
// every tower range-checks (isometric ellipse) the creeps of the cells around it, keeping the first one it
// finds. Returns the mean seconds of one such tick.
double flatLoopTick(int creeps, int towers, float radius)
{
    struct Walker
    {
        float ax, ay, bx, by, length, walked;
        float x, y;
    };
    std::vector<Walker> walkers(static_cast<size_t>(creeps));
    for (int i = 0; i < creeps; ++i)
    {
        const eng::Vec2 at = creepPoint(i);
        walkers[static_cast<size_t>(i)] = {at.x, at.y, at.x + 500.f, at.y, 500.f, 0.f, at.x, at.y};
    }
    std::vector<eng::Vec2> turrets(static_cast<size_t>(towers));
    for (int i = 0; i < towers; ++i)
        turrets[static_cast<size_t>(i)] = towerPoint(i);
    const float cell = std::max(radius, 16.f);
    const int columns = static_cast<int>(kMapWidth / cell) + 2;
    const int rows = static_cast<int>(kMapHeight / cell) + 2;
    std::vector<int> cellStart(static_cast<size_t>(columns * rows + 1));
    std::vector<int> order(static_cast<size_t>(creeps));
    std::vector<int> cellOf(static_cast<size_t>(creeps));
    std::vector<int> targets(static_cast<size_t>(towers));
    std::vector<int> cursor(static_cast<size_t>(columns * rows));
    const float iso = 1.5f;

    auto tick = [&]()
    {
        for (Walker& w : walkers)
        {
            w.walked = std::fmod(w.walked + 0.5f, w.length);
            const float k = w.walked / w.length;
            w.x = w.ax + (w.bx - w.ax) * k;
            w.y = w.ay + (w.by - w.ay) * k;
        }
        std::fill(cellStart.begin(), cellStart.end(), 0);
        for (int i = 0; i < creeps; ++i)
        {
            const Walker& w = walkers[static_cast<size_t>(i)];
            const int cx = std::clamp(static_cast<int>(w.x / cell), 0, columns - 1);
            const int cy = std::clamp(static_cast<int>(w.y / cell), 0, rows - 1);
            cellOf[static_cast<size_t>(i)] = cy * columns + cx;
            ++cellStart[static_cast<size_t>(cy * columns + cx + 1)];
        }
        for (size_t c = 1; c < cellStart.size(); ++c)
            cellStart[c] += cellStart[c - 1];
        std::copy(cellStart.begin(), cellStart.end() - 1, cursor.begin());
        for (int i = 0; i < creeps; ++i)
            order[static_cast<size_t>(cursor[static_cast<size_t>(cellOf[static_cast<size_t>(i)])]++)] = i;
        for (int t = 0; t < towers; ++t)
        {
            const eng::Vec2 p = turrets[static_cast<size_t>(t)];
            const int cx = std::clamp(static_cast<int>(p.x / cell), 0, columns - 1);
            const int cy = std::clamp(static_cast<int>(p.y / cell), 0, rows - 1);
            int found = -1;
            for (int y = std::max(0, cy - 1); y <= std::min(rows - 1, cy + 1) && found < 0; ++y)
                for (int x = std::max(0, cx - 1); x <= std::min(columns - 1, cx + 1) && found < 0; ++x)
                {
                    const int c = y * columns + x;
                    for (int k = cellStart[static_cast<size_t>(c)]; k < cellStart[static_cast<size_t>(c + 1)];
                         ++k)
                    {
                        const Walker& w = walkers[static_cast<size_t>(order[static_cast<size_t>(k)])];
                        const float dx = w.x - p.x;
                        const float dy = (w.y - p.y) * iso;
                        if (dx * dx + dy * dy <= radius * radius)
                        {
                            found = order[static_cast<size_t>(k)];
                            break;
                        }
                    }
                }
            targets[static_cast<size_t>(t)] = found;
        }
        benchmark::DoNotOptimize(targets.data());
    };
    for (int i = 0; i < 20; ++i)
        tick();
    const int reps = std::max(50, 200000 / std::max(1, creeps + towers));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i)
        tick();
    return seconds(start, std::chrono::steady_clock::now()) / reps;
}

// Creeps stand on the roads (so the battle stays crowded however long it runs) and cannot die; towers stand
// in rows beside the roads and fire at them.
void BM_BoardTick(benchmark::State& state)
{
    prepare();
    srand48(1);
    const int creeps = static_cast<int>(state.range(0));
    const int towers = static_cast<int>(state.range(1));

    IntrusivePtr<GameBoard> board = GameBoard::create();
    IntrusivePtr<NullBoardView> view = NullBoardView::create(board);
    board->loadLevel(0, GameMode::normal);
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(view);
    eng::Director::getInstance()->runWithScene(scene);
    eng::Director::getInstance()->mainLoopStep(0.f);

    for (int i = 0; i < creeps; ++i)
    {
        const eng::Vec2 at = creepPoint(i);
        IntrusivePtr<Unit> creep =
            board->createCreep(i % 3 ? "soldier" : "tank", {at, at + eng::Vec2(1.f, 0.f)}, at);
        if (!creep) continue;
        creep->getMover().setDefaultVelocity(0.f);
        creep->setCurrentHealth(1e9f);
    }
    float radius = 0.f;
    for (int i = 0; i < towers; ++i)
    {
        IntrusivePtr<Unit> tower = board->buildTower("tesla", 1 + i % 3, nullptr);
        tower->setPosition(towerPoint(i));
        board->addUnit(tower);
        radius = std::max(radius, tower->getRadius());
    }
    // Settle: every unit past its entry, the first targets taken, the lists' storage grown.
    for (int i = 0; i < 120; ++i)
        board->update(kDt);

    double worst = 0.0;
    double total = 0.0;
    std::vector<double> times;
    times.reserve(1 << 20);
    double refreshTotal = 0.0;
    long refreshTicks = 0;
    long ticks = 0;
    const long allocationsBefore = gAllocations.load();
    for (auto _ : state)
    {
        const auto a = std::chrono::steady_clock::now();
        board->update(kDt);
        const auto b = std::chrono::steady_clock::now();
        const double t = seconds(a, b);
        worst = std::max(worst, t);
        total += t;
        if (times.size() < times.capacity()) times.push_back(t);
        // Ticks of the target pass are the slow ones: 0.1 s at 1/60 s a tick is every sixth.
        if (ticks % 6 == 5)
        {
            refreshTotal += t;
            ++refreshTicks;
        }
        ++ticks;
    }
    const long allocations = gAllocations.load() - allocationsBefore;
    const double flat = flatLoopTick(creeps, towers, radius);
    const double mean = ticks ? total / static_cast<double>(ticks) : 0.0;

    state.counters["units"] = static_cast<double>(board->getUnits(0).size() + board->getUnits(1).size());
    state.counters["mean_us"] = mean * 1e6;
    // The refresh ticks are the worst ones; the single slowest tick also catches the machine's own hiccups.
    const double refresh = refreshTicks ? refreshTotal / static_cast<double>(refreshTicks) : 0.0;
    state.counters["refresh_us"] = refresh * 1e6;
    state.counters["max_us"] = worst * 1e6;
    // The slowest tick in a hundred, which the machine's hiccups do not reach.
    if (!times.empty())
    {
        const size_t k = std::min(times.size() - 1, times.size() * 99 / 100);
        std::nth_element(times.begin(), times.begin() + static_cast<long>(k), times.end());
        state.counters["p99_us"] = times[k] * 1e6;
    }
    state.counters["allocs_per_tick"] =
        ticks ? static_cast<double>(allocations) / static_cast<double>(ticks) : 0.0;
    state.counters["flat_us"] = flat * 1e6;
    // The board's mean and worst tick as multiples of the flat loop's.
    state.counters["mean_x_flat"] = flat > 0.0 ? mean / flat : 0.0;
    state.counters["refresh_x_flat"] = flat > 0.0 ? refresh / flat : 0.0;

    eng::Director::getInstance()->reset();
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int creeps : {100, 1000, 3000, 10000})
        for (int towers : {30, 100, 300, 1000})
            b->Args({creeps, towers});
}

} // namespace

BENCHMARK(BM_BoardTick)->Apply(sizes)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
