/*
 * Runs one side of an online match, either the player's own board, a mirror of the opponent's, or
 * a board played by a scripted bot. startSync picks the path: botUpdate performs script actions by
 * time, while a match between players binds the board to the dispatcher. There the local board's
 * sendState gathers its units into a snapshot, and the opponent board's recvState applies one by
 * creating, updating or removing units matched by the sender's ids. The result is kept in
 * _outcome, set by the server, by long silence or by the local game's end, and forceFinish turns
 * it into a finished game. loadBot has to come before startSync, since the bot flag it sets
 * decides the path. In developer mode the local board also records the player's actions as a
 * script document.
 */
#include "TowerDefenseBase/online/GameBoardOnline.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Hero.h"
#include "TowerDefenseBase/game/unit/MachineUnit.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/online/NetworkInput.h"
#include "TowerDefenseBase/online/OnlineConnector.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scheduler.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace
{

// The process-wide bindings of the two board kinds to the dispatcher: which board each one runs.
struct Sync
{
    // Scheduler key of the sync task; startBinding schedules under it, and stopSync needs the same
    // key together with the board to cancel it.
    const char* key;
    // Null while no board of this kind synchronises. The pointer does not own the board, so the
    // destructor clears it through stopSync if the board is still bound.
    GameBoardOnline* board = nullptr;
};
Sync& binding(GameBoardType type)
{
    static Sync local{GameBoardOnline::kLocalKey};
    static Sync opponent{GameBoardOnline::kOpponentKey};
    return type == GameBoardType::local ? local : opponent;
}

eng::Scheduler* scheduler()
{
    return eng::Director::getInstance()->getScheduler();
}

// Takes a plain int so that it can be passed to isKnownUnit as its type test, like isDropType.
bool isCreepType(int type)
{
    return type == static_cast<int>(UnitType::creep);
}
// Bonus items and the units an active skill drops: anything but a creep, a tower or a hero.
bool isDropType(int type)
{
    return type != static_cast<int>(UnitType::creep) && type != static_cast<int>(UnitType::tower) &&
           type != static_cast<int>(UnitType::hero) && type != static_cast<int>(UnitType::none);
}

// The hero number of a name "heroN" (N from 1), parsed without exceptions; 0 when it is not one.
unsigned heroNumber(const std::string& name)
{
    if (name.size() <= 4 || name.compare(0, 4, "hero") != 0) return 0;
    unsigned value = 0;
    const char* first = name.data() + 4;
    const char* last = name.data() + name.size();
    auto [end, ec] = std::from_chars(first, last, value);
    // The whole rest must be digits and fit an unsigned: "hero2" gives 2, while "hero2a" and a
    // number too large give 0. "hero0" also gives 0 and so counts as no hero.
    if (ec != std::errc() || end != last) return 0;
    return value;
}

int heroesCount()
{
    // Limits hero numbers from snapshots and from the bot script alike; a negative setting becomes
    // 0, which refuses every hero.
    return std::clamp(Config::shared()->get<int>("heroesCount"), 0, 64);
}

std::string joinSkipped(const std::vector<std::string>& skipped)
{
    // Keeps a long list to one log line: 11 entries give the first 8 and "; and 3 more".
    std::string out;
    for (size_t i = 0; i < skipped.size() && i < 8; ++i)
        out += (i ? "; " : "") + skipped[i];
    if (skipped.size() > 8) out += "; and " + std::to_string(skipped.size() - 8) + " more";
    return out;
}

} // namespace

IntrusivePtr<GameBoardOnline> GameBoardOnline::create(GameBoardType type, bool sessionWithBot)
{
    return make_intrusive<GameBoardOnline>(type, sessionWithBot);
}

GameBoardOnline::GameBoardOnline(GameBoardType type, bool sessionWithBot)
    : _type(type), _sessionWithBot(sessionWithBot)
{
    _opponentBoard = type == GameBoardType::opponent;
    _recording = type == GameBoardType::local && DebugIDs::shared()->isDeveloperMode();
}

GameBoardOnline::~GameBoardOnline()
{
    // Only the bindings of this board: an old board that goes late must not stop a new match.
    if (isSyncing()) stopSync();
    if (OnlineConnector* c = OnlineConnector::shared())
    {
        // The observers hold this board's raw pointer under its object id, so they have to go
        // before the board does.
        OnlineConnector& on = _connector ? *_connector : *c;
        on.observerFile.remove(getObjectId());
        on.observerOpponentInfo.remove(getObjectId());
    }
    // Catches the tasks stopSync does not cancel, namely the bot's update and its script retry,
    // which also capture this.
    if (auto* director = eng::Director::getInstance())
        if (eng::Scheduler* s = director->getScheduler()) s->unscheduleAllForTarget(this);
}

OnlineConnector& GameBoardOnline::connector() const
{
    return _connector ? *_connector : *OnlineConnector::shared();
}

CommandsDispatcher& GameBoardOnline::dispatcher() const
{
    return _dispatcher ? *_dispatcher : *CommandsDispatcher::shared();
}

// ---- Synchronisation
// ----------------------------------------------------------------------------------------

