#pragma once
// The battle environment of the board tests, with the battle layer as the board's view: what the battle scene
// builds, without the scene and its interface.

#include "game/test_board_support.h"

#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"

namespace boardtest
{

class LayerView : public GameLayer
{
public:
    using GameLayer::init;
    bool init(GameBoard* board)
    {
        if (!GameLayer::init(nullptr, board)) return false;
        board->setLayer(this);
        return true;
    }
};

using LayerBattle = BattleOn<LayerView>;

} // namespace boardtest
