#pragma once
// A mine: a unit read from its definition like any other. What it waits for and when it goes off is its
// definition's behaviour machine.

#include "TowerDefenseBase/game/unit/Unit.h"

class LandMine : public Unit
{
public:
    // Null when the unit cannot be prepared.
    static IntrusivePtr<LandMine> create(GameBoard* board, const std::string& directory,
                                         const std::string& file);

    ~LandMine() override;

    bool init(GameBoard* board, const std::string& directory, const std::string& file) override;
    using Unit::init;
};
