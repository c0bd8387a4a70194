#pragma once
// The hero room: one entry per hero (its level, experience, fight values and what can be done with it), a
// tap opens the hero's card, where skill points are spent, the skills reset, a level bought and the hero put
// into or taken out of the squad. The map's squad widget shows the heroes chosen for battle.
//
// "ini/heroroom2/layer.xml": the scroll menu "heroes", parameter "template_item" (the entry layout, macro
// "heroname"); events "opencard", "closecard"; callbacks "train", "video:10xp". An entry: "head/name",
// "head/desc", "head/level/level", "new", "command_in", "command_out", "menu_hp/hp" (+ "text", "bar",
// "timer"), "menu_train", "menu_hp/watchvideo" (or "menu_hp/train"), "fightparams/attack", "health",
// "armor", "speed". The card "ini/heroroom2/heroinfo.xml" (macros "heroname", "card_position_x",
// "card_position_y"): "info/skills/0" .. "4" (params "imageN", "imageS"; text "points"), "info/skills/reset",
// "info/skills/desc/name", "desc/desc", "desc/icon", "info/menu_squad/insquad", "button_insquad",
// "outsquad", "button_outsquad", "info/menu/levelup" ("normal/cost", "disabled/cost"),
// "info/menu/levelnumbertext", "info/fightparams/..."; callbacks "squad:in", "squad:out", "skill:reset",
// "skill:" + k, "levelup".

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include "engine/Node.h"

#include <string>
#include <vector>

class HeroRoom2;
class mlMenuItem;
class ScoreLayer;

class HeroCard : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/heroroom2/heroinfo.xml";
    static constexpr const char* kSkillPointAction = "ini/heroroom2/actions/increase_skillpoint.xml";

    static IntrusivePtr<HeroCard> create(HeroRoom2* room, int index, eng::Node* item);
    bool init(HeroRoom2* room, int index, eng::Node* item);
    using LayerExt::init;
    void onExit() override;
    MenuCallback get_callback_by_description(const std::string& description) override;

    void fetch();
    void fetchCard();
    void fetchSquad();
    void fetchPreview();
    void fetchParameters();
    void fetchSkills();
    void fetchMenu();
    void skillSelect(int index);
    void skillUpgrade();
    void skillShowDescription();
    void skillReset();
    // Buys a level; with too little gold the shop opens. True when bought.
    bool buyLevel();
    int getBuyLevelCost() const;
    void squad(bool in);

    int getHeroIndex() const { return _index; }
    int getSelectedSkill() const { return _selectedSkill; }
    const std::vector<IntrusivePtr<mlMenuItem>>& getSkillButtons() const { return _skillButtons; }

private:
    void refreshRoom();

    int _index = 0;
    int _selectedSkill = -1;
    HeroRoom2* _room = nullptr;
    std::vector<IntrusivePtr<mlMenuItem>> _skillButtons;
};

class HeroRoom2 : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/heroroom2/layer.xml";
    static constexpr const char* kLevelAction = "ini/heroroom2/actions/increase_level.xml";
    static constexpr float kCardDelay = 0.2f;
    static constexpr float kVideoWait = 10.f;

    static IntrusivePtr<HeroRoom2> create();
    HeroRoom2();
    ~HeroRoom2() override;
    bool init() override;
    void onEnter() override;
    void onExit() override;
    MenuCallback get_callback_by_description(const std::string& description) override;

    void buildList();
    void fetchList();
    // What an entry shows; `shownLevel` is the level it showed before (-1 for none).
    static void fetchHeroCard(eng::Node* item, int index, int shownLevel = -1);
    void openHeroCard(eng::Ref* sender, int index);
    static int computeIndexHeroByButton(eng::Node* item);
    static bool isHeroSelected(int index);
    void showVideo(eng::Ref* sender, int index);
    // The card closed: the entries show what it changed.
    void onCardClosed();

    HeroCard* getCard() const { return _card.ptr(); }
    eng::Node* getEntry(int index);

private:
    IntrusivePtr<HeroCard> _card;
    IntrusivePtr<eng::Node> _cardItem;
    IntrusivePtr<ScoreLayer> _scoreLayer;
    std::vector<int> _shownLevels;
};

// The squad on the campaign map ("heroessquad"): one slot per "heroesCountSelectMax", each showing the
// chosen hero ("hero" + n + "/hero", "/change") or an empty place ("/add"); callbacks "changehero" + n open
// the hero room for that slot, "video" + n a rewarded video for experience. Property "showEXP".
class HeroesSquadNode : public eng::Node, public NodeExt
{
public:
    static constexpr const char* kIconsFolder = "images/map/choose/icon_heroes/";

    static IntrusivePtr<HeroesSquadNode> create();
    HeroesSquadNode();
    ~HeroesSquadNode() override;
    bool init() override;
    eng::Node* as_node_pointer() override { return this; }
    void onEnter() override;
    bool setProperty(const std::string& name, const std::string& value) override;
    using NodeExt::setProperty;
    MenuCallback get_callback_by_description(const std::string& description) override;

    void heroroom(int slot);
    void video(int slot);
    void videoResult(int slot, bool success);
    void onChangeHeroes();
    void onChangeHeroExp();
    bool getShowExp() const { return _showExp; }

private:
    bool _showExp = false;
};
