/*
 * Drives a hero on top of the landing-troop class: its extra definition keys, its skills, its
 * healing and death, and its walks along the creeps' roads. initSkills prunes what loading the
 * definition has collected, so it has to follow init. In each frame update runs the active skills
 * before the base class. moveTo looks for a way on one road, then on two, trims it and hands it to
 * the mover. The three death methods share _healthHidden and _deathTimer and rely on the order
 * on_die, die_update, on_die_finish.
 */
#include "TowerDefenseBase/game/unit/Hero.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/UnitValues.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "engine/Diagnostics.h"
#include "ml/common.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>

namespace
{

// How far the hero may stand from a road it starts walking on (it may be fighting beside it), and how near
// the destination must lie.
constexpr float kWideDistance = 200.f;
// Also the limit for the starting point when checkRoute is called without wide, as for the second
// leg of a two-road path.
constexpr float kNarrowDistance = 50.f;
// Lane points farther than this are never taken as the nearest.
constexpr float kNearestLimit = 9999.f;

// Gives -1 for an empty lane or when every point is 9999 or more away, so callers must test the
// result before indexing. Of equally near points the first wins.
int nearestLanePoint(const std::vector<eng::Vec2>& lane, const eng::Vec2& point)
{
    int index = -1;
    float best = kNearestLimit;
    for (size_t i = 0; i < lane.size(); ++i)
    {
        const float d = (lane[i] - point).length();
        if (d < best)
        {
            best = d;
            index = static_cast<int>(i);
        }
    }
    return index;
}

// Adds the squares of the steps, which ranks paths differently from their length: steps of 30 and
// 40 give 2500, a single step of 70 gives 4900. A path of one point gives 0.
float squaredLength(const std::vector<eng::Vec2>& path)
{
    float sum = 0.f;
    for (size_t i = 1; i < path.size(); ++i)
        sum += (path[i] - path[i - 1]).lengthSquared();
    return sum;
}

// The signed angle from a to b in degrees, in (-180, 180].
float angleBetween(const eng::Vec2& a, const eng::Vec2& b)
{
    // fmod keeps the sign, so the difference may still lie a turn off: from 10 to 350 degrees it
    // is 340 and becomes -20, from 350 to 10 it is -340 and becomes 20.
    float d = std::fmod(getDirectionByVector(b) - getDirectionByVector(a), 360.f);
    if (d > 180.f)
        d -= 360.f;
    else if (d <= -180.f)
        d += 360.f;
    return d;
}

// The index named by a skill element's "unitskill", or -1 when it names none of the hero's skills.
int skillIndex(const std::string& text, size_t count, const std::string& hero)
{
    // Indices count from 0: with three skills 0, 1 and 2 pass, while 3 is logged and turned into
    // -1.
    const int index = strToInt(text);
    if (index < 0 || static_cast<size_t>(index) >= count)
    {
        eng::logLine("hero [" + hero + "]: a skill element names skill [" + text + "], the hero has " +
                     toStr(static_cast<unsigned>(count)) + " skills; the element is dropped");
        return -1;
    }
    return index;
}

} // namespace

// Passes neither board nor definition; a failed init gives null.
IntrusivePtr<Hero> Hero::create()
{
    auto hero = make_intrusive<Hero>();
    if (!hero->init()) hero.reset(nullptr);
    return hero;
}

Hero::Hero() = default;

Hero::~Hero() = default;

// The event is added only when absent, so a hero that already has it can pass through here again.
bool Hero::init(GameBoard* board, const std::string& directory, const std::string& file)
{
    // Known before the definition's transitions are read.
    if (!is_exist_event(kEventLive)) add_event(kEventLive).set_string_name("live");
    return UnitDesant::init(board, directory, file);
}

// ---- Definition
// ---------------------------------------------------------------------------------------------

bool Hero::setProperty(const std::string& name, const std::string& value)
{
    // The branches for the three numeric keys only choose the target field; they share the parsing
    // below.
    float* field = nullptr;
    if (name == "regeneration")
        field = &_regeneration;
    else if (name == "extraRegenerationValue")
        field = &_extraRegenerationValue;
    else if (name == "extraRegenerationTime")
        field = &_extraRegenerationTime;
    else if (name == "skill")
    {
        _skill = value;
        return true;
    }
    else
        return UnitDesant::setProperty(name, value);
    // A key matched above counts as handled even when its value does not parse: the field keeps
    // its former value and the base class is not asked.
    float v = 0.f;
    if (unitvalues::parseFloat(value, v))
        *field = v;
    else
        unitvalues::logBadValue(getDefinitionPath().empty() ? getName() : getDefinitionPath(), name, value);
    return true;
}

