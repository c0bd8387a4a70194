#pragma once
// Shared by the unit, behaviour machine and tower table tests, on the test sandbox: a resource root over the
// battle fixtures (with the scratch folder searched first for one-off definition files), units whose node
// events are traced, and a board that records what units report to it.

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Ref.h"
#include "ml/Events.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace unittest
{

inline std::string fixtures()
{
    return std::string(TD_FIXTURES_DIR) + "/battle/";
}

inline constexpr float kFrame = 1.f / 60.f;

// Appends the name of the list it belongs to whenever that list runs.
class EventRecorder : public EventBase
{
public:
    EventRecorder(std::string name, std::vector<std::string>* log) : _name(std::move(name)), _log(log) {}
    void execute(NodeExt* context) override { _log->push_back(_name); }
    std::string getParam(const std::string& name) override { return std::string(); }

private:
    std::string _name;
    std::vector<std::string>* _log;
};

// A unit whose node events can be traced and whose damage notifications are counted.
class ProbeUnit : public Unit
{
public:
    // From now on every run of the named lists is appended to events (lists are created when missing).
    void trace(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            NodeExt::_events[name].push_back(make_intrusive<EventRecorder>(name, &events));
    }
    void on_damage(float amount) override { damages.push_back(amount); }

    std::vector<std::string> events;
    std::vector<float> damages;
};

// A board that records the unit's calls; nothing else of the battle runs.
class RecordingBoard : public GameBoard
{
public:
    struct Hit
    {
        Unit* damager;
        Unit* victim;
        float amount;
    };

    bool updateUnitSkills(Unit* unit, float dt) override
    {
        ++skillPasses;
        return suspend;
    }
    void onDamage(Unit* damager, Unit* victim, float amount) override
    {
        hits.push_back({damager, victim, amount});
    }
    void onKill(Unit* killer, Unit* victim) override { kills.emplace_back(killer, victim); }

    bool suspend = false;
    int skillPasses = 0;
    std::vector<Hit> hits;
    std::vector<std::pair<Unit*, Unit*>> kills;
};

class UnitEnvTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sandbox.resources(fixtures());
        sandbox.searchPaths({_scratch.dir(), ""});
    }

    void TearDown() override {}

    // A one-off content file, found before the fixtures (path relative to the resource root).
    void writeContent(const std::string& relative, const std::string& text) { sandbox.write(relative, text); }

    template <class T = ProbeUnit>
    IntrusivePtr<T> makeUnit(const std::string& file, GameBoard* board = nullptr,
                             const Unit* previous = nullptr)
    {
        auto unit = make_intrusive<T>();
        const bool ok =
            previous ? unit->init(board, "ini/units", file, previous) : unit->init(board, "ini/units", file);
        EXPECT_TRUE(ok) << file;
        return unit;
    }

    static void step(Unit* unit, int frames, float dt = kFrame)
    {
        for (int i = 0; i < frames; ++i)
            unit->update(dt);
    }

    testsupport::Sandbox sandbox;
    testsupport::TempDir& _writable = sandbox.writable;
    testsupport::TempDir& _scratch = sandbox.scratch;
};

} // namespace unittest
