// The battle once it runs: the tick, the timed skill units, the waves, the death pipeline and the outcome.

#include "TowerDefenseBase/game/BoardInternal.h"
#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Hero.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/UnitSkill.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Action.h"
#include "engine/Clock.h"
#include "engine/Diagnostics.h"
#include "ml/common.h"

#include <algorithm>
#include <cmath>

using namespace board;

namespace
{

const char* modeWord(GameMode mode)
{
    switch (mode)
    {
    case GameMode::hard:
        return "hard";
    case GameMode::survival:
        return "survival";
    case GameMode::online:
        return "multiplayer";
    case GameMode::normal:
    default:
        return "normal";
    }
}

// Whether a delay of `duration` seconds is over after `elapsed`, to the rounding of the engine's delay action
// followed by a call (Sequence of DelayTime and CallFunc): the step's own test, then the sequence's progress
// in float, which can reach the end a step before the exact sum does.
bool delayIsOver(double elapsed, float duration)
{
    if (elapsed + eng::kActionTimeEpsilon >= duration || !(duration > 0.f)) return true;
    const float t = static_cast<float>(std::clamp(elapsed / duration, 0.0, 1.0));
    const double now = static_cast<double>(t) * duration;
    return t >= 1.f || now + eng::kActionTimeEpsilon >= duration;
}

} // namespace

// ---- The tick
// -----------------------------------------------------------------------------------------------

void GameBoard::startGame()
{
    _defeatPopupShown = false;
    _waveGenerator.start();
    if (_view) _view->startGame();
    _startTime = eng::Clock::now();
    online_onGameStarted();
}

void GameBoard::update(float dt)
{
    // Wall-clock time of the tick, through the engine's clock so tests and tools can pin it.
    const double tickStart = eng::Clock::monotonicSeconds();
    IntrusivePtr<GameBoard> keep(this);
    if (_inputHook) _inputHook->beforeTick(*this, _tick);

    // A delayed wave start is due before anything else acts, as the delay action it stands for would be.
    if (_waveStartPending)
    {
        _waveStartElapsed += std::max(dt, 0.f);
        if (delayIsOver(_waveStartElapsed, _waveStartDelay))
        {
            BoardInternalCall internal(this);
            callWave(0.f, 0.f);
        }
    }

    // Units that left the board last tick give up their targets and damager (reference cycles).
    if (!_removeList.empty())
    {
        _retiredScratch.swap(_removeList);
        for (auto& unit : _retiredScratch)
            unit->clear();
        _retiredScratch.clear();
    }

    // Strikes that have taken themselves away are over.
    if (!_strikes.empty())
        _strikes.erase(std::remove_if(_strikes.begin(), _strikes.end(),
                                      [](const IntrusivePtr<Unit>& strike) { return !strike->getParent(); }),
                       _strikes.end());

    updateSkills(dt);
    _waveGenerator.update(dt);
    if (!_isGameFinished) refreshTargetsForTowers(dt);
    createPreloadedUnits(dt);
    {
        // A dying unit's update may end its death and take it off the list.
        _dyingScratch.assign(_death.begin(), _death.end());
        for (const auto& unit : _dyingScratch)
            unit->update(dt);
        _dyingScratch.clear();
    }
    // While the units are locked the side lists cannot change (newcomers wait in the pending lists), so they
    // are walked as they are.
    lockUnits();
    for (int side = 0; side < 2; ++side)
    {
        const UnitList& list = _units[side];
        for (size_t i = 0; i < list.size(); ++i)
            list[i]->update(dt);
    }
    unlockUnits();
    dispatchDeathUnits();
    checkWaveFinished();
    checkGameFinished();

    const double tickTime = eng::Clock::monotonicSeconds() - tickStart;
    if (tickTime > kSlowTick)
        _refreshInterval = std::max(_refreshInterval, static_cast<float>(std::min(1.0, 2.0 * tickTime)));
    ++_tick;
    if (_inputHook) _inputHook->afterTick(*this, _tick);
}

void GameBoard::lockUnits()
{
    ++_unitsLocked;
}

