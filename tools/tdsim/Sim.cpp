#include "Sim.h"

#include "TowerDefenseBase/game/LevelCheck.h"
#include "engine/XmlFile.h"

#include "TowerDefenseBase/game/NullBoardView.h"
#include "TowerDefenseBase/game/Replay.h"
#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "TowerDefenseBase/scenes/gamegs/AutoPlayer.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "app/ApplicationShell.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "ml/loadxml/xmlLoader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

namespace tdsim
{

int WaveRow::creepsLeaked() const
{
    int total = 0;
    for (const auto& [name, count] : leaks)
        total += count;
    return total;
}

namespace
{

namespace fs = std::filesystem;

// Pinned wall clocks: the board's tick measures its own duration on the monotonic clock (a slow tick spaces
// target refreshes out), and the start time of a battle is a calendar reading.
constexpr double kPinnedMonotonic = 1000.0;
constexpr std::time_t kPinnedNow = 1700000000;
constexpr int kProgressSteps = 4096;
// Steps allowed between the launch and the first battle step before a run counts as stalled.
constexpr long kLoadingSteps = 600;

std::string levelFile(int level)
{
    return "ini/maps/map" + std::to_string(level) + ".xml";
}

// The wave section the board reads in that mode.
const char* wavesSection(int mode)
{
    switch (mode)
    {
    case 2:
        return "waves_hard";
    case 3:
        return "waves_survival";
    default:
        return "waves";
    }
}

std::string makeTemporaryFolder()
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "tdsim-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return std::string();
    return pattern;
}

std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// The view of a run's battle: nobody sees it, but it follows every creep from its birth to its death or its
// way out, for the wave it came with.
class SimView : public NullBoardView
{
public:
    static IntrusivePtr<SimView> create(GameBoard* board)
    {
        auto view = make_intrusive<SimView>();
        return view->init(board) ? view : nullptr;
    }

    struct Creep
    {
        int wave = 0;
        std::string name;
        // What it costs the player when it gets through (flyers that leave the map cost nothing).
        int lifeCost = 0;
    };
    // Creeps on the road, by unit id.
    std::map<int, Creep> live;
    // Per wave index: kills, and leaks by kind.
    std::map<int, int> kills;
    std::map<int, std::map<std::string, int>> leaks;
    // Per wave index: the lives its creeps took getting through.
    std::map<int, int> livesCost;

    // Creeps that left the road without dying, and cost lives doing so, got through.
    void collectLeaks()
    {
        if (live.empty()) return;
        _onRoad.clear();
        for (const auto& unit : getGameBoard()->getUnits(0))
            _onRoad.insert(unit->getId());
        for (auto it = live.begin(); it != live.end();)
        {
            if (_onRoad.count(it->first))
            {
                ++it;
                continue;
            }
            if (it->second.lifeCost > 0)
            {
                leaks[it->second.wave][it->second.name] += 1;
                livesCost[it->second.wave] += it->second.lifeCost;
            }
            it = live.erase(it);
        }
    }

protected:
    void onBoardEvent(const BattleEvent& event) override
    {
        Unit* unit = event.unit.ptr();
        if (!unit || unit->getType() != UnitType::creep) return;
        switch (event.kind)
        {
        case BattleEvent::Kind::unitCreated:
            live[unit->getId()] = {static_cast<int>(getGameBoard()->getWaveGenerator().getWaveIndex()),
                                   unit->getName(), static_cast<int>(unit->getLifeCost())};
            break;
        case BattleEvent::Kind::unitDied:
        {
            auto it = live.find(unit->getId());
            if (it == live.end()) break;
            if (_killed.insert(unit->getId()).second) kills[it->second.wave] += 1;
            _dying[unit->getId()] = it->second;
            live.erase(it);
            break;
        }
        case BattleEvent::Kind::deathCanceled:
        {
            // Healed back: on the road again, and its kill (counted once) stands.
            auto it = _dying.find(unit->getId());
            if (it != _dying.end()) live[unit->getId()] = it->second;
            break;
        }
        default:
            break;
        }
    }

private:
    std::set<int> _onRoad;
    std::set<int> _killed;
    std::map<int, Creep> _dying;
};

// One run's battle: a board shown by nobody, in a scene pushed over the map's stand-in.
struct Battle
{
    IntrusivePtr<GameBoard> board;
    IntrusivePtr<SimView> view;
    IntrusivePtr<eng::Scene> scene;
};

Battle buildBattle(int level, GameMode mode, bool autoPlay)
{
    Battle battle;
    battle.board = GameBoard::create();
    // Kept lives hold only where the board itself spares the home bases.
    battle.board->setAutoPlay(autoPlay);
    battle.view = SimView::create(battle.board);
    battle.scene = eng::Scene::create();
    battle.scene->setName("tdsimBattle");
    battle.scene->addChild(battle.view);
    battle.board->loadLevel(level, mode);
    battle.board->onLoadFinished();
    return battle;
}

// The campaign map as the auto player sees it: the battle is pushed over a plain scene and popped back to it.
class MapStandIn : public GameServices
{
public:
    MapStandIn(eng::Scene* map, int level, Battle& battle, bool keepLives)
        : _map(map), _level(level), _battle(battle), _keepLives(keepLives)
    {
    }

