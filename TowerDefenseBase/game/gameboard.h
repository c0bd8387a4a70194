#pragma once
// One battle: the routes, the tower places, the units of both sides, the wave generator, the level's events
// and the result. Whoever shows the battle (the battle layer, or a NullBoardView headless) creates the board,
// hands it its view with setLayer and calls loadLevel; from then on the view calls update once per step until
// the battle is over, and takes the board's events after each call (BoardView.h).

#include "TowerDefenseBase/game/BattleContext.h"
#include "TowerDefenseBase/game/BattleTypes.h"
#include "TowerDefenseBase/game/BoardInput.h"
#include "TowerDefenseBase/game/BoardView.h"
#include "TowerDefenseBase/game/TargetGrid.h"
#include "TowerDefenseBase/game/TripleRoute.h"
#include "TowerDefenseBase/game/WaveGenerator.h"
#include "engine/Ref.h"
#include "engine/Types.h"
#include "ml/Events.h"
#include "ml/IntrusivePtr.h"
#include "ml/ObServer.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pugi
{
class xml_node;
}
namespace eng
{
class Action;
}
class TowerPlace;
class Unit;
enum class UnitType : int;

// Battle-wide parameters of the player's active skills ("ini/skills.xml").
class SkillParams
{
public:
    static constexpr const char* kFile = "ini/skills.xml";

    // Parallel lists indexed by the skill's upgrade level.
    struct Params
    {
        std::vector<unsigned> counts;
        std::vector<float> cooldowns;
        std::vector<float> lifetimes;
    };

    // Replaces everything with the file's content; a missing file leaves no skills and distance 0.
    void load(const std::string& path = kFile);
    // Null when the skill is not listed.
    const Params* get(const std::string& name) const;

    float distance_to_road = 0.f;
    std::map<std::string, Params> params;
};

class GameBoard : public eng::Ref
{
public:
    using FinishObserver = ObServer<GameBoard, void(bool)>;
    using UnitList = std::vector<IntrusivePtr<Unit>>;
    using Route = std::vector<eng::Vec2>;

    // When not empty, replaces the player's selected squad (the hero test drive fills and clears it).
    static std::vector<unsigned> heroesOnLevel;

    // The context gives the player's data, counters, tables, achievements and sound the battle uses.
    static IntrusivePtr<GameBoard> create(const BattleContext& context = BattleContext::fromSingletons());
    explicit GameBoard(const BattleContext& context = BattleContext::fromSingletons());
    // The services the battle uses (a replay reads and sets the counters through it).
    const BattleContext& getContext() const { return _context; }
    bool init() { return true; }

    // ---- Virtual operations, in slot order.
    ~GameBoard() override;
    virtual void addLevelScore(int score);
    virtual void subHealth(int health);
    virtual void setStartScore(int score);
    virtual void setStartHealth(int health);
    virtual int getStartHealth() const;
    virtual void setHealth(int health);
    // The board's skill pass for one unit; whether a skill is executing (and so suspends the unit).
    virtual bool updateUnitSkills(Unit* unit, float dt);
    virtual void moveHero(Unit* hero, const eng::Vec2& point);
    virtual void onLoadFinished();
    virtual void onPredelayWave(const WaveInfo& wave, float predelay);
    virtual void onStartWave(const WaveInfo& wave);
    virtual void onFinishWave();
    virtual void onFinishWaves();
    virtual void onFinishGame(bool victory);
    virtual bool isGameStarted() const;
    virtual void onDamage(Unit* damager, Unit* victim, float amount);
    virtual void onKill(Unit* killer, Unit* victim);
    virtual void checkGameFinished();
    virtual void createHeroes();
    virtual int getScoreForUnit(Unit* unit);
    virtual void writeGameScore(int score);
    virtual bool isDeathUnit(Unit* unit);
    virtual void dispatchDeathUnits();
    virtual void onConnectionChanged(bool connected);
    virtual void online_onGameStarted();
    virtual void online_onGameFinished(bool victory);
    virtual void online_onWaveWasStarted();
    virtual void online_onCreepWasCreated(Unit* creep);
    virtual void online_onTowerWasCreated(Unit* tower, TowerPlace* place);
    virtual void online_onTowerWasUpgraded(Unit* tower);
    virtual void online_onTowerWasSelled(Unit* tower);
    virtual void online_onSkillWasUsed(Unit* unit, const eng::Vec2& point);
    virtual void online_onBonusItemWasUsed(const std::string& name, const eng::Vec2& point);
    virtual const std::vector<TripleRoute>& getCreepsRoutes() const;
    virtual void setCreepsRoutes(const std::vector<TripleRoute>& routes);
    virtual GameMode getGameMode() const;
    virtual int getCurrentLevelIndex() const;
    virtual const SkillParams& getSkillParams() const;
    virtual bool getWaitAfterLose() const;
    virtual void setWaitAfterLose(bool wait);
    // The view the board reports to; null for a board nobody shows.
    virtual BoardView* getGameLayer() const;

