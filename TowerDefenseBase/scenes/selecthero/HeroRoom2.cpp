/*
 * Shows the heroes as a list of entries, opens a card for one of them, and shows the chosen squad
 * as a row of slots. The state lives in the shared stores for heroes, experience and user data;
 * the views read it again after a change instead of keeping copies. The card changes the stores,
 * redraws itself and asks the room to refresh its list, and on leaving it tells the room that it
 * is closed. The squad row stands apart from both and redraws when the user data reports a change
 * of heroes.
 */
#include "TowerDefenseBase/scenes/selecthero/HeroRoom2.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/scenes/GameServices.h"
#include "TowerDefenseBase/scenes/gamegs/ScoreLayer.h"
#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "TowerDefenseBase/scenes/selecthero/HeroRules.h"
#include "TowerDefenseBase/scenes/shop/ShopSupport.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Config.h"
#include "ml/ImageManager.h"
#include "ml/Language.h"
#include "ml/MenuItem.h"
#include "ml/ScrollMenu.h"
#include "ml/SmartScene.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Actions.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/ProgressTimer.h"
#include "engine/RenderTexture.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <algorithm>
#include <cmath>

namespace
{

// Seconds that the experience bar and timer take to reach a new value.
constexpr float kBarTime = 1.f;

// Rounds to the nearest whole number, halves away from zero: 12.5 shows as 13.
std::string number(float value)
{
    return toStr(static_cast<int>(std::lround(value)));
}

// A name counts as a picture when it is a known sprite frame or a file on disk.
bool pictureExists(const std::string& name)
{
    return ImageManager::shared()->spriteFrame(name) || eng::FileUtils::getInstance()->isFileExist(name);
}

// Runs an action file with one macro filled in. The macro is set for the time of loading only, so
// the value is fixed in the action by then. A missing node or file is passed over quietly, which
// makes such effects optional for a layout.
void runActionFile(eng::Node* node, const std::string& file, const std::string& macro,
                   const std::string& value)
{
    if (!node || !eng::FileUtils::getInstance()->isFileExist(file)) return;
    IntrusivePtr<eng::Action> action;
    {
        macros::Temporal scope({{macro, value}});
        action = xmlLoader::load_action_from_file(file);
    }
    if (action) node->runAction(action.ptr());
}

// Shared by the list entry and the card, which keep the same four labels under different prefixes:
// "fightparams/" and "info/fightparams/".
void showFightParameters(NodeExt* root, const std::string& prefix, int index)
{
    const mlUnitInfo::Info& info = mlUnitInfo::shared()->info("hero/" + heroes::heroName(index));
    shop::setText(root->getChildByPath(prefix + "attack"), number(info.damage));
    shop::setText(root->getChildByPath(prefix + "health"), number(info.health));
    shop::setText(root->getChildByPath(prefix + "armor"), number(info.armor));
    shop::setText(root->getChildByPath(prefix + "speed"), number(info.velocity));
}

// Keeps the present picture when the name is empty or the picture does not exist.
void setNormalPicture(mlMenuItem* item, const std::string& image)
{
    if (!item || image.empty() || !pictureExists(image)) return;
    item->setImageNormal(image);
}

} // namespace

// ---- HeroRoom2
// ----------------------------------------------------------------------------------------------

IntrusivePtr<HeroRoom2> HeroRoom2::create()
{
    auto layer = make_intrusive<HeroRoom2>();
    return layer->init() ? layer : nullptr;
}

HeroRoom2::HeroRoom2() = default;
HeroRoom2::~HeroRoom2() = default;

bool HeroRoom2::init()
{
    if (!LayerExt::init()) return false;
    if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
    {
        eng::log("HeroRoom2: layout [%s] is missing; no hero room", kLayout);
        return false;
    }
    initBlockLayer("images/loading.png");
    NodeExt::load(kLayout);
    setName("heroroom");
    setDisapparanceOnBackButton();
    buildList();
    return true;
}

