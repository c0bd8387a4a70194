/*
 * Starts the game, pauses and resumes it, and holds the free helpers that launch uses.
 * applicationDidFinishLaunching runs one fixed sequence: random seed, Java side, search paths,
 * configuration, audio hooks, window, XML macros, class registration and last the first scene. The
 * order matters because later steps read what earlier ones set: the defaults feed the macros and
 * the design size, and the view must exist before its design size is set. Results go mainly into
 * shared objects such as Config, UserData and the macros, while a shell object keeps just the view
 * factory, the services and a plain pointer to the first scene.
 */
#include "app/ApplicationShell.h"

#include "app/AppServices.h"
#include "app/MapScreen.h"
#include "app/OnlineScreens.h"
#include "app/PlatformServices.h"

#include "TowerDefenseBase/game/BattleTypes.h"
#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/BattleUnitClasses.h"
#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "TowerDefenseBase/scenes/SplashScene.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/Awards.h"
#include "TowerDefenseBase/support/GameEvents.h"
#include "TowerDefenseBase/support/LevelParams.h"
#include "TowerDefenseBase/support/ScoreByTime.h"
#include "TowerDefenseBase/support/UserData.h"
#include "TowerDefenseBase/utilities/GameState.h"
#include "engine/Audio.h"
#include "engine/Clock.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/XmlFile.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/Language.h"
#include "ml/ObjectFactory.h"
#include "ml/ParamCollection.h"
#include "ml/SmartScene.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"
#include "platform/DesktopJavaSide.h"
#include "platform/JavaBridge.h"
#include "platform/MainThreadFunc.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <vector>

// Read by configurePath during launch, so a host has to set it before calling
// applicationDidFinishLaunching.
std::string ApplicationShell::gamePath;
// Launch tests this once, just before it sets test mode; a later change registers nothing.
bool ApplicationShell::isTestDevice = false;

namespace
{
// A join with an empty side adds no "/", so the root entry "" stays a bare folder name.
std::string join(const std::string& left, const std::string& right)
{
    if (left.empty()) return right;
    if (right.empty()) return left;
    return left + "/" + right;
}

struct Default
{
    const char* key;
    // May be null. applyConfigurations then takes the value from Config, so code that walks the
    // table must test for null before making a string of it.
    const char* value;
};

// In the order they are applied.
constexpr Default kDefaults[] = {
    {"allowAllDevicesToTest", "no"},
    {"startInTestMode", "no"},
    {"useFuel", "yes"},
    {"useFreeFuel", "yes"},
    {"useFreeGold", "yes"},
    {"freeGoldAsVideo", "no"},
    {"useStarsForUnlock", "no"},
    {"useBoughtLevelScoresOnEveryLevel", "yes"},
    {"useBoughtLevelScoresOnlyRestartLevel", "no"},
    {"useAds", "yes"},
    {"useLeaderboards", "no"},
    {"useEula", "no"},
    {"useUsersGift", "no"},
    {"useRateSpeedButton", "no"},
    {"speedRate", "2"},
    {"useDailyReward", "no"},
    {"hideMainLogo", "no"},
    {"desertBuild", "yes"},
    {"hideMoreButton", "no"},
    {"useRateMe", "yes"},
    {"useStatistic", "yes"},
    {"levelMapSize", "1024x768"},
    {"resourceGameSceneFolder", "images/gamescene/"},
    {"resourceHeroRoomFolder", "images/heroroom/"},
    {"designresolution", "default"},
    {"launchversion", "1"},
    {"lab_usepopup", "no"},
    {"SmartSceneOpacityBackLayer", "204"},
    {"towerparameter_maxvalue", "10"},
    {"blockHeroesBeforeFirstWave", "no"},
    {"showAdInPause", "no"},
    {"multipleActiveSkills", "no"},
    {"levelForLaunchPromo", "5"},
    {"launchPromoAfterHeroroom", "no"},
    {"boughtHeroCountDisablePromo", "4"},
    {"useFreeCoinsButton", "yes"},
    {"useDialogs", "no"},
    {"instanttowerbuild", "no"},
    {"online_frequencyGameUpdate", "0.5"},
    {"online_disconnectGameDuration", "10"},
    {"online_runbot_duration", "7"},
    {"scrollerEnabled", "no"},
    {"showLaboratoryOnEnter", "yes"},
    {"heroesCountSelectMin", "1"},
    {"heroesAvailabled", nullptr}, // the value of "heroesCount" at this moment
    {"lootPickerActiveFromStart", "no"},
    {"adsTypeBanner", "none"},
    // The desktop's placeholder adverts; "no" answers every request with "no fill".
    {"desktopAdverts", "yes"},
};

// Developer devices allowed to show developer menus in test mode.
constexpr const char* kTestDevices[] = {
    "3f2a9c1d7b4e8a60", "a1b2c3d4e5f60718", "9e8d7c6b5a493827",
    "0f1e2d3c4b5a6978", "5c4b3a2918e7d6f0", "7d6c5b4a39281f0e",
};

// Macros hold text, so flags are written with the same two words that the defaults table uses.
const char* yesNo(bool value)
{
    return value ? "yes" : "no";
}
} // namespace

