#include "TowerDefenseBase/scenes/gamegs/AutoPlayer.h"

#include "TowerDefenseBase/game/BoardView.h"
#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/WaveIcon.h"
#include "TowerDefenseBase/scenes/lab/LaboratoryUpgrade.h"
#include "TowerDefenseBase/support/LevelParams.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "platform/NewPopupWindow.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <list>

namespace
{

// Points to the player constructed last and holds no reference to it.
AutoPlayer* inst = nullptr;

// With fewer than three tower names no name can differ from both of the last two builds: after this many
// draws the drawn name is taken anyway.
constexpr int kFewNamesDraws = 8;
// The money boost before the start stops here instead of overflowing.
constexpr int kMoneyCap = INT_MAX / 2;
// Starting value of the nearest-place search; a place this far away or farther is not picked.
constexpr double kStartBestDistance = 9999999.0;
constexpr int kFuelForLaunch = 100;

eng::Scheduler* scheduler()
{
    return eng::Director::getInstance()->getScheduler();
}

} // namespace

IntrusivePtr<AutoPlayer> AutoPlayer::create(bool fromSelectedLevel, bool singleLevel, int rate,
                                            bool keepLives, std::shared_ptr<GameServices> services)
{
    auto player = make_intrusive<AutoPlayer>();
    if (!player->init(fromSelectedLevel, singleLevel, static_cast<float>(rate), keepLives,
                      std::move(services)))
        return nullptr;
    return player;
}

AutoPlayer* AutoPlayer::getInstance()
{
    return inst;
}

AutoPlayer::AutoPlayer() : _mode(GameMode::normal)
{
    inst = this;
}

AutoPlayer::~AutoPlayer()
{
    // The scheduled callbacks capture a bare this, so they have to go before the object does.
    scheduler()->unscheduleAllForTarget(this);
    // An older player that dies after a newer one was made must leave the newer one's pointer
    // alone.
    if (inst == this) inst = nullptr;
}

bool AutoPlayer::init(bool fromSelectedLevel, bool singleLevel, float rate, bool keepLives,
                      std::shared_ptr<GameServices> services)
{
    _services = services ? std::move(services) : GameServices::unbuilt();
    srand48(static_cast<long>(eng::Clock::now()));
    _fromSelectedLevel = fromSelectedLevel;
    _singleLevel = singleLevel;
    _rate = rate;
    _keepLives = keepLives;
    _levelIndex = 0;
    if (_fromSelectedLevel) _levelIndex = std::max(0, _services->mapSelectedLevel());
    goTo(&AutoPlayer::state_selectLevel, "AutoPlayer::state_selectLevel");
    return true;
}

// Interval 0 asks for a call on every frame. The old state is dropped first, so at most one is
// registered, and a state that calls goTo still runs its own body to the end.
void AutoPlayer::goTo(State state, const char* key)
{
    scheduler()->unscheduleAllForTarget(this);
    _state = key;
    scheduler()->schedule([this, state](float dt) { (this->*state)(dt); }, this, 0.f, false, key);
}

void AutoPlayer::stop()
{
    scheduler()->unscheduleAllForTarget(this);
    _state.clear();
    // A repeated stop must not give up the reference a second time.
    if (_ended) return;
    _ended = true;
    // Given up through the pool, not at once: the auto player usually ends inside its own scheduler callback.
    autorelease();
}

void AutoPlayer::applyRate(float scale)
{
    // The scale is set on the director's shared scheduler, so it affects everything that runs
    // there and not just this player.
    scheduler()->setTimeScale(scale);
}

GameBoard* AutoPlayer::battleBoard() const
{
    return _services->runningBattleBoard();
}

bool AutoPlayer::mapPresent() const
{
    return _services->isMapPresent();
}

// ---- States
// -------------------------------------------------------------------------------------------------

void AutoPlayer::state_selectLevel(float)
{
    applyRate(_rate);
    if (!mapPresent()) return;
    _nextTower.clear();
    ScoreCounter::shared()->setMoney(ScoreId::fuel, kFuelForLaunch, false);
    // The launch may end the auto player (an index past the map's locations).
    IntrusivePtr<AutoPlayer> keep(this);
    _playingIndex = _levelIndex;
    if (_campaignRules) _playingIndex = _services->campaignLevelFromMap(_levelIndex);
    _services->runLevelFromMap(_playingIndex, _mode);
    if (!_ended) goTo(&AutoPlayer::state_waitLoading, "AutoPlayer::state_waitLoading");
}

void AutoPlayer::state_waitLoading(float)
{
    // Loading runs at normal speed.
    applyRate(1.f);
    if (!battleBoard()) return;
    // The start has been paid by now: what the battle brings counts from here.
    _goldAtStart = ScoreCounter::shared()->getMoney(ScoreId::gold);
    _battleSeconds = 0.0;
    goTo(&AutoPlayer::state_play, "AutoPlayer::state_play");
}

