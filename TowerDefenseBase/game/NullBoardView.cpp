/*
 * Ticks a battle and gives its units a node tree to live in, without showing it. Creation builds
 * the tree and then registers the view as the board's layer; after startGame the scheduled update
 * runs the board, and the events it collected are handed to a hook and dropped. The view holds a
 * reference to the board, and its destructor clears the board's pointer back to the view.
 */
#include "TowerDefenseBase/game/NullBoardView.h"

#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "engine/Diagnostics.h"

#include <pugixml.hpp>

IntrusivePtr<NullBoardView> NullBoardView::create(GameBoard* board)
{
    auto view = make_intrusive<NullBoardView>();
    return view->init(board) ? view : nullptr;
}

NullBoardView::~NullBoardView()
{
    // Another view may have taken over as the layer meanwhile; its registration must stay.
    if (_board && _board->getGameLayer() == static_cast<BoardView*>(this)) _board->setLayer(nullptr);
}

bool NullBoardView::init(GameBoard* board)
{
    if (!NodeExt_::init()) return false;
    _board = board;
    setName("gamelayer");
    // The battle layer's paths ("mainlayer/objects/...") so that level events find what they address.
    IntrusivePtr<eng::Node> map(eng::Node::create());
    map->setName("mainlayer");
    addChild(map);
    _objects = eng::Node::create();
    _objects->setName("objects");
    map->addChild(_objects, 1);
    // Registered last, once the node that addObject hangs units on exists.
    if (_board) _board->setLayer(this);
    return true;
}

void NullBoardView::loadLevel(int, const pugi::xml_node& root)
{
    // Decorations are only named points here: level events may show or hide them.
    for (const pugi::xml_node& element :
         GameBoard::decorationsSection(root, _board->getGameMode()).children())
    {
        if (element.type() != pugi::node_element) continue;
        IntrusivePtr<NodeExt_> decoration = NodeExt_::create();
        decoration->setName(element.name());
        decoration->setPosition(
            eng::Vec2(element.attribute("x").as_float(0.f), element.attribute("y").as_float(0.f)));
        _objects->addChild(decoration);
    }
}

void NullBoardView::startGame()
{
    scheduleUpdate();
}

void NullBoardView::update(float dt)
{
    // The board's update or an event handler may drop the last other reference; this one keeps the
    // view alive until the method returns.
    IntrusivePtr<NullBoardView> keep(this);
    if (!_board) return;
    _board->update(dt);
    takeBoardEvents();
}

void NullBoardView::takeBoardEvents()
{
    if (!_board) return;
    // Nobody shows them: dropped, keeping the list's storage for the next step.
    _board->takeEvents(_events);
    for (const BattleEvent& event : _events)
        onBoardEvent(event);
    _events.clear();
}

void NullBoardView::addObject(eng::Node* node, int z)
{
    if (!node) return;
    // Only the parent changes here, so there is no cleanup; removeObject is the one that cleans
    // up.
    if (node->getParent()) node->removeFromParentAndCleanup(false);
    _objects->addChild(node, z);
}

void NullBoardView::removeObject(eng::Node* node)
{
    if (node && node->getParent()) node->removeFromParentAndCleanup(true);
}

bool NullBoardView::createPopup()
{
    eng::logInfo("NullBoardView: nobody answers the second-chance question; the battle ends as lost");
    return false;
}
