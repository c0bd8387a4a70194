/*
 * Builds the title screen from an XML layout, preloads the art that layout lists, and routes its
 * menu's named actions to scenes, windows and platform services. Control starts in scene(), which
 * wraps the layer in a scene with a layer stack. init() loads the layout first, because that load
 * fills the resource lists which loadResources() then reads. The menu stays disabled until
 * onResourcesDidLoaded() runs, and a pushGame() request that comes earlier is kept in a flag and
 * replayed there. Input for the whole application is also off at first, through the shared event
 * dispatcher, so both a timer and the destructor can turn it back on.
 */
#include "TowerDefenseBase/scenes/MainGS.h"

#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/scenes/InfoLayers.h"
#include "TowerDefenseBase/scenes/LayerLoader.h"
#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "TowerDefenseBase/scenes/SceneUtilities.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/ImageManager.h"
#include "ml/SmartScene.h"
#include "platform/PlayServises.h"

#include "engine/Actions.h"
#include "engine/Application.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/RenderTexture.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/Touch.h"

#include <pugixml.hpp>

namespace
{

constexpr float kInputBlockSeconds = 1.5f;
// Together with the address of _inputBlocked this key identifies the timer, so scheduling and
// unscheduling must use the same pair.
constexpr const char* kInputBlockKey = "MainGS_input_block";
constexpr const char* kPrivacyUrlKey = "privacyPolicyURL";

// The title scene holds the services, so that the windows pushed on it reach them.
class TitleScene : public SmartScene, public GameServicesHolder
{
public:
    explicit TitleScene(std::shared_ptr<GameServices> services) : _services(std::move(services)) {}
    GameServices* heldServices() const override { return _services.get(); }

private:
    // Shared ownership keeps the services alive as long as the scene, while windows get only the
    // raw pointer from heldServices().
    std::shared_ptr<GameServices> _services;
};

// compare() clamps the count to the text's length, so a text shorter than the prefix, such as
// "open" against "openurl:", simply compares unequal.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string layoutPath()
{
    return std::string(MainGS::kLayoutDirectory) + "/" + MainGS::kLayoutFile;
}

} // namespace

IntrusivePtr<SmartScene> MainGS::scene(std::shared_ptr<GameServices> services)
{
    IntrusivePtr<MainGS> layer = create(services);
    if (!layer) return nullptr;
    // The services are taken from the layer, not from the argument: init() replaces null services,
    // and this way scene and layer hold the same object.
    auto scene = make_intrusive<TitleScene>(layer->sharedServices());
    if (!scene->init(layer.ptr())) return nullptr;
    scene->setName("TitleScene");
    // The timer belongs to the scene itself, so it captures a raw pointer; a strong one would let
    // the scene's own timer keep it alive.
    SmartScene* raw = scene.ptr();
    scene->scheduleOnce(
        [raw](float)
        {
            if (IntrusivePtr<EulaLayer> eula = EulaLayer::create()) raw->pushLayer(eula.ptr(), true);
        },
        0.1f, "eula");
    return IntrusivePtr<SmartScene>(scene.ptr());
}

IntrusivePtr<MainGS> MainGS::create(std::shared_ptr<GameServices> services)
{
    auto layer = make_intrusive<MainGS>();
    // A layer whose init() fails is released here, and the caller gets null.
    if (!layer->init(std::move(services))) layer.reset(nullptr);
    return layer;
}

MainGS::MainGS() = default;

MainGS::~MainGS()
{
    auto* director = eng::Director::getInstance();
    // The callback captures this layer and writes to _inputBlocked, so it must be cancelled before
    // the layer's memory goes.
    director->getScheduler()->unschedule(kInputBlockKey, &_inputBlocked);
    // Leaving before the block ran out must not leave the whole game without input.
    if (_inputBlocked) director->getEventDispatcher()->setEnabled(true);
}

