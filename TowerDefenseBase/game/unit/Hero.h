#pragma once
// A hero: the player's fighter on the battle map. It walks along the roads to where the player sends it,
// holds that point and fights creeps hand to hand like a landing troop, regenerates while it stands, comes
// back some seconds after it dies, and carries active skills that the player starts on a point of the map.
// Its level and skill levels (the hero table, HeroExp) decide at creation which skill elements of its
// definition stay. The node name ("hero1", ...) is the hero's key in the hero table and in the user data.
//
// Definition keys beyond those of a landing troop: "regeneration" (health per second while standing),
// "extraRegenerationValue" / "extraRegenerationTime" (health per second for so many seconds, in any state
// but death), "skill" (the single active skill of the hero interface), and the child "active_skills".

#include "TowerDefenseBase/game/unit/Skills.h"
#include "TowerDefenseBase/game/unit/UnitDesant.h"
#include "ml/ObServer.h"

#include <string>
#include <vector>

struct TripleRoute;

class Hero : public UnitDesant, public ActiveSkillHero
{
public:
    // Machine event that brings the hero out of death (the definition's transitions use it).
    static constexpr int kEventLive = 100;

    using ExecutionObserver = ObServer<Hero, void(bool)>;
    using ActiveSkills = std::vector<IntrusivePtr<UnitActiveSkill>>;

    static IntrusivePtr<Hero> create();
    Hero();
    ~Hero() override;

    bool init(GameBoard* board, const std::string& directory, const std::string& file) override;
    using UnitDesant::init;

    // ---- Virtual operations added by the hero, in slot order.
    virtual void loadXmlActiveSkills(const pugi::xml_node& node);
    // Null for a tag that builds no skill (only "createunits" does).
    virtual IntrusivePtr<UnitActiveSkill> loadXmlActiveSkill(const pugi::xml_node& node);
    virtual void applyExtraRegenaration(float dt);
    virtual const std::string& getSkill() const { return _skill; }

    // ---- Overrides.
    void update(float dt) override;
    bool loadXmlEntity(const std::string& tag, const pugi::xml_node& element) override;
    using UnitDesant::setProperty;
    bool setProperty(const std::string& name, const std::string& value) override;
    void on_die() override;
    void on_die_finish() override;
    void stop_update(float dt) override;
    void die_update(float dt) override;

    // Sets the unit level (level -1: from the stored experience) and keeps only the skill elements that
    // belong to the hero's skill levels (empty levels: the stored ones); then applies the rate parameters.
    void initSkills(std::vector<unsigned> levels, int level);
    void removeActiveSkill(UnitActiveSkill* skill);
    // Walks along the roads to the point, which becomes the point the hero holds. False (and the hero stays)
    // when no road, or no pair of roads, leads there.
    bool moveTo(const eng::Vec2& point) override;
    // Told by an active skill when it starts (true) and stops (false) executing.
    void skillExecution(bool executing) override;
    const ActiveSkills& getActiveSkills() const { return _activeSkills; }
    ExecutionObserver& observerOnChangeExecution() { return _observerOnChangeExecution; }

    // ---- Road path finding.
    // The lane points of the route's main lane from the one nearest to `from` toward the one nearest to
    // `to` (that one excluded; the one point when both are the same), appended to out. Nothing is appended
    // unless `from` lies within 200 (wide) or 50 of the lane and `to` within 50. Whether points were added.
    static bool checkRoute(const TripleRoute& route, const eng::Vec2& from, const eng::Vec2& to,
                           std::vector<eng::Vec2>& out, bool wide);
    // A path along one road; false when none passes both the hero and the point.
    bool findOneRoute(const eng::Vec2& point, std::vector<eng::Vec2>& path) const;
    // The shortest path that changes once from a road the hero is on to a road the point is on.
    bool findTwoRoute(const eng::Vec2& point, std::vector<eng::Vec2>& path) const;
    // Ends the path at the point, drops leading lane points that lie behind the hero and starts the path
    // where the hero stands.
    void finalizateRoute(const eng::Vec2& point, std::vector<eng::Vec2>& path) const;

    float getDeathTimer() const { return _deathTimer; }
    float getRegeneration() const { return _regeneration; }
    float getExtraRegenerationValue() const { return _extraRegenerationValue; }
    float getExtraRegenerationTime() const { return _extraRegenerationTime; }

private:
    float fullHealth() const { return getDefaultHealth() * getRate(); }
    // Sets the current health, but only when it changes (regeneration runs every frame).
    void regenerateTo(float health);

    float _deathTimer = 0.f;
    float _regeneration = 0.f;
    float _extraRegenerationValue = 0.f;
    float _extraRegenerationTime = 0.f;
    // The health observers are held from the death to the resurrection.
    bool _healthHidden = false;
    std::string _skill;
    ActiveSkills _activeSkills;
    ExecutionObserver _observerOnChangeExecution;
};