// The fixed identifiers are registered at construction and launch may add this device's own, so
// the list is complete before launch switches test mode on or off.
ApplicationShell::ApplicationShell(ViewFactory viewFactory)
    : _viewFactory(std::move(viewFactory)), _services(std::make_shared<AppServices>())
{
    for (const char* id : kTestDevices)
        DebugIDs::shared()->addTestDevice(id);
}

ApplicationShell::~ApplicationShell() = default;

bool ApplicationShell::applicationDidFinishLaunching(std::optional<long> seed)
{
    // The optional is tested, not the number, so a seed of 0 counts as given and makes the srand48
    // sequence repeatable.
    srand48(seed ? *seed : static_cast<long>(eng::Clock::now()));
    // Calls from the Java side reach the game through the main-thread queue, so it exists before them.
    MainThreadFunc::shared()->schedule();
    desktopjava::install();
    signInToGameServices();
    configurePath();
    applyConfigurations();
    // Only true is written here, so turning the option off later does not clear a flag that is
    // already stored.
    if (Config::shared()->get<bool>("lootPickerActiveFromStart"))
        UserData::shared()->write(UserDataKey::lootPickerBought, true);
    ScoreByTime::shared();
    LevelParams::shared();
    Achievements::shared();
    Language::shared();
    if (isTestDevice) DebugIDs::shared()->addTestDevice(DebugIDs::shared()->getDeviceID());
    DebugIDs::shared()->setTestModeActive(Config::shared()->get<bool>("startInTestMode"));

    // AudioEngine reads and writes its switches and volumes in UserData through these eight hooks.
    // With nothing stored, sound and music are on, effects play at volume 1 and music at 0.3. The
    // lambdas capture nothing, so they stay valid after the shell is gone.
    AudioEngine::callback_isSoundEnabled(
        [] { return UserData::shared()->get<bool>(UserDataKey::soundEnabled, true); });
    AudioEngine::callback_isMusicEnabled(
        [] { return UserData::shared()->get<bool>(UserDataKey::musicEnabled, true); });
    AudioEngine::callback_setSoundEnabled([](bool on)
                                          { UserData::shared()->write(UserDataKey::soundEnabled, on); });
    AudioEngine::callback_setMusicEnabled([](bool on)
                                          { UserData::shared()->write(UserDataKey::musicEnabled, on); });
    AudioEngine::callback_getSoundVolume(
        [] { return UserData::shared()->get<float>(UserDataKey::soundVolume, 1.f); });
    AudioEngine::callback_getMusicVolume(
        [] { return UserData::shared()->get<float>(UserDataKey::musicVolume, 0.3f); });
    AudioEngine::callback_setSoundVolume([](float v)
                                         { UserData::shared()->write(UserDataKey::soundVolume, v); });
    AudioEngine::callback_setMusicVolume([](float v)
                                         { UserData::shared()->write(UserDataKey::musicVolume, v); });
    // The audio front end may have been created before the hooks: read the stored switches and volumes now.
    AudioEngine::shared()->applyStoredSettings();

    // The window comes before setDesignResolution, which asserts that a view exists, and after
    // applyConfigurations, which supplies the "designresolution" value read there.
    createWindow(_viewFactory);
    setDesignResolution();
    loadXmlValues();
    registration();
    linkPlugins();

    // The splash when its layout exists, else the main menu.
    IntrusivePtr<eng::Scene> first = SplashScene::createFirstScene(_services);
    // The one way launch returns false. The window, hooks and registered classes from the steps
    // above stay in place.
    if (!first) return false;
    // This plain pointer adds no reference, so firstScene() can be used only while something else,
    // such as the director, keeps the scene alive.
    _firstScene = first.ptr();
    eng::Director::getInstance()->runWithScene(_firstScene);
    HeroExp::shared();
    return true;
}

