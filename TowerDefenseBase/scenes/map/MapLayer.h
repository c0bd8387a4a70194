#pragma once
// The campaign map: the hub between battles. One flag per campaign level along a scrolled picture, dotted
// paths between the flags, a fog over the part not reached yet, star locks, the survival flags, and the
// buttons of the meta screens. A flag opens the level's launch window; a confirmed launch checks the price
// and pushes the battle's loading scene (the battle charges the price when it starts). Back from a battle
// the map reads the result from the user data: after a victory the new flag and its path are drawn, and the
// follow-up windows (tutorial hints, rate-me, laboratory, daily reward) are offered.
//
// Layout "ini/map/maplayer.xml": the child "map" (the picture, scaled to the design height; its width is
// the scroll extent and the fog's end), the data elements "locations" and "locations_survival" (one child
// per location, attributes in Location), "menu" (the meta buttons) and "menu_add". Flags come from
// "ini/map/flag.xml" (passed), "flag2.xml" (open), "flag_locked.xml" (star-locked) and "flag_survival.xml".
//
// Screens that live outside this library come in through MapServices; one that is not built yet logs once
// ("MapLayer: <screen>: not built yet") and its button does nothing.

#include "TowerDefenseBase/scenes/GameServices.h"
#include "TowerDefenseBase/support/support.h"
#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include "engine/KeyCode.h"
#include "engine/Types.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pugi
{
class xml_node;
}
namespace eng
{
class EventListenerTouchAllAtOnce;
class EventListenerKeyboard;
class Menu;
class MenuItem;
class Sprite;
class Touch;
} // namespace eng
enum class GameMode : int;
class ScrollMenu;
class SmartScene;

// What the map asks of the rest of the game. Every member may stay empty.
struct MapServices
{
    // A named tutorial event; true when a tutorial took it.
    std::function<bool(const std::string& event)> dispatchTutorial;
    // A meta screen by name: "itemshop", "heroes", "heroes2", "roulete", "daily_reward", "slotmachine",
    // "multiplayer" (the arena login), "dailyrewardinstant", "shop" (with index and tab); null when it cannot
    // be made.
    std::function<IntrusivePtr<eng::Layer>(const std::string& screen, int index, int tab)> createWindow;
    // "shop:" queries and "video:" offers of layouts; empty when nobody answers.
    std::function<MenuCallback(const std::string& description)> shopCallback;
    // Whether today's daily reward has been given (without it: never, so the window is offered).
    std::function<bool()> isDailyRewardGiftedToday;
    // The game's services, handed on to the scenes the map opens (the battle's loading scene) and reached by
    // the windows on the map; none built when empty.
    std::shared_ptr<GameServices> game;
};

class MapLayer : public LayerExt, public LayerBlur, public GameServicesHolder
{
public:
    static constexpr const char* kSceneName = "MapScene";
    static constexpr const char* kDirectory = "ini/map";
    static constexpr const char* kLayout = "maplayer.xml";
    static constexpr const char* kFogFile = "ini/map/fog_of_war.xml";
    static constexpr const char* kPointImage = "images/map/point.png";
    static constexpr float kDotSpacing = 18.f;
    static constexpr int kScoreLayerZOrder = 999;

    struct Location
    {
        eng::Vec2 pos;
        eng::Vec2 posLock;
        eng::Vec2 controlA;
        eng::Vec2 controlB;
        bool survival = false;
        int stars = 0;
        int afterLevel = -1;
        std::string unlockFrame;
        std::string unlockText;

        void load(const pugi::xml_node& element);
    };

    // The map scene: a SmartScene "MapScene" with the map as its main layer and the currency bar over it.
    static IntrusivePtr<SmartScene> scene(MapServices services = {});
    static IntrusivePtr<MapLayer> create(MapServices services = {});
    // The map that is the main layer of the running scene, or null.
    static MapLayer* running();
    // A tutorial event through the running map's services (the windows over the map use it); false without.
    static bool dispatchFromMap(const std::string& event);

    MapLayer();
    ~MapLayer() override;
    bool init() override;
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void load(const pugi::xml_node& element) override;
    using NodeExt::load;
    bool loadXmlEntity(const std::string& name, const pugi::xml_node& element) override;
    bool setProperty(const std::string& name, const std::string& value) override;
    using NodeExt::setProperty;
    MenuCallback get_callback_by_description(const std::string& description) override;
    void onKeyReleased(eng::KeyCode key);

    // ---- Launching.
    // Pushes the battle's loading scene for the location (an index past the locations starts nothing and
    // ends a running auto player). Saves the user data either way.
    void runLevel(int index, GameMode mode);
    void cb_game(eng::Ref* sender, GameMode mode);
    void cb_showChoose(eng::Ref* sender, int index);
    void cb_gamelock(eng::Ref* sender, int index);
    void cb_unlock(eng::Ref* sender);

    // ---- The auto player.
    // The map as the auto player sees it: the running map, its selected level and its launch; with
    // `campaignRules` also its campaign rule (campaignLevel below).
    static std::shared_ptr<GameServices> autoPlayerServices(bool campaignRules);
    // The campaign rule for a player who means to play location `next`: a star-locked location is unlocked
    // (as its unlock window's button does) once the stars cover its price; while they do not, the passed
    // level with the fewest stars is played again (the first of equals). The location to start; -1 when
    // every passed level has all its stars and the lock still holds.
    int campaignLevel(int next);