    bool isMapPresent() override { return eng::Director::getInstance()->getRunningScene() == _map; }
    int mapSelectedLevel() override { return _level; }
    void runLevelFromMap(int level, GameMode mode) override
    {
        _battle = buildBattle(level, mode, _keepLives);
        eng::Director::getInstance()->pushScene(_battle.scene);
    }
    GameBoard* runningBattleBoard() override
    {
        if (!_battle.scene || eng::Director::getInstance()->getRunningScene() != _battle.scene.ptr())
            return nullptr;
        return _battle.board.ptr();
    }

private:
    eng::Scene* _map;
    int _level;
    Battle& _battle;
    // Kept lives hold only where the board itself spares the home bases.
    bool _keepLives;
};

int towersOnBoard(const GameBoard& board, std::map<std::pair<std::string, int>, int>* byKind = nullptr)
{
    int count = 0;
    for (const auto& unit : board.getUnits(1))
        if (unit->getType() == UnitType::tower)
        {
            ++count;
            if (byKind) (*byKind)[{unit->getName(), static_cast<int>(unit->getLevel())}] += 1;
        }
    return count;
}

} // namespace

void pinClocks()
{
    eng::Clock::setMonotonicOverride(kPinnedMonotonic);
    eng::Clock::setNowOverride(kPinnedNow);
}

void resetEngineForRun()
{
    auto* director = eng::Director::getInstance();
    director->reset();
    eng::PoolManager::drain();
    director->getScheduler()->unscheduleAll();
    director->getScheduler()->setTimeScale(1.f);
    pinClocks();
}

Simulator::Simulator(const Options& options)
    : _options(options), _userData(std::make_unique<pugi::xml_document>())
{
}

namespace
{

// Battle steps past a replay's last tick before it counts as lost in the loading.
constexpr long kReplaySlack = 600;

} // namespace

bool Simulator::replay(const replay::ReplayFile& file, ReplayResult& out, std::string& error)
{
    const std::string differs = replay::ContentLog::verify(file.content);
    if (!differs.empty())
    {
        error = "the replay was recorded against other content: " + differs;
        return false;
    }
    resetBetweenRuns();
    // The player's profile as the recorded battle began (laboratory levels, heroes, bonus items).
    if (!file.profile.empty() && !UD::Doc.load_string(file.profile.c_str()))
    {
        error = "the replay's profile is not XML";
        return false;
    }
    ScoreCounter::shared()->reload();
    mlTowersInfo::shared()->load("ini/towers.xml");

    auto* director = eng::Director::getInstance();
    const float step = static_cast<float>(director->getAnimationInterval());
    IntrusivePtr<eng::Scene> map = eng::Scene::create();
    director->runWithScene(map);
    director->mainLoopStep(0.f);

    replay::ReplayPlayer player(file);
    GameBoard::setLoadObserver([&player](GameBoard& board) { player.attach(board); });
    Battle battle = buildBattle(file.level, static_cast<GameMode>(file.mode), file.autoPlay);
    GameBoard::setLoadObserver(nullptr);
    director->pushScene(battle.scene);
    long steps = 0;
    while (!player.isDone() && steps < file.endTick + kReplaySlack)
    {
        director->mainLoopStep(step);
        ++steps;
    }
    out.ticks = battle.board->getTick();
    out.recordedHash = file.endHash;
    out.result = file.result;
    if (player.isDone())
    {
        out.divergence = player.divergence();
        out.stateHash = player.finalHash();
    }
    else
    {
        out.stateHash = battle.board->stateHash();
        out.divergence = "the battle never reached the recorded tick " + std::to_string(file.endTick);
    }
    battle = Battle();
    director->reset();
    eng::PoolManager::drain();
    return true;
}