void GameBoardOnline::startSync(bool withBot)
{
    // Set by loadBot before the script arrives, so the bot's clock may already run while botUpdate
    // still has no action to perform.
    if (_bot.active)
    {
        scheduler()->schedule([this](float dt) { botUpdate(dt); }, this, kBotStep, false, kBotKey);
        return;
    }
    // A bot match sends no snapshots.
    if (withBot) return;
    _disconnectDuration = Config::shared()->get<float>("online_disconnectGameDuration");
    // Written as a negation so that NaN also falls back to 10. The value must be above 1 because
    // recvState takes one second off it to decide when the connection is shown as lost.
    if (!(_disconnectDuration > 1.f)) _disconnectDuration = 10.f;
    _silence = 0.f;
    startBinding(_type);
}

void GameBoardOnline::startBinding(GameBoardType type)
{
    Sync& sync = binding(type);
    // A board of an earlier match may still hold this binding. Its task is cancelled before the
    // pointer is overwritten, as the scheduler needs that board to find it.
    if (sync.board && sync.board != this) scheduler()->unschedule(sync.key, sync.board);
    sync.board = this;
    // The session is reset before the task is scheduled, so the first tick works with fresh ids
    // and an empty queue.
    dispatcher().startSession(this, type);
    if (type == GameBoardType::local)
    {
        float every = Config::shared()->get<float>("online_frequencyGameUpdate");
        // A missing or tiny setting would build a snapshot of all units nearly every frame; half a
        // second is used instead.
        if (!(every > 0.01f)) every = 0.5f;
        scheduler()->schedule([this](float dt) { sendState(dt); }, this, every, false, sync.key);
    }
    else
        scheduler()->schedule([this](float dt) { recvState(dt); }, this, 0.f, false, sync.key);
    eng::log("Online: the %s board of session %d synchronises",
             type == GameBoardType::local ? "local" : "opponent", _sessionId);
}

// Ends synchronisation for both boards, whichever one calls it, because they share one dispatcher
// session. Repeated calls do nothing once both bindings are empty, so applyState, forceFinish and
// the destructor may all come through here.
void GameBoardOnline::stopSync()
{
    for (GameBoardType type : {GameBoardType::local, GameBoardType::opponent})
    {
        Sync& sync = binding(type);
        if (!sync.board) continue;
        dispatcher().breakSession();
        scheduler()->unschedule(sync.key, sync.board);
        sync.board = nullptr;
    }
}

bool GameBoardOnline::isSyncing() const
{
    // Turns false as soon as another board takes over the binding, even though this one never
    // called stopSync.
    return binding(_type).board == this;
}

void GameBoardOnline::loadBot()
{
    // Set before the request so that the score and health hooks treat this board as the bot's from
    // now on, not as a mirror.
    _bot.active = true;
    const int key = getObjectId();
    // Added before the request, so even an immediate answer finds its observer.
    connector().observerFile.add(key, [this](const std::string& text) { recieveLoadBot(text); });
    connector().requestFile("bots", "");
}

void GameBoardOnline::recieveLoadBot(const std::string& text)
{
    const int key = getObjectId();
    RapidJsonNode script;
    const bool json = !text.empty() && script.parse(text);
    const RapidJsonNode actions = script.node("actions");
    if (!json || !script.isObject() || !actions.isArray())
    {
        eng::log("Online: the bot script is %s (%zu bytes); asked again in %.0f s",
                 text.empty() ? "empty" : "not a script", text.size(), static_cast<double>(kBotRetryDelay));
        // The observer stays registered after a bad answer, so the repeated request comes back to
        // this method and can be refused and retried again.
        scheduler()->schedule([this](float) { connector().requestFile("bots", ""); }, this, 0.f, 0,
                              kBotRetryDelay, false, "GameBoardOnline_botretry");
        return;
    }
    // With a usable script in hand, later file answers must not reach this board, or they would
    // set currentAction back to 0 in the middle of play.
    connector().observerFile.remove(key);
    _bot.script = script;
    _bot.currentAction = 0;
    eng::log("Online: bot script of %zu actions", actions.size());
    if (_host) _host->onlineBotReady();
}