// Builds one entry per hero from the layout's "template_item". The entries are filled in later by
// fetchList, when the room is entered.
void HeroRoom2::buildList()
{
    auto* list = dynamic_cast<ScrollMenu*>(getChildByPath("heroes"));
    ENG_ASSERT_MSG(list, "heroes");
    const std::string entry = getParamCollection().get("template_item");
    const int count = heroes::heroesCount();
    // -1 marks a level that was not shown yet, so the first fill plays no level-up effect.
    _shownLevels.assign(static_cast<size_t>(count), -1);
    for (int i = 0; i < count; ++i)
    {
        IntrusivePtr<mlMenuItem> item;
        {
            macros::Temporal scope({{"heroname", heroes::heroName(i)}});
            xmlLoader::DirectoryBooking booking(this);
            item = xmlLoader::load_node<mlMenuItem>(entry, "menuitem");
        }
        if (!item)
        {
            eng::log("HeroRoom2: [%s] builds no hero entry", entry.c_str());
            continue;
        }
        // getEntry finds the entry by this name, and computeIndexHeroByButton reads the hero's
        // number from it, so it must stay the hero's name.
        item->setName(heroes::heroName(i));
        // Earlier entries are drawn over later ones: the order runs 0, -1, -2 and so on.
        item->setLocalZOrder(-i);
        item->setCallback([this, i](eng::Ref* sender) { openHeroCard(sender, i); });
        list->addItem(item.ptr());
    }
    // Laid out once after all entries are in, with the column count the list already has.
    list->align(list->getAlignedColums());
}

eng::Node* HeroRoom2::getEntry(int index)
{
    return getChildByPath("heroes/" + heroes::heroName(index));
}

// Refreshes the entries from the stores and remembers the level each one now shows. The assertion
// demands an entry for every hero.
void HeroRoom2::fetchList()
{
    for (int i = 0; i < heroes::heroesCount(); ++i)
    {
        eng::Node* item = getEntry(i);
        ENG_ASSERT_MSG(item, "herocard");
        // The level shown last time has to be read before it is overwritten below; fetchHeroCard
        // compares it with the present level.
        const int before =
            static_cast<size_t>(i) < _shownLevels.size() ? _shownLevels[static_cast<size_t>(i)] : -1;
        fetchHeroCard(item, i, before);
        if (static_cast<size_t>(i) < _shownLevels.size())
            _shownLevels[static_cast<size_t>(i)] = heroes::level(i);
    }
}

// Fills one entry from the present state of its hero. shownLevel is the level the entry showed
// before, or -1 on the first fill.
void HeroRoom2::fetchHeroCard(eng::Node* node, int i, int shownLevel)
{
    auto* item = dynamic_cast<NodeExt*>(node);
    if (!item) return;
    Language* language = Language::shared();
    const int level = heroes::level(i);
    const int top = heroes::maxLevel();
    const int points = heroes::skillPoints(i);
    const bool available = heroes::isAvailable(i);
    const bool owned = heroes::isOwned(i);
    const bool selected = heroes::isSelected(i);
    const ParamCollection& params = item->getParamCollection();

    // Text keys count from 1, so the hero with index 0 uses "heroname_1" and "herodesc_1".
    shop::setText(item->getChildByPath("head/name"), language->string("heroname_" + toStr(i + 1)));
    shop::setText(item->getChildByPath("head/desc"), language->string("herodesc_" + toStr(i + 1)));
    shop::setText(item->getChildByPath("head/level/level"), toStr(level));
    // The label stays until the hero's card has been opened once, which is when openHeroCard sets
    // this flag.
    shop::setVisible(item->getChildByPath("new"),
                     !UserData::shared()->get<bool>(UserDataKey::newLabelHero(i), false));
    // The conditions of these three nodes exclude each other, so exactly one applies: in the
    // squad, out of it, or locked.
    shop::setVisible(item->getChildByPath("command_in"), selected && owned && available);
    shop::setVisible(item->getChildByPath("command_out"), owned && available && !selected);
    shop::setVisible(item->getChildByPath("locked"), !owned || !available);

    const float exp = HeroExp::shared()->getEXP(heroes::heroName(i));
    const heroes::Span span = heroes::span(level);
    const float width = span.upper - span.lower;
    // The part of the present level that is done: with a span from 100 to 300 and 150 experience
    // it is 50 / 200 = 0.25, and the text reads "50/200". A span without width counts as full,
    // which also avoids dividing by zero.
    const float ratio = width > 0.f ? std::clamp((exp - span.lower) / width, 0.f, 1.f) : 1.f;
    shop::setText(item->getChildByPath("menu_hp/hp/text"),
                  number(std::max(0.f, exp - span.lower)) + "/" + number(width));
    if (eng::Node* bar = item->getChildByPath("menu_hp/hp/bar"))
    {
        // A refresh can come while the bar still moves from the last one. The old action is
        // stopped so that two of them do not pull the scale to different values.
        bar->stopAllActions();
        bar->runAction(eng::ScaleTo::create(kBarTime, ratio, bar->getScaleY()));
    }
    if (auto* timer = dynamic_cast<eng::ProgressTimer*>(item->getChildByPath("menu_hp/hp/timer")))
        timer->runAction(eng::ProgressTo::create(kBarTime, ratio * 100.f));

    // Points to spend offer training; without points, and below the top level, the offer is more
    // experience. One needs points above 0 and the other exactly 0, so both cannot show together,
    // as the assertion below checks.
    const bool train = available && owned && points > 0;
    const bool watchVideo = strToBool(params.get("show_watch_video", "yes"));
    const bool video = available && owned && points == 0 && level < top;
    const bool alwaysExp = strToBool(params.get("always_show_exp", "no"));
    shop::setVisible(item->getChildByPath("menu_train"), train);
    // The entry's "show_watch_video" parameter decides which of two nodes carries the experience
    // offer. The other node is left as the layout has it.
    shop::setVisible(item->getChildByPath(watchVideo ? "menu_hp/watchvideo" : "menu_hp/train"), video);
    // The experience display is hidden at the top level. It also gives way while points are
    // waiting, unless the entry sets "always_show_exp": level 3 of 5 with one point hides it by
    // default and keeps it with that parameter.
    shop::setVisible(item->getChildByPath("menu_hp/hp"),
                     available && !(alwaysExp ? level == top : (points > 0 || level == top)));
    ENG_ASSERT_MSG(!(train && video), "one offer");

    showFightParameters(item, "fightparams/", i);

    // Plays the level effect when a known level has risen, such as 3 to 4. Going from -1 to 4 is a
    // first fill and plays nothing.
    if (shownLevel > 0 && shownLevel < level)
        runActionFile(item->getChildByPath("head/level/level"), kLevelAction, "level", toStr(level));
}