Simulator::~Simulator()
{
    GameBoard::setLoadObserver(nullptr);
    eng::Director::getInstance()->reset();
    eng::PoolManager::drain();
    if (_content) _content->uninstall();
    if (_temporaryWritable && !_writable.empty())
    {
        std::error_code ec;
        fs::remove_all(_writable, ec);
    }
}

bool Simulator::start(std::string& error, bool& usage)
{
    usage = false;
    std::error_code ec;
    if (!fs::is_directory(_options.resources, ec))
    {
        error = "resource folder " + _options.resources + " does not exist";
        usage = true;
        return false;
    }
    if (_options.writable.empty())
    {
        _writable = makeTemporaryFolder();
        _temporaryWritable = !_writable.empty();
        if (_writable.empty())
        {
            error = "cannot make a temporary writable folder";
            return false;
        }
    }
    else
    {
        if (!fs::is_directory(_options.writable, ec))
        {
            error = "the writable folder " + _options.writable + " does not exist";
            usage = true;
            return false;
        }
        // The given folder is a starting profile: the game plays on a copy in a temporary folder, since
        // battles save their results as they end and the player's own files must stay as they are.
        _writable = makeTemporaryFolder();
        _temporaryWritable = !_writable.empty();
        if (_writable.empty())
        {
            error = "cannot make a temporary writable folder";
            return false;
        }
        for (const auto& entry : fs::directory_iterator(_options.writable, ec))
            if (entry.is_regular_file(ec))
                fs::copy_file(entry.path(), fs::path(_writable) / entry.path().filename(),
                              fs::copy_options::overwrite_existing, ec);
    }
    _writable = withSlash(fs::absolute(_writable).string());

    auto* files = eng::FileUtils::getInstance();
    files->setResourceRoot(fs::absolute(_options.resources).string());
#ifdef TD_GENERATED_CONTENT_DIR
    // Placeholder art, fonts and sounds made by the build; a file under the resource root hides the generated
    // one.
    files->addResourceRoot(TD_GENERATED_CONTENT_DIR);
#endif
    files->setWritablePath(_writable);
    if (!_options.record.empty())
    {
        _content = std::make_unique<replay::ContentLog>();
        _content->install();
    }

    pinClocks();

    ApplicationShell shell;
    if (!shell.applicationDidFinishLaunching(_options.seed))
    {
        error = "the game's start-up failed";
        return false;
    }
    // The loading scene of the game loads these before every battle; deaths and blasts animate through them.
    LoadLevelScene::loadResourceGroup(LoadLevelScene::kLayout, "game");
    const std::string level = levelFile(_options.level);
    if (!files->isFileExist(level))
    {
        error = "level " + std::to_string(_options.level) + " has no file " + level + " under " +
                _options.resources;
        usage = true;
        return false;
    }
    // A level is played only in the modes it has waves for; without them the battle would be lost at once.
    pugi::xml_document doc;
    eng::XmlError parse;
    if (eng::readXmlFile(doc, level, &parse) != eng::XmlRead::ok)
    {
        error = "level file " + level + " is not XML (" +
                eng::contentMessage(level, parse.line, parse.column, true, parse.message) + ")";
        return false;
    }
    const char* section = wavesSection(_options.mode);
    if (!doc.document_element().child(section))
    {
        error = "level " + std::to_string(_options.level) + " has no <" + section +
                "> section: it is not played in mode " + std::to_string(_options.mode) + " (" +
                gameModeName(_options.mode) + ")";
        usage = true;
        return false;
    }

    // A level that could only be played on defaults is refused, never played.
    const std::string refusal = levelRefusal(_options.level, static_cast<GameMode>(_options.mode));
    if (!refusal.empty())
    {
        error = "level " + std::to_string(_options.level) + " is refused: " + refusal;
        return false;
    }

    // Every run starts from the user data as the start-up left it in memory; nothing is written back.
    _userData->reset(UD::Doc);
    return true;
}

