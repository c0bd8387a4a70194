#pragma once
// The player's inputs to a battle as the board accepts them, and the hook through which they are recorded
// and replayed (game/Replay.h).
//
// Every player input reaches the board through one of its methods (a tower built, upgraded or sold, a place
// dug open, a hero sent, a skill or bonus item dropped, a wave called); the board hands each accepted one to
// its hook with the count of updates done so far. Calls the battle makes itself (unit skills, level events,
// the board's own wave start) are not inputs: they run inside a BoardInternalCall. Places and units are named
// by what stays the same from one run of a battle to the next: a place by its index in the board's list and
// its position, a tower by its position, a hero by its index among the board's heroes.

#include "engine/Types.h"

#include <optional>
#include <string>

class GameBoard;

struct BoardInput
{
    enum class Kind : unsigned char
    {
        build,
        upgrade,
        sell,
        dig,
        heroMove,
        // A skill dropped on the road (desant, air strike) through the board.
        skill,
        // A hero's own active skill started on a point.
        heroSkill,
        bonus,
        wave,
    };

    Kind kind = Kind::build;
    // Tower, skill or bonus item name.
    std::string name;
    // Tower place index (build, dig) or hero index (heroMove, heroSkill); -1 for none.
    int index = -1;
    // Place or tower position, or the target point on the map.
    eng::Vec2 point;
    // wave: the countdown's elapsed and total seconds; skill: lifetime and count.
    float a = 0.f;
    float b = 0.f;
};

class BoardInputHook
{
public:
    virtual ~BoardInputHook() = default;

    // A player input is about to be tried (it may still be refused).
    virtual void beforeInput(GameBoard& board) { (void)board; }
    // The board accepted the input, `tick` updates into the battle.
    virtual void onInput(GameBoard& board, const BoardInput& input, long tick)
    {
        (void)board;
        (void)input;
        (void)tick;
    }
    // At the start of the update that will make `tick` + 1 updates.
    virtual void beforeTick(GameBoard& board, long tick)
    {
        (void)board;
        (void)tick;
    }
    // At the end of update number `tick` (from 1): the inputs taken after this update belong to `tick`.
    virtual void afterTick(GameBoard& board, long tick)
    {
        (void)board;
        (void)tick;
    }
    // Whether inputs from anywhere but the hook itself are taken (a replay takes them all over).
    virtual bool acceptsPlayerInput() const { return true; }
    // Whether the view may ask the second-chance question after the first defeat; none: it decides.
    virtual std::optional<bool> secondChance() const { return std::nullopt; }
    // The question was asked (or not) at this point of the battle.
    virtual void onSecondChance(GameBoard& board, bool asked)
    {
        (void)board;
        (void)asked;
    }
    // Whether the board starts the waves after the first by itself; none: as its view says.
    virtual std::optional<bool> startsWavesItself() const { return std::nullopt; }
};

// While one lives, the board's methods are called by the battle itself, not by the player.
class BoardInternalCall
{
public:
    explicit BoardInternalCall(GameBoard* board);
    ~BoardInternalCall();
    BoardInternalCall(const BoardInternalCall&) = delete;
    BoardInternalCall& operator=(const BoardInternalCall&) = delete;

private:
    GameBoard* _board;
};
