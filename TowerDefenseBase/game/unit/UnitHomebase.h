#pragma once
// The player's home base on the map: its health is the player's lives. Damage to it takes lives in
// proportion; when it falls the lives are 0, and the battle ends once its death animation is over. The base
// itself stays on the map.

#include "TowerDefenseBase/game/unit/Unit.h"

#include <functional>

class UnitHomebase : public Unit
{
public:
    // Booked with the object factory as "homebase"; level files build it and apply their definition.
    static IntrusivePtr<UnitHomebase> create();
    static IntrusivePtr<UnitHomebase> create(GameBoard* board, const std::string& directory,
                                             const std::string& file);

    ~UnitHomebase() override;

    bool init() override;
    bool init(GameBoard* board, const std::string& directory, const std::string& file) override;
    using Unit::init;
    // The plain one; then the board waits for the base's fall before a defeat, and the base's lives start
    // at the board's start lives.
    void setGameBoard(GameBoard* board) override;
    // Ignored when the auto player runs the board's battle (GameBoard::isAutoPlay) and after the fall;
    // otherwise the lives follow the health.
    void setCurrentHealth(float health) override;
    void on_die() override;
    // The board may end the battle now; the base is not handed to the board's death handling.
    void on_die_finish() override;

    bool isDead() const { return _dead; }
    int getStartLives() const { return _startLives; }
    int getShownLives() const { return _shownLives; }
    bool isAutoPlay() const { return _autoPlay; }

private:
    bool _dead = false;
    int _startLives = 0;
    int _shownLives = 0;
    bool _autoPlay = false;
};