void AutoPlayer::state_play(float dt)
{
    applyRate(_rate);
    GameBoard* board = battleBoard();
    if (!board)
    {
        stop();
        return;
    }
    if (board->isGameFinished())
    {
        goTo(&AutoPlayer::state_victory, "AutoPlayer::state_victory");
        return;
    }
    if (declineOffer(board)) return;
    _battleSeconds += static_cast<double>(dt);
    playStep(board, dt);
}

bool AutoPlayer::declineOffer(GameBoard* board)
{
    auto* layer = dynamic_cast<GameLayer*>(board->getGameLayer());
    if (!layer || !layer->isShowPopup()) return false;
    // The offer of extra lives costs gold: the auto player says no, and the battle ends as lost.
    if (auto* popup = dynamic_cast<NewPopupWindow*>(layer->getPopup()))
        popup->hide();
    else
        layer->newPopupWindowHasBeenClosed(nullptr);
    return true;
}

void AutoPlayer::state_victory(float)
{
    applyRate(_rate);
    BattleRecord record;
    record.level = _playingIndex;
    record.mode = _mode;
    if (GameBoard* board = battleBoard())
    {
        record.victory = board->getFinishParams().livesLeft > 0;
        record.stars = board->getFinishParams().stars;
    }
    else
        record.victory = ScoreCounter::shared()->getMoney(ScoreId::lives) > 0;
    LevelParams::shared()->getPayForLevel(_playingIndex, static_cast<int>(_mode), record.priceCounter,
                                          record.price);
    record.battleSeconds = _battleSeconds;
    _records.push_back(record);
    // After a defeat the same level is played again; a level replayed for its stars leaves the index.
    if (ScoreCounter::shared()->getMoney(ScoreId::lives) > 0 && _playingIndex == _levelIndex)
        _levelIndex += 1;
    clearTowers();
    eng::Director::getInstance()->popScene();
    goTo(&AutoPlayer::state_waitMap, "AutoPlayer::state_waitMap");
}

void AutoPlayer::state_waitMap(float)
{
    applyRate(_rate);
    if (mapPresent()) goTo(&AutoPlayer::state_loop, "AutoPlayer::state_loop");
}

void AutoPlayer::state_loop(float)
{
    applyRate(_rate);
    scheduler()->unscheduleAllForTarget(this);
    if (!_records.empty())
    {
        // Back on the map the gold of the battle is all in.
        BattleRecord& record = _records.back();
        ScoreCounter* scores = ScoreCounter::shared();
        record.goldWon = scores->getMoney(ScoreId::gold) - _goldAtStart;
        if (_campaignRules)
        {
            const int before = scores->getMoney(ScoreId::gold);
            record.labBought = laboratory::autoBuy(_built);
            record.goldSpent = before - scores->getMoney(ScoreId::gold);
        }
    }
    if (_singleLevel)
        stop();
    else
        goTo(&AutoPlayer::state_selectLevel, "AutoPlayer::state_selectLevel");
}

void AutoPlayer::clearTowers()
{
    _nextTower.clear();
    _lastTower.clear();
    _towerBeforeLast.clear();
    _towersToUpgrade.clear();
    _upgradedTowers.clear();
    _countdownWave = -1;
    _countdownElapsed = 0.f;
    _livesKept = false;
}

// ---- Play step
// ----------------------------------------------------------------------------------------------

void AutoPlayer::playStep(GameBoard* board, float dt)
{
    if (!board) return;
    IntrusivePtr<GameBoard> keepBoard(board);
    ScoreCounter* scores = ScoreCounter::shared();

    if (!board->isGameStarted())
    {
        const int money = scores->getMoney(ScoreId::battleMoney);
        if (money < kMoneyCap)
            scores->setMoney(ScoreId::battleMoney, std::min(kMoneyCap, money + money / 2), false);
    }
    // Once per battle, whether or not its waves have begun (a level may start its first wave by itself).
    if (_keepLives && !_livesKept)
    {
        scores->setMoney(ScoreId::lives, kKeptLives, false);
        _livesKept = true;
    }

    callWave(board, dt);

    const std::vector<IntrusivePtr<TowerPlace>> places = board->getTowerPlaces();
    const int money = scores->getMoney(ScoreId::battleMoney);
    if (places.empty())
        upgradePass(board, money);
    else
        buildPass(board, places, money);
}