// Fails only when the base class does. A missing layout, menu or promo node is logged and the
// screen carries on without it, which is why later code tests _menu before each use.
bool MainGS::init(std::shared_ptr<GameServices> services)
{
    if (!LayerExt::init()) return false;
    // pushGame() and openSettings() use _services without a null check, so null is replaced here.
    _services = services ? std::move(services) : GameServices::unbuilt();

    mlTowersInfo::shared();
    ImageManager::shared()->load_plist("images/logo.plist", "logo");

    if (!eng::FileUtils::getInstance()->isFileExist(layoutPath()))
        eng::log("MainGS: layout [%s] is missing", layoutPath().c_str());
    // During this load loadXmlEntity() collects the textures and atlases, so it has to come before
    // loadResources().
    load(kLayoutDirectory, kLayoutFile);

    // The cast gives null both for a missing node and for one that is not a menu. A menu that is
    // found stays off until the resources are in.
    _menu = dynamic_cast<eng::Menu*>(getChildByPath("mainmenu"));
    if (_menu)
        _menu->setEnabled(false);
    else
        eng::log("MainGS: [%s] has no menu [mainmenu]", layoutPath().c_str());

    runEvent("oncreate");
    runEvent(Config::shared()->get<bool>("hideMainLogo") ? "showTitle" : "showLogo");

    loadResources([this]() { onResourcesDidLoaded(); });

    if (eng::Node* promo = getChildByPath("menupromo"))
        promo->setVisible(true);
    else
        eng::log("MainGS: [%s] has no node [menupromo]", layoutPath().c_str());

    setDisapparanceOnBackButton();
    addPrivacyBadge();
    blockInputAtStart();
    if (DebugIDs::shared()->isTestDevice()) addDevelopmentMenu();
    return true;
}

// Runs on the first entry and again on each return from a pushed scene. On the first entry the
// resources may still be loading; the flag then leaves the menu off for onResourcesDidLoaded() to
// enable.
void MainGS::onEnter()
{
    LayerExt::onEnter();
    // Back from the map: the menu was switched off by the press that left.
    if (_resourcesLoaded && _menu) _menu->setEnabled(true);
    AudioEngine::shared()->playMusic(kMusicMainMenu, true);
}

// Handles the "resources" element here and leaves other names to the base class. Inside "textures"
// and "atlases" the tag names of the entries do not matter, only their attributes. Entries without
// a path are skipped, and paths are appended without a check for duplicates.
bool MainGS::loadXmlEntity(const std::string& name, const pugi::xml_node& element)
{
    if (name != "resources") return LayerExt::loadXmlEntity(name, element);
    for (pugi::xml_node t = element.child("textures").first_child(); t; t = t.next_sibling())
        if (t.type() == pugi::node_element)
        {
            const std::string path = t.attribute("path").as_string();
            if (!path.empty()) _textures.push_back(path);
        }
    for (pugi::xml_node a = element.child("atlases").first_child(); a; a = a.next_sibling())
        if (a.type() == pugi::node_element)
        {
            const std::string path = a.attribute("path").as_string();
            // An atlas without a name attribute is stored with an empty name.
            if (!path.empty()) _atlases.emplace_back(path, a.attribute("name").as_string());
        }
    return true;
}

void MainGS::loadResources(std::function<void()> callback)
{
    if (_textures.empty() && _atlases.empty())
    {
        // Queued as an action rather than called directly, so that a call from init() lets init()
        // finish before the callback runs.
        runAction(eng::CallFunc::create(std::move(callback)));
        return;
    }
    // pushGame() reads this flag so as not to start a second loader beside a running one.
    _resourcesLoading = true;
    IntrusivePtr<LayerLoader> loader = LayerLoader::create(_textures, std::move(callback));
    loader->addPlists(_atlases);
    loader->loadCurrentTexture();
    loader->setVisible(false);
    // The child list now keeps the loader alive, and the tag lets onResourcesDidLoaded() remove it
    // without a stored pointer.
    addChild(loader.ptr(), kLoaderTag, kLoaderTag);
}

void MainGS::onResourcesDidLoaded()
{
    _resourcesLoading = false;
    if (_menu) _menu->setEnabled(true);
    removeChildByTag(kLoaderTag);
    // The layout's reveal events run once per layer, even if loadResources() is called again.
    if (_firstLoad)
    {
        _firstLoad = false;
        if (!Config::shared()->get<bool>("hideMoreButton")) runEvent("resourcesloaded2");
        runEvent("resourcesloaded");
    }
    // Must be set before the replay below, or pushGame() would find the resources missing and only
    // queue itself again.
    _resourcesLoaded = true;
    if (_pushGameWhenLoaded)
    {
        // Cleared before the call, so that a later load does not push the game a second time.
        _pushGameWhenLoaded = false;
        pushGame();
    }
}