    // ---- Set-up.
    void setLayer(BoardView* view) { _view = view; }
    // The auto player runs this battle (home bases take no damage then).
    void setAutoPlay(bool on) { _autoPlay = on; }
    bool isAutoPlay() const { return _autoPlay; }
    // Called at the start of every board's loadLevel, before the level draws a random number (a recorder or
    // a replay attaches there); empty for none.
    static void setLoadObserver(std::function<void(GameBoard&)> observer);
    void loadLevel(int levelIndex, GameMode mode);
    void loadLevelParams(const pugi::xml_node& node);
    void loadRoutes(std::map<int, TripleRoute>& routes, const pugi::xml_node& node);
    void loadRoute(std::vector<eng::Vec2>& route, const pugi::xml_node& node);
    void loadTowerPlaces(std::vector<TowerPlaseDef>& places, const pugi::xml_node& node);
    void loadEvents(std::map<std::string, EventsList>& events, const pugi::xml_node& node);
    void loadUnits(std::list<std::pair<float, IntrusivePtr<Unit>>>& units, const pugi::xml_node& node,
                   const std::map<int, TripleRoute>& routes);
    // The decorations of the level in that mode: those of its difficulty section, else the root's.
    static pugi::xml_node decorationsSection(const pugi::xml_node& root, GameMode mode);
    // The background picture of the level and the size of the map it gives (the configured "levelMapSize",
    // else the window, when there is no picture).
    static std::string backgroundImage(int levelIndex, const pugi::xml_node& root);
    static eng::Size mapSizeOf(const std::string& background);
    // Empties units, places and routes and resets the result and the flags.
    void clear();

    // Runs the level's event list of that name on the view's event node; false when there is none.
    bool runEvent(const std::string& name);
    IntrusivePtr<Unit> createHero(unsigned heroIndex, const eng::Vec2& position, int level,
                                  const std::vector<unsigned>& skills);
    void createPreloadedUnits(float dt);
    // Side 0 for creeps, 1 for everything else; deferred while the units are locked.
    void addUnit(Unit* unit);

    // ---- The battle.
    void startGame();
    // One tick. Deterministic for a given seed and the same inputs at the same ticks: randomness comes only
    // from the 48-bit generator (lrand48/drand48: creep lanes, endless waves, the spread of skill units),
    // and the only wall-clock reading, the tick's own duration that spaces target refreshes out on slow
    // devices, goes through eng::Clock::monotonicSeconds(). Tests and headless tools pin that clock
    // (eng::Clock::setMonotonicOverride) so the refresh interval never depends on the machine.
    void update(float dt);
    void lockUnits();
    void unlockUnits();
    void remove(Unit* unit);
    void preDeath(Unit* unit);
    // Called by a unit when its death animation is over.
    void death(Unit* unit);
    void checkWaveFinished();
    void finishGame();
    void pauseWaves();
    void resumeWaves();

    // ---- Targets.
    void refreshTargetsForTowers(float dt);
    bool checkAvailableTarget(Unit* target, Unit* attacker) const;
    bool checkTargetByArea(Unit* target) const;
    static bool checkTargetByUnitType(Unit* target, Unit* attacker);
    static bool checkTargetByUnitLayer(Unit* target, Unit* attacker);
    static bool checkTargetByRadius(Unit* target, const eng::Vec2& point, float radius);
    static bool checkTargetBySector(Unit* target, Unit* attacker);
    void getTargetsByRadius(Unit* unit, UnitList& out, const eng::Vec2& point, float radius);
    void applyDamageBySector(Unit* base);

    // ---- Tower places: every place of the map that has no tower on it, in the order they were added.
    // Null when a place already takes taps at the definition's position.
    TowerPlace* addTowerPlace(const TowerPlaseDef& def);
    // Takes the place off the map (a tower was built on it).
    void eraseTowerPlace(TowerPlace* place);
    const std::vector<IntrusivePtr<TowerPlace>>& getTowerPlaces() const { return _towerPlaces; }
    // The nearest place that takes a tap at the point; -1 (null) for none.
    int getTowerPlaceIndex(const eng::Vec2& point) const;
    TowerPlace* getTowerPlaceInLocation(const eng::Vec2& point) const;
    TowerPlace* getTowerPlace(int index) const;
    // The place's index in getTowerPlaces(); -1 when it is not on the map.
    int towerPlaceIndex(const TowerPlace* place) const;
    TowerPlace* getTowerPlace(const std::string& name) const;
    // Where heroes may enter the map: the level's "base_point" decorations, in file order.
    const std::vector<eng::Vec2>& getBasePoints() const { return _basePoints; }