// Hands the shell's services to the loading scene, unlike the free openBattle, which passes none.
// The scene is pushed, not swapped in, so the current one stays on the director's stack beneath
// it.
bool ApplicationShell::openBattle(int levelIndex, GameMode mode)
{
    IntrusivePtr<LoadLevelScene> loading = LoadLevelScene::create(levelIndex, mode, false, _services);
    if (!loading)
    {
        eng::log("openBattle: the loading scene of level %d cannot be made", levelIndex);
        return false;
    }
    eng::Director::getInstance()->pushScene(loading);
    return true;
}

// Pairs with applicationWillEnterForeground: the animation, effects and music stopped here are
// resumed there, and savetime is matched by checktime. A new thing paused here needs its
// counterpart in the other method.
void ApplicationShell::applicationDidEnterBackground()
{
    eng::Director::getInstance()->stopAnimation();
    AudioEngine::shared()->pauseAllEffects();
    AudioEngine::shared()->pauseBackgroundMusic();
    ScoreByTime::shared()->savetime();
    // A backgrounded app may be killed without notice: what was written since the last save point goes to
    // disk.
    UserData::shared()->save();
}

void ApplicationShell::applicationWillEnterForeground()
{
    eng::Director::getInstance()->startAnimation();
    AudioEngine::shared()->resumeAllEffects();
    AudioEngine::shared()->resumeBackgroundMusic();
    ScoreByTime::shared()->checktime();
    checkIsPreviousVersionInstalled();
}

// The two conditions are independent: a first start runs the check even when the flags in the
// first condition rule it out.
void ApplicationShell::checkIsPreviousVersionInstalled()
{
    eng::logDebug("checkIsPreviousVersionInstalled");
    GameState* state = GameState::sharedGameState();
    if (!state->getIsPebbleGoblinsInstelled() && state->getIsCheckInstallPreviousVersion())
        checkIsPreviousAppInstalled(true);
    if (state->getIsFirstStart()) checkIsPreviousAppInstalled(true);
}

// Builds the search order from most to least specific by doubling the list twice, each prefixed
// folder ahead of its plain form. With gamePath "game" and language "en", pass1 is "game", "" and
// pass2 is "en/game", "game", "en", "". A localized game file therefore hides the plain one. With
// an empty gamePath the entries just repeat, which does not change which file is found first.
void ApplicationShell::configurePath()
{
    std::vector<std::string> paths{""};
    const std::string& game = gamePath;
    std::vector<std::string> pass1;
    for (const auto& e : paths)
    {
        pass1.push_back(join(game, e));
        pass1.push_back(e);
    }
    const std::string language = Language::shared()->current();
    std::vector<std::string> pass2;
    for (const auto& e : pass1)
    {
        pass2.push_back(join(language, e));
        pass2.push_back(e);
    }
    // Replaces the whole list, so a folder added earlier with addSearchPath has to be added again
    // afterwards.
    eng::FileUtils::getInstance()->setSearchPaths(pass2);
}

void ApplicationShell::applyConfigurations()
{
    Config* config = Config::shared();
    // Defaults go in before anything below reads Config. "heroesCount" is not in the table, so the
    // null entry takes whatever Config holds for it when the loop gets there.
    for (const auto& d : kDefaults)
        config->setDefaultValue(d.key, d.value ? d.value : config->get("heroesCount"));

    // The flag is published together with its opposite: "yes" gives use_fuel "yes" and unuse_fuel
    // "no", so XML can name either case directly.
    bool useFuel = config->get<bool>("useFuel");
    macros::set("use_fuel", yesNo(useFuel));
    macros::set("unuse_fuel", yesNo(!useFuel));
    SmartScene::setOpacityBackLayer(config->get<int>("SmartSceneOpacityBackLayer"));
    // Publishes each configuration value as a macro under its own key. It runs after the fuel
    // macros, so a configuration key with one of those names would replace them.
    for (const auto& [key, value] : config->values())
        macros::set(key, value);
}

void ApplicationShell::loadXmlValues()
{
    // The folder and extension macros are in place before the sound list is loaded, and an entry
    // in ini/sounds.xml with the same name replaces them.
    macros::set("sound_dir", "audio/sound/");
    macros::set("sound_ext", ".mp3");
    macros::set("music_dir", "audio/music/");
    macros::set("music_ext", ".mp3");
    ParamCollection sounds;
    xmlLoader::load_paramcollection(sounds, "ini/sounds.xml");
    for (const auto& [key, value] : sounds)
        macros::set(key, value);
    macros::set("PLATFORM_MOBILE", "yes");
    macros::set("PLATFORM_ANDROID", "yes");
    // USE_HEROROOM passes on the configuration's own text, while NOUSE_HEROROOM is made from the
    // parsed flag: "yes" gives "yes" and "no".
    bool heroRoom = Config::shared()->get<bool>("useHeroRoom");
    macros::set("USE_HEROROOM", Config::shared()->get("useHeroRoom"));
    macros::set("NOUSE_HEROROOM", yesNo(!heroRoom));
}

