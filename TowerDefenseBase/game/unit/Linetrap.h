#pragma once
// A piece of a line of traps that a shot lays along the road towards its target. It carries the shooter's
// attack values; when it strikes and how long it lies there is its own definition's behaviour machine.

#include "TowerDefenseBase/game/unit/Unit.h"

#include <vector>

class Linetrap : public Unit
{
public:
    // Null when the piece cannot be built (no base, or the unit cannot be prepared).
    static IntrusivePtr<Linetrap> create(GameBoard* board, const std::string& file, Unit* base);

    ~Linetrap() override;

    // Loads the definition from the file as the shooter names it and copies the base's sector flag,
    // allowed targets and effect record.
    bool init(GameBoard* board, const std::string& file, Unit* base);
    using Unit::init;

    // The places of the pieces between base and target: one segment apart from the base outwards, within
    // the base's radius, only where that line crosses a road of the base's layer (tolerance 20). The random
    // start decides whether the last segment inside the radius is used. A segment size of 0 or less (or not
    // finite) lays nothing.
    static void computePositions(Unit* base, Unit* target, std::vector<eng::Vec2>& positions,
                                 float segmentSize);
};
