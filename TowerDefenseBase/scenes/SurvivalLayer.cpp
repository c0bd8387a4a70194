/*
 * Lists the survival levels read from an XML file and starts the one that is picked.
 * SurvivalLayer::init() fills a level list shared by all instances, then swaps the layout's
 * numbered placeholders for LevelColumn panels. A panel's play() asks its owner whether the gold
 * covers the price; the owner closes the list either way, and on success the panel pushes the
 * loading scene. Closing can drop the last references to both objects, so each holds itself while
 * it works.
 */
#include "TowerDefenseBase/scenes/SurvivalLayer.h"

#include "TowerDefenseBase/game/BattleTypes.h"
#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/RenderTexture.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/XmlFile.h"

#include <pugixml.hpp>

#include <charconv>

namespace
{

// One list for the whole program, made on first use; it is empty until an init() has read the
// levels.
std::vector<SurvivalLayer::Level>& levelList()
{
    static std::vector<SurvivalLayer::Level> levels;
    return levels;
}

bool exists(const char* path)
{
    return eng::FileUtils::getInstance()->isFileExist(path);
}

// A placeholder's name as a 1-based list position; 0 when it is not a number.
int position(const std::string& name)
{
    int value = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    // The whole name has to be a number: "3" gives 3, while "3a", an empty name or a value too
    // large for int gives 0. A negative number comes back as it is, and the caller's range check
    // rejects it.
    return error == std::errc() && end == name.data() + name.size() ? value : 0;
}

} // namespace

IntrusivePtr<SurvivalLayer> SurvivalLayer::create()
{
    auto layer = make_intrusive<SurvivalLayer>();
    return layer->init() ? layer : nullptr;
}

const std::vector<SurvivalLayer::Level>& SurvivalLayer::getLevels()
{
    return levelList();
}

bool SurvivalLayer::init()
{
    if (!exists(kLevels) || !exists(kLayout))
    {
        eng::log("SurvivalLayer: [%s] or [%s] is missing; no survival list", kLevels, kLayout);
        return false;
    }
    if (!LayerExt::init()) return false;
    NodeExt::load(kLayout);

    // The list outlives the layer, so opening the screen again would otherwise append the same
    // levels a second time.
    levelList().clear();
    pugi::xml_document doc;
    if (eng::readXmlFile(doc, kLevels) != eng::XmlRead::ok)
        eng::log("SurvivalLayer: [%s] cannot be read; the list is empty", kLevels);
    for (pugi::xml_node child = doc.child("levels").first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element) continue;
        Level level;
        // A missing attribute, like one that is not a number, reads as 0.
        level.number = child.attribute("number").as_int(0);
        level.lives = child.attribute("lives").as_int(0);
        level.price = child.attribute("price").as_int(0);
        if (level.price < 0)
        {
            eng::log("SurvivalLayer: [%s] gives level %d the price %d; it is free", kLevels, level.number,
                     level.price);
            level.price = 0;
        }
        levelList().push_back(level);
    }

    eng::Node* holder = getChildByPath("levels");
    if (!holder)
    {
        eng::log("SurvivalLayer: [%s] has no child [levels]", kLayout);
        return false;
    }
    // The panels are gathered first because the loop walks the holder's own children, which must
    // not change meanwhile.
    std::vector<IntrusivePtr<LevelColumn>> panels;
    for (eng::Node* placeholder : holder->getChildren())
    {
        const int at = position(placeholder->getName());
        // A placeholder that names no listed level is dropped with the others.
        if (at < 1 || at > static_cast<int>(levelList().size()))
        {
            eng::log("SurvivalLayer: placeholder [%s] names no listed level; skipped",
                     placeholder->getName().c_str());
            continue;
        }
        // The placeholder's name is a position in the list, not the level's number attribute: "1"
        // takes the first entry, index 0, whatever its number.
        IntrusivePtr<LevelColumn> panel = LevelColumn::create(levelList()[static_cast<size_t>(at - 1)], this);
        if (!panel) continue;
        // The panel takes over the placeholder's name and place, so it stands where the layout put
        // it.
        panel->setName(placeholder->getName());
        panel->setPosition(placeholder->getPosition());
        panels.push_back(panel);
    }
    holder->removeAllChildren();
    for (const IntrusivePtr<LevelColumn>& panel : panels)
        holder->addChild(panel.ptr());
    runEvent("show");
    return true;
}