void ApplicationShell::linkPlugins()
{
    // The advertising layer reads these once it exists.
    Config* config = Config::shared();
    (void)config->get("adsTypeInterstitial");
    (void)config->get("adsTypeRewardVideo");
    (void)config->get("adsTypeOfferWall");
    (void)config->get("adsTypeBanner");
}

void createWindow(const ApplicationShell::ViewFactory& viewFactory)
{
    auto* director = eng::Director::getInstance();
    const std::string title = Language::shared()->string("window_title");
    bool fullscreen = UserData::shared()->get<bool>(UserDataKey::fullscreen, false);
    // A view that already exists is kept, and then only the frame interval is set. The fullscreen
    // setting reaches only the factory; a headless view takes just the size and title.
    if (!director->getOpenGLView())
    {
        const eng::Size windowSize(1366.f, 768.f);
        eng::GLView* view = nullptr;
        if (viewFactory) view = viewFactory(fullscreen, windowSize, title);
        if (!view) view = eng::GLView::createHeadless(windowSize, title);
        director->setOpenGLView(view);
    }
    director->setAnimationInterval(1.0 / 60.0);
}

// "byheight" fixes the height at 768 and lets the width follow the frame: 1920x1080 gives about
// 1365x768. Any other mode clamps the width to 1024..1136 and derives the height: 1366x768 gives
// 1136 by about 639, and 800x600 gives 1024x768.
eng::Size designResolutionForFrame(const eng::Size& frame, const std::string& mode)
{
    float w = frame.width;
    float h = frame.height;
    // Tested before the division, so a frame with no area gives a fixed size instead of an
    // infinite or undefined aspect.
    if (w <= 0.f || h <= 0.f) return eng::Size(1024.f, 768.f);
    float aspect = w / h;
    if (mode == "byheight") return eng::Size(aspect * 768.f, 768.f);
    float width = std::clamp(w, 1024.f, 1136.f);
    return eng::Size(width, width / aspect);
}

void setDesignResolution()
{
    auto* view = eng::Director::getInstance()->getOpenGLView();
    ENG_ASSERT(view);
    eng::Size design =
        designResolutionForFrame(view->getFrameSize(), Config::shared()->get("designresolution"));
    // The design size keeps the frame's aspect, so ShowAll scales it to fill the frame without
    // bars. Only the fixed size for an empty frame departs from this.
    view->setDesignResolutionSize(design.width, design.height, eng::ResolutionPolicy::ShowAll);
}

// Has to run before the first scene is created, because files name these classes by key and the
// factory must know the keys by then.
void registration()
{
    // The game's classes, under the keys that layout, level and unit files use; the rest (events, heroes, the
    // home base, the squad node, laboratory items) join as their classes land.
    Factory* factory = Factory::shared();
    // A random tower upgrade picks from the tower table, and no upgrade passes the tower's top level.
    bookAwardClasses(
        *factory,
        []
        {
            // The names are fetched when an award asks for them, not at registration, so a tower
            // table reloaded later is the one used.
            std::list<std::string> names;
            mlTowersInfo::shared()->fetch(names);
            return std::vector<std::string>(names.begin(), names.end());
        },
        [](const std::string& tower) { return mlTowersInfo::shared()->getLaboratoryTopLevel(tower); });
    bookHeroAndEventClasses(*factory);
    bookBattleUnitClasses(*factory);
    // The classes of the map's screens.
    bookMapClasses();
    // Achievements, leaderboards and the account through the Java side.
    installPlatformServices();
    installOnlineScreens();
}

GameMode firstModeWithWaves(int levelIndex)
{
    const std::string file = "ini/maps/map" + toStr(levelIndex) + ".xml";
    pugi::xml_document doc;
    eng::XmlOptions quiet;
    quiet.quiet = true;
    // The battle's own loading reports a missing or broken level.
    if (eng::readXmlFile(doc, file, nullptr, quiet) != eng::XmlRead::ok) return GameMode::normal;
    const pugi::xml_node root = doc.document_element();
    // Survival needs both halves: no "waves" and a "waves_survival". A level with both, or with
    // neither, is normal, and so is a file without a root, since a null pugixml node has only null
    // children.
    return !root.child("waves") && root.child("waves_survival") ? GameMode::survival : GameMode::normal;
}
