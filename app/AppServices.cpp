/*
 * Answers the requests of battle, map and menu by passing them on to the classes that do the work:
 * the level table, the shops, the adverts, the tutorials and the loot manager. Game modes are
 * turned into plain numbers for the level table, and new scenes and windows are handed back as
 * counted pointers to their base type. A null pointer is a regular answer for several of them, so
 * callers must expect one. Creating the battle or the map passes on shared ownership of this
 * object, which therefore has to be held by a shared_ptr already.
 */
#include "app/AppServices.h"

#include "app/MapScreen.h"

#include "TowerDefenseBase/game/LevelCheck.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/scenes/gamegs/AutoPlayer.h"
#include "TowerDefenseBase/scenes/gamegs/GamePauseLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/gamegs/HeroTestDrive.h"
#include "TowerDefenseBase/scenes/gamegs/LootDropManager.h"
#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "TowerDefenseBase/scenes/rewards/UserGifts.h"
#include "TowerDefenseBase/scenes/shop/ItemShop.h"
#include "TowerDefenseBase/scenes/shop/ShopLayer2.h"
#include "TowerDefenseBase/support/LevelParams.h"
#include "ml/Config.h"
#include "platform/Adverts.h"
#include "platform/JavaBridge.h"
#include "platform/Leaderboard.h"
#include "platform/NewPopupWindow.h"

#include "engine/Diagnostics.h"
#include "engine/RenderTexture.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

namespace
{

// LevelParams takes the mode as an int, so the numeric values of GameMode matter: reordering the
// enum would change which mode the table is asked about.
int modeNumber(GameMode mode)
{
    return static_cast<int>(mode);
}

} // namespace

IntrusivePtr<eng::Scene> AppServices::createBattleScene(int level, GameMode mode, bool bot)
{
    // A level that could only be played on defaults is not played (the reasons are logged); the loading scene
    // then goes back.
    if (!levelRefusal(level, mode).empty()) return nullptr;
    // The scene gets a shared pointer to these services; shared_from_this throws if no shared_ptr
    // owns this object.
    return IntrusivePtr<eng::Scene>(GameScene::create(level, mode, bot, shared_from_this()).ptr());
}

IntrusivePtr<eng::Scene> AppServices::createMapScene()
{
    return IntrusivePtr<eng::Scene>(MapLayer::scene(mapServices(shared_from_this())).ptr());
}

IntrusivePtr<eng::Layer> AppServices::createSettingsWindow(MainGS* menu)
{
    return IntrusivePtr<eng::Layer>(GamePauseLayer::createSettingsWindow(menu).ptr());
}

void AppServices::levelStarted(int level, GameMode mode)
{
    LevelParams::shared()->onLevelStarted(level, modeNumber(mode));
}

// The result is reported to the level table even with 0 stars, but a score is sent only with at
// least one. Levels count from 0, so winning level 4 with 900 points sends 900 to board 5.
void AppServices::levelFinished(int level, GameMode mode, const FinishLevelParams& params)
{
    LevelParams::shared()->onLevelFinished(level, params.stars, modeNumber(mode));
    // A won level's score goes to its leaderboard (the first level is board 1).
    if (params.stars > 0) Leaderboard::shared()->fix(level + 1, params.score);
}

// Survival is reported by the number of finished waves instead of stars, and no leaderboard score
// is sent from here.
void AppServices::levelFinishedSurvival(int level, GameMode mode, const FinishLevelParams& params)
{
    LevelParams::shared()->onLevelFinishedSurvival(level, params.wavesFinished, modeNumber(mode));
}

int AppServices::awardGold(int level, int stars, GameMode mode)
{
    return LevelParams::shared()->getAwardGold(level, stars, modeNumber(mode));
}

int AppServices::awardTickets(int level, GameMode mode)
{
    return LevelParams::shared()->getTickets(level, modeNumber(mode));
}

LevelPay AppServices::levelPay(int level, GameMode mode)
{
    // The starting values describe a free level, so the answer is free unless the table sets both
    // a currency and an amount.
    int type = LevelParams::kFree;
    int amount = 0;
    LevelParams::shared()->getPayForLevel(level, modeNumber(mode), type, amount);
    // The battle's windows know a free start as currency 0.
    LevelPay pay;
    // Both conditions must hold: a currency with amount 0 also counts as free and leaves pay at
    // its defaults.
    if (type != LevelParams::kFree && amount > 0)
    {
        pay.currency = type;
        pay.amount = amount;
    }
    return pay;
}

int AppServices::maxStars(int level, int mode)
{
    return LevelParams::shared()->getMaxStars(level, mode);
}