void GameBoard::unlockUnits()
{
    --_unitsLocked;
    ENG_ASSERT_MSG(_unitsLocked >= 0, "_unitsLocked >= 0");
    if (_unitsLocked != 0) return;
    for (int side = 0; side < 2; ++side)
    {
        UnitList& pending = _pendingUnits[side];
        if (pending.empty()) continue;
        UnitList& live = _units[side];
        live.insert(live.end(), pending.begin(), pending.end());
        pending.clear();
    }
}

bool GameBoard::eraseFromSide(Unit* unit)
{
    for (int side = 0; side < 2; ++side)
    {
        UnitList& list = _units[side];
        auto it = findUnit(list, unit);
        if (it != list.end())
        {
            ENG_ASSERT_MSG(_unitsLocked == 0, "_unitsLocked == 0");
            list.erase(it);
            return true;
        }
    }
    return false;
}

// ---- Skills
// -------------------------------------------------------------------------------------------------

void GameBoard::updateSkills(float dt)
{
    for (auto it = _timedUnits.begin(); it != _timedUnits.end();)
    {
        it->second -= dt;
        if (it->second > 0.f)
        {
            ++it;
            continue;
        }
        IntrusivePtr<Unit> unit = it->first;
        it = _timedUnits.erase(it);
        UnitList& side = _units[1];
        auto iUnit = findUnit(side, unit);
        ENG_ASSERT_MSG(iUnit != _units[1].end(), "iUnit != _units[1].end()");
        ENG_ASSERT_MSG(_unitsLocked == 0, "_unitsLocked == 0");
        side.erase(iUnit);
        remove(unit);
    }
}

bool GameBoard::updateUnitSkills(Unit* unit, float dt)
{
    if (!unit || unit->current_state_tag() == MachineUnit::state_death) return false;
    const Unit::Skills& skills = unit->getSkills();
    if (skills.empty()) return false;
    bool executing = false;
    for (const auto& skill : skills)
        if (skill->execution())
        {
            executing = true;
            break;
        }
    static const std::string none;
    const FiniteState::State* state = unit->current_state();
    const std::string& stateName = state ? state->get_string_name() : none;
    // By index, each skill held while it runs: a skill's update may change the unit's skill list.
    for (size_t i = 0; i < skills.size(); ++i)
    {
        IntrusivePtr<UnitSkill> skill = skills[i];
        if (executing && !skill->execution()) continue;
        const std::string& only = skill->getOnlyState();
        if (only.empty() || only == stateName) skill->update(dt, unit);
    }
    return executing;
}

void GameBoard::moveHero(Unit* hero, const eng::Vec2& point)
{
    auto* h = dynamic_cast<Hero*>(hero);
    if (!h || !beginPlayerInput()) return;
    h->moveTo(point);
    BoardInput input;
    input.kind = BoardInput::Kind::heroMove;
    input.index = heroIndex(hero);
    input.point = point;
    notePlayerInput(input);
}

// ---- Waves
// --------------------------------------------------------------------------------------------------

void GameBoard::onPredelayWave(const WaveInfo& wave, float predelay)
{
    if (wave.index == 0 && _view) emit(BattleEvent::Kind::firstWave);

    bool used = false;
    for (size_t i = 0; i < _creepsRoutes.size(); ++i)
    {
        const TripleRoute& route = _creepsRoutes[i];
        for (size_t j = 0; j < wave.creeps.size() && j < wave.routeIndices.size(); ++j)
            if (wave.routeIndices[j] == i && _context.unitInfo.info(wave.creeps[j]).layer == route.type)
            {
                used = true;
                break;
            }
    }

    _waveGenerator.pause();
    if (!used)
    {
        _waveGenerator.resume();
        return;
    }
    // Wave icons count the predelay down and start the wave. A board without interface has none: its
    // layer starts every wave after the first by itself, once the predelay is over.
    if (_view && startsWavesItself() && wave.index != 0) startWaveAfter(wave, predelay);
}

