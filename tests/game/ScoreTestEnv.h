#pragma once
// A fresh install for the counter, fuel, award and achievement tests, on the test sandbox: an empty writable
// folder, a resource root of the test's choice (by default the sandbox's scratch folder) and the wall clock
// pinned in UTC.

#include "TowerDefenseBase/support/ScoreByTime.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scheduler.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace scoretest
{

inline std::string fixtures()
{
    return std::string(TD_FIXTURES_DIR) + "/score/";
}

// 2024-03-10 12:00:00 UTC, a Sunday, day of the year 69.
inline constexpr std::time_t kNow = 1710072000;

class ScoreEnvTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useResources(_resources.dir());
        sandbox.pinWallClock(kNow, 0);
        // The first access starts the fuel timer on whatever store is in place; tests start it themselves, so
        // create it now, stop it, and begin from an empty writable folder again.
        ScoreByTime::shared()->stop();
        for (const auto& entry : std::filesystem::directory_iterator(_writable.path()))
            std::filesystem::remove_all(entry.path());
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
    }

    void TearDown() override
    {
        for (auto& [index, tag] : _watched)
            ScoreCounter::shared()->observer(index).remove(tag);
        if (_fuelStarted) ScoreByTime::shared()->stop();
    }

    void useResources(const std::string& root)
    {
        sandbox.resources(root);
        sandbox.searchPaths({""});
    }

    // A content file under the test's own resource root (used after useResources is left at its default).
    void writeContent(const std::string& relative, const std::string& text) { sandbox.write(relative, text); }

    // Starts the fuel system afresh from the user data and content in place.
    ScoreByTime* startFuel()
    {
        _fuelStarted = true;
        ScoreByTime* fuel = ScoreByTime::shared();
        fuel->reload();
        return fuel;
    }

    // Records every value the counter reports; removed in TearDown.
    void watch(unsigned index, std::vector<int>& seen, int tag = 900001)
    {
        _watched.emplace_back(index, tag);
        ScoreCounter::shared()->observer(index).add(tag, [&seen](int value) { seen.push_back(value); });
    }

    // Whole seconds of frames, 60 fixed steps each.
    static void stepSeconds(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            eng::Director::getInstance()->stepFrames(60);
    }

    static ScoreCounter* counters() { return ScoreCounter::shared(); }
    static UserData* store() { return UserData::shared(); }

    testsupport::Sandbox sandbox;
    testsupport::TempDir& _writable = sandbox.writable;
    testsupport::TempDir& _resources = sandbox.scratch;

private:
    std::vector<std::pair<unsigned, int>> _watched;
    bool _fuelStarted = false;
};

} // namespace scoretest
