// The board's construction, its counters and accessors, its events for the view, and tearing it down. The
// battle itself is spread over files by concern: BoardLevel.cpp (loading a level, places, heroes),
// BoardTick.cpp (the tick, waves, the death pipeline, the outcome), BoardTargets.cpp (targeting and area
// damage), BoardEconomy.cpp (towers, active skills, bonus items, creeps) and BoardHash.cpp (the state hash).

#include "TowerDefenseBase/game/gameboard.h"

#include "TowerDefenseBase/game/BoardInternal.h"
#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Action.h"
#include "ml/Audio/AudioEngine.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

using namespace board;

namespace
{

// Looks names up by view, without making a string.
struct NameHash
{
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};

} // namespace

std::vector<unsigned> GameBoard::heroesOnLevel;

IntrusivePtr<GameBoard> GameBoard::create(const BattleContext& context)
{
    auto board = make_intrusive<GameBoard>(context);
    return board->init() ? board : nullptr;
}

GameBoard::GameBoard(const BattleContext& context) : _context(context)
{
    _waveGenerator.setGameBoard(this);
    _units[0];
    _units[1];
    _pendingUnits[0];
    _pendingUnits[1];
    _skillParams.load();
    // Once per installation: the starter bonus items.
    checkDefaultBonusesItems();
}

GameBoard::~GameBoard()
{
    // Has to happen while the lists still hold the units: afterwards there would be no way to
    // reach units that keep each other alive through their targets.
    releaseUnits();
}

// ---- Counters
// -----------------------------------------------------------------------------------------------

void GameBoard::addLevelScore(int score)
{
    _context.counters.addMoney(ScoreId::battleMoney, score, false);
}

void GameBoard::subHealth(int health)
{
    // Lives never fall below zero: creeps that get through together after the last life take nothing more.
    const int left = std::max(0, _context.counters.getMoney(ScoreId::lives));
    const int taken = health > 0 ? std::min(health, left) : health;
    if (taken != 0) _context.counters.subMoney(ScoreId::lives, taken, false, "game:playerdamage");
}

void GameBoard::setStartScore(int score)
{
    _context.counters.setMoney(ScoreId::battleMoney, score, false);
}

void GameBoard::setStartHealth(int health)
{
    // Remembered apart from the running counter, because subHealth lowers only the counter and
    // getStartHealth must go on giving the first value.
    _startHealth = health;
    setHealth(health);
}

int GameBoard::getStartHealth() const
{
    return _startHealth;
}

void GameBoard::setHealth(int health)
{
    _context.counters.setMoney(ScoreId::lives, health, false);
}

void GameBoard::writeGameScore(int score)
{
    _context.counters.setMoney(ScoreId::battleScore, score, false);
}

// ---- Accessors
// ----------------------------------------------------------------------------------------------

const std::vector<TripleRoute>& GameBoard::getCreepsRoutes() const
{
    return _creepsRoutes;
}

void GameBoard::setCreepsRoutes(const std::vector<TripleRoute>& routes)
{
    _creepsRoutes = routes;
}

GameMode GameBoard::getGameMode() const
{
    return _gameMode;
}

int GameBoard::getCurrentLevelIndex() const
{
    return _levelIndex;
}

const SkillParams& GameBoard::getSkillParams() const
{
    return _skillParams;
}

bool GameBoard::getWaitAfterLose() const
{
    return _waitAfterLose;
}

void GameBoard::setWaitAfterLose(bool wait)
{
    _waitAfterLose = wait;
}

BoardView* GameBoard::getGameLayer() const
{
    return _view;
}

const GameBoard::UnitList& GameBoard::getUnits(int side) const
{
    // A lasting empty list, so that the returned reference stays valid when the side has no entry.
    static const UnitList empty;
    auto it = _units.find(side);
    return it == _units.end() ? empty : it->second;
}

// ---- Hooks that do nothing on the campaign board
// -------------------------------------------------------------

void GameBoard::onLoadFinished() {}
void GameBoard::onConnectionChanged(bool) {}
void GameBoard::online_onGameStarted() {}
void GameBoard::online_onGameFinished(bool) {}
void GameBoard::online_onWaveWasStarted() {}
void GameBoard::online_onCreepWasCreated(Unit*) {}
void GameBoard::online_onTowerWasCreated(Unit*, TowerPlace*) {}
void GameBoard::online_onTowerWasUpgraded(Unit*) {}
void GameBoard::online_onTowerWasSelled(Unit*) {}
void GameBoard::online_onSkillWasUsed(Unit*, const eng::Vec2&) {}
void GameBoard::online_onBonusItemWasUsed(const std::string&, const eng::Vec2&) {}
void GameBoard::onDamage(Unit*, Unit*, float) {}

std::string_view internedName(std::string_view name)
{
    // Nodes never move, so the views handed out stay valid as the set grows.
    static std::unordered_set<std::string, NameHash, std::equal_to<>> names;
    auto it = names.find(name);
    if (it == names.end()) it = names.emplace(name).first;
    return *it;
}

