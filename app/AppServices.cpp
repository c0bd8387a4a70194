#include "app/AppServices.h"

#include "app/MapScreen.h"

#include "TowerDefenseBase/game/LevelCheck.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/scenes/gamegs/GamePauseLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "TowerDefenseBase/support/LevelParams.h"
#include "platform/JavaBridge.h"
#include "platform/Leaderboard.h"
#include "platform/NewPopupWindow.h"

namespace
{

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

void AppServices::levelFinished(int level, GameMode mode, const FinishLevelParams& params)
{
    LevelParams::shared()->onLevelFinished(level, params.stars, modeNumber(mode));
    // A won level's score goes to its leaderboard (the first level is board 1).
    if (params.stars > 0) Leaderboard::shared()->fix(level + 1, params.score);
}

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
    int type = LevelParams::kFree;
    int amount = 0;
    LevelParams::shared()->getPayForLevel(level, modeNumber(mode), type, amount);
    // The battle's windows know a free start as currency 0.
    LevelPay pay;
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
    if (!window) return nullptr;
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