    // ---- Towers.
    IntrusivePtr<Unit> createTower(const std::string& name, bool pay);
    IntrusivePtr<Unit> createTower(const std::string& name, const eng::Vec2& point, bool pay);
    IntrusivePtr<Unit> createTower(const std::string& name, TowerPlace* place, bool pay);
    IntrusivePtr<Unit> buildTower(const std::string& name, unsigned level, Unit* previous);
    IntrusivePtr<Unit> upgradeTower(Unit* tower, bool ignoreLevelLimit, bool pay);
    void removeTower(Unit* tower, bool sell, bool fromDeathList);
    // False when the place cannot be opened (not enough battle money).
    bool activateTowerPlace(TowerPlace* place);
    bool isTowerPlace(const eng::Vec2& point) const;
    Unit* getTowerInLocation(const eng::Vec2& point) const;

    // ---- Player actions on the road.
    IntrusivePtr<Unit> createActiveSkillUnit(const std::string& name, const eng::Vec2& point, float lifetime,
                                             unsigned count);
    IntrusivePtr<Unit> createBonusItem(const eng::Vec2& point, const std::string& name);
    void updateSkills(float dt);

    // ---- Creeps.
    IntrusivePtr<Unit> createCreep(const std::string& name, RouteSubType subType, int routeIndex);
    IntrusivePtr<Unit> createCreep(const std::string& name, const std::vector<eng::Vec2>& points,
                                   const eng::Vec2& position);
    IntrusivePtr<Unit> buildCreep(const std::string& name);

    // ---- Calling waves.
    // The most battle money a player earns by calling a wave early ("max_score_for_start_wave").
    int getMaxScoreForStartWave() const { return _maxScoreForStartWave; }
    void setMaxScoreForStartWave(int value) { _maxScoreForStartWave = value; }
    // The early-start bonus for a wave called `elapsed` of `total` seconds into its countdown.
    int earlyStartBonus(float elapsed, float total) const;
    // The announced wave is called: the early-start bonus is paid, a pending delayed start is dropped and the
    // waves resume. Returns the bonus paid.
    int callWave(float elapsed, float total);
    // Calls the wave by itself after the delay (for boards whose view shows no wave icons). One at a time.
    void startWaveAfter(const WaveInfo& wave, float delay);
    bool isWaveStartPending() const { return _waveStartPending; }

    // ---- Events for the view (BoardView.h); nothing is recorded while there is no view.
    // Moves the events since the last call into `out` (its storage is reused).
    void takeEvents(std::vector<BattleEvent>& out);
    const std::vector<BattleEvent>& pendingEvents() const { return _events; }
    void emitShotEffect(Unit* attacker, Unit* target, const std::string& effect);
    void emitShake(float strength);
    void emitMarker(eng::Action* prototype, const eng::Vec2& position, int z);
    void emitHeroTrial(const std::string& hero);

    // ---- Player inputs (BoardInput.h).
    void setInputHook(BoardInputHook* hook) { _inputHook = hook; }
    BoardInputHook* getInputHook() const { return _inputHook; }
    // Updates done since the level was loaded.
    long getTick() const { return _tick; }
    // Every player input opens with beginPlayerInput (false: refused, a replay is in control) and, once
    // accepted, reports itself with notePlayerInput. Inside a BoardInternalCall both let everything through
    // and record nothing.
    bool beginPlayerInput();
    void notePlayerInput(const BoardInput& input);
    // The hero's index among the board's heroes; -1 for none.
    int heroIndex(const Unit* hero) const;

    // ---- State.
    WaveGenerator& getWaveGenerator() { return _waveGenerator; }
    const WaveGenerator& getWaveGenerator() const { return _waveGenerator; }
    FinishObserver& observerFinish() { return _observerFinish; }
    const FinishLevelParams& getFinishParams() const { return _finishLevelParams; }
    const UnitList& getUnits(int side) const;
    const UnitList& getDeathUnits() const { return _death; }
    const std::vector<IntrusivePtr<Unit>>& getHeroes() const { return _heroes; }
    // Air strikes under way (active skills of type airbomb); they are on no side.
    const UnitList& getAirStrikes() const { return _strikes; }
    const std::list<std::pair<float, IntrusivePtr<Unit>>>& getPreloadedUnits() const
    {
        return _preloadedUnits;
    }
    const std::list<std::pair<IntrusivePtr<Unit>, float>>& getTimedUnits() const { return _timedUnits; }
    const std::map<std::string, EventsList>& getLevelEvents() const { return _levelEvents; }
    const std::vector<std::string>& getExcludedTowers() const { return _excluded; }
    const eng::Size& getMapSize() const { return _mapSize; }
    void setMapSize(const eng::Size& size) { _mapSize = size; }
    int getStar(int index) const { return index >= 0 && index < 3 ? _stars[index] : 0; }
    bool isFinishedWaves() const { return _isFinishedWaves; }
    bool isGameFinished() const { return _isGameFinished; }
    bool isWaveFinished() const { return _isWaveFinished; }
    bool isDefeatPopupShown() const { return _defeatPopupShown; }
    std::time_t getStartTime() const { return _startTime; }
    int getUnitsLocked() const { return _unitsLocked; }
    float getTargetRefreshInterval() const { return _refreshInterval; }

