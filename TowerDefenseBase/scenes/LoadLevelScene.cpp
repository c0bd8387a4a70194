/*
 * Finds out which atlases a battle needs, loads them through a LayerLoader and then hands over to
 * the battle scene. Loading the layout fills _groups by way of loadXmlEntity, collectUnits reads
 * unit names from the level file, and queueResources queues the groups that match those names.
 * When the loader finishes, onLoadingFinished creates and pushes the battle; onEnter recognises
 * the return from it by _battleStarted and schedules the pop. Atlases queued here are also listed
 * for unloading, which the destructor triggers.
 */
#include "TowerDefenseBase/scenes/LoadLevelScene.h"

#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/scenes/LayerLoader.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/ImageManager.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"
#include "engine/XmlFile.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>

namespace
{

// GameMode values seen as ints; the header declares the enum without its enumerators. In
// collectUnits, a value other than these three reads the survival waves.
constexpr int kModeNormal = 1;
constexpr int kModeHard = 2;
constexpr int kModeOnline = 4;
// Names from the server are shown on the loading screen; longer ones are cut.
constexpr size_t kMaxShownName = 24;

// Not an owner: it points to the scene constructed last, until that scene is destroyed.
LoadLevelScene* s_instance = nullptr;

// A text from outside becomes a layout macro: it must not carry macro marks, and it must fit the screen.
std::string outsideText(const std::string& text)
{
    std::string result;
    for (char c : text)
        if (c != '#') result += c;
    if (result.size() > kMaxShownName)
    {
        // The limit counts bytes, not characters. If a two-byte character fills bytes 23 and 24,
        // byte 24 is a continuation byte, so the cut steps back to 23 and the whole character is
        // dropped.
        size_t cut = kMaxShownName;
        // Never end inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(result[cut]) & 0xC0) == 0x80)
            --cut;
        result.resize(cut);
    }
    return result;
}

void setStat(eng::Node* card, const char* path, float value)
{
    // The cast gives null both for a missing node and for one that is not a label, so either case
    // is logged. The value loses its fraction: 12.7 is shown as 12.
    if (auto* label = dynamic_cast<eng::Label*>(getNodeByPath(card, path)))
        label->setString(toStr(static_cast<int>(value)));
    else
        eng::log("LoadLevelScene: hint card [%s] has no text [%s]", card->getName().c_str(), path);
}

} // namespace

IntrusivePtr<LoadLevelScene> LoadLevelScene::create(int levelIndex, GameMode mode, bool bot,
                                                    std::shared_ptr<GameServices> services)
{
    auto scene = make_intrusive<LoadLevelScene>();
    if (!scene->init(levelIndex, mode, bot, std::move(services))) scene.reset(nullptr);
    return scene;
}

LoadLevelScene* LoadLevelScene::getInstance()
{
    return s_instance;
}

LoadLevelScene::LoadLevelScene()
{
    s_instance = this;
}

LoadLevelScene::~LoadLevelScene()
{
    // Releases the atlases that queueResources and loadInGameResources passed to addUnloadPlist.
    ImageManager::shared()->unloadReservedPlists();
    // A newer scene may already have taken over the pointer, and clearing it then would hide that
    // scene.
    if (s_instance == this) s_instance = nullptr;
}

// The order of steps matters: the loader must exist before atlases are queued, the layout must be
// loaded before its cards, groups and parameters are read, and unit names must be collected before
// queueResources matches them with the groups.
bool LoadLevelScene::init(int levelIndex, GameMode mode, bool bot, std::shared_ptr<GameServices> services)
{
    // A null argument falls back to the same unbuilt services as the member's default, so later
    // code calls through _services without checking.
    _services = services ? std::move(services) : GameServices::unbuilt();
    _levelIndex = levelIndex;
    _gameMode = mode;
    _bot = bot;
    const int modeValue = static_cast<int>(mode);
    const bool online = modeValue == kModeOnline;

    eng::Layer* main = eng::Layer::create();
    main->setName("mainlayer");
    if (!SmartScene::init(main)) return false;

    macros::Temporal::Pairs values;
    if (online)
    {
        _layout = kOnlineLayout;
        // The same call covers a bot match and a match against a person. Both names pass through
        // outsideText before they become macros, while the scores are plain numbers.
        const OnlineInfo info = _services->onlineMatchInfo(bot);
        values = {{"opponent_name", outsideText(info.opponentName)},
                  {"opponent_score", toStr(info.opponentScore)},
                  {"player_name", outsideText(info.playerName)},
                  {"player_score", toStr(info.playerScore)},
                  {"bet", "50"},
                  {"reward", "90"}};
    }
    else
    {
        _layout = kLayout;
    }
    // The level as the player counts it (from 1), as the battle's developer label and the campaign show it.
    values.push_back({"level_number", toStr(levelIndex + 1)});

    // Starts with an empty queue because the groups are not known until the layout is read;
    // queueResources fills it within this same init. Progress is reported only in an online match
    // against a person.
    _loader = LayerLoader::create(
        {}, [this]() { onLoadingFinished(); }, online && !bot);
    _loader->setName("loader");
    pushLayer(_loader.ptr(), true);

    if (!eng::FileUtils::getInstance()->isFileExist(_layout))
        eng::log("LoadLevelScene: layout [%s] is missing; nothing is preloaded", _layout.c_str());
    {
        // The macros must be alive while the layout is read, and they end with this block.
        macros::Temporal scope(values);
        load(_layout);
    }

    checkContent();
    collectUnits();
    queueResources();
    // The default of -1 means no minimum, since the loader respects only durations above zero.
    _loader->setMinimalLoadingDuration(strToFloat(getParamCollection().get("minloading_duration", "-1")));
    return true;
}