// Maps the action names used in the layout to callbacks; a name not known here goes to the base
// class.
MenuCallback MainGS::get_callback_by_description(const std::string& description)
{
    if (description == "pushGame") return [this](eng::Ref*) { pushGame(); };
    if (description == "showvideo") return [](eng::Ref*) {};
    if (description == "exit") return [](eng::Ref*) { SceneUtilities::endApplication(); };
    if (description == "about") return [this](eng::Ref*) { openAbout(); };
    if (description == "settings") return [this](eng::Ref*) { openSettings(); };
    if (description == "gameservices") return [this](eng::Ref*) { openGameServices(); };
    if (startsWith(description, "openurl:"))
    {
        // The prefix has 8 characters, so "openurl:privacyPolicyURL" leaves "privacyPolicyURL".
        // The rest is a configuration key, not an address, and it is looked up at each press.
        const std::string key = description.substr(8);
        return [key](eng::Ref*)
        {
            const std::string url = Config::shared()->get(key);
            if (url.empty())
                eng::log("MainGS: no address configured under [%s]", key.c_str());
            else
                eng::Application::getInstance()->openURL(url);
        };
    }
    return LayerExt::get_callback_by_description(description);
}

void MainGS::disappearance()
{
    SceneUtilities::endApplication();
}

// Ends in one of three ways: the request is queued until the resources are in, a scene is pushed,
// or nothing can be started and the menu is enabled again.
void MainGS::pushGame()
{
    // Switched off at once, so that a second press cannot push a second scene. On success it stays
    // off until onEnter() runs on the way back.
    if (_menu) _menu->setEnabled(false);
    if (!_resourcesLoaded)
    {
        _pushGameWhenLoaded = true;
        if (!_resourcesLoading) loadResources([this]() { onResourcesDidLoaded(); });
        return;
    }
    IntrusivePtr<eng::Scene> next = _services->createMapScene();
    if (!next && _services->isBattleAvailable())
        next = LoadLevelScene::create(0, static_cast<GameMode>(1), false, _services).ptr();
    if (!next)
    {
        eng::log("MainGS: the battle is not available yet");
        if (_menu) _menu->setEnabled(true);
        return;
    }
    // Pushed rather than replacing the current scene, so the title scene stays on the director's
    // stack to return to.
    eng::Director::getInstance()->pushScene(next.ptr());
}

void MainGS::openAbout()
{
    SmartScene* scene = getSmartScene();
    if (!scene)
    {
        eng::log("MainGS: not in a scene with a layer stack; [about] is not opened");
        return;
    }
    if (IntrusivePtr<AboutLayer> about = AboutLayer::create()) scene->pushLayer(about.ptr(), true);
}

void MainGS::openGameServices()
{
    // The platform shows its own window; a sign-in that failed before is tried again first.
    if (!PlayServises::isInitialised()) PlayServises::init(true);
    PlayServises::Achievements::open();
}

void MainGS::openSettings()
{
    SmartScene* scene = getSmartScene();
    if (!scene)
    {
        eng::log("MainGS: not in a scene with a layer stack; [settings] is not opened");
        return;
    }
    // SettingsLayer is created only when the services give no window; if that fails too, nothing
    // opens.
    IntrusivePtr<eng::Layer> window = _services->createSettingsWindow(this);
    if (!window) window = SettingsLayer::create().ptr();
    if (window) scene->pushLayer(window.ptr(), true);
}

// The image may be a loose file or an already loaded sprite frame. When it is neither,
// _privacyBadge stays null and no touch listener is added.
void MainGS::addPrivacyBadge()
{
    if (!eng::FileUtils::getInstance()->isFileExist(kPrivacyBadge) &&
        !ImageManager::shared()->spriteFrame(kPrivacyBadge))
    {
        eng::log("MainGS: image [%s] is missing; the privacy badge is not shown", kPrivacyBadge);
        return;
    }
    _privacyBadge = ImageManager::sprite(kPrivacyBadge);
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    // The position scales with the window: at 1000 by 600 the badge sits at (50, 42).
    _privacyBadge->setPosition(win.width * 0.05f, win.height * 0.07f);
    addChild(_privacyBadge.ptr(), 999);

    auto* listener = eng::EventListenerTouchOneByOne::create();
    // A touch that begins on the badge is swallowed, so it does not also reach what lies beneath.
    listener->setSwallowTouches(true);
    // The bounding box is in the space of the badge's parent, which is this layer, so the touch is
    // converted to the layer's space and not the badge's.
    auto inside = [this](eng::Touch* touch)
    {
        return _privacyBadge && _privacyBadge->isVisible() &&
               _privacyBadge->getBoundingBox().containsPoint(convertTouchToNodeSpace(touch));
    };
    listener->onTouchBegan = [inside](eng::Touch* touch, eng::Event*) { return inside(touch); };
    listener->onTouchEnded = [this, inside](eng::Touch* touch, eng::Event*)
    {
        // A finger that slid off the badge before lifting does not count as a tap.
        if (!inside(touch)) return;
        // The page opens at the end of a 0.4 second pulse. A second tap within it drops the first
        // sequence together with its pending opening, so quick taps open the page once.
        _privacyBadge->stopAllActions();
        _privacyBadge->runAction(
            eng::Sequence::create(eng::ScaleTo::create(0.2f, 0.8f), eng::ScaleTo::create(0.2f, 1.f),
                                  eng::CallFunc::create([this]() { openPrivacyPolicy(); })));
    };
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        listener, _privacyBadge.ptr());
}