    // ---- Meta screens.
    void cb_back(eng::Ref* sender);
    void cb_lab(eng::Ref* sender);
    void cb_lab2(eng::Ref* sender);
    void cb_itemshop(eng::Ref* sender);
    // Whether a shop window opened.
    bool cb_shop(eng::Ref* sender, int index, int tab);
    // The laboratory and the survival list call it when gold is short: true when the shop opened.
    bool openShopFromLaboratory();
    void openSurvival();

    // ---- Flags and paths.
    void activateLocations();
    void activateSurvivalLocations();
    void updateFogOfWar();
    IntrusivePtr<eng::MenuItem> createFlag(int index);
    void buildCurve(int index, bool animate);
    IntrusivePtr<LayerExt> buildChooseWindow(int index);
    IntrusivePtr<LayerExt> buildUnlockWindow(int index);
    IntrusivePtr<LayerExt> buildWindowLevelLocked(const std::string& file, int index, int afterLevel);

    // The dots of the cubic Bezier path from a to b, evenly spaced.
    static std::vector<eng::Vec2> buildPoints(const eng::Vec2& a, const eng::Vec2& ca, const eng::Vec2& cb,
                                              const eng::Vec2& b);
    static eng::Vec2 computeBezier(const eng::Vec2& a, const eng::Vec2& ca, const eng::Vec2& cb,
                                   const eng::Vec2& b, float t);

    // ---- Scrolling.
    void scrollBegan(const std::vector<eng::Touch*>& touches);
    void scrollMoved(const std::vector<eng::Touch*>& touches);
    void scrollEnded(const std::vector<eng::Touch*>& touches);

    // ---- State.
    const std::vector<Location>& getLocations() const { return _locations; }
    const std::vector<Location>& getSurvivalLocations() const { return _survivalLocations; }
    int getLocationsCount() const { return static_cast<int>(_locations.size()); }
    // The location of a flag index (campaign first, survival after); null outside both lists.
    const Location* location(int index) const;
    int getSelectedLevel() const { return _selectedLevel; }
    eng::Node* getMapNode() const { return _map.ptr(); }
    ScrollMenu* getLocationsMenu() const { return _menuLocations.ptr(); }
    const std::vector<IntrusivePtr<eng::Sprite>>& getPathPoints() const { return _pathPoints; }
    bool isFogAvailable() const { return _fogAvailable; }
    bool getOpenLaboratoryOnReturn() const { return _openLaboratoryOnReturn; }
    bool getUseDialog() const { return _useDialog; }
    eng::Sprite* getPreviousGameIcon() const { return _iconPrevious.ptr(); }
    eng::Sprite* getNewGameIcon() const { return _iconNew.ptr(); }
    eng::Menu* getDevelopmentMenu() const { return _devMenu.ptr(); }
    const eng::Vec2& getScrollVelocity() const { return _velocity; }
    const MapServices& services() const { return _services; }
    GameServices* heldServices() const override { return _services.game.get(); }
    // The macro values the last flag was built with (tests).
    float getLastFlagDelay() const { return _lastFlagDelay; }

    // LayerBlur: blurred while a window covers it.
    bool isBlurActive() override { return !isRunning(); }
    void visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform,
                      uint32_t flags) override;
    void visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
               uint32_t parentFlags) override;

    // Process-wide marks of the follow-up windows waiting for their delay.
    static int pendingDailyRewards();
    static bool pendingRateMe();

private:
    void returnHandling();
    void openRateMeWindowIfNeeded();
    void showDailyReward();
    void pushWindow(eng::Layer* layer);
    // A window of MapServices::createWindow pushed modally; logs once when it is not built.
    bool openServiceWindow(const std::string& screen, int index = 0, int tab = 0);
    bool dispatch(const std::string& event);
    void addCrossPromotion();
    void addDevelopmentMenu();
    void startAutoPlayer(int row);
    void applyLeaderboardsPath(NodeExt* ext);
    void pressPreviousGameIcon();

    MapServices _services;
    IntrusivePtr<eng::Sprite> _iconPrevious;
    IntrusivePtr<eng::Sprite> _iconNew;
    IntrusivePtr<eng::Node> _map;
    IntrusivePtr<ScrollMenu> _menuLocations;
    eng::Vec2 _velocity;
    bool _touching = false;
    std::vector<Location> _locations;
    std::vector<Location> _survivalLocations;
    bool _fogAvailable = false;
    bool _openLaboratoryOnReturn = false;
    std::vector<IntrusivePtr<eng::Sprite>> _pathPoints;
    ScrollTouchInfo _scrollInfo;
    int _selectedLevel = -1;
    bool _useDialog = false;
    IntrusivePtr<eng::Menu> _devMenu;
    eng::EventListenerKeyboard* _keyListener = nullptr;
    float _lastFlagDelay = 0.f;
    bool _loadingLocations = false;
};