IntrusivePtr<eng::Layer> AppServices::createPopup(const std::string& text, const std::string& first,
                                                  const std::string& second, NewPopupWindowProtocol* delegate)
{
    NewPopupWindow* window = NewPopupWindow::createWindowWithTextAndTwoButton(text, first, second);
    // No window means no delegate call will come from it, so the caller has to handle the null
    // result itself.
    if (!window) return nullptr;
    // Taken before show(), so that the window stays alive until it is returned, whatever happens
    // to other references meanwhile.
    IntrusivePtr<eng::Layer> held(window);
    window->setDelegate(delegate);
    window->show();
    return held;
}

void AppServices::showAdOnPause()
{
    androidHzShowInterstitialVideoAds();
}

void AppServices::showInterstitial()
{
    androidHzShowInterstitialVideoAds();
}

void AppServices::showRewardedVideo(std::function<void(bool rewarded)> done)
{
    adverts::requestRewardedVideo(std::move(done));
}

IntrusivePtr<eng::Layer> AppServices::createUserGifts(GameScene*)
{
    // A window that waits for a tap would stop the auto player's battle.
    if (AutoPlayer::getInstance()) return nullptr;
    return IntrusivePtr<eng::Layer>(UserGifts::create().ptr());
}

IntrusivePtr<eng::Layer> AppServices::createHeroTrial(GameScene* scene, const std::string& hero)
{
    // The hero trial is held back for the same reason as the gift window: nobody is there to tap
    // it away.
    if (AutoPlayer::getInstance()) return nullptr;
    return IntrusivePtr<eng::Layer>(HeroTestDriveLayer::create(scene, hero).ptr());
}

bool AppServices::isHeroTestDriveActive(GameScene* scene)
{
    return HeroTestDriveLayer::isActive(scene);
}

void AppServices::statisticShown(GameScene* scene, bool victory)
{
    HeroTestDriveLayer::onLevelStatisticLayerDidShowed(scene, victory);
}

// The four flags have no influence here. A given scene opens form 2 and a null scene form 1, both
// on page 1; an older "shopversion" only adds a log line.
IntrusivePtr<eng::Layer> AppServices::createShop(GameScene* scene, bool, bool, bool, bool)
{
    if (Config::shared()->get<int>("shopversion") < 2)
        eng::log("Shop: the first shop window is not built; the shop window opens instead");
    // In a battle the shop window's battle form, on the map its map form; the gold page first.
    return IntrusivePtr<eng::Layer>(ShopLayer2::create(scene ? 2 : 1, 1).ptr());
}

// Passes the form and the page straight through, with the same numbers that createShop uses: 2 for
// the battle form, 1 for the map form.
IntrusivePtr<eng::Layer> AppServices::createShop2(GameScene*, int index, int tab)
{
    return IntrusivePtr<eng::Layer>(ShopLayer2::create(index, tab).ptr());
}

MenuCallback AppServices::shopQuery(const std::string& query)
{
    return ShopLayer2::dispatch_query(query);
}

IntrusivePtr<eng::Layer> AppServices::createItemShop()
{
    return IntrusivePtr<eng::Layer>(ItemShop::create().ptr());
}

bool AppServices::dispatchTutorial(const std::string& event)
{
    return _tutorials.dispatch(event);
}

void AppServices::setTutorialsEnabled(bool enabled)
{
    _tutorials.setEnabled(enabled);
}

IntrusivePtr<eng::Ref> AppServices::createLoot(GameLayer* layer, GameBoard* board)
{
    // A table that can drop nothing (its log line says why) leaves the battle without loot and without the
    // picker's button.
    IntrusivePtr<LootDropManager> loot = LootDropManager::create(layer, board);
    if (!loot->canDrop()) return nullptr;
    // Returned as a plain Ref, so the battle can hold the manager without knowing its class; the
    // loot methods below cast it back.
    return IntrusivePtr<eng::Ref>(loot.ptr());
}

void AppServices::updateLoot(eng::Ref* manager, float dt)
{
    // createLoot may have returned null, and dynamic_cast gives null for a null pointer as well as
    // for another class, so a battle without loot does nothing here.
    if (auto* loot = dynamic_cast<LootDropManager*>(manager)) loot->update(dt);
}

void AppServices::dropLoot(eng::Ref* manager, Unit* creep)
{
    if (auto* loot = dynamic_cast<LootDropManager*>(manager)) loot->dropLoot(creep);
}

bool AppServices::createLootPicker(eng::Ref* manager, const eng::Vec2& point)
{
    auto* loot = dynamic_cast<LootDropManager*>(manager);
    // False without a loot manager; otherwise the manager decides whether a picker is made at that
    // point.
    return loot && loot->createPicker(point);
}