void GameBoardOnline::sendState(float dt)
{
    _elapsed += dt;
    GameBoardState state;
    state.sessionId = _sessionId;
    // The snapshot fields are unsigned: without the lower bound, -1 lives would be sent as a huge
    // number.
    state.health = static_cast<unsigned>(std::max(0, _context.counters.getMoney(ScoreId::lives)));
    state.score = static_cast<unsigned>(std::max(0, _finishLevelParams.score));
    state.gears = static_cast<unsigned>(std::max(0, _context.counters.getMoney(ScoreId::battleMoney)));
    state.state = _outcome;
    // The id is fixed before the units are walked because the hero branch stores it in
    // _skillsCarrier.
    state.id = 0;
    state.incID();
    CommandsDispatcher& d = dispatcher();
    HeroExp* heroTable = HeroExp::shared();
    for (int side = 0; side < 2; ++side)
        for (const IntrusivePtr<Unit>& unit : getUnits(side))
        {
            if (!unit) continue;
            switch (unit->getType())
            {
            case UnitType::tower:
            {
                // A full list leaves further towers out of this snapshot. The break leaves only
                // the switch, so units of other kinds are still collected.
                if (state.towers.size() >= GameBoardState::kMaxTowers) break;
                GameBoardState::Tower t;
                t.id = static_cast<unsigned>(unit->getId());
                t.name = unit->getName();
                t.position = unit->getPosition();
                t.level = unit->getLevel();
                state.towers.push_back(std::move(t));
                break;
            }
            case UnitType::hero:
            {
                if (state.heroes.size() >= GameBoardState::kMaxHeroes) break;
                GameBoardState::Hero h;
                h.id = static_cast<unsigned>(unit->getId());
                h.name = unit->getName();
                h.health = unit->getCurrentHealth();
                h.level = unit->getLevel();
                h.position = unit->getPosition();
                const int tag = unit->current_state_tag();
                // 1 means moving, 0 dying and 2 anything else; the mirror orders a move at once on
                // 1 and otherwise corrects only a large drift.
                h.state = tag == MachineUnit::state_move ? 1 : tag == MachineUnit::state_death ? 0 : 2;
                // Skill levels are repeated until a snapshot with them has really left. If
                // snapshot 4 is replaced before sending, 5 carries them again and becomes the
                // carrier; once 5 has gone out, the next snapshot marks the hero as done and
                // leaves the list empty.
                if (!_skillsSent[h.name])
                {
                    auto carrier = _skillsCarrier.find(h.name);
                    if (carrier != _skillsCarrier.end() && d.wasSent(carrier->second))
                        _skillsSent[h.name] = true;
                    else
                    {
                        heroTable->skills(h.name, h.skills);
                        _skillsCarrier[h.name] = state.id;
                    }
                }
                state.heroes.push_back(std::move(h));
                break;
            }
            case UnitType::creep:
            {
                if (state.creeps.size() >= GameBoardState::kMaxCreeps) break;
                GameBoardState::Creep c;
                c.name = unit->getName();
                c.id = static_cast<unsigned>(unit->getId());
                c.health = unit->getCurrentHealth();
                c.rate = unit->getRate();
                c.routeSubType = static_cast<int>(unit->getRouteSubType());
                c.routeIndex = static_cast<unsigned>(std::max(0, unit->getRouteIndex()));
                // Progress is sent as a segment and a share of it instead of a point, so the
                // mirrored creep can be put on its own board's route.
                c.routeSegment = unit->getMover().getRouteCurrentSegment();
                c.routeSegmentPercent = unit->getMover().getRouteCurrentSegmentPercent();
                state.creeps.push_back(std::move(c));
                break;
            }
            default:
                break;
            }
        }
    // Each used item is put in one snapshot only; if that one is replaced before it leaves, the
    // dispatcher carries its items over. The clear calls matter because a moved-from vector is not
    // guaranteed to be empty.
    state.bonusItems = std::move(_bonusItemsUsed);
    state.activeSkills = std::move(_activeSkillsUsed);
    _bonusItemsUsed.clear();
    _activeSkillsUsed.clear();
    d.sendState(state);
}

void GameBoardOnline::recvState(float dt)
{
    // Holds the board through the callbacks below, so that this stays valid even if one of them
    // drops the last other reference.
    IntrusivePtr<GameBoardOnline> keep(this);
    GameBoardState state;
    // Takes one snapshot per tick, so a backlog is played back in id order over several ticks
    // instead of being skipped.
    if (dispatcher().recvState(state))
    {
        _silence = 0.f;
        applyState(state);
    }
    if (!isGameFinished()) _silence += dt;
    // The lost connection is shown one second before the match is ended: with a duration of 10,
    // the status changes at 9 s of silence and the match ends after 10 s. The host is told only
    // when the status changes.
    const bool heard = _silence < _disconnectDuration - 1.f;
    if (heard != _shownConnected)
    {
        _shownConnected = heard;
        if (_host) _host->onlineConnectStatus(heard);
    }
    if (_silence > _disconnectDuration && _outcome == 0 && !isGameFinished())
    {
        // While the server can be reached, the silence is blamed on the opponent and counts as a
        // win; otherwise it is this player's loss. It must be set before forceFinish, which does
        // nothing at 0.
        _outcome = connector().isConnected() ? 1 : 2;
        eng::log("Online: no snapshot for %.1f s; the match ends as %s", static_cast<double>(_silence),
                 _outcome == 1 ? "won (the opponent is gone)" : "lost (the server is out of reach)");
        forceFinish();
    }
}

void GameBoardOnline::applyState(const GameBoardState& state)
{
    // Units are touched only for the session this board plays; -1 means none has been set.
    if (_sessionId == -1 || state.sessionId != _sessionId) return;
    if (_outcome == 0 && state.state != 0)
    {
        // The outcome is only stored here and the units of this snapshot are left alone. The
        // mirror's checkGameFinished later calls forceFinish, which completes the game.
        _outcome = state.state;
        eng::log("Online: the server's outcome for this player: %s", _outcome == 1 ? "win" : "lose");
        stopSync();
        return;
    }
    // The sync methods report what they could not apply and carry on, so one bad entry does not
    // stop the rest of the snapshot.
    std::vector<std::string> skipped;
    syncTowers(state, skipped);
    syncCreeps(state, skipped);
    syncHeroes(state, skipped);
    syncItems(state, skipped);
    _context.counters.setMoney(ScoreId::opponentLives, static_cast<int>(state.health), false);
    _context.counters.setMoney(ScoreId::opponentMoney, static_cast<int>(state.gears), false);
    _context.counters.setMoney(ScoreId::opponentScore, static_cast<int>(state.score), false);
    if (!skipped.empty()) eng::log("Online: snapshot %u: skipped %s", state.id, joinSkipped(skipped).c_str());
}