// Brings the room up to date each time it is entered, as levels and squad may have changed
// elsewhere.
void HeroRoom2::onEnter()
{
    LayerExt::onEnter();
    UserData::shared()->write<bool>(UserDataKey::heroRoomVisited, true);
    // A card still held from before is dropped here, because openHeroCard refuses to open another
    // while _card is set.
    if (_card)
    {
        runEvent("closecard");
        _card->removeFromParent();
        _card = nullptr;
    }
    fetchList();
    // The score layer is added to the running scene and not to the room, so onExit has to remove
    // it by hand.
    if (!_scoreLayer) _scoreLayer = ScoreLayer::addToScene(eng::Director::getInstance()->getRunningScene());
    shop::dispatchTutorial(this, "heroroom_open");
}

void HeroRoom2::onExit()
{
    if (_scoreLayer)
    {
        _scoreLayer->removeFromParent();
        _scoreLayer = nullptr;
    }
    // A slot chosen on the map holds only while the room is open.
    UserData::shared()->hero_setActiveSlot(-1);
    LayerExt::onExit();
}

// Both buttons sit inside list entries and do not name a hero, so the hero is worked out from the
// pressed button.
MenuCallback HeroRoom2::get_callback_by_description(const std::string& description)
{
    if (description == "train") return [this](eng::Ref* sender) { openHeroCard(sender, -1); };
    if (description == "video:10xp")
        return [this](eng::Ref* sender)
        { showVideo(sender, computeIndexHeroByButton(dynamic_cast<eng::Node*>(sender))); };
    return LayerExt::get_callback_by_description(description);
}

// Climbs from the button through its parents to the first name made of "hero" and a positive
// number: "hero3" gives index 2. The list's own name "heroes" is passed over, since "es" reads as
// 0. The result is -1 when no parent fits.
int HeroRoom2::computeIndexHeroByButton(eng::Node* item)
{
    for (eng::Node* at = item; at; at = at->getParent())
    {
        const std::string& name = at->getName();
        if (name.size() > 4 && name.compare(0, 4, "hero") == 0)
        {
            const int number = std::atoi(name.c_str() + 4);
            if (number > 0) return number - 1;
        }
    }
    return -1;
}

