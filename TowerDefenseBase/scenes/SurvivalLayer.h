#pragma once
// The survival list, opened from the campaign map: one panel per survival level with its number, its lives
// and a gold price, and a play button that starts the level in survival mode. The price is a threshold of
// the gold total: the start itself charges what the level parameters ask.
//
// "ini/survival/levels.xml" (root "levels", one child per level: "number", "lives", "price"),
// "ini/survival/base_ui.xml" (the screen; its child "levels" holds placeholders named "1", "2", ... at the
// panels' places; every button callback runs the screen's event list of the same name, "show" runs at the
// opening) and "ini/survival/level_panel_ui.xml" (one panel: a "play" button and a "score" label).

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"
#include "ml/NodeExt.h"

#include <string>
#include <vector>

namespace eng
{
class Label;
}

class SurvivalLayer : public LayerExt
{
public:
    static constexpr const char* kLevels = "ini/survival/levels.xml";
    static constexpr const char* kLayout = "ini/survival/base_ui.xml";
    static constexpr const char* kPanel = "ini/survival/level_panel_ui.xml";

    struct Level
    {
        int number = 0;
        int lives = 0;
        int price = 0;
    };

    static IntrusivePtr<SurvivalLayer> create();
    bool init() override;
    MenuCallback get_callback_by_description(const std::string& description) override;

    // The price of the listed level with that number (fatal assertion "Level not found" otherwise).
    static int getPrice(int number);
    static const std::vector<Level>& getLevels();
    // Closes the list and answers whether the player may start the level (gold at least its price); with
    // too little gold the map's shop opens.
    bool payForPlay(int number);
};

class LevelColumn : public eng::Node, public NodeExt
{
public:
    static IntrusivePtr<LevelColumn> create(const SurvivalLayer::Level& level, SurvivalLayer* owner);
    bool init(const SurvivalLayer::Level& level, SurvivalLayer* owner);
    using eng::Node::init;
    eng::Node* as_node_pointer() override { return this; }
    MenuCallback get_callback_by_description(const std::string& description) override;
    void play();

    const SurvivalLayer::Level& getLevel() const { return _level; }
    eng::Label* getScoreLabel() const { return _score; }

private:
    // The screen the panel is a child of (through its "levels" node): it outlives the panel, so the panel
    // does not own it (an owning pointer would keep both alive after the screen closes).
    SurvivalLayer* _owner = nullptr;
    SurvivalLayer::Level _level;
    eng::Label* _score = nullptr;
};