void Simulator::resetBetweenRuns()
{
    // Nothing of the start-up screens or of an earlier battle may go on ticking.
    resetEngineForRun();

    UserData::shared()->reload();
    UD::Doc.reset(*_userData);
    ScoreCounter::shared()->reload();
    mlTowersInfo::shared()->load("ini/towers.xml");
    if (_options.labLevel)
        for (const auto& [name, info] : mlTowersInfo::shared()->getTowers())
        {
            // No tower goes past its own top: the laboratory sells no level beyond it either.
            const int top = std::max(1, mlTowersInfo::shared()->getLaboratoryTopLevel(name));
            UserData::shared()->tower_upgradeLevel(name, std::min(*_options.labLevel, top));
        }
    Achievements::shared()->load();
    GameBoard::heroesOnLevel.clear();
}

RunResult Simulator::run(int runNumber, long seed, const std::function<void(const Progress&)>& progress,
                         const std::function<bool()>& stop)
{
    resetBetweenRuns();
    auto* director = eng::Director::getInstance();
    const float step = static_cast<float>(director->getAnimationInterval());
    const double stepSeconds = director->getAnimationInterval();
    const GameMode mode = static_cast<GameMode>(_options.mode);

    RunResult result;
    result.run = runNumber;
    result.seed = seed;

    // The campaign map's stand-in: the battle is pushed over it and popped back to it.
    IntrusivePtr<eng::Scene> map = eng::Scene::create();
    map->setName("tdsimMap");
    director->runWithScene(map);
    director->mainLoopStep(0.f);

    Battle battle;
    auto screens =
        std::make_shared<MapStandIn>(map.ptr(), static_cast<int>(_options.level), battle, _options.keepLives);

    // As the map's developer keys start it: from the selected level, one level only, normal speed; the extra
    // reference is the one it gives up when it ends.
    IntrusivePtr<AutoPlayer> player = AutoPlayer::create(true, true, 1, _options.keepLives, screens);
    player->retain();
    player->setGameMode(mode);
    // The auto player seeds from the clock; the run's seed replaces that.
    srand48(seed);
    std::unique_ptr<replay::ReplayRecorder> recorder;
    if (!_options.record.empty())
    {
        recorder = std::make_unique<replay::ReplayRecorder>(seed, _content.get());
        GameBoard::setLoadObserver(
            [rec = recorder.get()](GameBoard& board)
            {
                if (!rec->isAttached()) rec->attach(board);
            });
    }

    const auto wallStart = std::chrono::steady_clock::now();
    ScoreCounter* scores = ScoreCounter::shared();
    long battleSteps = 0;
    long idleSteps = 0;
    long sinceReport = 0;
    bool finished = false;
    unsigned lastWave = 0;
    WaveRow* openWave = nullptr;
    // The figures where the next wave's row starts: the battle's start, then the end of the previous row, so
    // that what is bought before the first wave counts with it and the rows add up to the run.
    WaveRow mark;

    auto closeWave = [&]()
    {
        if (!openWave || !battle.board) return;
        const FinishLevelParams& params = battle.board->getFinishParams();
        openWave->endSeconds = static_cast<double>(battleSteps) * stepSeconds;
        openWave->livesEnd = scores->getMoney(ScoreId::lives);
        openWave->moneyEnd = scores->getMoney(ScoreId::battleMoney);
        openWave->moneySpent = params.moneySpent - mark.moneySpent;

        openWave->score = params.score;
        mark.livesStart = openWave->livesEnd;
        mark.moneyStart = openWave->moneyEnd;
        mark.moneySpent = params.moneySpent;
        mark.creepsKilled = params.creepsKilled;
        openWave = nullptr;
    };
    auto capture = [&](const char* outcome)
    {
        closeWave();
        const GameBoard& board = *battle.board;
        const FinishLevelParams& params = board.getFinishParams();
        result.result = outcome;
        result.stars = finished ? params.stars : 0;
        result.livesLeft = finished ? params.livesLeft : scores->getMoney(ScoreId::lives);
        result.livesStart = params.livesStart;
        result.wavesFinished = params.wavesFinished;
        result.wavesTotal = static_cast<int>(board.getWaveGenerator().getWavesCount());
        result.wavesReached = result.waves.empty() ? 0 : result.waves.back().wave;
        result.endless = board.getWaveGenerator().isInfinityMode();
        result.moneySpent = params.moneySpent;
        result.score = params.score;
        result.creepsKilled = params.creepsKilled;
        result.towers = towersOnBoard(board, &result.towersByKind);
        // Kills and leaks by the wave the creep came with.
        battle.view->collectLeaks();
        for (WaveRow& row : result.waves)
        {
            row.creepsKilled = 0;
            row.livesCost = 0;
            row.leaks.clear();
        }
        if (!result.waves.empty())
        {
            auto rowOf = [&result](int wave) -> WaveRow&
            {
                for (WaveRow& row : result.waves)
                    if (row.wave == wave) return row;
                return result.waves.front();
            };
            for (const auto& [wave, count] : battle.view->kills)
                rowOf(wave).creepsKilled += count;
            for (const auto& [wave, cost] : battle.view->livesCost)
                rowOf(wave).livesCost += cost;
            for (const auto& [wave, kinds] : battle.view->leaks)
                for (const auto& [name, count] : kinds)
                    rowOf(wave).leaks[name] += count;
        }
        result.stateHash = board.stateHash();
    };

    while (!player->hasEnded())
    {
        director->mainLoopStep(step);
        const bool inBattle = battle.board && screens->runningBattleBoard() != nullptr;
        if (!inBattle || finished)
        {
            if (!battle.board && ++idleSteps > kLoadingSteps)
            {
                result.result = "stalled";
                break;
            }
            continue;
        }
        ++battleSteps;
        GameBoard& board = *battle.board;
        battle.view->collectLeaks();
        if (battleSteps == 1)
        {
            mark.livesStart = scores->getMoney(ScoreId::lives);
            mark.moneyStart = scores->getMoney(ScoreId::battleMoney);
            mark.moneySpent = board.getFinishParams().moneySpent;
            mark.creepsKilled = board.getFinishParams().creepsKilled;
        }
        const unsigned wave = board.getWaveGenerator().getWaveIndex();
        if (wave != lastWave)
        {
            closeWave();
            lastWave = wave;
            WaveRow row;
            row.wave = static_cast<int>(wave);
            row.startSeconds = static_cast<double>(battleSteps) * stepSeconds;
            row.livesStart = mark.livesStart;
            row.moneyStart = mark.moneyStart;
            result.waves.push_back(row);
            openWave = &result.waves.back();
        }
        if (board.isGameFinished())
        {
            finished = true;
            capture(board.getFinishParams().livesLeft > 0 ? "victory" : "defeat");
            // The auto player goes back to the map on its next steps and ends there.
            continue;
        }
        if (static_cast<double>(battleSteps) * stepSeconds >= _options.timeLimit)
        {
            capture("timeout");
            player->stop();
            break;
        }
        if (++sinceReport >= kProgressSteps)
        {
            sinceReport = 0;
            if (stop && stop())
            {
                capture("interrupted");
                player->stop();
                break;
            }
            if (progress)
                progress({runNumber, seed, static_cast<double>(battleSteps) * stepSeconds,
                          static_cast<int>(wave)});
        }
    }
    if (result.result.empty() && battle.board) capture("stalled");
    if (recorder)
    {
        GameBoard::setLoadObserver(nullptr);
        recorder->stop();
        result.replayPath = recordPath(_options, seed);
        if (!recorder->isAttached())
            result.replayError = "no battle began";
        else
            recorder->file().write(result.replayPath, result.replayError);
    }
    result.battleSeconds = static_cast<double>(battleSteps) * stepSeconds;
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    player->stop();
    player = nullptr;
    battle = Battle();
    director->reset();
    eng::PoolManager::drain();
    return result;
}

} // namespace tdsim