// Checks a name that came from a snapshot or a bot script: its form first, then that the unit
// exists, then its type. The order matters, as the type is looked up only for a unit known to
// exist.
bool GameBoardOnline::isKnownUnit(const std::string& name, bool (*typeFits)(int))
{
    // Only a plain name may become the path of a unit file.
    if (!network::isName(name)) return false;
    mlUnitInfo* info = mlUnitInfo::shared();
    if (!info->isUnitExist(name)) return false;
    return typeFits(info->info(name).type);
}

void GameBoardOnline::syncTowers(const GameBoardState& state, std::vector<std::string>& skipped)
{
    // Towers absent from the snapshot are removed before new ones are built, so a place whose
    // tower was replaced within one snapshot is freed first.
    std::set<unsigned> ids;
    for (const GameBoardState::Tower& t : state.towers)
        ids.insert(t.id);
    // The index moves on only past a kept tower, because erase shifts the next one into the same
    // position.
    for (size_t i = 0; i < _towers.size();)
    {
        if (ids.count(static_cast<unsigned>(_towers[i]->getId())))
        {
            ++i;
            continue;
        }
        removeTower(_towers[i], false, true);
        _towers.erase(_towers.begin() + static_cast<std::ptrdiff_t>(i));
    }
    mlTowersInfo* table = mlTowersInfo::shared();
    for (const GameBoardState::Tower& t : state.towers)
    {
        auto it = std::find_if(_towers.begin(), _towers.end(),
                               [&](const IntrusivePtr<Unit>& u)
                               { return static_cast<unsigned>(u->getId()) == t.id; });
        if (it == _towers.end())
        {
            if (!table->isExist(t.name))
            {
                skipped.push_back("undef: " + t.name);
                continue;
            }
            TowerPlace* place = getTowerPlaceInLocation(t.position);
            if (!place)
            {
                skipped.push_back("tower " + t.name + ": no tower place at " +
                                  network::writePoint(t.position));
                continue;
            }
            // The opponent opened the place; the mirror does not pay for it.
            if (!place->getActive()) place->setActive(true);
            IntrusivePtr<Unit> tower = createTower(t.name, place, false);
            if (!tower)
            {
                skipped.push_back("tower " + t.name + ": cannot be built");
                continue;
            }
            // The mirror takes the sender's id; without it the next snapshot would find no match,
            // remove this tower and build another.
            tower->setId(static_cast<int>(t.id));
            _towers.push_back(tower);
            eng::log("Online: the opponent built %s (tower %u)", t.name.c_str(), t.id);
        }
        else if ((*it)->getLevel() < t.level)
        {
            // Mirrors follow the opponent's laboratory, not this player's.
            IntrusivePtr<Unit> upgraded = upgradeTower(*it, true, false);
            // At most one upgrade call is made per snapshot, so a mirror at level 1 whose original
            // is at 3 catches up over later snapshots. The returned unit takes the list entry,
            // since it need not be the same object. A lower level in the snapshot is ignored.
            if (upgraded)
                *it = upgraded;
            else if ((*it)->getLevel() >= (*it)->getMaxLevel())
                skipped.push_back("tower " + t.name + ": level " + std::to_string(t.level) +
                                  " past its last");
        }
    }
}