bool Hero::loadXmlEntity(const std::string& tag, const pugi::xml_node& element)
{
    if (tag == "active_skills")
    {
        loadXmlActiveSkills(element);
        return true;
    }
    return UnitDesant::loadXmlEntity(tag, element);
}

void Hero::loadXmlActiveSkills(const pugi::xml_node& node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    {
        // Comments and text between the tags are nodes too and must be passed over.
        if (child.type() != pugi::node_element) continue;
        if (IntrusivePtr<UnitActiveSkill> skill = loadXmlActiveSkill(child)) _activeSkills.push_back(skill);
    }
}

IntrusivePtr<UnitActiveSkill> Hero::loadXmlActiveSkill(const pugi::xml_node& node)
{
    if (std::string(node.name()) != "createunits") return nullptr;
    return UnitActiveSkill::create(node, this);
}

// ---- Skills
// -------------------------------------------------------------------------------------------------

void Hero::initSkills(std::vector<unsigned> levels, int level)
{
    const std::string& name = getName();
    if (level == -1) level = static_cast<int>(HeroExp::shared()->getLevel(HeroExp::shared()->getEXP(name)));
    // Other negative levels end as 0; cast directly, -5 would wrap to a huge unsigned number.
    setLevel(static_cast<unsigned>(std::max(0, level)));
    // levels is a copy, so filling it here does not reach the caller.
    if (levels.empty()) HeroExp::shared()->skills(name, levels);

    // A definition lists one element per skill level; only the element of the current level stays.
    const Skills passive = getSkills();
    // Walks a copy, because removeSkill changes the hero's own list during the loop.
    for (const IntrusivePtr<UnitSkill>& skill : passive)
    {
        // An element that names no skill does not depend on the skill levels and stays.
        if (skill->getNeedUnitSkill().empty()) continue;
        // With levels {2, 0, 1}, an element for skill 0 at level 2 stays, and one for skill 0 at
        // level 1 or 3 goes. An index outside the list removes the element as well.
        const int i = skillIndex(skill->getNeedUnitSkill(), levels.size(), name);
        if (i < 0 || static_cast<int>(levels[static_cast<size_t>(i)]) != skill->getNeedUnitSkillLevel())
            removeSkill(skill);
    }

    // Runs after the pruning, so that only the surviving elements count. The rates multiply the
    // current values in place: armor 10 with rate 1.2 becomes 12, and a second call would make it
    // 14.4.
    for (const IntrusivePtr<UnitSkill>& skill : getSkills())
    {
        auto* rate = dynamic_cast<UnitSkillRateParameter*>(skill.ptr());
        if (!rate) continue;
        const std::string& parameter = rate->getParameter();
        const float r = rate->getRate();
        if (parameter == "health")
            setProperty("health", toStr(getHealth() * r));
        else if (parameter == "armor")
            getEffect().armor *= r;
        else if (parameter == "damage")
        {
            mlEffect& effect = getEffect();
            effect.damage *= r;
            effect.fireRate *= r;
            effect.iceRate *= r;
            effect.electroRate *= r;
        }
    }

    // Active skills follow the stored skill levels whatever levels were passed.
    std::vector<unsigned> stored;
    HeroExp::shared()->skills(name, stored);
    // Again a copy: removeActiveSkill erases from _activeSkills, which would invalidate the
    // iterators of a loop over it.
    const ActiveSkills active = _activeSkills;
    for (const IntrusivePtr<UnitActiveSkill>& skill : active)
    {
        if (skill->getNeedUnitSkill().empty()) continue;
        const int i = skillIndex(skill->getNeedUnitSkill(), stored.size(), name);
        if (i < 0 || static_cast<int>(stored[static_cast<size_t>(i)]) != skill->getNeedUnitSkillLevel())
            removeActiveSkill(skill);
    }
}

void Hero::removeActiveSkill(UnitActiveSkill* skill)
{
    // Compares by address; a skill that is not in the list changes nothing.
    auto it = std::find_if(_activeSkills.begin(), _activeSkills.end(),
                           [skill](const IntrusivePtr<UnitActiveSkill>& s) { return s.ptr() == skill; });
    if (it != _activeSkills.end()) _activeSkills.erase(it);
}

// Only passes the news on to observers. update does not depend on it, since it asks each skill for
// its execution state itself.
void Hero::skillExecution(bool executing)
{
    _observerOnChangeExecution.pushevent(executing);
}

// ---- Per frame
// ----------------------------------------------------------------------------------------------