bool HeroRoom2::isHeroSelected(int index)
{
    return heroes::isSelected(index);
}

// Opens the card after a short delay that leaves time for the "opencard" event. A negative index
// asks for the hero of the pressed button; an unknown hero or a card already open ends the call.
void HeroRoom2::openHeroCard(eng::Ref* sender, int index)
{
    if (index < 0) index = computeIndexHeroByButton(dynamic_cast<eng::Node*>(sender));
    if (index < 0 || index >= heroes::heroesCount() || _card) return;
    // Kept so that the card can start from the place of this entry once the delay is over.
    _cardItem = getEntry(index);
    runEvent("opencard");
    // The callback holds the room, so it still exists when the delay ends.
    IntrusivePtr<HeroRoom2> self(this);
    runAction(eng::Sequence::create(eng::DelayTime::create(kCardDelay),
                                    eng::CallFunc::create(
                                        [self, index]()
                                        {
                                            UserData::shared()->write<bool>(UserDataKey::newLabelHero(index),
                                                                            true);
                                            self->_card =
                                                HeroCard::create(self.ptr(), index, self->_cardItem.ptr());
                                            if (!self->_card) return;
                                            if (SmartScene* scene = self->getSmartScene())
                                                scene->pushLayer(self->_card.ptr(), true);
                                        })));
}

// Offers experience to one hero for a watched video, with the room blocked while the answer is
// awaited.
void HeroRoom2::showVideo(eng::Ref*, int index)
{
    pushBlockLayer(true, kVideoWait);
    IntrusivePtr<HeroRoom2> self(this);
    servicesOf(this).showRewardedVideo(
        [self, index](bool rewarded)
        {
            // Comes before the tests, so a refused video or an unknown hero also unblocks the
            // room.
            self->popBlockLayer();
            if (!rewarded || index < 0) return;
            HeroExp* table = HeroExp::shared();
            // The sum is capped at kMaxExp. After saving, fetchList shows the new value and plays
            // the level effect if the hero has gained a level.
            const std::string name = heroes::heroName(index);
            table->setEXP(
                name, std::min(HeroExp::kMaxExp, table->getEXP(name) + heroes::videoExperience(index)), true);
            UserData::shared()->save();
            self->fetchList();
        });
}

// Called by the card as it leaves the scene. Clearing _card lets the next card open, and the
// refresh shows what was changed on this one.
void HeroRoom2::onCardClosed()
{
    _card = nullptr;
    runEvent("closecard");
    fetchList();
}

// ---- HeroCard
// -----------------------------------------------------------------------------------------------

IntrusivePtr<HeroCard> HeroCard::create(HeroRoom2* room, int index, eng::Node* item)
{
    auto card = make_intrusive<HeroCard>();
    return card->init(room, index, item) ? card : nullptr;
}

// Prepares the card for one hero. The item is the hero's list entry and may be null.
bool HeroCard::init(HeroRoom2* room, int index, eng::Node* item)
{
    if (!LayerExt::init()) return false;
    if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
    {
        eng::log("HeroCard: layout [%s] is missing; no hero card", kLayout);
        return false;
    }
    _room = room;
    _index = index;
    eng::Vec2 at;
    // The entry's position is turned into world coordinates because card and entry have different
    // parents. Without an entry the position stays at zero.
    if (item && item->getParent()) at = item->getParent()->convertToWorldSpace(item->getPosition());
    {
        // The layout reads the hero's name and the start position through these macros, so they
        // must be set while it loads and are gone after this block.
        macros::Temporal scope({{"heroname", heroes::heroName(index)},
                                {"card_position_x", toStr(at.x)},
                                {"card_position_y", toStr(at.y)}});
        NodeExt::load(kLayout);
    }
    setName("herocard");
    // Collects the buttons named "0", "1" and so on. A missing one is skipped and the later ones
    // move down a place, so the layout has to number them without gaps for place k to mean skill
    // k.
    for (int k = 0; k < heroes::kSkillButtons; ++k)
        if (auto* button = dynamic_cast<mlMenuItem*>(getChildByPath("info/skills/" + toStr(k))))
            _skillButtons.emplace_back(button);
    if (eng::Node* info = getChildByPath("info"))
    {
        const float width = info->getContentSize().width;
        const float screen = eng::Director::getInstance()->getVisibleSize().width;
        // Shrinks a panel wider than the screen and leaves a narrower one alone: width 1000 on a
        // screen of 800 gives 0.8.
        if (width > 0.f) info->setScale(std::min(1.f, screen / width));
    }
    setDisapparanceOnBackButton();
    fetch();
    return true;
}