// ---- Player inputs
// -----------------------------------------------------------------------------------------------

namespace
{
std::function<void(GameBoard&)>& loadObserver()
{
    static std::function<void(GameBoard&)> observer;
    return observer;
}
} // namespace

void GameBoard::setLoadObserver(std::function<void(GameBoard&)> observer)
{
    loadObserver() = std::move(observer);
}

void GameBoard::notifyLoad()
{
    if (loadObserver()) loadObserver()(*this);
}

bool GameBoard::beginPlayerInput()
{
    if (_internalCalls > 0 || !_inputHook) return true;
    if (!_inputHook->acceptsPlayerInput()) return false;
    _inputHook->beforeInput(*this);
    return true;
}

void GameBoard::notePlayerInput(const BoardInput& input)
{
    if (_internalCalls == 0 && _inputHook) _inputHook->onInput(*this, input, _tick);
}

int GameBoard::heroIndex(const Unit* hero) const
{
    for (size_t i = 0; i < _heroes.size(); ++i)
        if (_heroes[i].ptr() == hero) return static_cast<int>(i);
    return -1;
}

BoardInternalCall::BoardInternalCall(GameBoard* board) : _board(board)
{
    if (_board) ++_board->_internalCalls;
}

BoardInternalCall::~BoardInternalCall()
{
    if (_board) --_board->_internalCalls;
}

// ---- Events for the view
// ------------------------------------------------------------------------------------

BattleEvent& GameBoard::emit(BattleEvent::Kind kind, Unit* unit)
{
    BattleEvent& event = _events.emplace_back();
    event.kind = kind;
    event.unit = unit;
    return event;
}

void GameBoard::takeEvents(std::vector<BattleEvent>& out)
{
    out.clear();
    out.swap(_events);
}

void GameBoard::emitShotEffect(Unit* attacker, Unit* target, const std::string& effect)
{
    if (!_view || effect.empty()) return;
    BattleEvent& event = emit(BattleEvent::Kind::shotEffect, attacker);
    event.target = target;
    event.name = internedName(effect);
}

void GameBoard::emitShake(float strength)
{
    if (!_view) return;
    emit(BattleEvent::Kind::shake).value = strength;
}

void GameBoard::emitMarker(eng::Action* prototype, const eng::Vec2& position, int z)
{
    if (!_view || !prototype) return;
    BattleEvent& event = emit(BattleEvent::Kind::marker);
    event.object = prototype;
    event.point = position;
    event.index = z;
}

void GameBoard::emitHeroTrial(const std::string& hero)
{
    if (!_view) return;
    emit(BattleEvent::Kind::heroTrial).name = internedName(hero);
}

// ---- Tearing down
// -------------------------------------------------------------------------------------------

void GameBoard::releaseUnits()
{
    // Units keep each other as targets and damagers; break those cycles and the back-pointers. A unit's clear
    // may call back into the board (a dying unit reports its death), so every list is emptied before any unit
    // is released, and whatever the release puts back is released too.
    UnitList all;
    auto take = [&all](UnitList& list)
    {
        all.insert(all.end(), list.begin(), list.end());
        list.clear();
    };
    for (int round = 0; round < 4; ++round)
    {
        for (auto& [side, list] : _units)
            take(list);
        for (auto& [side, list] : _pendingUnits)
            take(list);
        take(_death);
        take(_removeList);
        take(_heroes);
        for (auto& [unit, time] : _timedUnits)
            all.push_back(unit);
        _timedUnits.clear();
        for (auto& [delay, unit] : _preloadedUnits)
            all.push_back(unit);
        _preloadedUnits.clear();
        for (auto& strike : _strikes)
        {
            strike->setGameBoard(nullptr);
            strike->removeFromParentAndCleanup(true);
        }
        _strikes.clear();
        if (all.empty()) break;
        UnitList released;
        released.swap(all);
        for (auto& unit : released)
        {
            if (!unit) continue;
            unit->clear();
            unit->setGameBoard(nullptr);
        }
    }
    _events.clear();
}

void GameBoard::clear()
{
    releaseUnits();
    _towerPlaces.clear();
    _basePoints.clear();
    _creepsRoutes.clear();
    _finishLevelParams.reserved = 0;
    _finishLevelParams.score = 0;
    _finishLevelParams.moneySpent = 0;
    _finishLevelParams.livesLeft = 0;
    _finishLevelParams.livesStart = 0;
    _levelIndex = -1;
    _isFinishedWaves = false;
    _isGameFinished = false;
    _isWaveFinished = false;
    _waveStartPending = false;
    _stars[0] = _stars[1] = _stars[2] = 1;
}

// ---- Helpers
// ------------------------------------------------------------------------------------------------

void GameBoard::achievement(const std::string& event, int count)
{
    _context.achievements.process(event, count);
}

void GameBoard::playSound(const std::string& name)
{
    _context.audio.playEffect(name);
}

void GameBoard::removeUnitNode(Unit* unit)
{
    if (_view)
        _view->removeObject(unit);
    else
        unit->removeFromParent();
}
