#pragma once
// The older hero screen (configuration "useHeroRoom" off): one hero at a time with its skills, points, level
// purchase and squad buttons, on one screen. "ini/selecthero/layer.xml": nodes "name", "level", "points",
// "skills/0" .. "skills/4" (text "points"), "desc", "menu/select", "menu/unselect", "menu/levelup" (text
// "cost"); callbacks "hero:" + index, "skill:" + k, "train", "reset", "select", "unselect", "levelup",
// "close"; events "onenter", "onexit".

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include <string>

class SelectHero : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/selecthero/layer.xml";

    static IntrusivePtr<SelectHero> create();
    bool init() override;
    void onEnter() override;
    void onExit() override;
    MenuCallback get_callback_by_description(const std::string& description) override;
    void disappearance() override;

    void fetch(int index);
    void selectSkill(int index);
    void train();
    void reset();
    void select();
    void unselect();
    bool buylevel();
    int getBuyLevelCost() const;
    static bool isHeroSelected(int index);
    void appearance() override;

    int getHero() const { return _hero; }
    int getSelectedSkill() const { return _skill; }

private:
    int _hero = 0;
    int _skill = -1;
};