// Clears _room before calling it, so the room is told once and refreshRoom does nothing from then
// on.
void HeroCard::onExit()
{
    LayerExt::onExit();
    HeroRoom2* room = _room;
    _room = nullptr;
    if (room) room->onCardClosed();
}

MenuCallback HeroCard::get_callback_by_description(const std::string& description)
{
    if (description == "squad:in") return [this](eng::Ref*) { squad(true); };
    if (description == "squad:out") return [this](eng::Ref*) { squad(false); };
    // Has to be tested before the "skill:" prefix below, where "reset" would read as 0 and select
    // the first skill.
    if (description == "skill:reset") return [this](eng::Ref*) { skillReset(); };
    if (description == "levelup") return [this](eng::Ref*) { buyLevel(); };
    if (description.compare(0, 6, "skill:") == 0)
    {
        const int k = std::atoi(description.c_str() + 6);
        return [this, k](eng::Ref*) { skillSelect(k); };
    }
    return LayerExt::get_callback_by_description(description);
}

// Redraws the whole card from the stores. Selecting a skill or changing the squad calls just the
// parts that it touches.
void HeroCard::fetch()
{
    fetchCard();
    fetchSquad();
    fetchPreview();
    fetchParameters();
    fetchSkills();
    fetchMenu();
    skillShowDescription();
}

void HeroCard::fetchCard()
{
    Language* language = Language::shared();
    shop::setText(getChildByPath("info/name"), language->string("heroname_" + toStr(_index + 1)));
    shop::setText(getChildByPath("info/level/level"), toStr(heroes::level(_index)));
    const HeroExp* table = HeroExp::shared();
    const heroes::Span span = heroes::span(heroes::level(_index));
    const float exp = table->getEXP(heroes::heroName(_index));
    // Shows the experience within the level, such as "50/200", or nothing when the level's span
    // has no width.
    shop::setText(getChildByPath("info/level/exp"),
                  span.upper > span.lower ? number(exp - span.lower) + "/" + number(span.upper - span.lower)
                                          : std::string());
    const bool owned = heroes::isOwned(_index);
    const unsigned unlock = table->getLevelForUnlockHero(heroes::heroName(_index));
    eng::Node* unlockText = getChildByPath("info/menu/levelnumbertext");
    // The unlock text is for a hero not yet owned that has a level to unlock it; a level of 0
    // means there is none to name.
    shop::setVisible(unlockText, !owned && unlock > 0);
    if (!owned && unlock > 0)
    {
        // The text names the levels still to pass.
        macros::Temporal scope({{"unlock_after_level", toStr(static_cast<int>(unlock))}});
        // The text must be parsed while the macro is still set, which is why this happens inside
        // the block.
        shop::setText(unlockText, macros::parse(language->string("heroroom_unlock")));
    }
}

// The in and out nodes are switched as opposites, and their common menu is hidden for a hero that
// is locked or not available.
void HeroCard::fetchSquad()
{
    const bool selected = heroes::isSelected(_index);
    const bool usable = heroes::isAvailable(_index) && heroes::isOwned(_index);
    shop::setVisible(getChildByPath("info/menu_squad"), usable);
    shop::setVisible(getChildByPath("info/menu_squad/insquad"), selected);
    shop::setVisible(getChildByPath("info/menu_squad/button_insquad"), selected);
    shop::setVisible(getChildByPath("info/menu_squad/outsquad"), !selected);
    shop::setVisible(getChildByPath("info/menu_squad/button_outsquad"), !selected);
}

void HeroCard::fetchPreview()
{
    shop::setVisible(getChildByPath("info/preview_locked"), !heroes::isOwned(_index));
}

void HeroCard::fetchParameters()
{
    showFightParameters(this, "info/fightparams/", _index);
}

