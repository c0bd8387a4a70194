/*
 * Holds the bonus item table and the steps shared by windows that sell from it. The table is read
 * into a vector sorted by slot, items are found in it by name, and a purchase moves gold out of
 * the score counter and one piece into the user data under the item's slot. The remaining helpers
 * tolerate missing nodes and choose between a scene with a layer stack and a plain one.
 */
#include "TowerDefenseBase/scenes/shop/ShopSupport.h"

#include "TowerDefenseBase/scenes/GameServices.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/SmartScene.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/RenderTexture.h"
#include "engine/Scene.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/XmlFile.h"

#include <pugixml.hpp>

#include <algorithm>

namespace shop
{

std::vector<BonusItem> readBonusItems(const std::string& file)
{
    std::vector<BonusItem> items;
    pugi::xml_document doc;
    // A missing or broken file is logged by the reader with its line and column.
    if (eng::readXmlFile(doc, file) != eng::XmlRead::ok)
    {
        eng::log("Shop: [%s] cannot be read; no bonus items are sold", file.c_str());
        return items;
    }
    for (const pugi::xml_node& child : doc.document_element().children())
    {
        if (child.type() != pugi::node_element) continue;
        BonusItem item;
        // The element's tag is the item's name and its "default" attribute is the slot. A missing
        // slot reads as 0 and is refused below, while a missing price reads as 0 and is accepted.
        item.name = child.name();
        item.cost = child.attribute("cost").as_int(0);
        item.slot = child.attribute("default").as_int(0);
        if (item.slot < 1 || item.cost < 0)
        {
            eng::log("Shop: [%s]: item [%s] has the slot %d and the price %d; it is not sold", file.c_str(),
                     item.name.c_str(), item.slot, item.cost);
            continue;
        }
        items.push_back(item);
    }
    // Stable, so items sharing a slot keep their order in the file.
    std::stable_sort(items.begin(), items.end(),
                     [](const BonusItem& a, const BonusItem& b) { return a.slot < b.slot; });
    return items;
}

const BonusItem* findItem(const std::vector<BonusItem>& items, const std::string& name)
{
    // The result points into the caller's vector and is valid only until that vector changes or is
    // destroyed. With duplicate names the first one wins.
    for (const BonusItem& item : items)
        if (item.name == name) return &item;
    return nullptr;
}

bool buyItem(const BonusItem& item)
{
    ScoreCounter* scores = ScoreCounter::shared();
    // Gold equal to the price is enough: 50 gold buys an item for 50 and leaves 0. The check
    // precedes every change, so a refusal needs no undoing.
    if (scores->getMoney(ScoreId::gold) < item.cost) return false;
    scores->subMoney(ScoreId::gold, item.cost, true, "itemshop." + item.name);
    UserData::shared()->bonusitem_add(item.slot, 1);
    AudioEngine::shared()->playEffect(kSoundShopPurchase);
    // Saved last, so that the new stock is part of what is written.
    UserData::shared()->save();
    return true;
}

void setText(eng::Node* node, const std::string& text)
{
    // The cast gives null for a null node too, so callers can pass the result of a failed path
    // lookup.
    if (auto* label = dynamic_cast<eng::Label*>(node)) label->setString(text);
}

void setVisible(eng::Node* node, bool visible)
{
    if (node) node->setVisible(visible);
}

bool pushOnRunningScene(eng::Layer* window)
{
    if (!window) return false;
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    if (!running)
    {
        eng::log("Shop: no running scene; the window is not shown");
        return false;
    }
    // Only a SmartScene has the layer stack; in other scenes the window becomes an ordinary child
    // with the high order 999 to lie over the rest.
    if (auto* smart = dynamic_cast<SmartScene*>(running))
        smart->pushLayer(window, true);
    else
        running->addChild(window, 999);
    return true;
}

bool dispatchTutorial(const eng::Node* from, const std::string& event)
{
    // A window still being built is in no scene yet: it speaks for the scene it is about to join.
    const eng::Node* where =
        from && from->getParent() ? from : eng::Director::getInstance()->getRunningScene();
    return servicesOf(where).dispatchTutorial(event);
}

} // namespace shop