void MainGS::openPrivacyPolicy()
{
    const std::string url = Config::shared()->get(kPrivacyUrlKey);
    if (url.empty())
    {
        eng::log("MainGS: no privacy-policy address configured under [%s]", kPrivacyUrlKey);
        return;
    }
    eng::Application::getInstance()->openURL(url);
}

// The dispatcher is shared, so this silences the whole application and not just the menu. Interval
// 0, no repeats and the delay make the timer fire once, after 1.5 seconds; _inputBlocked records
// that input still has to be given back.
void MainGS::blockInputAtStart()
{
    auto* director = eng::Director::getInstance();
    director->getEventDispatcher()->setEnabled(false);
    _inputBlocked = true;
    // On the director's scheduler rather than this layer's: a window covering the menu pauses the layer, and
    // that must not keep input off.
    director->getScheduler()->schedule(
        [this](float)
        {
            // Once this is cleared the destructor leaves the dispatcher alone, whatever state it
            // is in by then.
            _inputBlocked = false;
            eng::Director::getInstance()->getEventDispatcher()->setEnabled(true);
        },
        &_inputBlocked, 0.f, 0, kInputBlockSeconds, false, kInputBlockKey);
}

void MainGS::addDevelopmentMenu()
{
    auto item = [](const std::string& text, const eng::Vec2& position, eng::MenuCallback callback)
    {
        eng::Label* label = eng::Label::createWithSystemFont(text, "Arial", 24);
        label->setColor(eng::Color3B::GRAY);
        eng::MenuItemLabel* button = eng::MenuItemLabel::create(label, std::move(callback));
        button->setPosition(position);
        return button;
    };
    eng::MenuItemLabel* plus =
        item("++", eng::Vec2(10, 10),
             [this](eng::Ref*)
             {
                 DebugIDs::shared()->setTestModeActive(!DebugIDs::shared()->isTestModeActive());
                 updateDevelopmentMenu();
             });
    plus->setScale(5.f);
    eng::MenuItemLabel* testScene =
        item("test scene", eng::Vec2(50, 200),
             [](eng::Ref*) { eng::log("MainGS: the developer test scene is not part of this build"); });
    eng::MenuItemLabel* clear = item("clear UD", eng::Vec2(50, 100),
                                     [](eng::Ref*)
                                     {
                                         UserData::shared()->clear();
                                         eng::logInfo("MainGS: user data cleared");
                                     });
    _devMenu = eng::Menu::create({plus, testScene, clear});
    _devMenu->setName("developmentmenu");
    // With the menu at the origin, the item positions above are plain layer coordinates.
    _devMenu->setPosition(0, 0);
    addChild(_devMenu.ptr(), 1000);
    // Brings the opacity in line with the test mode as it stands at start, before any press.
    updateDevelopmentMenu();
}

// Changes only the opacity: with test mode off the menu is transparent, but it is neither hidden
// nor disabled.
void MainGS::updateDevelopmentMenu()
{
    if (_devMenu) _devMenu->setOpacity(DebugIDs::shared()->isTestModeActive() ? 255 : 0);
}

// Calls the base class directly, since this class's own visit() would pick the blur path again
// while blur is in use.
void MainGS::visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform, uint32_t flags)
{
    LayerExt::visit(renderer, transform, flags);
}

void MainGS::visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform, uint32_t parentFlags)
{
    if (getIsUseBlur())
        visitWithBlur(renderer, parentTransform, parentFlags);
    else
        LayerExt::visit(renderer, parentTransform, parentFlags);
}