// Draws the skill buttons and the points left. It also runs alone when a selection changes,
// because the selected button has a different picture.
void HeroCard::fetchSkills()
{
    const std::vector<unsigned> levels = heroes::skills(_index);
    // The layout must have a button for each skill; spare buttons are hidden in the loop below.
    ENG_ASSERT_MSG(levels.size() <= _skillButtons.size(), "skills.size() <= _skillButtons.size()");
    for (size_t k = 0; k < _skillButtons.size(); ++k)
    {
        mlMenuItem* button = _skillButtons[k].ptr();
        button->setVisible(k < levels.size());
        if (k >= levels.size()) continue;
        shop::setText(button->getChildByPath("points"), toStr(levels[k]) + "/3");
        const bool raisable = heroes::isRaisable(_index, static_cast<int>(k));
        const ParamCollection& params = button->getParamCollection();
        // "imageS" marks a skill that can be raised now or is selected, and "imageN" the others.
        setNormalPicture(button,
                         params.get(raisable || static_cast<int>(k) == _selectedSkill ? "imageS" : "imageN"));
    }
    const bool usable = heroes::isAvailable(_index) && heroes::isOwned(_index);
    eng::Node* reset = getChildByPath("info/skills/reset");
    shop::setVisible(reset, usable);
    if (reset)
    {
        const int points = heroes::skillPoints(_index);
        eng::Node* label = static_cast<NodeExt*>(this)->getChildByPath("info/skills/reset/points");
        shop::setText(label, toStr(points));
        // The number is already set above, so the label is right even without the action file.
        runActionFile(label, kSkillPointAction, "points", toStr(points));
    }
}

// Shows the price of a level where one is offered. With too little gold the button stays visible
// but disabled, so the cost is written to both of its looks.
void HeroCard::fetchMenu()
{
    eng::Node* levelup = getChildByPath("info/menu/levelup");
    const bool offered = heroes::isLevelPurchaseOffered(_index);
    shop::setVisible(levelup, offered);
    if (!levelup) return;
    const int cost = getBuyLevelCost();
    shop::setText(getChildByPath("info/menu/levelup/normal/cost"), toStr(cost));
    shop::setText(getChildByPath("info/menu/levelup/disabled/cost"), toStr(cost));
    if (auto* item = dynamic_cast<mlMenuItem*>(levelup))
        item->setEnabled(ScoreCounter::shared()->getMoney(ScoreId::gold) >= cost);
}

// The first press on a skill selects it and shows its description; a second press on the same
// skill raises it if it can be raised. So pressing skill 1 twice selects it, then upgrades it. A
// number without a button is ignored.
void HeroCard::skillSelect(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= _skillButtons.size()) return;
    if (index == _selectedSkill && heroes::isRaisable(_index, index))
    {
        skillUpgrade();
        return;
    }
    _selectedSkill = index;
    fetchSkills();
    skillShowDescription();
    shop::dispatchTutorial(this, "hero_skillselect");
}

void HeroCard::skillUpgrade()
{
    if (heroes::raiseSkill(_index, _selectedSkill)) shop::dispatchTutorial(this, "hero_skilltrain");
    // The selection is dropped whether or not the skill was raised, so the next raise takes two
    // presses again.
    _selectedSkill = -1;
    fetch();
    // The entry in the list depends on the hero's unspent points, so it is refreshed with the
    // card.
    refreshRoom();
}

// Shows either the selected skill's name, text and icon, or the hint when nothing is selected.
void HeroCard::skillShowDescription()
{
    const bool shown = _selectedSkill >= 0;
    for (const char* part : {"info/skills/desc/name", "info/skills/desc/desc", "info/skills/desc/icon"})
        shop::setVisible(getChildByPath(part), shown);
    shop::setVisible(getChildByPath("info/skills/desc/hint"), !shown);
    if (!shown) return;
    const std::string name = heroes::heroName(_index);
    // Skills count from 1 in the text keys: skill index 1 of a hero named "hero1" uses
    // "heroskill_hero1_skill2" with "_name" or "_desc" added.
    const std::string key = "heroskill_" + name + "_skill" + toStr(_selectedSkill + 1);
    Language* language = Language::shared();
    shop::setText(getChildByPath("info/skills/desc/name"), language->string(key + "_name"));
    shop::setText(getChildByPath("info/skills/desc/desc"), language->string(key + "_desc"));
    if (auto* icon = dynamic_cast<eng::Sprite*>(getChildByPath("info/skills/desc/icon")))
    {
        std::string image = "heroroom2::desc_icon_skills/" + name + "/" + toStr(_selectedSkill + 1) + ".png";
        // Tries the frame from the atlas first and then a separate file. If neither exists, the
        // icon keeps its present picture.
        if (!pictureExists(image))
            image = "images/heroroom2/desc_icon_skills/" + name + "/" + toStr(_selectedSkill + 1) + ".png";
        if (pictureExists(image))
            if (IntrusivePtr<eng::Sprite> picture = ImageManager::sprite(image))
                icon->setSpriteFrame(picture->getSpriteFrame());
    }
}