void GameBoardOnline::syncCreeps(const GameBoardState& state, std::vector<std::string>& skipped)
{
    std::set<unsigned> ids;
    for (const GameBoardState::Creep& c : state.creeps)
        ids.insert(c.id);
    for (size_t i = 0; i < _creeps.size();)
    {
        if (ids.count(static_cast<unsigned>(_creeps[i]->getId())))
        {
            ++i;
            continue;
        }
        // Once the creep has left _creeps, isDeathUnit no longer holds it back, so the base
        // board's rule can treat it as dead with its health at 0.
        _creeps[i]->setCurrentHealth(0.f);
        _creeps.erase(_creeps.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (const GameBoardState::Creep& c : state.creeps)
    {
        auto it = std::find_if(_creeps.begin(), _creeps.end(),
                               [&](const IntrusivePtr<Unit>& u)
                               { return static_cast<unsigned>(u->getId()) == c.id; });
        bool created = false;
        if (it == _creeps.end())
        {
            if (!isKnownUnit(c.name, isCreepType))
            {
                skipped.push_back("creep " + c.name + ": not a creep of this game");
                continue;
            }
            // The index comes from the other side, so it is checked against this board's routes
            // before a creep is created on one.
            if (c.routeIndex >= getCreepsRoutes().size())
            {
                skipped.push_back("creep " + c.name + ": no route " + std::to_string(c.routeIndex));
                continue;
            }
            IntrusivePtr<Unit> creep =
                createCreep(c.name, static_cast<RouteSubType>(network::routeSubType(c.routeSubType)),
                            static_cast<int>(c.routeIndex));
            if (!creep)
            {
                skipped.push_back("creep " + c.name + ": no lane fits it");
                continue;
            }
            creep->setId(static_cast<int>(c.id));
            // The mirror costs no lives and computes no damage of its own, because health and
            // lives are both overwritten from snapshots.
            creep->setLifeCost(0);
            creep->setRate(c.rate);
            creep->setIsComputeDamage(false);
            _creeps.push_back(creep);
            // push_back may move the vector's storage, so the iterator is taken anew. A repeated
            // id later in the same snapshot then finds this creep and updates it.
            it = std::prev(_creeps.end());
            created = true;
        }
        Unit* creep = it->ptr();
        creep->setCurrentHealth(c.health);
        // The mover clamps the segment to its lane.
        creep->getMover().setRouteCurrentSegment(c.routeSegment, created);
        // Set after the segment, since the share is measured within the current one.
        creep->getMover().setRouteCurrentSegmentPercent(c.routeSegmentPercent);
    }
}

IntrusivePtr<Unit> GameBoardOnline::createMirrorHero(const std::string& name, unsigned level,
                                                     const std::vector<unsigned>& skills,
                                                     const eng::Vec2& position, std::string& why)
{
    const unsigned number = heroNumber(name);
    // Accepts hero1 up to the configured count. On any failure the method returns null and puts
    // the reason in why, which the caller logs.
    if (number == 0 || static_cast<int>(number) > heroesCount())
    {
        why = "hero " + name + ": not a hero number of this game";
        return nullptr;
    }
    // Names count from 1 and the hero table from 0: "hero3" is index 2.
    const unsigned index = number - 1;
    HeroExp* heroTable = HeroExp::shared();
    std::vector<unsigned> levels = skills;
    // An empty list keeps the hero table's levels; any other is made to fit the hero's skills.
    if (!levels.empty()) levels.resize(heroTable->getSkillsCount(index), 0u);
    // Levels are capped at 3: {3, 5} for a hero with four skills is first filled up to {3, 5, 0,
    // 0} and ends as {3, 3, 0, 0}.
    for (unsigned& l : levels)
        l = std::min(l, 3u);
    // A level past the hero table's last is lowered to it instead of refusing the hero.
    const int heroLevel = static_cast<int>(std::min(level, heroTable->getMaxLevel()));
    IntrusivePtr<Unit> hero = createHero(index, position, heroLevel, levels);
    if (!hero) why = "hero " + name + ": cannot be built";
    return hero;
}

void GameBoardOnline::syncHeroes(const GameBoardState& state, std::vector<std::string>& skipped)
{
    // Unlike towers and creeps, mirrored heroes are not removed when a snapshot lacks them; a dead
    // hero is expressed by its health and stays in the list.
    for (const GameBoardState::Hero& h : state.heroes)
    {
        auto it = std::find_if(_mirrorHeroes.begin(), _mirrorHeroes.end(),
                               [&](const IntrusivePtr<Hero>& u)
                               { return static_cast<unsigned>(u->getId()) == h.id; });
        if (it == _mirrorHeroes.end())
        {
            std::string why;
            IntrusivePtr<Unit> unit = createMirrorHero(h.name, h.level, h.skills, h.position, why);
            // _mirrorHeroes needs the Hero type for moveTo. An empty why means that a unit was
            // built but is of another class.
            auto* hero = dynamic_cast<Hero*>(unit.ptr());
            if (!hero)
            {
                skipped.push_back(why.empty() ? "hero " + h.name + ": not a hero" : why);
                continue;
            }
            hero->setId(static_cast<int>(h.id));
            emit(BattleEvent::Kind::unitCreated, hero);
            _mirrorHeroes.emplace_back(hero);
            it = std::prev(_mirrorHeroes.end());
        }
        Hero* hero = it->ptr();
        hero->setCurrentHealth(h.health);
        if (h.state == 1) hero->moveTo(h.position);
        // A hero that is not reported as moving is left alone while it stands near its place.
        // Squared distances are compared, which saves a square root, and the correction is a walk,
        // not a jump.
        const eng::Vec2 d = hero->getBasePosition() - h.position;
        if (d.x * d.x + d.y * d.y > kHeroDriftSquared) hero->moveTo(h.position);
    }
}

void GameBoardOnline::syncItems(const GameBoardState& state, std::vector<std::string>& skipped)
{
    // Items have no ids to match, so each entry creates a unit. Repeats are kept out earlier, when
    // the dispatcher clears the entries of a snapshot id it has already handed over.
    for (const GameBoardState::UnitItem& item : state.bonusItems)
    {
        if (!isKnownUnit(item.name, isDropType))
            skipped.push_back("bonus item " + item.name + ": not one of this game");
        else if (!createBonusItem(item.position, item.name))
            skipped.push_back("bonus item " + item.name + ": off the road");
    }
    for (const GameBoardState::UnitItem& item : state.activeSkills)
    {
        if (!isKnownUnit(item.name, isDropType))
            skipped.push_back("active skill " + item.name + ": not one of this game");
        else if (!createActiveSkillUnit(item.name, item.position, 0.f, 1))
            skipped.push_back("active skill " + item.name + ": off the road");
    }
}

void GameBoardOnline::forceFinish()
{
    // Nothing is decided yet at 0, so the mirror's checkGameFinished may call this as often as it
    // likes.
    if (_outcome == 0) return;
    ScoreCounter* c = &_context.counters;
    // The lives are made to agree with the result before finishGame: a win keeps at least 1, so a
    // player at 0 is raised to 1, and a loss sets 0.
    if (_outcome == 1)
        c->setMoney(ScoreId::lives, std::max(1, c->getMoney(ScoreId::lives)), false);
    else
        c->setMoney(ScoreId::lives, 0, false);
    // Synchronisation stops first, so no later snapshot changes the counters of a finished game.
    stopSync();
    // The result is the server's or the silence rule's: no second-chance offer.
    _defeatPopupShown = true;
    finishGame();
}

void GameBoardOnline::requestOpponentInfo()
{
    const int key = getObjectId();
    connector().observerOpponentInfo.add(key,
                                         [this](bool ok, const OnlineConnector::PlayerInfo& info)
                                         {
                                             // The host is tested when the answer comes, not when
                                             // the request is made, as it may have changed in
                                             // between.
                                             if (ok && _host) _host->onlineDisplayName(info.nickname, true);
                                         });
    connector().statisticOpponent();
}

// ---- The bot
// ------------------------------------------------------------------------------------------------

void GameBoardOnline::botUpdate(float dt)
{
    IntrusivePtr<GameBoardOnline> keep(this);
    // The clock also runs while the connection is down. Actions that fell due meanwhile are then
    // made up one per tick: at 12 s, actions timed 10 and 11 take two ticks.
    _elapsed += dt;
    if (!_connected || isGameFinished()) return;
    const RapidJsonNode actions = _bot.script.node("actions");
    // Past the last action the bot simply idles; its board goes on until checkGameFinished ends
    // it.
    if (_bot.currentAction < 0 || static_cast<size_t>(_bot.currentAction) >= actions.size()) return;
    const RapidJsonNode action = actions.node(static_cast<size_t>(_bot.currentAction));
    const float time = action.get<float>("time");
    if (_elapsed < time) return;
    // False keeps the same action for the next tick, so the script is strictly sequential: an
    // unaffordable tower also holds back everything after it.
    if (performBotAction(action))
    {
        ++_bot.currentAction;
        _botWaitLogged = false;
    }
}

// Returns true when the action is used up, whether performed or dropped, and false only when the
// bot must wait for money. A broken action therefore cannot block the script, while a dear one is
// tried again.
bool GameBoardOnline::performBotAction(const RapidJsonNode& action)
{
    const std::string kind = action.get<std::string>("action");
    auto drop = [&](const std::string& why)
    {
        // The kind is printed only when it is a plain name, so arbitrary script text does not end
        // up in the log.
        eng::log("Online: bot action %d (%s) dropped: %s", _bot.currentAction,
                 network::isName(kind) ? kind.c_str() : "?", why.c_str());
        return true;
    };
    ScoreCounter* c = &_context.counters;
    auto point = [&]() { return network::parsePoint(action.get<std::string>("pos")); };
    if (kind == "build_tower")
    {
        const std::string name = action.get<std::string>("tower");
        if (!network::isName(name) || !mlTowersInfo::shared()->isExist(name)) return drop("unknown tower");
        const int index = action.get<int>("place_index");
        // The script names a place by index, which becomes a name such as "towerplace3" for index
        // 3; a negative index finds none.
        TowerPlace* place = index >= 0 ? getTowerPlace("towerplace" + std::to_string(index)) : nullptr;
        if (!place) return drop("no tower place " + std::to_string(index));
        const int cost = static_cast<int>(mlTowersInfo::shared()->getCost(name, 1));
        if (c->getMoney(ScoreId::opponentMoney) < cost) return false;
        if (!place->getActive()) place->setActive(true);
        IntrusivePtr<Unit> tower = createTower(name, place, false);
        if (!tower) return drop("the tower cannot be built");
        // Paid only after the tower stands, so a failed build costs the bot nothing. The upgrade
        // below keeps the same order.
        c->subMoney(ScoreId::opponentMoney, cost, false, "bot:buildtower");
        // The script chooses the id, and later upgrade_tower actions find the tower by it.
        tower->setId(action.get<int>("tower_id"));
        return true;
    }
    if (kind == "upgrade_tower")
    {
        const int id = action.get<int>("tower_id");
        Unit* tower = nullptr;
        for (const IntrusivePtr<Unit>& u : getUnits(1))
            if (u->getType() == UnitType::tower && u->getId() == id) tower = u.ptr();
        if (!tower) return drop("no tower " + std::to_string(id));
        if (tower->getLevel() >= tower->getMaxLevel()) return drop("the tower is at its last level");
        // The price is that of the level to be reached, so the last-level check above has to come
        // first.
        const int cost =
            static_cast<int>(mlTowersInfo::shared()->getCost(tower->getName(), tower->getLevel() + 1));
        if (c->getMoney(ScoreId::opponentMoney) < cost) return false;
        if (!upgradeTower(tower, false, false)) return drop("the tower cannot be upgraded");
        c->subMoney(ScoreId::opponentMoney, cost, false, "bot:upgradetower");
        return true;
    }
    if (kind == "create_hero")
    {
        const int index = action.get<int>("index");
        const auto pos = point();
        // This index counts from 0, unlike the hero names, so with three heroes 0 to 2 are
        // accepted.
        if (index < 0 || index >= heroesCount()) return drop("no hero number " + std::to_string(index));
        if (!pos) return drop("bad position");
        IntrusivePtr<Unit> hero = createHero(static_cast<unsigned>(index), *pos, -1, {});
        if (!hero) return drop("the hero cannot be built");
        emit(BattleEvent::Kind::unitCreated, hero);
        return true;
    }
    if (kind == "move_hero")
    {
        const std::string name = action.get<std::string>("hero");
        const auto pos = point();
        if (!network::isName(name) || !pos) return drop("bad hero or position");
        // Every hero with this name is moved. If there is none, the action still counts as done
        // and the script goes on.
        for (const IntrusivePtr<Unit>& hero : getHeroes())
            if (hero && hero->getName() == name)
                if (auto* h = dynamic_cast<Hero*>(hero.ptr())) h->moveTo(*pos);
        return true;
    }
    if (kind == "skill" || kind == "bonusitem")
    {
        const std::string name = action.get<std::string>("name");
        const auto pos = point();
        if (!isKnownUnit(name, isDropType)) return drop("unknown unit");
        if (!pos) return drop("bad position");
        if (kind == "skill")
            createActiveSkillUnit(name, *pos, 0.f, 1);
        else
            createBonusItem(*pos, name);
        // The action is used up even when the unit could not be placed, so the bot does not try
        // that point again.
        return true;
    }
    return drop("unknown kind");
}

// ---- Board hooks
// --------------------------------------------------------------------------------------------

void GameBoardOnline::addLevelScore(int score)
{
    // The player's board keeps the base behaviour. A bot's board books its earnings under the
    // opponent's money, which its build actions spend. A mirror books nothing, as applyState
    // writes that counter from snapshots; the score and health hooks below split the same way.
    if (!isOpponent())
        GameBoard::addLevelScore(score);
    else if (_bot.active)
        _context.counters.addMoney(ScoreId::opponentMoney, score, false);
}

void GameBoardOnline::subHealth(int health)
{
    if (!isOpponent())
        GameBoard::subHealth(health);
    else if (_bot.active)
        _context.counters.subMoney(ScoreId::opponentLives, health, false, "game:playerdamage");
}

void GameBoardOnline::setStartScore(int score)
{
    if (!isOpponent())
        GameBoard::setStartScore(score);
    else if (_bot.active)
        _context.counters.setMoney(ScoreId::opponentMoney, score, false);
}

void GameBoardOnline::setStartHealth(int health)
{
    if (!isOpponent())
        GameBoard::setStartHealth(health);
    else if (_bot.active)
    {
        _startHealth = health;
        // Goes through this class's setHealth, so the bot's starting lives land in the opponent's
        // counter and not in the player's.
        setHealth(health);
    }
}

void GameBoardOnline::setHealth(int health)
{
    if (!isOpponent())
        GameBoard::setHealth(health);
    else if (_bot.active)
        _context.counters.setMoney(ScoreId::opponentLives, health, false);
}

void GameBoardOnline::writeGameScore(int score)
{
    if (!isOpponent()) GameBoard::writeGameScore(score);
}

int GameBoardOnline::getScoreForUnit(Unit* unit)
{
    // Kills on a mirror earn nothing, because the opponent's own board has already counted them in
    // the money it sends.
    return mirrorsPeer() ? 0 : GameBoard::getScoreForUnit(unit);
}

void GameBoardOnline::createHeroes()
{
    // The other side's heroes arrive through syncHeroes or the bot's create_hero action; creating
    // them here as well would double them.
    if (!isOpponent()) GameBoard::createHeroes();
}

void GameBoardOnline::checkGameFinished()
{
    if (!isOpponent())
    {
        GameBoard::checkGameFinished();
        return;
    }
    // A mirror cannot judge the match from its copies, so it ends only once an outcome is known.
    if (!_bot.active)
    {
        forceFinish();
        return;
    }
    if (isGameFinished()) return;
    bool creepsLeft = false;
    for (const IntrusivePtr<Unit>& unit : getUnits(0))
        if (unit->getType() == UnitType::creep)
        {
            creepsLeft = true;
            break;
        }
    // The bot's game ends when its lives are gone, or when the waves are over and no creep is
    // left; a remaining creep could still take lives.
    if (_context.counters.getMoney(ScoreId::opponentLives) < 1 || (!creepsLeft && isFinishedWaves()))
    {
        // The bot's board decides on the player's own lives, which are above 0 while the player plays.
        _defeatPopupShown = true;
        finishGame();
    }
}

bool GameBoardOnline::isDeathUnit(Unit* unit)
{
    // Mirrored creeps die only through snapshots.
    for (const IntrusivePtr<Unit>& creep : _creeps)
        if (creep.ptr() == unit) return false;
    return GameBoard::isDeathUnit(unit);
}

void GameBoardOnline::onConnectionChanged(bool connected)
{
    // botUpdate performs no action while this is false.
    _connected = connected;
}

void GameBoardOnline::moveHero(Unit* hero, const eng::Vec2& point)
{
    GameBoard::moveHero(hero, point);
    // The base class has already moved the hero; only the note for the script is skipped.
    if (!_recording || !hero) return;
    RapidJsonNode action = recordAction("move_hero");
    action.append_node("hero").set<std::string>(hero->getName());
    action.append_node("pos").set<std::string>(network::writePoint(point));
    record(action);
}

void GameBoardOnline::onLoadFinished()
{
    GameBoard::onLoadFinished();
    if (!_recording) return;
    // A bot's board creates no heroes by itself, so the recording has to begin with create_hero
    // actions for those standing at the start.
    for (const IntrusivePtr<Unit>& hero : getHeroes())
    {
        if (!hero) continue;
        const unsigned number = heroNumber(hero->getName());
        if (number == 0) continue;
        RapidJsonNode action = recordAction("create_hero");
        // Back to the index the bot reads: "hero2" is written as 1.
        action.append_node("index").set<int>(static_cast<int>(number) - 1);
        action.append_node("pos").set<std::string>(network::writePoint(hero->getPosition()));
        record(action);
    }
}

void GameBoardOnline::onPredelayWave(const WaveInfo& wave, float predelay)
{
    if (wave.index == 0) emit(BattleEvent::Kind::firstWave);
    // The generator is held and the wave is started through startWaveAfter with its own delay. On
    // a mirror it just stays paused, since its own waves would add creeps the opponent does not
    // have.
    _waveGenerator.pause();
    // The mirror's creeps come from snapshots.
    if (mirrorsPeer()) return;
    startWaveAfter(wave, wave.index == 0 ? kFirstWaveDelay : predelay);
}

void GameBoardOnline::online_onGameStarted()
{
    if (_host) _host->onlineDisplayName(connector().getOpponentNickname(), true);
}

void GameBoardOnline::online_onGameFinished(bool victory)
{
    // sendState puts this value into its snapshots. The opponent board is left out because its
    // outcome comes from the server or from the silence rule.
    if (!isOpponent()) _outcome = victory ? 1 : 2;
}

void GameBoardOnline::online_onCreepWasCreated(Unit* creep)
{
    if (isOpponent() && creep) creep->setIsShowHealthIndicator(false);
}

void GameBoardOnline::online_onTowerWasCreated(Unit* tower, TowerPlace* place)
{
    if (!_recording || !tower || !place) return;
    RapidJsonNode action = recordAction("build_tower");
    // The index is stored, not the position, because the bot's build_tower looks its place up by
    // index.
    action.append_node("place_index").set<int>(place->getIndex());
    action.append_node("tower").set<std::string>(tower->getName());
    action.append_node("id").set<int>(tower->getId() + 1000000);
    record(action);
}

void GameBoardOnline::online_onTowerWasUpgraded(Unit* tower)
{
    if (!_recording || !tower) return;
    RapidJsonNode action = recordAction("upgrade_tower");
    action.append_node("id").set<int>(tower->getId() + 1000000);
    record(action);
}

void GameBoardOnline::online_onSkillWasUsed(Unit* unit, const eng::Vec2& point)
{
    if (!unit || isOpponent()) return;
    // Collected for the next sendState. Uses beyond kMaxItems within one interval are not sent,
    // though they are still recorded.
    if (_activeSkillsUsed.size() < GameBoardState::kMaxItems)
        _activeSkillsUsed.push_back({unit->getName(), point});
    if (!_recording) return;
    RapidJsonNode action = recordAction("skill");
    action.append_node("name").set<std::string>(unit->getName());
    action.append_node("pos").set<std::string>(network::writePoint(point));
    record(action);
}

void GameBoardOnline::online_onBonusItemWasUsed(const std::string& name, const eng::Vec2& point)
{
    // Items on the opponent's board were created from its snapshot or script, so reporting them
    // would send them back.
    if (isOpponent()) return;
    if (_bonusItemsUsed.size() < GameBoardState::kMaxItems) _bonusItemsUsed.push_back({name, point});
    if (!_recording) return;
    RapidJsonNode action = recordAction("bonusitem");
    action.append_node("name").set<std::string>(name);
    action.append_node("pos").set<std::string>(network::writePoint(point));
    record(action);
}

// ---- The developer recording
// --------------------------------------------------------------------------------

RapidJsonNode GameBoardOnline::recordAction(const char* kind)
{
    // The array is created with the first action. The returned node belongs to _recordingDoc, so
    // the fields the caller appends become part of the saved document.
    RapidJsonNode actions = _recordingDoc.node("actions");
    if (!actions.isArray()) actions = _recordingDoc.append_array("actions");
    RapidJsonNode action = actions.push_back();
    action.append_node("action").set<std::string>(kind);
    action.append_node("time").set<float>(_elapsed);
    return action;
}

// Call it after all fields are appended. The action is already in the document, so the parameter
// goes unused, and the whole file is written again each time, which keeps it complete up to the
// last action.
void GameBoardOnline::record(RapidJsonNode&)
{
    const std::string path = eng::FileUtils::getInstance()->getWritablePath() + kRecordingFile;
    if (!_recordingDoc.saveFile(path)) eng::log("Online: the recording [%s] cannot be written", path.c_str());
}
