#pragma once
// An air strike: three bombs fall around a point of the road. Each bomb's fall is timed by the definition's
// action "<i>_bomb_move"; when it lands the strike damages every enemy within its radius of that bomb. The
// strike takes itself away after its action "3_place".

#include "TowerDefenseBase/game/unit/Unit.h"

#include <array>

class Airbomb : public Unit
{
public:
    static constexpr int kBombs = 3;

    // Null when the unit cannot be prepared.
    static IntrusivePtr<Airbomb> create(GameBoard* board, const std::string& directory,
                                        const std::string& file, const eng::Vec2& point);
    // For builders that learn the point only when they place the unit: the definition is read, around the
    // point, at the first setPosition.
    static IntrusivePtr<Airbomb> createPlaced(GameBoard* board, const std::string& directory,
                                              const std::string& file);

    ~Airbomb() override;

    // Draws the three bomb points around the point, reads the definition with their coordinates in the
    // macros "airplane_bomb_posx<i>" / "airplane_bomb_posy<i>", times the bombs and runs the event "run".
    bool init(GameBoard* board, const std::string& directory, const std::string& file,
              const eng::Vec2& point);
    using Unit::init;

    void setPosition(const eng::Vec2& position) override;
    using eng::Node::setPosition;

    // One bomb lands at the point: every enemy within the strike's radius of it is hit once, and the
    // battle layer shakes.
    void explosion(const eng::Vec2& point);
    // The strike is over: it leaves its parent, which ends it (the board forgets it at its next tick).
    void die();

    const eng::Vec2& getTargetPoint() const { return _targetPoint; }
    const std::array<eng::Vec2, kBombs>& getBombPoints() const { return _bombPoints; }
    // Seconds from the start to each bomb's landing, and to the end of the strike.
    const std::array<float, kBombs>& getBombTimes() const { return _bombTimes; }
    float getEndTime() const { return _endTime; }
    bool isLaunched() const { return _launched; }

private:
    bool prepare(GameBoard* board, const std::string& directory, const std::string& file);
    void launch(const eng::Vec2& point);
    void tick(float dt);

    std::string _directory;
    std::string _file;
    bool _waitsForPlace = false;
    bool _launched = false;
    eng::Vec2 _targetPoint;
    std::array<eng::Vec2, kBombs> _bombPoints{};
    std::array<float, kBombs> _bombTimes{};
    std::array<bool, kBombs> _exploded{};
    float _endTime = 0.f;
    float _clock = 0.f;
};
