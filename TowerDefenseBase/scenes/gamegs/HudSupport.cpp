/*
 * Gathers small stateless helpers for configuration lookups, coordinate conversion, price labels
 * and the shop offer. Most accept a null node and then do nothing or return a fallback, so callers
 * can pass optional layout children directly. showShopDialog is the one with a delayed effect: it
 * opens a dialog now and looks for the battle again when the answer arrives.
 */
#include "TowerDefenseBase/scenes/gamegs/HudSupport.h"

#include "TowerDefenseBase/scenes/DialogLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "ml/Config.h"
#include "ml/ImageManager.h"
#include "ml/LayerExt.h"
#include "ml/Scroller.h"
#include "ml/SmartScene.h"
#include "ml/Text.h"
#include "ml/common.h"

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Node.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <algorithm>

namespace hud
{

std::string imageFolder()
{
    return Config::shared()->get("resourceGameSceneFolder");
}

// A registered sprite frame is tried first, then a file of that name. An empty name counts as
// missing.
bool imageExists(const std::string& name)
{
    if (name.empty()) return false;
    return ImageManager::shared()->spriteFrame(name) != nullptr ||
           eng::FileUtils::getInstance()->isFileExist(name);
}

// Goes from map space to world space and then into the parent's space. Without a layer the point
// is taken as world space already; without a parent the world point is returned.
eng::Vec2 mapToParent(GameLayer* layer, const eng::Node* target, const eng::Vec2& mapPoint)
{
    eng::Vec2 world = mapPoint;
    if (layer && layer->getMainLayer()) world = layer->getMainLayer()->convertToWorldSpace(mapPoint);
    const eng::Node* parent = target ? target->getParent() : nullptr;
    return parent ? parent->convertToNodeSpace(world) : world;
}

eng::Size screenSize()
{
    return eng::Director::getInstance()->getVisibleSize();
}

bool dispatchTutorial(const eng::Node* from, const std::string& event)
{
    return servicesOf(from).dispatchTutorial(event);
}

Text* costText(eng::Node* item)
{
    if (!item) return nullptr;
    // A child called "cost" that is not a Text does not end the search; the one inside "normal" is
    // tried next.
    if (auto* text = dynamic_cast<Text*>(item->getChildByName("cost"))) return text;
    if (eng::Node* normal = item->getChildByName("normal"))
        return dynamic_cast<Text*>(normal->getChildByName("cost"));
    return nullptr;
}

// A price of 1500 is shown as 999 and 650 as 650. Items without a cost text are left as they are.
void setCost(eng::Node* item, unsigned cost)
{
    // Three digits fit every cost label; the affordability test still uses the real price.
    if (Text* text = costText(item)) text->setString(toStr(std::min(cost, 999u)));
}

void setVisible(eng::Node* node, bool visible)
{
    if (node) node->setVisible(visible);
}

int battleMoney()
{
    return ScoreCounter::shared()->getMoney(ScoreId::battleMoney);
}

void showShopDialog(const std::string& layout, int index, int tab)
{
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    const auto& hooks = getSmartSceneHooks();
    // The cast hook may be unset, so it is tested before the call.
    SmartScene* scene = running && hooks.cast ? hooks.cast(running) : nullptr;
    if (!scene)
    {
        eng::log("Battle: the shop dialog [%s] needs a running smart scene", layout.c_str());
        return;
    }
    // index and tab are captured by value, because the answer can come after this function has
    // returned.
    DialogLayer::createAndRun(layout,
                              [index, tab](bool yes)
                              {
                                  if (!yes) return;
                                  // The running scene is fetched again, as it may have changed
                                  // while the dialog was open. If it is no battle, the cast gives
                                  // null and no shop is created.
                                  eng::Scene* now = eng::Director::getInstance()->getRunningScene();
                                  auto* battle = dynamic_cast<GameScene*>(now);
                                  IntrusivePtr<eng::Layer> shop =
                                      battle ? battle->services().createShop2(battle, index, tab) : nullptr;
                                  if (!shop)
                                  {
                                      eng::log("Battle: no shop to open for (%d, %d)", index, tab);
                                      return;
                                  }
                                  battle->pushLayer(shop, true);
                              });
}

} // namespace hud