void Hero::update(float dt)
{
    // Skills and state handlers may drop the last other reference to the hero; this one keeps it
    // alive until the method returns.
    IntrusivePtr<Hero> keep(this);
    const bool dead = current_state_tag() == state_death;
    bool executing = false;
    if (!dead)
    {
        // The same rule as the board's pass of passive skills: an executing skill holds the others back.
        const ActiveSkills skills = _activeSkills;
        // All skills are asked before one is updated, so an idle skill is held back even when it
        // stands before the executing one. A skill that starts in the pass below freezes the hero
        // from the next frame on.
        for (const IntrusivePtr<UnitActiveSkill>& skill : skills)
            executing = executing || skill->execution();
        const std::string stateName = current_state() ? current_state()->get_string_name() : std::string();
        for (const IntrusivePtr<UnitActiveSkill>& skill : skills)
        {
            if (executing && !skill->execution()) continue;
            // An empty name ties the skill to no state; otherwise it must equal the machine's name
            // for the current state, such as "move" or "stop".
            const std::string& only = skill->getOnlyState();
            if (!only.empty() && only != stateName) continue;
            skill->update(dt, this);
        }
    }

    if (dead)
    {
        // Death ends a running boost, so none of it carries over into the next life.
        _extraRegenerationValue = 0.f;
        _extraRegenerationTime = 0.f;
    }
    else
        applyExtraRegenaration(dt);

    // An executing active skill freezes the rest of the hero.
    if (!executing) UnitDesant::update(dt);
}

void Hero::regenerateTo(float health)
{
    if (health != getCurrentHealth()) setCurrentHealth(health);
}

void Hero::applyExtraRegenaration(float dt)
{
    // Heals before the countdown, so the last frame counts in full: at 100 per second with 0.01
    // seconds left, a frame of 0.03 seconds still gives 3 points.
    if (_extraRegenerationValue != 0.f)
        regenerateTo(std::min(fullHealth(), getCurrentHealth() + _extraRegenerationValue * dt));
    // Clamping at 0 makes the exact comparison below reliable.
    _extraRegenerationTime = std::max(_extraRegenerationTime - dt, 0.f);
    if (_extraRegenerationTime == 0.f) _extraRegenerationValue = 0.f;
}

// updateStop calls this in the stop state, which is what limits the plain regeneration to a
// standing hero.
void Hero::stop_update(float dt)
{
    UnitDesant::stop_update(dt);
    if (_regeneration != 0.f) regenerateTo(std::min(fullHealth(), getCurrentHealth() + _regeneration * dt));
}

// ---- Death and resurrection
// ---------------------------------------------------------------------------------

void Hero::on_die()
{
    UnitDesant::on_die();
    // The flag pairs this lock with the one unlock in on_die_finish, even if on_die should run
    // twice.
    if (!_healthHidden)
    {
        _observerHealth.lock();
        _healthHidden = true;
    }
    _deathTimer = 0.f;
}

void Hero::die_update(float dt)
{
    _deathTimer += dt;
    // The observers (the hero's icon) see the health refill over the death; the hero itself stays at 0.
    const float duration = getDeathDuration();
    // With full health 300 and a duration of 10 seconds, 2.5 seconds show 75. A duration of 0
    // shows full health at once and avoids the division.
    const float shown = duration > 0.f ? _deathTimer * (fullHealth() / duration) : fullHealth();
    // The lock is lifted just for the shown value and closed again before the 0 is set; otherwise
    // the icon would fall back to 0 in every frame.
    if (_healthHidden) _observerHealth.unlock();
    setCurrentHealth(std::min(shown, fullHealth()));
    if (_healthHidden) _observerHealth.lock();
    setCurrentHealth(0.f);
}

// Runs from onDeactivateDeath, as the machine leaves the death state. Health is refilled while the
// observers are still locked, and the unlock comes last.
void Hero::on_die_finish()
{
    IntrusivePtr<Hero> keep(this);
    runEvent("on_die_finish");
    setCurrentHealth(fullHealth());
    push_event(kEventLive);
    if (_healthHidden)
    {
        _observerHealth.unlock();
        _healthHidden = false;
    }
}

// ---- Roads
// --------------------------------------------------------------------------------------------------

bool Hero::checkRoute(const TripleRoute& route, const eng::Vec2& from, const eng::Vec2& to,
                      std::vector<eng::Vec2>& out, bool wide)
{
    if (!checkPointOnRoute(from, route, wide ? kWideDistance : kNarrowDistance)) return false;
    if (!checkPointOnRoute(to, route, kNarrowDistance)) return false;
    const std::vector<eng::Vec2>& lane = route.main;
    const int i0 = nearestLanePoint(lane, from);
    const int i1 = nearestLanePoint(lane, to);
    // A tap can reach this; without a nearest point there is simply no path.
    if (i0 == -1 || i1 == -1) return false;
    // One point keeps the path from being empty, which moveTo would take for no way found.
    if (i0 == i1)
        out.push_back(lane[static_cast<size_t>(i0)]);
    else
    {
        // Nearest indices 2 and 5 append points 2, 3 and 4; 5 and 2 append 5, 4 and 3. The end is
        // left out because the callers append their own end point.
        const int step = i0 < i1 ? 1 : -1;
        for (int i = i0; i != i1; i += step)
            out.push_back(lane[static_cast<size_t>(i)]);
    }
    return true;
}

