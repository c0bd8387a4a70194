/*
 * Shows one hero at a time and redraws everything through fetch, which asks HeroRules for the
 * current values. Callback strings from the layout become calls to the action methods; these
 * change the stored data first and then fetch the same hero again. The only state kept here is the
 * shown hero and the chosen skill, -1 for none. Tutorial events go out on entry, when a skill is
 * chosen and after one was really raised.
 */
#include "TowerDefenseBase/scenes/selecthero/SelectHero.h"

#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "TowerDefenseBase/scenes/selecthero/HeroRules.h"
#include "TowerDefenseBase/scenes/shop/ShopSupport.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Language.h"
#include "ml/MenuItem.h"
#include "ml/common.h"

#include "engine/Actions.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/RenderTexture.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <cstdlib>

// Gives null when init fails, for instance without the layout file, so the caller has to test the
// result.
IntrusivePtr<SelectHero> SelectHero::create()
{
    auto layer = make_intrusive<SelectHero>();
    return layer->init() ? layer : nullptr;
}

bool SelectHero::init()
{
    if (!LayerExt::init()) return false;
    if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
    {
        eng::log("SelectHero: layout [%s] is missing; no hero screen", kLayout);
        return false;
    }
    NodeExt::load(kLayout);
    setName("selecthero");
    setDisapparanceOnBackButton();
    // Has to follow the load, since fetch writes into nodes the layout creates.
    fetch(0);
    return true;
}

void SelectHero::onEnter()
{
    LayerExt::onEnter();
    shop::dispatchTutorial(this, "heroroom_open");
}

void SelectHero::onExit()
{
    // Done on exit rather than in the close path, so the active slot is reset however the screen
    // leaves the scene.
    UserData::shared()->hero_setActiveSlot(-1);
    LayerExt::onExit();
}

void SelectHero::appearance()
{
    runEvent("onenter");
}

void SelectHero::disappearance()
{
    // Holds the screen until the method ends, as the exit event may drop the last other reference.
    // If runEvent returns false, the screen removes itself.
    IntrusivePtr<SelectHero> keep(this);
    if (!runEvent("onexit")) runAction(eng::RemoveSelf::create());
}

MenuCallback SelectHero::get_callback_by_description(const std::string& description)
{
    // Reads the number behind the prefix: "skill:3" read from 6 gives 3. Text that is not a number
    // gives 0, the first hero or skill.
    auto suffix = [&description](size_t at) { return std::atoi(description.c_str() + at); };
    if (description.compare(0, 5, "hero:") == 0)
    {
        const int index = suffix(5);
        return [this, index](eng::Ref*) { fetch(index); };
    }
    if (description.compare(0, 6, "skill:") == 0)
    {
        const int k = suffix(6);
        return [this, k](eng::Ref*) { selectSkill(k); };
    }
    if (description == "train") return [this](eng::Ref*) { train(); };
    if (description == "reset") return [this](eng::Ref*) { reset(); };
    if (description == "select") return [this](eng::Ref*) { select(); };
    if (description == "unselect") return [this](eng::Ref*) { unselect(); };
    if (description == "levelup") return [this](eng::Ref*) { buylevel(); };
    return LayerExt::get_callback_by_description(description);
}

void SelectHero::fetch(int index)
{
    if (index < 0 || index >= heroes::heroesCount()) return;
    // A chosen skill belongs to one hero, so another hero clears it. A redraw of the same hero
    // keeps it, which selectSkill and train rely on.
    if (index != _hero) _skill = -1;
    _hero = index;
    Language* language = Language::shared();
    const bool usable = heroes::isAvailable(index) && heroes::isOwned(index);
    shop::setText(getChildByPath("name"), language->string("heroname_" + toStr(index + 1)));
    shop::setText(getChildByPath("level"), toStr(heroes::level(index)));
    shop::setText(getChildByPath("points"), toStr(heroes::skillPoints(index)));
    const std::vector<unsigned> levels = heroes::skills(index);
    for (int k = 0; k < heroes::kSkillButtons; ++k)
    {
        eng::Node* button = getChildByPath("skills/" + toStr(k));
        // Buttons without a skill are hidden: with three skills, 0 to 2 stay. The same test below
        // guards the access to the list.
        shop::setVisible(button, static_cast<size_t>(k) < levels.size());
        if (auto* ext = dynamic_cast<NodeExt*>(button); ext && static_cast<size_t>(k) < levels.size())
            shop::setText(ext->getChildByPath("points"), toStr(levels[static_cast<size_t>(k)]) + "/3");
    }
    // Skill keys count from 1, so hero 0 with skill 2 reads "heroskill_hero1_skill3_desc". With no
    // skill chosen the key goes unused and the text is emptied.
    const std::string key = "heroskill_" + heroes::heroName(index) + "_skill" + toStr(_skill + 1);
    shop::setText(getChildByPath("desc"), _skill >= 0 ? language->string(key + "_desc") : std::string());
    const bool selected = heroes::isSelected(index);
    shop::setVisible(getChildByPath("menu/select"), usable && !selected);
    shop::setVisible(getChildByPath("menu/unselect"), usable && selected);
    shop::setVisible(getChildByPath("menu/levelup"), heroes::isLevelPurchaseOffered(index));
    shop::setText(getChildByPath("menu/levelup/normal/cost"), toStr(getBuyLevelCost()));
}

void SelectHero::selectSkill(int index)
{
    _skill = index;
    fetch(_hero);
    shop::dispatchTutorial(this, "hero_skillselect");
}

void SelectHero::train()
{
    // With no skill chosen, raiseSkill gets -1 and refuses, so the event follows only a real
    // change.
    if (heroes::raiseSkill(_hero, _skill)) shop::dispatchTutorial(this, "hero_skilltrain");
    fetch(_hero);
}

void SelectHero::reset()
{
    heroes::resetSkills(_hero);
    fetch(_hero);
}

void SelectHero::select()
{
    if (!heroes::isAvailable(_hero) || !heroes::isOwned(_hero)) return;
    UserData::shared()->hero_select(static_cast<unsigned>(_hero));
    UserData::shared()->save();
    fetch(_hero);
}

void SelectHero::unselect()
{
    UserData::shared()->hero_unselect(static_cast<unsigned>(_hero));
    UserData::shared()->save();
    fetch(_hero);
}

int SelectHero::getBuyLevelCost() const
{
    return heroes::levelCost(_hero);
}

bool SelectHero::buylevel()
{
    // Has to come before the gold test: levelCost is also 0 when nothing is for sale, and any
    // amount of gold would pass.
    if (!heroes::isLevelPurchaseOffered(_hero)) return false;
    // Compared here only to lead the player to the shop, which needs a running map;
    // heroes::buyLevel tests the gold again itself.
    if (ScoreCounter::shared()->getMoney(ScoreId::gold) < getBuyLevelCost())
    {
        if (MapLayer* map = MapLayer::running()) map->cb_shop(nullptr, 1, 1);
        return false;
    }
    const bool bought = heroes::buyLevel(_hero);
    fetch(_hero);
    return bought;
}

bool SelectHero::isHeroSelected(int index)
{
    return heroes::isSelected(index);
}