// Drops the selection too, so the card returns to the hint, and redraws all of it because levels
// and points may both differ.
void HeroCard::skillReset()
{
    heroes::resetSkills(_index);
    _selectedSkill = -1;
    fetch();
    refreshRoom();
}

int HeroCard::getBuyLevelCost() const
{
    return heroes::levelCost(_index);
}

// Tests the offer and the gold again at the press, since the button was last drawn at an earlier
// state. With too little gold it opens the shop if a map is running and buys nothing.
bool HeroCard::buyLevel()
{
    if (!heroes::isLevelPurchaseOffered(_index)) return false;
    if (ScoreCounter::shared()->getMoney(ScoreId::gold) < getBuyLevelCost())
    {
        if (MapLayer* map = MapLayer::running()) map->cb_shop(nullptr, 1, 1);
        return false;
    }
    const bool bought = heroes::buyLevel(_index);
    // Redrawn whether or not the purchase succeeded, so the card shows what the stores now hold.
    fetch();
    refreshRoom();
    return bought;
}

// Puts the hero into the squad or takes it out, then saves. A hero that is locked or not available
// is left alone, matching the menu that fetchSquad hides.
void HeroCard::squad(bool in)
{
    if (!heroes::isAvailable(_index) || !heroes::isOwned(_index)) return;
    UserData* user = UserData::shared();
    const int max = Config::shared()->get<int>("heroesCountSelectMax");
    // A slot outside the squad (a damaged setting) would stop the program in the store.
    if (user->hero_getActiveSlot() >= max) user->hero_setActiveSlot(-1);
    if (in)
        user->hero_select(static_cast<unsigned>(_index));
    else
        user->hero_unselect(static_cast<unsigned>(_index));
    user->save();
    // The squad does not affect the rest of the card, so this part alone is redrawn, while the
    // room refreshes its in and out marks.
    fetchSquad();
    refreshRoom();
}

// Does nothing once the card has left the scene, as onExit clears the room.
void HeroCard::refreshRoom()
{
    if (_room) _room->fetchList();
}

// ---- HeroesSquadNode
// -----------------------------------------------------------------------------------------

IntrusivePtr<HeroesSquadNode> HeroesSquadNode::create()
{
    auto node = make_intrusive<HeroesSquadNode>();
    return node->init() ? node : nullptr;
}

HeroesSquadNode::HeroesSquadNode() = default;

// The observer added in init captures this node, so it must be removed under the same id before
// the node is gone.
HeroesSquadNode::~HeroesSquadNode()
{
    UserData::shared()->observerHeroesChanged().remove(getObjectId());
}

// Registers for changes of the squad. The slots are first filled in onEnter.
bool HeroesSquadNode::init()
{
    if (!eng::Node::init()) return false;
    NodeExt::init();
    UserData::shared()->observerHeroesChanged().add(getObjectId(), [this]() { onChangeHeroes(); });
    return true;
}

void HeroesSquadNode::onEnter()
{
    eng::Node::onEnter();
    // The observer reports later changes, so the present squad has to be read here.
    onChangeHeroes();
}

bool HeroesSquadNode::setProperty(const std::string& name, const std::string& value)
{
    if (name == "showEXP" || name == "showexp")
    {
        _showExp = strToBool(value);
        return true;
    }
    return NodeExt::setProperty(name, value);
}

// Slots count from 1 in the layout and from 0 in the code: "changehero2" gives slot 1 and "video1"
// slot 0. Without a number the slot is -1.
MenuCallback HeroesSquadNode::get_callback_by_description(const std::string& description)
{
    if (description.compare(0, 10, "changehero") == 0)
    {
        const int slot = std::atoi(description.c_str() + 10) - 1;
        return [this, slot](eng::Ref*) { heroroom(slot); };
    }
    if (description.compare(0, 5, "video") == 0)
    {
        const int slot = std::atoi(description.c_str() + 5) - 1;
        return [this, slot](eng::Ref*) { video(slot); };
    }
    return NodeExt::get_callback_by_description(description);
}

