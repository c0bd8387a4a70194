/*
 * Builds mines by running the general unit loading on a new object and handing back null when that
 * fails, so callers test the result.
 */
#include "TowerDefenseBase/game/unit/LandMine.h"

IntrusivePtr<LandMine> LandMine::create(GameBoard* board, const std::string& directory,
                                        const std::string& file)
{
    auto mine = make_intrusive<LandMine>();
    if (!mine->init(board, directory, file)) mine.reset(nullptr);
    return mine;
}

LandMine::~LandMine() = default;

bool LandMine::init(GameBoard* board, const std::string& directory, const std::string& file)
{
    return Unit::init(board, directory, file);
}