bool Hero::findOneRoute(const eng::Vec2& point, std::vector<eng::Vec2>& path) const
{
    if (!_board) return false;
    // The first road that fits wins, in the board's order; lengths are not compared.
    for (const TripleRoute& route : _board->getCreepsRoutes())
    {
        std::vector<eng::Vec2> candidate;
        if (checkRoute(route, getPosition(), point, candidate, true))
        {
            path = std::move(candidate);
            return true;
        }
    }
    return false;
}

bool Hero::findTwoRoute(const eng::Vec2& point, std::vector<eng::Vec2>& path) const
{
    if (!_board) return false;
    const eng::Vec2 own = getPosition();
    const std::vector<TripleRoute>& routes = _board->getCreepsRoutes();

    // Roads the hero is on, then roads the point is on (a road may be both).
    std::vector<const TripleRoute*> candidates;
    // Only the verdict of checkRoute is wanted here; the points gathered in this vector are never
    // read.
    std::vector<eng::Vec2> scratch;
    // The lane's first point belongs to the road itself, so the call in effect tests the hero's
    // distance alone.
    for (const TripleRoute& route : routes)
        if (!route.main.empty() && checkRoute(route, own, route.main.front(), scratch, true))
            candidates.push_back(&route);
    for (const TripleRoute& route : routes)
        if (!route.main.empty() && checkRoute(route, point, route.main.front(), scratch, false))
            candidates.push_back(&route);

    // Along the first road to each of its lane points.
    std::vector<std::vector<eng::Vec2>> partial;
    // Each lane point is tried as the place to change roads.
    for (const TripleRoute* route : candidates)
        for (const eng::Vec2& q : route->main)
        {
            std::vector<eng::Vec2> p;
            if (checkRoute(*route, own, q, p, true))
            {
                // checkRoute leaves out its end, so the changing point is added here.
                p.push_back(q);
                partial.push_back(std::move(p));
            }
        }

    // From there along a second road to the point.
    std::vector<std::vector<eng::Vec2>> complete;
    for (std::vector<eng::Vec2>& p : partial)
    {
        bool extended = false;
        for (const TripleRoute* route : candidates)
        {
            std::vector<eng::Vec2> rest;
            // The narrow limit applies to the start as well: the changing point must lie within 50
            // of the road that continues.
            if (checkRoute(*route, p.back(), point, rest, false))
            {
                p.insert(p.end(), rest.begin(), rest.end());
                extended = true;
            }
        }
        if (extended) complete.push_back(std::move(p));
    }
    if (complete.empty()) return false;
    // Being stable, the sort keeps paths with equal sums in the order they were found.
    std::stable_sort(complete.begin(), complete.end(),
                     [](const std::vector<eng::Vec2>& a, const std::vector<eng::Vec2>& b)
                     { return squaredLength(a) < squaredLength(b); });
    path = std::move(complete.front());
    return true;
}

void Hero::finalizateRoute(const eng::Vec2& point, std::vector<eng::Vec2>& path) const
{
    const eng::Vec2 own = getPosition();
    // The destination goes in before the trimming; as the loop stops at one remaining point, it is
    // never dropped.
    path.push_back(point);
    while (path.size() >= 2)
    {
        // A hero at (100, 0) with the path (80, 0), (120, 0), (200, 0) would turn back first: -20
        // against +40 is an angle of 180 degrees, so (80, 0) goes. Then 20 and 80 point the same
        // way and (120, 0) stays.
        const eng::Vec2 toFirst = path[0] - own;
        const eng::Vec2 onward = path[1] - path[0];
        // A first point on the hero itself (or doubled) says nothing about the way; it goes too.
        const bool behind = toFirst.lengthSquared() == 0.f || onward.lengthSquared() == 0.f ||
                            std::fabs(angleBetween(toFirst, onward)) > 90.f;
        if (!behind) break;
        path.erase(path.begin());
    }
    // Added only after the trimming, because the loop would drop a first point equal to the hero's
    // position.
    path.insert(path.begin(), own);
}

bool Hero::moveTo(const eng::Vec2& point)
{
    std::vector<eng::Vec2> path;
    // Both searches write the path only on success, so an empty path means that both failed.
    if (!findOneRoute(point, path)) findTwoRoute(point, path);
    if (path.empty()) return false;
    finalizateRoute(point, path);
    setBasePosition(point);
    // The route must be in place before the call below, since move() processes its event at once
    // and may enter the move state.
    _mover.setRoute(path);
    MachineUnit::move();
    return true;
}