// Redraws the slots from the chosen heroes. With two heroes and three slots, the first two show a
// hero and "change", and the third shows "add".
void HeroesSquadNode::onChangeHeroes()
{
    const std::vector<unsigned> selected = UserData::shared()->hero_getSelected();
    // The folder is joined directly to the picture name, so a value given by the layout must end
    // with its separator.
    const std::string folder = getParamCollection().get("pathtoiconsfolder", kIconsFolder);
    const int slots = Config::shared()->get<int>("heroesCountSelectMax");
    for (int n = 1; n <= slots; ++n)
    {
        const std::string slot = "hero" + toStr(n);
        const bool chosen = static_cast<size_t>(n - 1) < selected.size();
        auto* hero = dynamic_cast<mlMenuItem*>(getChildByPath(slot + "/hero"));
        shop::setVisible(hero, chosen);
        shop::setVisible(getChildByPath(slot + "/change"), chosen);
        shop::setVisible(getChildByPath(slot + "/add"), !chosen);
        if (chosen && hero)
            setNormalPicture(hero, folder + "hero" +
                                       toStr(static_cast<int>(selected[static_cast<size_t>(n - 1)]) + 1) +
                                       ".png");
    }
    // The level texts belong to the heroes in the slots, so they follow each change of squad.
    onChangeHeroExp();
}

// Writes the hero's level, not the raw experience, and just for slots that hold a hero. Without
// the "showEXP" property those texts are hidden.
void HeroesSquadNode::onChangeHeroExp()
{
    const std::vector<unsigned> selected = UserData::shared()->hero_getSelected();
    for (size_t n = 0; n < selected.size(); ++n)
    {
        eng::Node* text = getChildByPath("hero" + toStr(static_cast<int>(n) + 1) + "/exp");
        shop::setVisible(text, _showExp);
        if (_showExp)
            shop::setText(text, Language::shared()->string("heroroom_level") + " " +
                                    toStr(heroes::level(static_cast<int>(selected[n]))));
    }
}

// Opens the hero window through the running map's own callback, and does nothing without a map.
// The slot is stored first, so that it is set by the time the window opens; HeroRoom2 resets it to
// -1 on leaving.
void HeroesSquadNode::heroroom(int slot)
{
    MapLayer* map = MapLayer::running();
    if (!map) return;
    UserData::shared()->hero_setActiveSlot(slot);
    const bool room = Config::shared()->get<bool>("useHeroRoom");
    if (MenuCallback open = map->get_callback_by_description(room ? "heroes2" : "heroes")) open(this);
}

// An empty slot or a bad number gets a message instead of a video, as there would be no hero to
// reward.
void HeroesSquadNode::video(int slot)
{
    const std::vector<unsigned> selected = UserData::shared()->hero_getSelected();
    if (slot < 0 || static_cast<size_t>(slot) >= selected.size())
    {
        eng::messageBox("Please choose hero before", "");
        return;
    }
    // Keeps the node alive until the video reports back.
    IntrusivePtr<HeroesSquadNode> self(this);
    servicesOf(this).showRewardedVideo([self, slot](bool rewarded) { self->videoResult(slot, rewarded); });
}

// Reads the squad again, because it may have changed while the video ran; the reward goes to the
// hero now in the slot, or to nobody if the slot is empty.
void HeroesSquadNode::videoResult(int slot, bool success)
{
    const std::vector<unsigned> selected = UserData::shared()->hero_getSelected();
    if (!success || slot < 0 || static_cast<size_t>(slot) >= selected.size()) return;
    const int index = static_cast<int>(selected[static_cast<size_t>(slot)]);
    HeroExp* table = HeroExp::shared();
    const std::string name = heroes::heroName(index);
    // Follows the same rule as the room's video: the hero's video experience is added and the sum
    // capped at kMaxExp.
    table->setEXP(name, std::min(HeroExp::kMaxExp, table->getEXP(name) + heroes::videoExperience(index)),
                  true);
    UserData::shared()->save();
    // The squad itself is unchanged, so refreshing the level texts is enough.
    onChangeHeroExp();
}
