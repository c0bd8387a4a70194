#pragma once
// The battle loading scene: shows the loading layout (with a random hero hint card) and a progress bar while
// the atlases that the level needs load, then pushes the battle scene. When the battle is popped it pops
// itself two seconds later, back to the map. On destruction the atlases it loaded are unloaded.

#include "TowerDefenseBase/scenes/GameServices.h"
#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"
#include "ml/SmartScene.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pugi
{
class xml_node;
}
enum class GameMode : int;
class LayerLoader;

class LoadLevelScene : public SmartScene, public NodeExt, public GameServicesHolder
{
public:
    static constexpr const char* kLayout = "ini/gamescene/loading.xml";
    static constexpr const char* kOnlineLayout = "ini/gamescene/online_loading.xml";
    static constexpr float kPopDelay = 2.0f;

    // The two players of an online match, from the online connector (which also prepares the bot of a bot
    // match).
    using OnlineInfo = OnlineMatchInfo;

    // (atlas file, atlas name).
    using Atlas = std::pair<std::string, std::string>;

    // The services build the battle scene (none built: no battle starts) and tell the online players.
    static IntrusivePtr<LoadLevelScene> create(int levelIndex, GameMode mode, bool bot,
                                               std::shared_ptr<GameServices> services);
    // The one that exists, or null.
    static LoadLevelScene* getInstance();

    LoadLevelScene();
    ~LoadLevelScene() override;
    bool init(int levelIndex, GameMode mode, bool bot, std::shared_ptr<GameServices> services);
    using SmartScene::init;
    eng::Node* as_node_pointer() override { return this; }
    GameServices* heldServices() const override { return _services.get(); }
    bool loadXmlEntity(const std::string& name, const pugi::xml_node& element) override;
    void onEnter() override;

    // Loads a resource group at once (16-bit textures) during the battle; its atlases are unloaded with the
    // scene.
    void loadInGameResources(const std::string& group);
    // Loads the atlases of a layout's resource group at once, for a battle started without this scene (the
    // headless simulator): the frames that effects and deaths animate through exist there too.
    static void loadResourceGroup(const std::string& layout, const std::string& group);

    int getLevelIndex() const { return _levelIndex; }
    GameMode getGameMode() const { return _gameMode; }
    bool isBot() const { return _bot; }
    bool isBattleStarted() const { return _battleStarted; }
    LayerLoader* getLoader() const { return _loader.ptr(); }
    const std::set<std::string>& getUnitNames() const { return _units; }
    const std::map<std::string, std::vector<Atlas>>& getResourceGroups() const { return _groups; }
    // The groups queued for loading, in order.
    const std::vector<std::string>& getQueuedGroups() const { return _queued; }
    const std::string& getLayout() const { return _layout; }

private:
    void checkContent();
    void collectUnits();
    void queueResources();
    void onLoadingFinished();

    std::shared_ptr<GameServices> _services = GameServices::unbuilt();
    int _levelIndex = -1;
    GameMode _gameMode = static_cast<GameMode>(1);
    bool _battleStarted = false;
    bool _bot = false;
    bool _popScheduled = false;
    IntrusivePtr<LayerLoader> _loader;
    std::set<std::string> _units;
    std::map<std::string, std::vector<Atlas>> _groups;
    std::vector<std::string> _queued;
    std::string _layout;
};
