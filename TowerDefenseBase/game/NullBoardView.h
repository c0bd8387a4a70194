#pragma once
// The view of a battle nobody watches (headless tools, benchmarks, tests): a node tree that hosts the units
// so their actions play, runs the board's update every step once the battle starts, answers no question and
// drops the board's events. Put it into a running scene (or enter it) like the battle layer.

#include "TowerDefenseBase/game/BoardView.h"
#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "ml/NodeExt.h"

class NullBoardView : public NodeExt_, public BoardView, public BoardNode
{
public:
    static IntrusivePtr<NullBoardView> create(GameBoard* board);
    NullBoardView() = default;
    ~NullBoardView() override;
    bool init(GameBoard* board);
    using NodeExt_::init;

    GameBoard* getGameBoard() const override { return _board.ptr(); }
    eng::Node* getObjectsNode() const { return _objects.ptr(); }
    void setSelectedTowerPlace(TowerPlace* place) { _selected = place; }

    // BoardView.
    void loadLevel(int levelIndex, const pugi::xml_node& root) override;
    void startGame() override;
    void addObject(eng::Node* node, int z) override;
    void removeObject(eng::Node* node) override;
    NodeExt* eventContext() override { return this; }
    TowerPlace* selectedTowerPlace() const override { return _selected.ptr(); }
    bool showsWaveIcons() const override { return false; }
    bool createPopup() override;
    bool isShowPopup() const override { return false; }

    void update(float dt) override;
    // Takes the board's events now (the update does it after every tick), handing each to onBoardEvent.
    void takeBoardEvents();

protected:
    // What a subclass may do with the events nobody shows (tests record them); nothing here.
    virtual void onBoardEvent(const BattleEvent& event) {}

private:
    IntrusivePtr<GameBoard> _board;
    IntrusivePtr<eng::Node> _objects;
    IntrusivePtr<TowerPlace> _selected;
    std::vector<BattleEvent> _events;
};
