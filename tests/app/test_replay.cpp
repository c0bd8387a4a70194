// Replays of battles played on the battle screen by taps: the recording made while a person plays (a wave
// called from its icon, a tower built through its menu, a wave called early) is played again by tdsim and by
// tdgame, headless and without the screen's taps, to the same final state.

#include "SceneTestSupport.h"
#include "support/Sandbox.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/Replay.h"
#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/scenes/MainGS.h"
#include "TowerDefenseBase/scenes/gamegs/GameInterface.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/gamegs/MenuTower.h"
#include "TowerDefenseBase/scenes/gamegs/WaveIcon.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/LevelParams.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/ScoreByTime.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "app/ApplicationShell.h"
#include "app/ReplaySession.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/Language.h"
#include "ml/MenuItem.h"
#include "ml/SmartScene.h"
#include "ml/macroses.h"

#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/InputInjector.h"
#include "engine/Menu.h"
#include "engine/Scheduler.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cinttypes>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#if defined(TD_TDSIM_EXE) && defined(TD_TDGAME_EXE)

namespace
{

namespace fs = std::filesystem;

constexpr long kSeed = 777;
constexpr float kFrame = 1.f / 60.f;

using scenetest::shown;
using scenetest::worldOf;

// Standard output of the command; its exit status in `status`.
std::string run(const std::string& command, int& status)
{
    testsupport::TempDir logs;
    const std::string out = (logs.path() / "out").string();
    const int raw = std::system((command + " > '" + out + "' 2>&1 < /dev/null").c_str());
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return testsupport::readFile(out);
}

// The replay in `file` played headless by tdsim and by tdgame (at `speed`) ends at `hash` in both.
void expectReplaysInTdsimAndTdgame(const std::string& file, uint64_t hash, int speed)
{
    char expected[64];
    std::snprintf(expected, sizeof expected, "final state hash %016" PRIx64, hash);
    int status = -1;
    const std::string sim = run(std::string("'") + TD_TDSIM_EXE + "' --quiet --resources '" + TD_CONTENT_DIR +
                                    "' --replay '" + file + "'",
                                status);
    EXPECT_EQ(status, 0) << sim;
    EXPECT_NE(sim.find(expected), std::string::npos) << sim;

    const std::string game =
        run(std::string("'") + TD_TDGAME_EXE + "' --headless --resources '" + TD_CONTENT_DIR +
                "' --replay '" + file + "' --replay-speed " + std::to_string(speed),
            status);
    EXPECT_EQ(status, 0) << game;
    EXPECT_NE(game.find(expected), std::string::npos) << game;
    EXPECT_NE(game.find("the state matches the recording"), std::string::npos) << game;
}

class ReplayOfTapsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!scenetest::hasGeneratedArt()) GTEST_SKIP() << "needs the generated placeholder art";
        ASSERT_TRUE(scenetest::startWithShippedContent(_sandbox));
        eng::Clock::setNowOverride(1700000000);
        ScoreByTime::shared()->reload();
        LevelParams::shared()->reload();
    }

    void TearDown() override { _session.reset(); }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            eng::Director::getInstance()->mainLoopStep(kFrame);
            if (_session) _session->frame();
        }
    }
    bool waitFor(const std::function<bool()>& condition, float limit)
    {
        for (float waited = 0.f; waited < limit; waited += kFrame)
        {
            if (condition()) return true;
            frames(1);
        }
        return condition();
    }
    GameScene* battle() const
    {
        return dynamic_cast<GameScene*>(eng::Director::getInstance()->getRunningScene());
    }
    GameLayer* layer() const { return battle() ? battle()->getGameLayer() : nullptr; }
    GameBoard* board() const { return layer() ? layer()->getGameBoard() : nullptr; }
    GameInterface* ui() const { return layer() ? layer()->getInterface() : nullptr; }

    void tap(const eng::Node* node, const std::string& what)
    {
        ASSERT_NE(node, nullptr) << what;
        ASSERT_TRUE(shown(node)) << what << " is not shown";
        eng::InputInjector::tap(worldOf(node));
        frames(1);
    }
    // The next wave called from its icon, tapped (again, as a person does, until the wave comes).
    bool tapWaveIcon()
    {
        const unsigned before = board()->getWaveGenerator().getWaveIndex();
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            WaveIcon* icon = nullptr;
            if (!waitFor(
                    [&]
                    {
                        const auto& icons = ui()->getWaveIcons();
                        icon = icons.empty() ? nullptr : icons.front().ptr();
                        return icon && shown(icon->getIcon());
                    },
                    30.f))
                return false;
            tap(icon->getIcon(), "the wave icon");
            if (waitFor([&] { return board()->getWaveGenerator().getWaveIndex() != before; }, 0.5f))
                return true;
        }
        return false;
    }
    // A tower built through the place's menu: a tap on the place, one on the tower's item, one on confirm.
    bool build(const std::string& tower)
    {
        TowerPlace* place = nullptr;
        for (const auto& p : layer()->getTowerPlaces())
            if (p->getActive()) place = p;
        if (!place) return false;
        const eng::Vec2 point = place->getPosition();
        MenuCreateTower* menu = layer()->getMenuCreateTower();
        for (int attempt = 0; attempt < 20 && menu->isHidden(); ++attempt)
        {
            eng::InputInjector::tap(layer()->getScroller()->convertToWorldSpace(point));
            frames(15);
        }
        if (menu->isHidden()) return false;
        tap(menu->getTowerItem(tower, true), "the build item");
        tap(menu->getConfirm(), "the build confirm");
        return board()->getTowerInLocation(point) != nullptr;
    }

    testsupport::Sandbox _sandbox;
    ApplicationShell _shell;
    std::unique_ptr<ReplaySession> _session;
};

