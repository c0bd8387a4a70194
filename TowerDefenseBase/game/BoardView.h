#pragma once
// What the board asks of whoever shows it, and what it reports back.
//
// The board never calls a screen. It holds a BoardView for the few things it needs answered or done while it
// acts (a node tree for its units, so their actions play; the node that level events run on; the place the
// player selected; the second-chance question), and everything the battle shows but does not decide (unit
// births and deaths, shot effects, wave notices, the result) leaves it as BattleEvents: appended in the order
// they happen and taken by the screen once the board's call returns, the way a physics step hands its host a
// list of contacts. GameLayer is the battle screen's view; NullBoardView serves headless battles.

#include "TowerDefenseBase/game/BattleTypes.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "engine/Types.h"
#include "ml/IntrusivePtr.h"

#include <string_view>
#include <vector>

namespace pugi
{
class xml_node;
}
namespace eng
{
class Node;
class Ref;
} // namespace eng
class GameBoard;
class NodeExt;
class TowerPlace;

struct BattleEvent
{
    enum class Kind : unsigned char
    {
        // A creep, tower or hero joined the board (tutorial events, unit cards, the hero menu).
        unitCreated,
        // A unit began to die (loot, score labels, hero icons).
        unitDied,
        // A dying unit was healed back to life.
        deathCanceled,
        // Shot effect `name` from `unit` on `target` (the same unit for self effects).
        shotEffect,
        // The first wave is announced: the view looks at the road and dispatches its hints.
        firstWave,
        // Wave `index` starts.
        waveStarted,
        // The finished wave has no creep left: the player may call the next one.
        waveFinished,
        // The announced wave was called (by the player, a countdown or the board itself).
        waveCalled,
        // The first wave will start after a delay without the player (boards that show no wave icons).
        deferredWaveStart,
        // A tower place left the map (built on); menus open on it must close.
        towerPlaceRemoved,
        // The screen shakes with strength `value`.
        shake,
        // A copy of the action `object` plays on a marker sprite at `point`; `index` is its drawing order,
        // kFreeDepth for depth by y.
        marker,
        // A level event asks for the trial of hero `name`.
        heroTrial,
        // The board has recorded the result `params` (the scene takes it before anything else is shown).
        levelFinished,
        // The battle is over: `params` holds the result.
        gameFinished,
    };
    static constexpr int kFreeDepth = 0x7fffffff;

    Kind kind = Kind::unitCreated;
    IntrusivePtr<Unit> unit;
    IntrusivePtr<Unit> target;
    // A tower place (towerPlaceRemoved) or an action prototype (marker).
    IntrusivePtr<eng::Ref> object;
    // Effect or hero name, kept in the process's table of names (internedName), so it never dangles.
    std::string_view name;
    eng::Vec2 point;
    float value = 0.f;
    int index = 0;
    FinishLevelParams params;
};

// The one stored copy of a name the battle's events carry: content names (effects, heroes) are few, so each
// is kept once for the life of the process and an event costs no allocation after a name's first use.
std::string_view internedName(std::string_view name);

class BoardView
{
public:
    virtual ~BoardView() = default;

    // The level is being loaded: build the background, decorations and whatever else shows it. The board
    // knows the map size already (GameBoard::getMapSize) and starts the game right after this call.
    virtual void loadLevel(int levelIndex, const pugi::xml_node& root) = 0;
    // The battle starts: the view runs the board's update every step from now on.
    virtual void startGame() = 0;
    // Units, places and markers live in the view's node tree (their actions only play in a running tree).
    virtual void addObject(eng::Node* node, int z) = 0;
    virtual void removeObject(eng::Node* node) = 0;
    // The node that the level's event lists run on.
    virtual NodeExt* eventContext() = 0;
    // The place the player chose in the build menu; null when none.
    virtual TowerPlace* selectedTowerPlace() const = 0;
    // The player's wave icons count the pre-delay down and start waves; without them the board starts every
    // wave after the first by itself.
    virtual bool showsWaveIcons() const = 0;
    // The second-chance question after the first defeat. False when the view cannot ask it (the battle then
    // ends as lost at the next check).
    virtual bool createPopup() = 0;
    virtual bool isShowPopup() const = 0;
};

// A node that shows a board (the battle layer, a NullBoardView): level events find their board through it.
class BoardNode
{
public:
    virtual ~BoardNode() = default;
    virtual GameBoard* getGameBoard() const = 0;
};