void AutoPlayer::callWave(GameBoard* board, float dt)
{
    const bool started = board->isGameStarted();
    if (auto* layer = dynamic_cast<GameLayer*>(board->getGameLayer()))
    {
        if (eng::Node* node = layer->getChildByPath("interface/waveicon"))
        {
            if (auto* icon = dynamic_cast<WaveIcon*>(node))
                if (!started || icon->getElapsed() > icon->getDuration() / kEarlyCallDivisor)
                    icon->on_click(nullptr);
            return;
        }
        if (layer->getInterface()) return;
    }

    // Without an interface (a headless battle) no icon counts the wave's pre-delay down: the auto player
    // keeps that countdown and calls the wave at the same moment, with the same early-start bonus.
    const WaveGenerator& waves = board->getWaveGenerator();
    const bool waiting = !waves.isRunning() && waves.isAnnounced() && !waves.getWaves().empty();
    if (!waiting)
    {
        _countdownWave = -1;
        return;
    }
    const int wave = static_cast<int>(waves.getWaveIndex());
    if (wave != _countdownWave)
    {
        _countdownWave = wave;
        _countdownElapsed = 0.f;
    }
    else
        _countdownElapsed += dt;
    // The first wave announces no countdown; it waits for the player.
    const float duration = wave == 0 ? 0.f : waves.getPredelayTimer().value();
    if (started && !(_countdownElapsed > duration / kEarlyCallDivisor)) return;
    const float elapsed = _countdownElapsed;
    _countdownWave = -1;
    board->callWave(elapsed, duration);
}

void AutoPlayer::upgradePass(GameBoard* board, int money)
{
    if (!_towersToUpgrade.empty())
    {
        const size_t index = static_cast<size_t>(lrand48()) % _towersToUpgrade.size();
        IntrusivePtr<Unit> tower = _towersToUpgrade[index];
        const long long cost = mlTowersInfo::shared()->getCost(tower->getName(), tower->getLevel() + 1);
        if (cost <= money)
        {
            IntrusivePtr<Unit> upgraded = board->upgradeTower(tower, false, true);
            if (upgraded)
            {
                _upgradedTowers.push_back(upgraded);
                _towersToUpgrade.erase(_towersToUpgrade.begin() + static_cast<long>(index));
            }
        }
    }
    // The next pass starts over the towers upgraded in this one.
    if (_towersToUpgrade.empty())
    {
        _towersToUpgrade.swap(_upgradedTowers);
        _upgradedTowers.clear();
    }
}

void AutoPlayer::chooseNextTower(const GameBoard* board)
{
    std::vector<std::string> names;
    if (_campaignRules)
    {
        // What the build menu offers a player: the playable towers the laboratory has opened, less those
        // the level excludes.
        mlTowersInfo::shared()->fetch_playable_tower_names(names);
        const auto& excluded = board->getExcludedTowers();
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [&excluded](const std::string& name)
                                   {
                                       return UserData::shared()->tower_upgradeLevel(name) < 1 ||
                                              std::find(excluded.begin(), excluded.end(), name) !=
                                                  excluded.end();
                                   }),
                    names.end());
    }
    else
    {
        std::list<std::string> fetched;
        mlTowersInfo::shared()->fetch(fetched);
        names.assign(fetched.begin(), fetched.end());
    }
    if (names.empty()) return;
    for (int draw = 1;; ++draw)
    {
        const std::string& name = names[static_cast<size_t>(lrand48()) % names.size()];
        const bool fresh = name != _lastTower && name != _towerBeforeLast;
        if (fresh || (names.size() < 3 && draw >= kFewNamesDraws))
        {
            _nextTower = name;
            return;
        }
    }
}

TowerPlace* AutoPlayer::choosePlace(GameBoard* board,
                                    const std::vector<IntrusivePtr<TowerPlace>>& places) const
{
    const std::vector<eng::Vec2>& bases = board->getBasePoints();
    if (bases.empty()) return places[static_cast<size_t>(lrand48()) % places.size()];
    const eng::Vec2& base = bases[static_cast<size_t>(lrand48()) % bases.size()];
    TowerPlace* best = nullptr;
    double bestDistance = kStartBestDistance;
    for (const auto& place : places)
    {
        const double distance = place->getPosition().distance(base);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = place;
        }
    }
    return best;
}

void AutoPlayer::buildPass(GameBoard* board, const std::vector<IntrusivePtr<TowerPlace>>& places, int money)
{
    if (_nextTower.empty()) chooseNextTower(board);
    if (_nextTower.empty()) return;
    const long long cost = mlTowersInfo::shared()->getCost(_nextTower, 1);
    if (cost > money) return;
    TowerPlace* place = choosePlace(board, places);
    if (!place) return;
    if (!place->getActive())
    {
        // The board builds only on open places: a closed one is dug first when the money covers both,
        // otherwise the choice waits for the next frame.
        const long long dig = mlTowersInfo::shared()->getCostFotDig();
        if (cost + dig > money || !board->activateTowerPlace(place)) return;
    }
    IntrusivePtr<Unit> tower = board->createTower(_nextTower, place, true);
    if (tower)
    {
        _towersToUpgrade.push_back(tower);
        ++_built[_nextTower];
    }
    _towerBeforeLast = _lastTower;
    _lastTower = _nextTower;
    _nextTower.clear();
}
