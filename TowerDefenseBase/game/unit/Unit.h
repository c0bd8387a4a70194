#pragma once
// The one class for everything that acts on the battle board: creeps, towers, heroes, paratroopers, bullets,
// traps, air bombs and skill objects. A unit is a scene node with the node extension (events, actions,
// parameters), a behaviour machine, an effect record and a mover. Units are defined by XML files under
// "ini/units".

#include "TowerDefenseBase/game/Mover.h"
#include "TowerDefenseBase/game/TripleRoute.h"
#include "TowerDefenseBase/game/effects.h"
#include "TowerDefenseBase/game/unit/MachineUnit.h"
#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"
#include "ml/ObServer.h"

#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace eng
{
class Sprite;
}
class GameBoard;
class UnitSkill;

// Unit types as stored in the unit (an int on the wire and in files).
enum class UnitType : int
{
    creep = 0,
    tower = 1,
    desant = 2,
    hero = 3,
    airbomb = 4,
    unstoppable = 5,
    skill = 6,
    other = 7,
    none = 8,
};
// Any unknown text gives none.
UnitType strToUnitType(const std::string& text);
std::string unitTypeToStr(UnitType type);

// Unit layers: a bit mask. A unit lives on one layer and attacks the layers of its mask.
enum UnitLayer : int
{
    kUnitLayerEarth = 1,
    kUnitLayerSky = 2,
    kUnitLayerSea = 4,
    kUnitLayerAny = 7,
};
// "earth" 1, "sky" 2, "sea" 4, "any" 7; any other text 1.
int strToUnitLayer(const std::string& text);

using BodyType = int;

// Global width of the health bar.
extern float IndicatorWidth;

// The health bar: a red background and a green foreground of "images/square.png".
class IndicatorNode : public eng::Node
{
public:
    static IntrusivePtr<IndicatorNode> create();
    bool init() override;
    // Foreground width = IndicatorWidth x progress, progress clamped to [0, 1].
    void setProgress(float progress);
    void displayHP(float health);
    float getProgress() const { return _progress; }

private:
    IntrusivePtr<eng::Sprite> _background;
    IntrusivePtr<eng::Sprite> _foreground;
    float _progress = 1.f;
};

class Unit : public eng::Node, public NodeExt, public MachineUnit
{
public:
    // Anchor points for the elemental visuals (key "extraproperties").
    class Extra
    {
    public:
        void load(const pugi::xml_node& node);
        const eng::Vec2& getPositionElectro() const { return _electroPosition; }
        const std::string& getSizeElectro() const { return _electroSize; }
        float getScaleElectro() const { return _electroScale; }
        const eng::Vec2& getPositionFire() const { return _firePosition; }
        float getScaleFire() const { return _fireScale; }
        const eng::Vec2& getPositionFreezing() const { return _freezingPosition; }
        float getScaleFreezing() const { return _freezingScale; }

    private:
        eng::Vec2 _electroPosition;
        std::string _electroSize;
        float _electroScale = 0.f;
        eng::Vec2 _firePosition;
        float _fireScale = 0.f;
        eng::Vec2 _freezingPosition;
        float _freezingScale = 0.f;
    };

    // Per facing angle: the new bullet's rotation and its launch offset from the shooter.
    struct BulletParams
    {
        float angle = 0.f;
        float rotation = 0.f;
        eng::Vec2 offset;
    };

    using HealthObserver = ObServer<Unit, void(float, float)>;
    using Targets = std::vector<IntrusivePtr<Unit>>;
    using Skills = std::vector<IntrusivePtr<UnitSkill>>;

    // Null when init fails.
    static IntrusivePtr<Unit> create();
    static IntrusivePtr<Unit> create(GameBoard* board, const std::string& directory, const std::string& file);
    static IntrusivePtr<Unit> create(GameBoard* board, const std::string& directory, const std::string& file,
                                     const Unit* previous);

    Unit();
    ~Unit() override;

    // A unit without a definition (the node loader builds units this way and applies the file after).
    bool init() override;
    // Stores the board, prepares the node extension and the machine (state "sleep"), makes the health bar,
    // reads the definition and the laboratory limit, binds the mover. False when the node extension or the
    // machine cannot be prepared.
    virtual bool init(GameBoard* board, const std::string& directory, const std::string& file);
    // The same; then takes over the previous unit's state, state timer and remaining charges (a tower
    // replaced by its next level).
    virtual bool init(GameBoard* board, const std::string& directory, const std::string& file,
                      const Unit* previous);

    eng::Node* as_node_pointer() override { return this; }
    void onLoaded() override;

