// Board ticks per second with 300 bullets in flight on the battle fixture level: every bullet's flight step
// (straight and steering, or parabolic) on top of the target pass and the creeps' own frames.

#include "TowerDefenseBase/game/NullBoardView.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/BattleUnitClasses.h"
#include "TowerDefenseBase/game/unit/Bullet.h"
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
#include "ml/ObjectFactory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

// Bullets slow enough (or with a flight long enough) to stay in the air for the whole measurement.
constexpr const char* kLine =
    R"(<unit name="bench_line" unittype="skill" velocity="1" radius="15" trigger_radius="5"
      trajectory="line" steering="yes" bodypart="body" maxtargets="0" turnonattack="no">
  <machine_unit start_state="readyfire">
    <params><state_readyfire havetarget="no"/><state_death duration="0.1"/></params>
    <transitions><readyfire die="death"/><death stop="sleep"/><sleep die="death"/></transitions>
  </machine_unit>
</unit>)";
constexpr const char* kParabolic =
    R"(<unit name="bench_arc" unittype="skill" radius="60" trajectory="parabolic"
      parabolicheight="150" parabolic_duration="100000" maxtargets="0" turnonattack="no">
  <machine_unit start_state="readyfire">
    <params><state_readyfire havetarget="no"/><state_death duration="0.1"/></params>
    <transitions><readyfire die="death"/><death stop="sleep"/><sleep die="death"/></transitions>
  </machine_unit>
</unit>)";

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before anything tries to load it.
    std::ofstream(path) << text;
}

void prepare()
{
    // The benchmark library may call a benchmark function several times per case while it settles
    // on an iteration count, so the static flag keeps the set-up to one run per process.
    static bool done = false;
    if (done) return;
    done = true;
    // The empty sink drops log lines, so that writing them does not count in the measured ticks.
    eng::setLogSink([](const std::string&) {});
    const std::filesystem::path writable = std::filesystem::temp_directory_path() / "bench_bullets";
    writeText(writable / "ini/units/bench/line.xml", kLine);
    writeText(writable / "ini/units/bench/arc.xml", kParabolic);
    auto* files = eng::FileUtils::getInstance();
    files->setResourceRoot(std::string(TD_FIXTURES_DIR) + "/battle/");
    // The bench units are loaded by relative names such as ini/units/bench/line.xml, so the
    // temporary directory they were just written to has to be among the search paths.
    files->setSearchPaths({writable.string() + "/", ""});
    files->setWritablePath(writable.string() + "/");
    Config::shared()->set("isometricValue", "1.5");
    Config::shared()->set("levelMapSize", "1024x768");
    resetIsometricValue();
    UserData::shared()->reload();
    ScoreCounter::shared()->reload();
    mlTowersInfo::shared()->load("ini/towers.xml");
    bookBattleUnitClasses(*Factory::shared());
    // A pinned wall clock keeps the target refresh interval at its start value.
    eng::Clock::setMonotonicOverride(0.0);
}

// 50 creeps stand on the roads and cannot die; 300 bullets fly at them from shooters beside the roads.
void BM_BulletsInFlight(benchmark::State& state)
{
    prepare();
    // The same seed on every call gives the drand48 family the same sequence, which keeps repeated
    // runs comparable.
    srand48(1);
    const bool parabolic = state.range(0) != 0;
    const int bullets = static_cast<int>(state.range(1));

    IntrusivePtr<GameBoard> board = GameBoard::create();
    IntrusivePtr<NullBoardView> layer = NullBoardView::create(board);
    board->loadLevel(0, GameMode::normal);
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(layer);
    eng::Director::getInstance()->runWithScene(scene);
    // A step of zero length lets the director take up the scene before units are created, without
    // passing any time to it.
    eng::Director::getInstance()->mainLoopStep(0.f);

    std::vector<IntrusivePtr<Unit>> creeps;
    for (int i = 0; i < 50; ++i)
    {
        // Creeps alternate between two rows: even ones stand at y 250, odd ones at y 400. The step
        // of 37 modulo 900 spreads them in x without a repeat: creep 1 is at 97, creep 24 at 948,
        // and creep 25 wraps round to 85.
        const float y = i % 2 ? 400.f : 250.f;
        const eng::Vec2 at(60.f + static_cast<float>((i * 37) % 900), y);
        IntrusivePtr<Unit> creep = board->createCreep("soldier", {at, at + eng::Vec2(1.f, 0.f)}, at);
        if (!creep) continue;
        // With no velocity the creep keeps its place on its one-unit route, and the huge health
        // outlasts whatever hits land, so the set of targets stays the same during the run.
        creep->getMover().setDefaultVelocity(0.f);
        creep->setCurrentHealth(1e9f);
        creeps.push_back(creep);
    }
    IntrusivePtr<Unit> shooter = Unit::create(board, "ini/units", "gun1.xml");
    const std::string file = parabolic ? "ini/units/bench/arc.xml" : "ini/units/bench/line.xml";
    for (int i = 0; i < bullets && !creeps.empty(); ++i)
    {
        // Targets are handed out in turn. With all 50 creeps made, 300 bullets come to six per
        // creep; the loop condition stops an empty list from reaching this modulo.
        Unit* target = creeps[static_cast<size_t>(i) % creeps.size()];
        // Even bullets start at y 60 and odd ones at y 700. As 50 is even, bullet and target share
        // parity, so the first group flies up to the row at 250 and the second down to the row at
        // 400.
        const eng::Vec2 start(40.f + static_cast<float>((i * 53) % 940), i % 2 ? 700.f : 60.f);
        IntrusivePtr<Bullet> bullet = Bullet::create(board, file, shooter, target, 0.f, start);
        if (bullet) board->addUnit(bullet);
    }

    const float dt = 1.f / 60.f;
    for (auto _ : state)
        board->update(dt);
    state.SetItemsProcessed(state.iterations());
    // Counted after the timed loop, so the check costs the measurement nothing. A bullet that has
    // left the ready state is no longer counted, so a result below the requested number means the
    // ticks carried a lighter load than the case names.
    int flying = 0;
    for (const auto& unit : board->getUnits(1))
        if (auto* bullet = dynamic_cast<Bullet*>(unit.ptr()))
            if (bullet->current_state_tag() == MachineUnit::state_readyfire) ++flying;
    state.counters["bullets_in_flight"] = static_cast<double>(flying);

    // The director is shared by the whole process, so it is reset here for the next call to start
    // with a scene of its own.
    eng::Director::getInstance()->reset();
}

} // namespace

// The case without bullets is the base line: its time taken from that of a 300-bullet case leaves
// roughly what the bullets cost.
BENCHMARK(BM_BulletsInFlight)
    ->ArgNames({"parabolic", "bullets"})
    ->Args({0, 300})
    ->Args({1, 300})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
