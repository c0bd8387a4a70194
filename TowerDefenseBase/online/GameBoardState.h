#pragma once
// One board's visible state, as the two boards of an online match exchange it: whole snapshots written as
// compact JSON by the local board and read back on the opponent's side.
//
// Reading is outside input: every name must be a plain name, every point the writer's own form, every
// number within sense, every list within its limit. An entity that fails is skipped; one log line per
// snapshot says what was skipped.

#include "TowerDefenseBase/online/RapidJson.h"
#include "engine/Types.h"

#include <string>
#include <vector>

struct GameBoardState
{
    struct Creep
    {
        std::string name;
        unsigned id = 0;
        float health = 0;
        float rate = 0;
        int routeSubType = 0;
        unsigned routeIndex = 0;
        unsigned routeSegment = 0;
        float routeSegmentPercent = 0;
    };
    struct Tower
    {
        std::string name;
        eng::Vec2 position;
        unsigned id = 0;
        unsigned level = 0;
    };
    struct Hero
    {
        unsigned id = 0;
        std::string name;
        eng::Vec2 position;
        int state = 2; // 1 walking, 0 dead, 2 otherwise
        float health = 0;
        unsigned level = 0;
        std::vector<unsigned> skills;
    };
    struct UnitItem
    {
        std::string name;
        eng::Vec2 position;
    };

    // Most entries a snapshot may carry; the rest are skipped.
    static constexpr size_t kMaxCreeps = 512;
    static constexpr size_t kMaxTowers = 64;
    static constexpr size_t kMaxHeroes = 16;
    static constexpr size_t kMaxItems = 64;
    // Top-level counts are read within this (a board keeps them in int counters).
    static constexpr unsigned kMaxCount = 1000000000;

    std::vector<Creep> creeps;
    std::vector<Tower> towers;
    std::vector<Hero> heroes;
    std::vector<UnitItem> bonusItems;
    std::vector<UnitItem> activeSkills;
    unsigned id = 0;
    unsigned health = 0;
    unsigned gears = 0;
    unsigned score = 0;
    int sessionId = -1;
    int state = 0; // 0 running, 1 won, 2 lost

    void write(std::string& out) const;
    std::string write() const;
    // Every top-level field is assigned; false (and a state of zeros and empty lists) when the node is not a
    // JSON object.
    bool parse(const RapidJsonNode& node);
    bool parse(const std::string& text);

    // The process-wide snapshot counter: incID gives this state the next id.
    void incID();
    static void resetCounter();
};