// Takes over the "resources" element and leaves the others to NodeExt. Its child elements are
// groups, and their child elements are atlases with a path and a name.
bool LoadLevelScene::loadXmlEntity(const std::string& name, const pugi::xml_node& element)
{
    if (name != "resources") return NodeExt::loadXmlEntity(name, element);
    for (pugi::xml_node group = element.first_child(); group; group = group.next_sibling())
    {
        if (group.type() != pugi::node_element) continue;
        std::vector<Atlas> atlases;
        for (pugi::xml_node atlas = group.first_child(); atlas; atlas = atlas.next_sibling())
            if (atlas.type() == pugi::node_element)
                atlases.emplace_back(atlas.attribute("path").as_string(),
                                     atlas.attribute("name").as_string());
        // A later group with the same name replaces the earlier one instead of adding to it.
        _groups[group.attribute("name").as_string()] = std::move(atlases);
    }
    return true;
}

void LoadLevelScene::checkContent()
{
    eng::Node* content = getChildByPath("content");
    // Hint cards are optional. Leaving on an empty list also protects the modulo below from
    // dividing by zero.
    if (!content || content->getChildrenCount() == 0) return;
    const std::vector<eng::Node*> cards = content->getChildren();
    // lrand48 does not return negative numbers, so the cast keeps its value: with three cards, a
    // draw of 7 picks index 1.
    const size_t chosen = static_cast<size_t>(lrand48()) % cards.size();
    for (size_t i = 0; i < cards.size(); ++i)
        cards[i]->setVisible(i == chosen);
    eng::Node* card = cards[chosen];
    // The card's node name selects the unit whose numbers are shown, so a card named "hero1" reads
    // "hero/hero1".
    const mlUnitInfo::Info& hero = mlUnitInfo::shared()->info("hero/" + card->getName());
    setStat(card, "stats/atk/value", hero.damage);
    setStat(card, "stats/arm/value", hero.armor);
    setStat(card, "stats/vlc/value", hero.velocity);
    setStat(card, "stats/hlt/value", hero.health);
}

void LoadLevelScene::collectUnits()
{
    const int mode = static_cast<int>(_gameMode);
    // File names count levels from 0: index 4 reads "ini/maps/map4.xml", or
    // "ini/maps/online_4.xml" online, although the player sees level 5.
    const std::string file =
        std::string("ini/maps/") + (mode == kModeOnline ? "online_" : "map") + toStr(_levelIndex) + ".xml";
    pugi::xml_document doc;
    // A failure here leaves _units empty, but the scene goes on: the "game" group and the selected
    // heroes' groups are still queued.
    if (eng::readXmlFile(doc, file) != eng::XmlRead::ok)
    {
        eng::log("LoadLevelScene: level file [%s] is missing or unreadable; no unit art is preloaded",
                 file.c_str());
        return;
    }
    const char* section = mode == kModeNormal || mode == kModeOnline ? "waves"
                          : mode == kModeHard                        ? "waves_hard"
                                                                     : "waves_survival";
    // "defaultname" counts only when "name" is absent or empty, and an element with neither adds
    // nothing. The set removes repeats between waves.
    auto add = [this](const pugi::xml_node& element)
    {
        std::string name = element.attribute("name").as_string();
        if (name.empty()) name = element.attribute("defaultname").as_string();
        if (!name.empty()) _units.insert(name);
    };
    // A missing section gives an empty node in pugixml, so the loop does not run and no check is
    // needed.
    for (pugi::xml_node wave = doc.document_element().child(section).child("wave"); wave;
         wave = wave.next_sibling("wave"))
    {
        add(wave);
        // A wave may name a unit itself and also through its child elements, so both are
        // collected.
        for (pugi::xml_node creep = wave.first_child(); creep; creep = creep.next_sibling())
            if (creep.type() == pugi::node_element) add(creep);
    }
}