bool GameBoard::startsWavesItself() const
{
    if (_inputHook)
        if (const std::optional<bool> itself = _inputHook->startsWavesItself()) return *itself;
    return _view && !_view->showsWaveIcons();
}

void GameBoard::onStartWave(const WaveInfo& wave)
{
    _isGameStarted = true;
    const std::string n = toStr(_waveGenerator.getWaveIndex());
    runEvent("startwave" + n);
    runEvent("startwave" + n + modeWord(_gameMode));
    if (_view) emit(BattleEvent::Kind::waveStarted).index = wave.index;
    playSound("##sound_wavestart##");
    online_onWaveWasStarted();
}

void GameBoard::onFinishWave()
{
    _isWaveFinished = true;
    _finishLevelParams.wavesFinished += 1;
}

void GameBoard::onFinishWaves()
{
    _isFinishedWaves = true;
}

void GameBoard::pauseWaves() {}

void GameBoard::resumeWaves()
{
    _waveGenerator.resume();
}

bool GameBoard::isGameStarted() const
{
    return _isGameStarted;
}

void GameBoard::checkWaveFinished()
{
    if (!_isWaveFinished) return;
    for (const auto& unit : _units[0])
        if (unit->getType() == UnitType::creep) return;
    if (_view) emit(BattleEvent::Kind::waveFinished);
}

int GameBoard::earlyStartBonus(float elapsed, float total) const
{
    if (!(total > 0.001f)) return 0;
    const float k = 1.f - std::clamp(elapsed / total, 0.f, 1.f);
    return static_cast<int>(static_cast<float>(_maxScoreForStartWave) * k);
}

int GameBoard::callWave(float elapsed, float total)
{
    IntrusivePtr<GameBoard> keep(this);
    if (!beginPlayerInput()) return 0;
    // Whatever calls the wave, a delayed start still pending would skip the next wave's countdown.
    _waveStartPending = false;
    const int bonus = earlyStartBonus(elapsed, total);
    if (bonus > 0) addLevelScore(bonus);
    resumeWaves();
    if (_view) emit(BattleEvent::Kind::waveCalled).index = bonus;
    BoardInput input;
    input.kind = BoardInput::Kind::wave;
    input.a = elapsed;
    input.b = total;
    notePlayerInput(input);
    return bonus;
}

void GameBoard::startWaveAfter(const WaveInfo& wave, float delay)
{
    if (wave.index == 0 && _view) emit(BattleEvent::Kind::deferredWaveStart);
    _waveStartPending = true;
    _waveStartElapsed = 0.0;
    _waveStartDelay = std::max(0.f, delay);
}
// ---- Death
// --------------------------------------------------------------------------------------------------

bool GameBoard::isDeathUnit(Unit* unit)
{
    return unit->getCurrentHealth() <= 0.f;
}

void GameBoard::dispatchDeathUnits()
{
    UnitList& dead = _deadScratch;
    UnitList& removes = _removesScratch;
    dead.clear();
    removes.clear();
    for (int side = 0; side < 2; ++side)
        for (const auto& unit : _units[side])
        {
            if (isDeathUnit(unit))
                dead.push_back(unit);
            else if (unit->getType() == UnitType::creep && unit->getMoveFinished())
                removes.push_back(unit);
        }

    for (const auto& unit : dead)
        if (eraseFromSide(unit)) preDeath(unit);

    _dyingScratch.assign(_death.begin(), _death.end());
    for (const auto& unit : _dyingScratch)
    {
        if (unit->getCurrentHealth() <= 0.f) continue;
        // A heal arrived during the death animation.
        auto it = findUnit(_death, unit);
        if (it == _death.end()) continue;
        _death.erase(it);
        if (_view) emit(BattleEvent::Kind::deathCanceled, unit);
        const int side = sideOf(unit);
        if (_unitsLocked > 0)
            _pendingUnits[side].push_back(unit);
        else
            _units[side].push_back(unit);
    }

    _dyingScratch.clear();

    for (const auto& unit : removes)
        if (eraseFromSide(unit)) remove(unit);
    dead.clear();
    removes.clear();
}