    // A digest of everything that decides how the battle goes on: counters, result, flags, the wave
    // generator and every unit's kind, position, health, state and targets. Equal boards hash equal; two
    // runs of one battle with one seed and the same inputs end with the same hash.
    uint64_t stateHash() const;

protected:
    BattleContext _context;

    // Drops every unit's targets, damager and board pointer (they hold each other in cycles).
    void releaseUnits();
    // Takes the unit out of its side (fatal while the units are locked); false when it is on no side.
    bool eraseFromSide(Unit* unit);
    // Drops the unit from every target list of both sides.
    void forgetTarget(Unit* unit);
    void refreshTargets(UnitList& attackers, const UnitList& targets);
    // The unit types the attacker may target (a bit mask over UnitType).
    static unsigned targetTypesOf(const Unit* attacker);
    // Creates an active-skill or bonus unit of the type from its definition.
    IntrusivePtr<Unit> buildUnit(UnitType type, const std::string& name);
    BattleEvent& emit(BattleEvent::Kind kind, Unit* unit = nullptr);
    // "max_score_for_start_wave" of "ini/gameparams.xml".
    void loadGameParams();
    // Runs the load observer (setLoadObserver).
    void notifyLoad();
    // Whether the waves after the first start without the player: the input hook's word, else the view's.
    bool startsWavesItself() const;
    IntrusivePtr<Unit> buildUnitOfClass(UnitType type, const std::string& file);
    void removeUnitNode(Unit* unit);
    // Count of the achievement event (a no-op without achievements).
    void achievement(const std::string& event, int count = 1);
    void playSound(const std::string& name);

    FinishObserver _observerFinish;
    bool _defeatPopupShown = false;
    int _unitsLocked = 0;
    std::map<int, UnitList> _pendingUnits;
    std::map<int, UnitList> _units;
    UnitList _death;
    UnitList _removeList;
    UnitList _strikes;
    std::vector<IntrusivePtr<Unit>> _heroes;
    std::vector<TripleRoute> _creepsRoutes;
    FinishLevelParams _finishLevelParams;
    GameMode _gameMode = GameMode::normal;
    int _levelIndex = 0;
    SkillParams _skillParams;
    bool _waitAfterLose = false;
    BoardView* _view = nullptr;
    std::vector<BattleEvent> _events;
    std::vector<IntrusivePtr<TowerPlace>> _towerPlaces;
    std::vector<eng::Vec2> _basePoints;
    int _maxScoreForStartWave = 0;
    bool _autoPlay = false;
    // The board's own countdown to a wave start (startWaveAfter): it counts as the engine's delay actions do.
    bool _waveStartPending = false;
    double _waveStartElapsed = 0.0;
    float _waveStartDelay = 0.f;
    WaveGenerator _waveGenerator;
    bool _isGameStarted = false;
    bool _isFinishedWaves = false;
    bool _isGameFinished = false;
    bool _isWaveFinished = false;
    int _stars[3] = {0, 0, 0};
    std::time_t _startTime = 0;
    std::list<std::pair<IntrusivePtr<Unit>, float>> _timedUnits;
    std::map<std::string, EventsList> _levelEvents;
    std::list<std::pair<float, IntrusivePtr<Unit>>> _preloadedUnits;
    eng::Size _mapSize;
    int _startHealth = 0;
    int _reservedInt = 0;
    float _refreshInterval = 0.1f;
    TargetGrid _targetGrid;
    // Storage reused from tick to tick, so that a steady battle allocates nothing.
    UnitList _targetScratch;
    UnitList _retiredScratch;
    UnitList _dyingScratch;
    UnitList _deadScratch;
    UnitList _removesScratch;
    float _refreshAccumulator = 0.f;
    // The level's "exclude" list: towers left out of the build menu ("hero" suppresses the heroes).
    std::vector<std::string> _excluded;
    // Creeps already counted as killed (a dead creep reports again on every further hit).
    std::set<int> _killedIds;
    // Set by the online board that replays the opponent: its places are the opponent's and it gets no
    // bought battle money.
    bool _opponentBoard = false;
    BoardInputHook* _inputHook = nullptr;
    long _tick = 0;
    int _internalCalls = 0;
    friend class BoardInternalCall;
};
