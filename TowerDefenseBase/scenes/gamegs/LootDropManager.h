#pragma once
// Loot drops of a battle. A killed creep may leave a loot on the ground; the player sends a loot picker (an
// unstoppable unit) along the nearest road from its end at the base back towards the entry, and every loot it
// passes is collected: it grants one award drawn from the weighted table "ini/gamescene/lootdrop/awards.xml"
// and flies to the battle interface. The picker is no unit of the board: creeps and towers never see it.
//
// The draws come from a generator of the loot's own, never from the game's 48-bit generator, so a battle
// goes the same way whether or not loot falls (a replay, a headless run of the same seed).

#include "TowerDefenseBase/game/unit/UnitUnstoppable.h"
#include "TowerDefenseBase/support/Awards.h"
#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"

#include "engine/Ref.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

class GameBoard;
class GameLayer;
class LootDropManager;

class Loot : public eng::Node, public NodeExt
{
public:
    using Pointer = IntrusivePtr<Loot>;
    static constexpr const char* kLayout = "ini/gamescene/lootdrop/loot.xml";

    // Null when the layout cannot be read.
    static Pointer create();
    bool init() override;
    eng::Node* as_node_pointer() override { return this; }

    virtual bool getPicked() const { return _picked; }
    virtual void setPicked(bool picked) { _picked = picked; }

private:
    bool _picked = false;
};

class LootPicker : public UnitUnstoppable
{
public:
    static constexpr const char* kDirectory = "ini/gamescene/lootdrop/";
    static constexpr const char* kFile = "picker.xml";

    static IntrusivePtr<LootPicker> create(GameBoard* board, LootDropManager* manager);
    bool init(GameBoard* board, LootDropManager* manager);
    using UnitUnstoppable::init;

    // Whether the loot lies within the picker's radius on the isometric map.
    bool checkTargetByRadius(const eng::Node* target) const;
    using Unit::checkTargetByRadius;
    void on_movefinish() override;

private:
    LootDropManager* _manager = nullptr;
};

class LootDropManager : public eng::Ref
{
public:
    static constexpr const char* kAwards = "ini/gamescene/lootdrop/awards.xml";
    // The picker sets out on a road at most this far from the tap.
    static constexpr float kPickerRouteDistance = 200.f;

    // Reads the award table; never null. `layer` holds the loot and the picker on its map (it may be null in
    // a test of the draws alone).
    static IntrusivePtr<LootDropManager> create(GameLayer* layer, GameBoard* board);
    bool init(GameLayer* layer, GameBoard* board);

    virtual void update(float dt);
    void dropLoot(Unit* unit);
    // False when no road lies within reach of the point.
    bool createPicker(const eng::Vec2& point);
    void pickLoot(Loot::Pointer loot);
    // Null when the table has nothing to draw.
    IntrusivePtr<Award> generateAward();
    void onPickerMoveFinish();
    void addLootObject(eng::Node* node);
    void removeLootObject(eng::Node* node);

    // The loot's own draws: reseeded for tests and replays of a screen.
    void seed(uint32_t value) { _random.seed(value); }

    const std::vector<IntrusivePtr<Award>>& getAwards() const { return _awards; }
    const std::vector<float>& getWeights() const { return _weights; }
    int getNoneWeight() const { return _noneWeight; }
    int getTotalWeight() const { return _totalWeight; }
    const std::vector<IntrusivePtr<eng::Node>>& getLootObjects() const { return _lootObjects; }
    LootPicker* getPicker() const { return _picker.ptr(); }
    // Whether the table can drop anything: at least one award that can be drawn and a positive total.
    bool canDrop() const;
    // The name of the loot's child that shows the award (a counter name, "bonus_" + index, or empty).
    static std::string itemName(const Award* award);

private:
    void loadAwards();
    uint32_t draw();

    std::vector<IntrusivePtr<Award>> _awards;
    std::vector<float> _weights;
    std::vector<IntrusivePtr<eng::Node>> _lootObjects;
    GameBoard* _board = nullptr;
    GameLayer* _layer = nullptr;
    int _noneWeight = 0;
    int _totalWeight = 0;
    IntrusivePtr<LootPicker> _picker;
    bool _pickerFinished = false;
    std::mt19937 _random;
};
