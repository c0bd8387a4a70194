#pragma once
// The battle's own events for the event lists of unit definitions and levels: spawn units around a unit,
// hurt what is near it, destroy chosen enemies, slow or speed up the towers around it, open the hero trial
// and send a hero somewhere. All but the two hero events run on a unit: the context of execute must be the
// unit that holds the list, and the board is the holder's.

#include "ml/Events.h"
#include "ml/IntrusivePtr.h"

#include "engine/Types.h"

#include <functional>
#include <string>
#include <vector>

namespace eng
{
class Action;
class Layer;
class Scene;
} // namespace eng
class Factory;
class GameBoard;
class Unit;
enum class UnitType : int;

// Books the hero unit ("hero") and the eight battle events with the factory. Called at start-up; safe to call
// again (a key already booked is left as it is).
void bookHeroAndEventClasses(Factory& factory);
// The eight battle events alone.
void bookGameEventClasses(Factory& factory);

// The board of the battle on the running scene (the first node showing a board found in it); null when the
// running scene shows no battle.
GameBoard* getRunningBattleBoard();

// "createunit": units named in "units" appear on a circle of "radius" around the holder.
class EventCreateUnit : public EventBase
{
public:
    static IntrusivePtr<EventCreateUnit> create();
    EventCreateUnit();
    bool init() { return true; }

    void execute(NodeExt* context) override;
    void setParam(const std::string& name, const std::string& value) override;
    std::string getParam(const std::string& name) override;

    // Creates the units around the holder (the context, which must be a unit) and returns them.
    std::vector<IntrusivePtr<Unit>> createUnits(NodeExt* context);

protected:
    std::vector<std::string> _units;
    float _radius = 0.f;
    UnitType _unitType;
    int _unitLayer;
    float _lifetime = 30.f;
    bool _runToRoad = false;
};

// "createunit_reverseroute": as "createunit"; then every new unit walks the nearest road backwards, from the
// road's end with "runfullroute", else from where it stands.
class EventCreateUnitReverseRoute : public EventCreateUnit
{
public:
    static IntrusivePtr<EventCreateUnitReverseRoute> create();

    void execute(NodeExt* context) override;
    void setParam(const std::string& name, const std::string& value) override;

protected:
    bool _runFullRoute = false;
};

// "areadamage": the holder hurts everything in "radius" (and "sector") once, as a unit of type "asunittype"
// with "damage" (-1 keeps its own). The holder's own values are restored afterwards.
class EventAreaDamage : public EventBase
{
public:
    static IntrusivePtr<EventAreaDamage> create();
    EventAreaDamage();
    bool init() { return true; }

    void execute(NodeExt* context) override;
    void setParam(const std::string& name, const std::string& value) override;
    std::string getParam(const std::string& name) override;

protected:
    float _radius = 0.f;
    float _sector = 360.f;
    UnitType _asUnitType;
    float _damage = -1.f;
};

// "createeffect": the shot effect "description" shown on the holder.
class EventCreateEffect : public EventBase
{
public:
    static IntrusivePtr<EventCreateEffect> create();
    bool init() { return true; }

    void execute(NodeExt* context) override;
    void setParam(const std::string& name, const std::string& value) override;
    std::string getParam(const std::string& name) override;

protected:
    std::string _description;
};

// "destroytarget": at most "count" enemies within "radius" whose names are in "allowunits" die at once; each
// pays "gears" battle money and shows "action" on a new sprite where it stood.
class EventDestroyTarget : public EventBase
{
public:
    static IntrusivePtr<EventDestroyTarget> create();
    ~EventDestroyTarget() override;
    bool init() { return true; }

    void execute(NodeExt* context) override;
    void setParam(const std::string& name, const std::string& value) override;
    std::string getParam(const std::string& name) override;

protected:
    std::vector<std::string> _allowUnits;
    IntrusivePtr<eng::Action> _action;
    int _count = 0;
    int _gears = 0;
    float _radius = 0.f;
};

// "ratetowers": the fire-ready delay of every tower within "radius" of the holder is multiplied by "rate"
// (divided with "inverted"), when "property" is "rate"; "action" is shown on a new sprite at each tower.
class EventRateTowers : public EventBase
{
public:
    static IntrusivePtr<EventRateTowers> create();
    ~EventRateTowers() override;
    bool init() { return true; }

    void execute(NodeExt* context) override;
    void setParam(const std::string& name, const std::string& value) override;
    std::string getParam(const std::string& name) override;

protected:
    std::string _property;
    float _rate = 1.f;
    float _radius = 0.f;
    IntrusivePtr<eng::Action> _action;
    bool _inverted = false;
};

// "herotestsrive": asks the battle screen for the hero trial window of "hero" (when heroes are in use).
class EventHeroTestDrive : public EventBase
{
public:
    static IntrusivePtr<EventHeroTestDrive> create();
    bool init() { return true; }

    void execute(NodeExt* context) override;
    void setParam(const std::string& name, const std::string& value) override;
    std::string getParam(const std::string& name) override;

protected:
    std::string _hero;
};

// "heromove": the battle's hero named "hero" (or "target") walks to "to".
class EventHeroMoveTo : public EventBase
{
public:
    static IntrusivePtr<EventHeroMoveTo> create();
    bool init() { return true; }

    void execute(NodeExt* context) override;
    void setParam(const std::string& name, const std::string& value) override;
    std::string getParam(const std::string& name) override;

protected:
    std::string _hero;
    eng::Vec2 _to;
};