TEST_F(ReplayOfTapsTest, ABattlePlayedByTapsReplaysToItsStateInTdsimAndTdgame)
{
    testsupport::TempDir dir;
    const std::string file = (dir.path() / "taps.jsonl").string();
    // The profile of a player who has the gun (the replay carries it).
    UserData::shared()->tower_upgradeLevel("gun", 2);
    ASSERT_TRUE(UserData::shared()->save());
    _session = ReplaySession::record(file, kSeed);
    ASSERT_TRUE(_shell.applicationDidFinishLaunching(kSeed));
    // As a player arrives: past the splash, at the main menu, which then opens the battle.
    ASSERT_TRUE(waitFor(
        [&]
        {
            auto* scene = dynamic_cast<SmartScene*>(eng::Director::getInstance()->getRunningScene());
            auto* menu = scene ? dynamic_cast<MainGS*>(scene->getMainLayer()) : nullptr;
            return menu && menu->isLoadedResources() && menu->getMainMenu() &&
                   menu->getMainMenu()->isEnabled();
        },
        10.f))
        << "the main menu never took input";
    ASSERT_TRUE(_shell.openBattle(0, GameMode::normal));
    ASSERT_TRUE(waitFor([&] { return board() && ui(); }, 30.f)) << "the battle never opened";
    frames(2);

    ASSERT_TRUE(tapWaveIcon()) << "the first wave is called from its icon";
    ASSERT_TRUE(build("gun"));
    frames(60 * 10);
    // The next wave's icon, tapped early (the bonus is an input too).
    ASSERT_TRUE(tapWaveIcon());
    frames(60 * 5);
    const uint64_t hash = board()->stateHash();
    _session->finish();

    replay::ReplayFile recorded;
    std::string error;
    ASSERT_TRUE(replay::ReplayFile::read(file, recorded, error)) << error;
    EXPECT_TRUE(recorded.waveIcons);
    EXPECT_EQ(recorded.result, "stopped");
    EXPECT_EQ(recorded.endHash, hash);
    int builds = 0, waves = 0;
    for (const replay::ReplayEvent& e : recorded.events)
    {
        builds += e.type == "build";
        waves += e.type == "wave";
    }
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(waves, 2);

    expectReplaysInTdsimAndTdgame(file, hash, 4);
}

// A battle the auto player plays in tdsim replays, without it, to the recorded state both in tdsim and in the
// game's window build.
TEST_F(ReplayOfTapsTest, AnAutoPlayedTdsimBattleReplaysToItsStateInTdsimAndTdgame)
{
    testsupport::TempDir dir;
    const std::string file = (dir.path() / "auto.jsonl").string();
    int status = -1;
    const std::string recorded =
        run(std::string("'") + TD_TDSIM_EXE + "' --quiet --resources '" + TD_CONTENT_DIR +
                "' --level 1 --seed 3 --time-limit 90 --record '" + file + "'",
            status);
    ASSERT_EQ(status, 0) << recorded;
    replay::ReplayFile replayFile;
    std::string error;
    ASSERT_TRUE(replay::ReplayFile::read(file, replayFile, error)) << error;
    ASSERT_FALSE(replayFile.events.empty()) << "the auto player built nothing";

    expectReplaysInTdsimAndTdgame(file, replayFile.endHash, 8);
}

} // namespace

#endif