void GameBoard::preDeath(Unit* unit)
{
    IntrusivePtr<Unit> keep(unit);
    const int cost = static_cast<int>(unit->getCost());
    addLevelScore(cost);
    // Only enemies count as kills; the player's own troops, bullets and traps die too.
    if (cost > 0) achievement("collect_gold", cost);
    if (unit->getType() == UnitType::creep)
    {
        achievement("kill_enemies", 1);
        // Creeps burnt by damage over time never reach onKill.
        if (_killedIds.insert(unit->getId()).second) _finishLevelParams.creepsKilled += 1;
    }
    if (_view) emit(BattleEvent::Kind::unitDied, unit);
    forgetTarget(unit);
    for (const auto& other : _death)
        if (other.ptr() != unit && hasTarget(other, unit)) other->capture_targets({});
    for (auto it = _timedUnits.begin(); it != _timedUnits.end();)
        it = it->first.ptr() == unit ? _timedUnits.erase(it) : std::next(it);
    unit->capture_targets({});
    unit->stop();
    unit->die();
    _death.push_back(unit);
}

void GameBoard::death(Unit* unit)
{
    auto it = findUnit(_death, unit);
    if (it == _death.end()) return;
    IntrusivePtr<Unit> keep(unit);
    if (unit->getType() == UnitType::tower && _context.towers.isExist(unit->getName()))
    {
        removeTower(unit, false, true);
        return;
    }
    // The battle score is what the player destroyed; the own troops and shots that end are not scored.
    if (unit->getType() == UnitType::creep) _finishLevelParams.score += getScoreForUnit(unit);
    unit->stopAllLoopedSounds();
    removeUnitNode(unit);
    writeGameScore(_finishLevelParams.score);
    it = findUnit(_death, unit);
    if (it != _death.end()) _death.erase(it);
    _removeList.push_back(unit);
}

