#pragma once
// One-shot rewards described in data files (roulette fields, loot rows, user gifts): built by factory key,
// read from their element with load(), granted with get(). Granting writes the user data store but does not
// save it; the caller saves.
//
// Factory keys: "awardscore", "awardtowerupgrade", "awardheropoint", "awardbonus".

#include "engine/Ref.h"
#include "ml/IntrusivePtr.h"

#include <functional>
#include <string>
#include <vector>

namespace pugi
{
class xml_node;
}
class Factory;

class Award : public eng::Ref
{
public:
    enum Type
    {
        score = 0,
        towerUpgrade = 1,
        heroPoint = 2,
        bonus = 3,
    };

    ~Award() override = default;
    virtual Type type() const = 0;
    // Grants the award.
    virtual void get() = 0;
    // Reads the award's attributes.
    virtual void load(const pugi::xml_node& node) = 0;
};

// Books the four award kinds under their keys (the shell's registration; each key only once per run). A
// random tower upgrade picks from `towers` (the tower table); without it, from the entries of
// "ini/towers.xml". A tower upgrade stops at `topLevel` of the tower (the tower table's top laboratory
// level); without it, at level 5.
void bookAwardClasses(Factory& factory, std::function<std::vector<std::string>()> towers = nullptr,
                      std::function<int(const std::string&)> topLevel = nullptr);

// A currency amount: "count" (int, 0) of "score" = "gold" (counter 1), "ticket" (6), "gears" (0) or
// "fuel" (3). An unknown score name is a content error that stops the program.
class AwardScore : public Award
{
public:
    static IntrusivePtr<AwardScore> create();

    Type type() const override { return score; }
    void get() override;
    void load(const pugi::xml_node& node) override;

    int getCount() const { return _count; }
    unsigned getCounter() const { return _counter; }
    // The award file name of the counter ("gears", "gold", "fuel", "ticket").
    std::string getScoreName() const;

    // The counter of an award file name; false for an unknown name.
    static bool counterForName(const std::string& name, unsigned& counter);
    // The award file name of a counter; empty for a counter that awards do not pay into.
    static std::string nameForCounter(unsigned counter);

private:
    unsigned _counter = 1;
    int _count = 0;
};

// One laboratory level of a tower, up to the tower's top laboratory level (at most 5): "tower" is a tower
// name, or "random" for a tower picked at load time from the tower list. A level already at the top (or above
// it, stored by an older table) stays as it is.
class AwardTowerUpgrade : public Award
{
public:
    static constexpr int kMaxLevel = 5;
    using TowerListSource = std::function<std::vector<std::string>()>;
    using TopLevelSource = std::function<int(const std::string&)>;

    static IntrusivePtr<AwardTowerUpgrade> create(TowerListSource towers = nullptr,
                                                  TopLevelSource topLevel = nullptr);

    Type type() const override { return towerUpgrade; }
    void get() override;
    void load(const pugi::xml_node& node) override;

    // Empty when "random" found no tower: the award then grants nothing.
    const std::string& getTowerName() const { return _tower; }

    // The tower names "random" picks from, in file order: those of the source given at creation, else the
    // entries of "ini/towers.xml".
    std::vector<std::string> towerList() const;

private:
    TowerListSource _towers;
    TopLevelSource _topLevel;
    std::string _tower;
};

// Free hero-level purchases: "points" (int, 0) added to the user data "heropoints_gift".
class AwardHeroPoint : public Award
{
public:
    static IntrusivePtr<AwardHeroPoint> create();

    Type type() const override { return heroPoint; }
    void get() override;
    void load(const pugi::xml_node& node) override;

    int getPoints() const { return _points; }

private:
    int _points = 0;
};

// Bonus items: "count" (int, 0) items into slot "index" (int, 0).
class AwardBonus : public Award
{
public:
    static IntrusivePtr<AwardBonus> create();

    Type type() const override { return bonus; }
    void get() override;
    void load(const pugi::xml_node& node) override;

    int getBonusIndex() const { return _index; }
    int getCount() const { return _count; }

private:
    int _index = 0;
    int _count = 0;
};
