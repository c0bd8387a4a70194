/*
 * Shows the next gift of a configured list and grants it on request. Loading the layout fills the
 * award list, the saved counter picks the entry, and init reveals the matching picture. getGift
 * reads the counter again, grants the entry, then saves the counter moved on by one, so the next
 * window offers the following gift.
 */
#include "TowerDefenseBase/scenes/rewards/UserGifts.h"

#include "TowerDefenseBase/scenes/rewards/RewardSupport.h"
#include "TowerDefenseBase/scenes/shop/ShopSupport.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Config.h"
#include "ml/common.h"

#include "engine/Actions.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/RenderTexture.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <pugixml.hpp>

IntrusivePtr<UserGifts> UserGifts::create()
{
    auto layer = make_intrusive<UserGifts>();
    return layer->init() ? layer : nullptr;
}

// Each false result makes create return null, so no window appears. The list is filled by
// loadXmlEntity during the load, which is why the counter is checked against it afterwards.
bool UserGifts::init()
{
    if (!LayerExt::init()) return false;
    if (!Config::shared()->get<bool>("useUsersGift")) return false;
    if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
    {
        eng::log("UserGifts: [%s] is missing; no gift window", kLayout);
        return false;
    }
    NodeExt::load(kLayout);
    setName("usersgift");
    const int k = UserData::shared()->get<int>(UserDataKey::giftCounter, 0);
    // A counter past the list (every gift given, or a damaged file) shows nothing.
    if (k < 0 || static_cast<size_t>(k) >= _awards.size()) return false;
    // The window has pictures for bonus items alone, so another kind of award shows nothing and
    // leaves the counter where it is.
    auto* bonus = dynamic_cast<AwardBonus*>(_awards[static_cast<size_t>(k)].ptr());
    if (!bonus) return false;
    eng::Node* picture = getChildByPath("gifts/" + toStr(bonus->getBonusIndex()));
    if (!picture)
    {
        eng::log("UserGifts: [%s] has no node \"gifts/%d\"", kLayout, bonus->getBonusIndex());
        return false;
    }
    picture->setVisible(true);
    // The count is written for two or more: 3 shows "x3", while a single item leaves the label as
    // the layout has it.
    if (bonus->getCount() > 1) shop::setText(getChildByPath("gifts/count"), "x" + toStr(bonus->getCount()));
    return true;
}

// Accepts the awards either as an element of their own or inside "table". Each reading replaces
// the whole list.
bool UserGifts::loadXmlEntity(const std::string& name, const pugi::xml_node& element)
{
    if (name == "awards")
    {
        _awards = rewards::readAwards(element, kLayout);
        return true;
    }
    // The battle layer reads the levels from the file's first element, which holds the awards too.
    if (name == "table")
    {
        _awards = rewards::readAwards(element.child("awards"), kLayout);
        return true;
    }
    // The battle layer reads the levels and waves itself.
    if (name == "levels") return true;
    return LayerExt::loadXmlEntity(name, element);
}

MenuCallback UserGifts::get_callback_by_description(const std::string& description)
{
    if (description == "get_gift") return [this](eng::Ref*) { getGift(); };
    return LayerExt::get_callback_by_description(description);
}

void UserGifts::getGift()
{
    if (_taken || _awards.empty()) return;
    // Set before the grant, so a second press while the window is leaving gives nothing more.
    _taken = true;
    // Holds the window until the method ends, even if its closing event removes it.
    IntrusivePtr<UserGifts> keep(this);
    UserData* user = UserData::shared();
    const int k = user->get<int>(UserDataKey::giftCounter, 0);
    const auto count = static_cast<int>(_awards.size());
    // Brings any counter into the list, a negative one too: -1 with 3 awards gives (-1 + 3) % 3 =
    // 2.
    const int index = ((k % count) + count) % count;
    if (_awards[static_cast<size_t>(index)]) _awards[static_cast<size_t>(index)]->get();
    // Stores the counter itself and not the wrapped index, so it can run past the list, where init
    // stops showing gifts.
    user->write<int>(UserDataKey::giftCounter, k + 1);
    user->save();
    if (!runEvent("disappearance")) runAction(eng::RemoveSelf::create());
}
