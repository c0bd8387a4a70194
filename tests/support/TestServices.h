/*
 * Lets a test replace single game services with functions of its own instead of writing a
 * subclass. A HookedServices object is the chosen base class with its virtual methods overridden:
 * a call goes to the matching function in `hooks` when that is set and to the base's
 * implementation otherwise. The factories at the end create such an object with no hook set, and
 * the test then fills in the ones it cares about. A new service needs a member in Hooks and an
 * override in HookedServices, usually one TD_HOOKED line.
 */
#pragma once
// The game's services for the screen tests: each service a test sets in `hooks` answers through it; the rest
// answer as the app builds them (AppServices: the battle scene, the popup window, the settings window), or,
// for a test that builds none (TestServices::none()), as services not built yet.

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/scenes/GameServices.h"
#include "app/AppServices.h"
#include "ml/LayerExt.h"

#include "engine/Layer.h"
#include "engine/Scene.h"

#include <functional>
#include <memory>
#include <string>

namespace testservices
{

// An empty function means "not set" and leaves the service to the base class. The hooks are stored
// for as long as the services object lives, so whatever a lambda captures by reference has to
// outlive the last call, including calls made while scenes are being torn down.
struct Hooks
{
    // Scene flow.
    std::function<IntrusivePtr<eng::Scene>(int level, GameMode mode, bool bot)> createBattleScene;
    // An IntrusivePtr result holds its own reference, so a hook can return an object that the test
    // also keeps a pointer to and looks at later.
    std::function<IntrusivePtr<eng::Scene>()> createMapScene;
    std::function<IntrusivePtr<eng::Layer>(MainGS* menu)> createSettingsWindow;
    // Answers isMapPresent(), whose name differs from the hook's. Setting createMapScene does not
    // change that answer.
    std::function<bool()> mapPresent;
    std::function<int()> mapSelectedLevel;
    std::function<void(int level, GameMode mode)> runLevelFromMap;
    std::function<GameBoard*()> runningBattleBoard;
    // Battle.
    std::function<void(int level, GameMode mode)> levelStarted;
    // The normal and the survival ending are separate hooks, and setting one does not catch the
    // other. `params` comes by reference: copy it if the test looks at it after the call.
    std::function<void(int level, GameMode mode, const FinishLevelParams& params)> levelFinished;
    std::function<void(int level, GameMode mode, const FinishLevelParams& params)> levelFinishedSurvival;
    std::function<int(int level, int stars, GameMode mode)> awardGold;
    std::function<int(int level, GameMode mode)> awardTickets;
    std::function<LevelPay(int level, GameMode mode)> levelPay;
    // The mode is a plain int here, unlike the GameMode of the hooks above, so a test comparing it
    // with an enumerator may need a cast.
    std::function<int(int level, int mode)> maxStars;
    std::function<bool(const std::string& event)> dispatchTutorial;
    std::function<void(bool enabled)> setTutorialsEnabled;
    std::function<IntrusivePtr<eng::Ref>(GameLayer* layer, GameBoard* board)> createLoot;
    // The loot hooks see the manager as a plain eng::Ref. A test that returned its own class from
    // createLoot has to cast the pointer back to use it.
    std::function<void(eng::Ref* manager, float dt)> updateLoot;
    std::function<void(eng::Ref* manager, Unit* creep)> dropLoot;
    std::function<bool(eng::Ref* manager, const eng::Vec2& point)> createLootPicker;
    std::function<IntrusivePtr<eng::Layer>(const std::string& text, const std::string& first,
                                           const std::string& second, NewPopupWindowProtocol* delegate)>
        createPopup;
    std::function<IntrusivePtr<eng::Node>(GameLayer* layer, const std::string& unitName)> createUnitInfo;
    std::function<IntrusivePtr<eng::Layer>(GameScene* scene)> createUserGifts;
    std::function<IntrusivePtr<eng::Layer>(GameScene* scene, const std::string& hero)> createHeroTrial;
    // Answers isHeroTestDriveActive(), which is overridden by hand because the names differ.
    std::function<bool(GameScene* scene)> heroTestDriveActive;
    std::function<void(GameScene* scene, bool victory)> statisticShown;
    // Windows.
    std::function<IntrusivePtr<eng::Layer>(GameScene* scene, bool a, bool b, bool c, bool d)> createShop;
    std::function<IntrusivePtr<eng::Layer>(GameScene* scene, int index, int tab)> createShop2;
    // Returns a callback instead of acting itself, so a test can count the query and the later
    // call of that callback separately.
    std::function<MenuCallback(const std::string& query)> shopQuery;
    std::function<void(const std::string& layout, int index, int tab)> shopDialog;
    std::function<IntrusivePtr<eng::Layer>()> createItemShop;
    // Online.
    std::function<IntrusivePtr<GameBoard>(int boardType, int sessionId, bool bot)> createOnlineBoard;
    std::function<bool()> isConnected;
    std::function<int()> gameBet;
    std::function<std::string()> playerNickname;
    std::function<int()> playerScore;
    // The reply goes through `answer`, not through a return value. The hook owns its copy: it can
    // call it at once, keep it and call it some frames later to act out a slow server, or not call
    // it at all to act out silence.
    std::function<void(bool own, std::function<void(bool ok, const OnlinePlayerInfo& info)> answer)>
        requestStatistic;
    std::function<void(GameScene* scene, bool subscribe)> listenConnection;
    // The answer takes two bools, first whether the request worked and then whether it was a win;
    // swapped arguments would still compile.
    std::function<void(bool won, bool bot, std::function<void(bool ok, bool win)> answer)> winReport;
    std::function<void(int action)> gameFinish;
    std::function<void(GameScene* scene, bool on)> listenOpponentAction;
    std::function<IntrusivePtr<LayerExt>(GameScene* scene)> createWaitOpponentLayer;
    std::function<void(GameBoard* board)> startSync;
    std::function<OnlineMatchInfo(bool bot)> onlineMatchInfo;
    std::function<void(int percent)> reportLoadingProgress;
    // Platform.
    std::function<void()> showAdOnPause;
    std::function<void()> showInterstitial;
    // As with the online requests, the hook decides when `done` is called and with which result.
    // That way a test can see the state between the request and its outcome.
    std::function<void(const std::string& network, std::function<void(bool success)> done)> share;
    std::function<void(std::function<void(bool rewarded)> done)> showRewardedVideo;
};

// Base is AppServices (what the app builds) or GameServices (nothing built).
template <class Base> class HookedServices : public Base
{
public:
    // Looked up again at each call, so a test can set, swap or clear a hook while the game already
    // uses the object.
    Hooks hooks;

// `params` and `args` bring their own parentheses, which keeps their commas inside one macro
// argument. awardTickets becomes: return hooks.awardTickets ? hooks.awardTickets(level, mode) :
// Base::awardTickets(level, mode). The explicit Base:: makes a non-virtual call; a virtual one
// would come straight back here. For void services both branches are void, which the conditional
// operator and the return allow. `override` makes the compiler refuse a line whose signature
// differs from the base's.
#define TD_HOOKED(ret, name, params, args)                                                                   \
    ret name params override                                                                                 \
    {                                                                                                        \
        return hooks.name ? hooks.name args : Base::name args;                                               \
    }
    // The arguments are pasted into both branches, but just one branch is evaluated, so a
    // std::move(answer) in the entries below takes effect once.
    TD_HOOKED(IntrusivePtr<eng::Scene>, createBattleScene, (int level, GameMode mode, bool bot),
              (level, mode, bot))
    TD_HOOKED(IntrusivePtr<eng::Scene>, createMapScene, (), ())
    TD_HOOKED(IntrusivePtr<eng::Layer>, createSettingsWindow, (MainGS * menu), (menu))
    TD_HOOKED(int, mapSelectedLevel, (), ())
    TD_HOOKED(void, runLevelFromMap, (int level, GameMode mode), (level, mode))
    TD_HOOKED(GameBoard*, runningBattleBoard, (), ())
    TD_HOOKED(void, levelStarted, (int level, GameMode mode), (level, mode))
    TD_HOOKED(void, levelFinished, (int level, GameMode mode, const FinishLevelParams& params),
              (level, mode, params))
    TD_HOOKED(void, levelFinishedSurvival, (int level, GameMode mode, const FinishLevelParams& params),
              (level, mode, params))
    TD_HOOKED(int, awardGold, (int level, int stars, GameMode mode), (level, stars, mode))
    TD_HOOKED(int, awardTickets, (int level, GameMode mode), (level, mode))
    TD_HOOKED(LevelPay, levelPay, (int level, GameMode mode), (level, mode))
    TD_HOOKED(int, maxStars, (int level, int mode), (level, mode))
    TD_HOOKED(bool, dispatchTutorial, (const std::string& event), (event))
    TD_HOOKED(void, setTutorialsEnabled, (bool enabled), (enabled))
    TD_HOOKED(IntrusivePtr<eng::Ref>, createLoot, (GameLayer * layer, GameBoard* board), (layer, board))
    TD_HOOKED(void, updateLoot, (eng::Ref * manager, float dt), (manager, dt))
    TD_HOOKED(void, dropLoot, (eng::Ref * manager, Unit* creep), (manager, creep))
    TD_HOOKED(bool, createLootPicker, (eng::Ref * manager, const eng::Vec2& point), (manager, point))
    TD_HOOKED(IntrusivePtr<eng::Layer>, createPopup,
              (const std::string& text, const std::string& first, const std::string& second,
               NewPopupWindowProtocol* delegate),
              (text, first, second, delegate))
    TD_HOOKED(IntrusivePtr<eng::Node>, createUnitInfo, (GameLayer * layer, const std::string& unitName),
              (layer, unitName))
    TD_HOOKED(IntrusivePtr<eng::Layer>, createUserGifts, (GameScene * scene), (scene))
    TD_HOOKED(IntrusivePtr<eng::Layer>, createHeroTrial, (GameScene * scene, const std::string& hero),
              (scene, hero))
    TD_HOOKED(void, statisticShown, (GameScene * scene, bool victory), (scene, victory))
    TD_HOOKED(IntrusivePtr<eng::Layer>, createShop, (GameScene * scene, bool a, bool b, bool c, bool d),
              (scene, a, b, c, d))
    TD_HOOKED(IntrusivePtr<eng::Layer>, createShop2, (GameScene * scene, int index, int tab),
              (scene, index, tab))
    TD_HOOKED(MenuCallback, shopQuery, (const std::string& query), (query))
    TD_HOOKED(void, shopDialog, (const std::string& layout, int index, int tab), (layout, index, tab))
    TD_HOOKED(IntrusivePtr<eng::Layer>, createItemShop, (), ())
    TD_HOOKED(IntrusivePtr<GameBoard>, createOnlineBoard, (int boardType, int sessionId, bool bot),
              (boardType, sessionId, bot))
    TD_HOOKED(bool, isConnected, (), ())
    TD_HOOKED(int, gameBet, (), ())
    TD_HOOKED(std::string, playerNickname, (), ())
    TD_HOOKED(int, playerScore, (), ())
    TD_HOOKED(void, requestStatistic,
              (bool own, std::function<void(bool ok, const OnlinePlayerInfo& info)> answer),
              (own, std::move(answer)))
    TD_HOOKED(void, listenConnection, (GameScene * scene, bool subscribe), (scene, subscribe))
    TD_HOOKED(void, winReport, (bool won, bool bot, std::function<void(bool ok, bool win)> answer),
              (won, bot, std::move(answer)))
    TD_HOOKED(void, gameFinish, (int action), (action))
    TD_HOOKED(void, listenOpponentAction, (GameScene * scene, bool on), (scene, on))
    TD_HOOKED(IntrusivePtr<LayerExt>, createWaitOpponentLayer, (GameScene * scene), (scene))
    TD_HOOKED(void, startSync, (GameBoard * board), (board))
    TD_HOOKED(OnlineMatchInfo, onlineMatchInfo, (bool bot), (bot))
    TD_HOOKED(void, reportLoadingProgress, (int percent), (percent))
    TD_HOOKED(void, showAdOnPause, (), ())
    TD_HOOKED(void, showInterstitial, (), ())
    TD_HOOKED(void, share, (const std::string& network, std::function<void(bool success)> done),
              (network, std::move(done)))
    TD_HOOKED(void, showRewardedVideo, (std::function<void(bool rewarded)> done), (std::move(done)))
#undef TD_HOOKED

    bool isBattleAvailable() override
    {
        // There is no hook of its own for this: a battle counts as available as soon as the test
        // can build its scene. The hook is tested here, not called.
        return hooks.createBattleScene ? true : Base::isBattleAvailable();
    }
    bool isMapPresent() override
    {
        // Kept apart from createMapScene, so a test can have a map scene to build while no map is
        // present, or the reverse.
        return hooks.mapPresent ? hooks.mapPresent() : Base::isMapPresent();
    }
    bool isHeroTestDriveActive(GameScene* scene) override
    {
        return hooks.heroTestDriveActive ? hooks.heroTestDriveActive(scene)
                                         : Base::isHeroTestDriveActive(scene);
    }
};

// What the app builds, with the test's own answers where it sets them.
using AppTestServices = HookedServices<AppServices>;
// Nothing built, with the test's own answers where it sets them.
using BareTestServices = HookedServices<GameServices>;

// A new object for each call, so hooks set in one test do not reach the next. A test that keeps
// the returned pointer can go on changing hooks after handing the services over.
inline std::shared_ptr<AppTestServices> app()
{
    return std::make_shared<AppTestServices>();
}
// For tests that should not build the app's scenes and windows: a service without a hook gives the
// answer of GameServices itself.
inline std::shared_ptr<BareTestServices> none()
{
    return std::make_shared<BareTestServices>();
}

} // namespace testservices