void LoadLevelScene::queueResources()
{
    std::vector<std::string> wanted(_units.begin(), _units.end());
    wanted.push_back("game");
    // Selected heroes are numbered from 0 and groups from 1: hero 0 needs the group "hero1".
    for (unsigned hero : UserData::shared()->hero_getSelected())
        wanted.push_back("hero" + toStr(static_cast<int>(hero) + 1));

    std::set<std::string> seen;
    for (const auto& name : wanted)
    {
        auto group = _groups.find(name);
        // Units for which the layout defines no group are passed over silently. The seen set stops
        // a group from being queued twice, for instance when a unit in the level has the same name
        // as a selected hero's group.
        if (group == _groups.end() || !seen.insert(name).second) continue;
        _queued.push_back(name);
        _loader->addPlists(group->second);
        // Listed at queueing time, not on arrival, so the destructor also covers a scene closed
        // before loading ends.
        for (const auto& atlas : group->second)
            ImageManager::shared()->addUnloadPlist(atlas.first);
    }
    // The loader's own first request found an empty queue. Without this call, loading would begin
    // only when the stall check made its retry, after more than a second.
    _loader->loadCurrentTexture();
}

void LoadLevelScene::onLoadingFinished()
{
    // Called by the loader when it finishes. With no battle to show, this scene removes itself so
    // that the player is not left on a finished progress bar.
    IntrusivePtr<eng::Scene> battle = _services->createBattleScene(_levelIndex, _gameMode, _bot);
    if (!battle)
    {
        eng::log("LoadLevelScene: the battle of level %d cannot be started; going back", _levelIndex);
        eng::Director::getInstance()->popScene();
        return;
    }
    eng::Director::getInstance()->pushScene(battle.ptr());
    // Marks the next onEnter as a return from the battle.
    _battleStarted = true;
}

void LoadLevelScene::onEnter()
{
    SmartScene::onEnter();
    // The first entry, before any battle, ends here; so does a further entry while the pop is
    // already waiting.
    if (!_battleStarted || _popScheduled) return;
    // Back from the battle.
    _popScheduled = true;
    // The loader has done its work, so it is detached and released; getLoader returns null from
    // then on.
    if (_loader)
    {
        _loader->removeFromParent();
        _loader = nullptr;
    }
    scheduleOnce([](float) { eng::Director::getInstance()->popScene(); }, kPopDelay, "pop_after_battle");
}

// Works without a scene object: it reads the layout file directly and, unlike loadInGameResources,
// does not list the atlases for unloading.
void LoadLevelScene::loadResourceGroup(const std::string& layout, const std::string& group)
{
    pugi::xml_document doc;
    if (eng::readXmlFile(doc, layout) != eng::XmlRead::ok)
    {
        eng::log("LoadLevelScene: layout [%s] is missing or unreadable; nothing is preloaded",
                 layout.c_str());
        return;
    }
    // A missing "resources" element yields an empty node, and the search in it another, so one
    // test of the result covers both cases.
    const pugi::xml_node found =
        doc.document_element().child("resources").find_child_by_attribute("group", "name", group.c_str());
    if (!found)
    {
        eng::log("LoadLevelScene: [%s] defines no resource group [%s]", layout.c_str(), group.c_str());
        return;
    }
    for (pugi::xml_node atlas = found.child("a"); atlas; atlas = atlas.next_sibling("a"))
        ImageManager::shared()->load_plist(atlas.attribute("path").as_string(),
                                           atlas.attribute("name").as_string());
}

void LoadLevelScene::loadInGameResources(const std::string& group)
{
    // Looks only in the groups read from this scene's own layout, so the group must be defined
    // there.
    auto it = _groups.find(group);
    if (it == _groups.end())
    {
        eng::log("LoadLevelScene: [%s] defines no resource group [%s]", _layout.c_str(), group.c_str());
        return;
    }
    auto* cache = eng::TextureCache::getInstance();
    for (const auto& [plist, name] : it->second)
    {
        // Sixteen bits per pixel take half the memory of RGBA8888: a 1024 by 1024 texture needs 2
        // MB instead of 4. The default is put back right after the load, since other textures
        // loaded through the cache would otherwise get the reduced format too.
        cache->setDefaultPixelFormat(eng::Texture2D::PixelFormat::RGBA4444);
        ImageManager::shared()->load_plist(plist, name);
        cache->setDefaultPixelFormat(eng::Texture2D::PixelFormat::RGBA8888);
        ImageManager::shared()->addUnloadPlist(plist);
    }
}