    // ---- Virtual operations, in slot order.
    // The unit's own extra check in the target pass; always true here.
    virtual bool checkTargetByRadius(Unit* target) const;
    // Replaces the target list (at most max targets) and tells the machine the first target or none.
    virtual void capture_targets(const Targets& targets);
    virtual void get_targets(Targets& out) const;
    // Drops targets, damager, skills and the health bar, and restarts the machine in "sleep".
    virtual void clear();
    // Joins the route from where the unit stands.
    virtual void moveByRoute(const std::vector<eng::Vec2>& points);
    virtual void setCurrentHealth(float health);
    virtual void skillActivated(UnitSkill* skill);
    virtual void skillDeactivated(UnitSkill* skill);
    using NodeExt::load;
    // The node extension's load; the machine then restarts its current state (onLoaded).
    void load(const pugi::xml_node& element) override;
    bool loadXmlEntity(const std::string& tag, const pugi::xml_node& element) override;
    virtual void loadXmlSkills(const pugi::xml_node& element);
    virtual IntrusivePtr<UnitSkill> loadXmlSkill(const pugi::xml_node& element);
    using NodeExt::setProperty;
    bool setProperty(const std::string& name, const std::string& value) override;
    MenuCallback get_callback_by_description(const std::string& description) override;
    void on_shoot(unsigned index) override;
    void on_sleep(float duration) override;
    void on_cocking(float duration) override;
    void on_relaxation(float duration) override;
    void on_readyfire(float delay) override;
    void on_charging(float duration) override;
    void on_waittarget(float duration) override;
    void on_move() override;
    void on_stop() override;
    void on_die() override;
    void on_die_finish() override;
    void on_enter() override;
    void move_update(float dt) override;
    void stop_update(float dt) override;
    // The mover's position callback: facing events and drawing order.
    virtual void on_mover(const eng::Vec2& position, const eng::Vec2& direction);
    // The mover's finish callback.
    virtual void on_movefinish();
    // After every non-zero hit and damage-over-time tick.
    virtual void on_damage(float amount);

    virtual GameBoard* getGameBoard() const { return _board; }
    virtual void setGameBoard(GameBoard* board) { _board = board; }
    virtual Unit* getCurrentDamager() const { return _currentDamager.ptr(); }
    virtual void setCurrentDamager(Unit* damager) { _currentDamager = damager; }
    virtual float getRate() const { return _rate; }
    virtual void setRate(float rate);
    virtual const std::string& getEffectOnShoot() const { return _effectOnShoot; }
    virtual unsigned getLevel() const { return _level; }
    virtual void setLevel(unsigned level) { _level = level; }
    virtual unsigned getMaxLevel() const { return _maxLevel; }
    virtual void setMaxLevel(unsigned level) { _maxLevel = level; }
    virtual unsigned getMaxLevelForLevel() const { return _maxLevelForLevel; }
    virtual void setMaxLevelForLevel(unsigned level) { _maxLevelForLevel = level; }
    virtual unsigned getCost() const { return _cost; }
    virtual void setCost(unsigned cost) { _cost = cost; }
    virtual float getRadius() const { return _radius; }
    virtual void setRadius(float radius) { _radius = radius; }
    virtual BodyType getBodyType() const { return _bodyType; }
    virtual void setBodyType(BodyType type) { _bodyType = type; }
    virtual float getDefaultHealth() const { return _defaultHealth; }
    virtual float getHealth() const { return _health; }
    virtual void setHealth(float health) { _health = health; }
    virtual bool getIsShowHealthIndicator() const { return _showHealthIndicator; }
    virtual void setIsShowHealthIndicator(bool show) { _showHealthIndicator = show; }
    virtual bool getMoveFinished() const { return _moveFinished; }
    virtual bool getDamageBySector() const { return _damageBySector; }
    virtual void setDamageBySector(bool bySector) { _damageBySector = bySector; }
    virtual float getDamageBySectorAngle() const { return _sectorAngle; }
    virtual void setDamageBySectorAngle(float angle) { _sectorAngle = angle; }
    virtual int getUnitLayer() const { return _unitLayer; }
    virtual void setUnitLayer(int layer) { _unitLayer = layer; }
    virtual int getAllowTargets() const { return _allowTargets; }
    virtual void setAllowTargets(int mask) { _allowTargets = mask; }
    virtual int getMaxTargets() const { return _maxTargets; }
    virtual UnitType getType() const { return _type; }
    virtual void setType(UnitType type) { _type = type; }
    virtual const std::string& getSoundMove() const { return _soundMove; }
    virtual int getLifeCost() const { return _lifeCost; }
    virtual void setLifeCost(int cost) { _lifeCost = cost; }
    virtual float getExp() const { return _exp; }
    virtual UnitType getExtraTargetType() const { return _extraTargetType; }
    virtual int getId() const { return _id; }
    virtual void setId(int id) { _id = id; }
    virtual RouteSubType getRouteSubType() const { return _routeSubType; }
    virtual void setRouteSubType(RouteSubType type) { _routeSubType = type; }
    virtual int getRouteIndex() const { return _routeIndex; }
    virtual void setRouteIndex(int index) { _routeIndex = index; }
    virtual bool getIsComputeDamage() const { return _computeDamage; }
    virtual void setIsComputeDamage(bool compute) { _computeDamage = compute; }