int GameBoard::getScoreForUnit(Unit* unit)
{
    if (!unit) return 0;
    int64_t s = static_cast<int64_t>(unit->getHealth() * unit->getRate());
    if (Unit* damager = unit->getCurrentDamager())
    {
        // In 64 bits: a level of all bits set must not make the divisor 0.
        const int64_t divisor = std::max<int64_t>(1, static_cast<int64_t>(damager->getLevel()) + 1);
        s = (s / divisor) * 3;
    }
    return static_cast<int>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

void GameBoard::remove(Unit* unit)
{
    IntrusivePtr<Unit> keep(unit);
    unit->stopAllLoopedSounds();
    if (unit->getLifeCost() > 0)
    {
        playSound("##sound_gameplayerdamage##");
        achievement("skip_enemies");
        subHealth(unit->getLifeCost());
    }
    removeUnitNode(unit);
    for (int side = 0; side < 2; ++side)
    {
        // By index, each unit held while it answers: a new target may bring units onto the list.
        const UnitList& list = _units[side];
        for (size_t i = 0; i < list.size(); ++i)
        {
            IntrusivePtr<Unit> other = list[i];
            if (other.ptr() != unit && hasTarget(other, unit)) other->capture_targets({});
        }
    }
    _removeList.push_back(unit);
}

void GameBoard::onKill(Unit* killer, Unit* victim)
{
    (void)killer;
    // A dead unit reports again on every further hit; count each creep once.
    if (victim && victim->getType() == UnitType::creep && _killedIds.insert(victim->getId()).second)
        _finishLevelParams.creepsKilled += 1;
}

// ---- Outcome
// ------------------------------------------------------------------------------------------------

void GameBoard::checkGameFinished()
{
    const int lives = _context.counters.getMoney(ScoreId::lives);
    bool creepsLeft = false;
    for (const auto& unit : _units[0])
        if (unit->getType() == UnitType::creep)
        {
            creepsLeft = true;
            break;
        }
    if ((lives <= 0 && !_waitAfterLose) || (!creepsLeft && _isFinishedWaves)) finishGame();
}

void GameBoard::finishGame()
{
    if (_view && _view->isShowPopup()) return;
    const int lives = _context.counters.getMoney(ScoreId::lives);
    if (lives <= 0 && !_defeatPopupShown)
    {
        _defeatPopupShown = true;
        // A replay asks only where the recorded battle was asked (a headless view never asks).
        const std::optional<bool> ask = _inputHook ? _inputHook->secondChance() : std::nullopt;
        const bool asked = _view && ask.value_or(true) && _view->createPopup();
        if (_inputHook) _inputHook->onSecondChance(*this, asked);
        return;
    }
    if (_isGameFinished) return;

    lockUnits();
    for (int side = 0; side < 2; ++side)
    {
        const UnitList list = _units[side];
        for (const auto& unit : list)
            unit->stop();
    }
    unlockUnits();

    // Every hero gains the experience of the level, stored at once.
    HeroExp* heroTable = &_context.heroes;
    for (const auto& hero : _heroes)
    {
        if (!dynamic_cast<Hero*>(hero.ptr())) continue;
        const float gained =
            _levelIndex >= 0 ? heroTable->getExpOnLevelFinished(static_cast<unsigned>(_levelIndex)) : 0.f;
        // A stored value at the top of the range (or a negative table entry) must not leave the range.
        const float exp = std::clamp(heroTable->getEXP(hero->getName()) + gained, 0.f, HeroExp::kMaxExp);
        heroTable->setEXP(hero->getName(), exp, true);
    }

    const int livesLeft = lives;
    int stars = 0;
    // A lost battle has no stars, whatever the thresholds (a level without them would give three).
    if (livesLeft > 0)
    {
        if (livesLeft >= _stars[0]) stars = 1;
        if (livesLeft >= _stars[1]) stars = 2;
        if (livesLeft >= _stars[2]) stars = 3;
    }
    _finishLevelParams.livesLeft = livesLeft;
    _finishLevelParams.stars = stars;

    UserData* user = &_context.userData;
    auto firstTime = [this, user](const std::string& key, const char* event)
    {
        if (user->get<bool>(key, false)) return;
        achievement(event);
        user->write<bool>(key, true);
    };
    if (livesLeft <= 0)
        achievement("level_failed");
    else
    {
        // Only the campaign's own modes pass a level: a survival battle is played on a campaign map (under
        // that level's index) and must not open the next flag of a level the player never played.
        const bool campaign = _gameMode == GameMode::normal || _gameMode == GameMode::hard;
        if (campaign)
        {
            user->level_complite(_levelIndex);
            user->level_setScoresByIndex(_levelIndex, stars);
        }
        if (_gameMode == GameMode::normal)
        {
            firstTime(UserDataKey::levelSuccessfull(_levelIndex), "level_successfull");
            if (stars == 3) firstTime(UserDataKey::levelStar3Normal(_levelIndex), "level_star3normal");
        }
        else
        {
            firstTime(UserDataKey::levelSuccessfullHard(_levelIndex), "level_successfull_hard");
            if (stars == 3) firstTime(UserDataKey::levelStar3Hard(_levelIndex), "level_star3hard");
        }
        if (stars == 3) firstTime(UserDataKey::level3Star(_levelIndex), "level_3star");
    }

    _context.towers.checkAvailabledTowers();
    heroTable->checkUnlockedHeroes();
    if (_view) emit(BattleEvent::Kind::levelFinished).params = _finishLevelParams;
    _isGameFinished = true;
    onFinishGame(livesLeft > 0);
}

void GameBoard::onFinishGame(bool victory)
{
    IntrusivePtr<GameBoard> keep(this);
    if (_view) emit(BattleEvent::Kind::gameFinished).params = _finishLevelParams;
    const std::string flag = "GameBoard_event_levelFinished_flurry" + toStr(_levelIndex) + "_mode_" +
                             (_gameMode == GameMode::normal ? "1" : "2");
    UserData* user = &_context.userData;
    if (!user->get<bool>(flag, false)) user->write<bool>(flag, true);
    _observerFinish.pushevent(_finishLevelParams.stars > 0);
    online_onGameFinished(victory);
}
