#pragma once
// The main menu: the title screen with its menu, the preloading of the meta screens' art, the privacy badge
// and, on test devices, a development menu. Its scene is a SmartScene named "TitleScene".

#include "TowerDefenseBase/scenes/GameServices.h"
#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pugi
{
class xml_node;
}
namespace eng
{
class EventListenerTouchOneByOne;
class Menu;
class Scene;
class Sprite;
} // namespace eng
class SmartScene;

class MainGS : public LayerExt, public LayerBlur, public GameServicesHolder
{
public:
    static constexpr const char* kLayoutDirectory = "ini/maings";
    static constexpr const char* kLayoutFile = "mainlayer.xml";
    static constexpr const char* kSettingsLayout = "ini/maings/settings.xml";
    static constexpr const char* kPrivacyBadge = "images/123.png";
    // Tag and z order of the loader while the menu's resources load.
    static constexpr int kLoaderTag = 999;

    // The services give the campaign map's scene, which "pushGame" pushes; until the map exists the button
    // starts level 0 through the battle loading scene, when the battle is available. They also give the
    // settings window (a pause-menu layer built from kSettingsLayout with the menu as callback provider);
    // without one the sound settings window (SettingsLayer) opens instead.

    // The whole main-menu scene; it holds the services for the windows pushed on it.
    static IntrusivePtr<SmartScene> scene(std::shared_ptr<GameServices> services);
    static IntrusivePtr<MainGS> create(std::shared_ptr<GameServices> services);

    MainGS();
    ~MainGS() override;
    bool init(std::shared_ptr<GameServices> services);
    using LayerExt::init;
    GameServices* heldServices() const override { return _services.get(); }
    const std::shared_ptr<GameServices>& sharedServices() const { return _services; }
    void onEnter() override;

    MenuCallback get_callback_by_description(const std::string& description) override;
    bool loadXmlEntity(const std::string& name, const pugi::xml_node& element) override;
    // The back key on the main menu quits.
    void disappearance() override;

    // The layout's textures and atlases: the callback runs once they are in (on the next step when there are
    // none).
    void loadResources(std::function<void()> callback);
    void onResourcesDidLoaded();
    bool isLoadedResources() const { return _resourcesLoaded; }

    void pushGame();
    void openAbout();
    void openSettings();
    // The achievements and leaderboards of the game services, in the platform's own window.
    void openGameServices();

    eng::Menu* getMainMenu() const { return _menu.ptr(); }
    eng::Sprite* getPrivacyBadge() const { return _privacyBadge.ptr(); }
    eng::Menu* getDevelopmentMenu() const { return _devMenu.ptr(); }
    const std::vector<std::string>& getResourceTextures() const { return _textures; }
    const std::vector<std::pair<std::string, std::string>>& getResourceAtlases() const { return _atlases; }

    // LayerBlur: blurred while something covers it.
    bool isBlurActive() override { return !isRunning(); }
    void visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform,
                      uint32_t flags) override;
    void visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
               uint32_t parentFlags) override;

private:
    void addPrivacyBadge();
    void addDevelopmentMenu();
    void updateDevelopmentMenu();
    void blockInputAtStart();
    void openPrivacyPolicy();

    std::shared_ptr<GameServices> _services = GameServices::unbuilt();
    IntrusivePtr<eng::Menu> _menu;
    bool _resourcesLoaded = false;
    bool _resourcesLoading = false;
    bool _firstLoad = true;
    bool _pushGameWhenLoaded = false;
    std::vector<std::string> _textures;
    std::vector<std::pair<std::string, std::string>> _atlases;
    IntrusivePtr<eng::Sprite> _privacyBadge;
    IntrusivePtr<eng::Menu> _devMenu;
    // Input is off for the first moments on screen; this remembers to switch it back on.
    bool _inputBlocked = false;
};