// Each description becomes the name of an event that is run on this layer when the item is
// pressed.
MenuCallback SurvivalLayer::get_callback_by_description(const std::string& description)
{
    return [this, description](eng::Ref*)
    {
        // The event may remove this layer, so the pointer keeps it alive until runEvent() has
        // returned.
        IntrusivePtr<SurvivalLayer> keep(this);
        runEvent(description);
    };
}

// Searches by the number attribute, and the first match wins if numbers repeat. An unknown number
// is a caller's error and asserts.
int SurvivalLayer::getPrice(int number)
{
    for (const Level& level : levelList())
        if (level.number == number) return level.price;
    ENG_ASSERT_MSG(false, "Level not found");
    return 0;
}

// Compares the gold with the price and closes the list in both cases; the amount of gold is not
// changed here. Gold equal to the price is enough.
bool SurvivalLayer::payForPlay(int number)
{
    // Removal from the parent may release the last other reference to this layer.
    IntrusivePtr<SurvivalLayer> keep(this);
    const int gold = ScoreCounter::shared()->getMoney(ScoreId::gold);
    const int price = getPrice(number);
    removeFromParent();
    if (gold < price)
    {
        // The list closes whatever follows; the shop comes from the map when the map runs.
        if (MapLayer* map = MapLayer::running()) map->openShopFromLaboratory();
        return false;
    }
    return true;
}

IntrusivePtr<LevelColumn> LevelColumn::create(const SurvivalLayer::Level& level, SurvivalLayer* owner)
{
    auto column = make_intrusive<LevelColumn>();
    return column->init(level, owner) ? column : nullptr;
}

bool LevelColumn::init(const SurvivalLayer::Level& level, SurvivalLayer* owner)
{
    if (!eng::Node::init()) return false;
    if (!exists(SurvivalLayer::kPanel))
    {
        eng::log("LevelColumn: [%s] is missing; no panel", SurvivalLayer::kPanel);
        return false;
    }
    _owner = owner;
    _level = level;
    {
        // The panel's layout is loaded while these values are in force, and the block ends their
        // scope before the next panel is built. Level number 4 gives a level_count of 4 and a
        // level_count_plus_one of 5.
        macros::Temporal scope({{"lives_count", std::to_string(level.lives)},
                                {"level_count", std::to_string(level.number)},
                                {"level_count_plus_one", std::to_string(level.number + 1)},
                                {"level_price", std::to_string(level.price)},
                                {"level_type", "play"},
                                {"level_locked", "no"}});
        NodeExt::load(SurvivalLayer::kPanel);
    }
    macros::erase("level_score");
    // Stays null when the panel has no child "score" or that child is not a label.
    _score = dynamic_cast<eng::Label*>(getChildByPath("score"));
    return true;
}

// Only "play" is handled here; unlike in SurvivalLayer, other names are not turned into events but
// go to the base class.
MenuCallback LevelColumn::get_callback_by_description(const std::string& description)
{
    if (description == "play") return [this](eng::Ref*) { play(); };
    return NodeExt::get_callback_by_description(description);
}

void LevelColumn::play()
{
    // payForPlay() takes the list off the screen and this panel with it, yet _level is still read
    // afterwards, so the panel must hold itself.
    IntrusivePtr<LevelColumn> keep(this);
    IntrusivePtr<SurvivalLayer> owner(_owner);
    if (!owner || !owner->payForPlay(_level.number)) return;
    if (IntrusivePtr<LoadLevelScene> loading = LoadLevelScene::create(
            _level.number, GameMode::survival, false, servicesOf(this).shared_from_this()))
        eng::Director::getInstance()->pushScene(loading.ptr());
}