    // ---- Non-virtual.
    Mover& getMover() { return _mover; }
    const Mover& getMover() const { return _mover; }
    int getDirection() const { return _direction; }
    float getCurrentHealth() const { return _currentHealth; }
    mlEffect& getEffect() { return _effect; }
    const mlEffect& getEffect() const { return _effect; }
    Extra& extra() { return _extra; }
    const Extra& extra() const { return _extra; }
    Skills& getSkills() { return _skills; }
    const Skills& getSkills() const { return _skills; }
    void removeSkill(UnitSkill* skill);

    // Per frame, by the board: skills, facing, machine, then the effects on the unit.
    void update(float dt) override;
    // Faces the first target without moving.
    void turn(float dt);
    // This unit takes one hit from damager.
    void applyDamage(Unit* damager, float multiplier = 1.f);
    // This unit hits target once (or the sector around it).
    void applyDamageToTarget(Unit* target);
    // Applies the slow in force to the mover's speed.
    void applyVelocityRate();
    // Damage over time of this frame.
    void applyTimedDamage(float dt);
    // A shot at target with a borrowed effect record: every listed target is hit when `all`, else the
    // ordinary shot runs. The unit's own targets and record are put back afterwards.
    void forceShoot(Unit* target, const mlEffect& effect, bool all);
    void updateHealthState(float oldHealth, float newHealth);
    void stopAllLoopedSounds();

    // ---- Further accessors.
    HealthObserver& observerHealth() { return _observerHealth; }
    const Targets& getTargets() const { return _targets; }
    IndicatorNode* getHealthIndicator() const { return _healthIndicator.ptr(); }
    const std::string& getBullet() const { return _bullet; }
    const std::map<float, BulletParams>& getBulletParams() const { return _bulletParams; }
    const std::string& getLineTrap() const { return _lineTrap; }
    float getLineTrapSegmentSize() const { return _lineTrapSegmentSize; }
    bool getTurnOnAttack() const { return _turnOnAttack; }
    int getAdditionalZOrder() const { return _additionalZOrder; }
    float getDamageTakenRate() const { return _damageTakenRate; }
    void setDamageTakenRate(float rate) { _damageTakenRate = rate; }
    float getDamageDealtRate() const { return _damageDealtRate; }
    void setDamageDealtRate(float rate) { _damageDealtRate = rate; }
    const std::vector<float>& getHealthStates() const { return _healthStates; }
    int getHealthStateIndex() const { return _healthStateIndex; }
    int getLoopedMoveSound() const { return _loopedMoveSound; }

    // The program-wide id counter (the next unit gets the value + 1).
    static int lastId();

    // A bullet never shoots (its flight is the shot); the projectile class sets this.
    bool isBullet() const { return _isBullet; }
    void setIsBullet(bool bullet) { _isBullet = bullet; }
    // The definition file the unit was read from (empty for a unit built without one).
    const std::string& getDefinitionPath() const { return _definition; }

protected:
    // Hits the targets, or lays line traps or fires bullets at them (the shot after its events).
    void shootTargets();
    void stopLoopedMoveSound();

    HealthObserver _observerHealth;
    GameBoard* _board = nullptr;
    mlEffect _effect;
    Extra _extra;
    Mover _mover;
    int _direction = -1;
    bool _turnOnAttack = true;
    Targets _targets;
    IntrusivePtr<Unit> _currentDamager;
    IntrusivePtr<IndicatorNode> _healthIndicator;
    Skills _skills;
    float _currentHealth = 1.f;
    int _loopedMoveSound = -1;
    std::string _bullet;
    std::map<float, BulletParams> _bulletParams;
    std::string _lineTrap;
    float _lineTrapSegmentSize = 0.f;
    float _rate = 1.f;
    std::string _effectOnShoot;
    unsigned _level = 1;
    unsigned _maxLevel = 1;
    unsigned _maxLevelForLevel = UINT_MAX;
    unsigned _cost = 0;
    float _radius = 0.f;
    BodyType _bodyType = 0;
    float _defaultHealth = 1.f;
    float _health = 1.f;
    bool _showHealthIndicator = true;
    bool _moveFinished = false;
    bool _damageBySector = false;
    float _sectorAngle = 0.f;
    int _unitLayer = kUnitLayerEarth;
    int _allowTargets = kUnitLayerAny;
    int _maxTargets = 1;
    UnitType _type = UnitType::creep;
    std::string _soundMove;
    int _lifeCost = 0;
    float _exp = 0.f;
    UnitType _extraTargetType = UnitType::none;
    int _additionalZOrder = 0;
    float _damageTakenRate = 1.f;
    float _damageDealtRate = 1.f;
    int _id = 0;
    RouteSubType _routeSubType = RouteSubType::main;
    int _routeIndex = 0;
    bool _computeDamage = true;
    std::vector<float> _healthStates;
    int _healthStateIndex = 0;

    bool _isBullet = false;
    std::string _definition;
};
