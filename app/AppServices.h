#pragma once
// The game's services as this build has them: the battle scene for every level launch, the campaign map for
// the main menu's play button, the campaign's price and reward table (LevelParams: the start of a level
// charges its price, the end pays the gold, the tickets and the stars, and the result and pause windows read
// the price and the rewards from it), the platform's popup window for the battle's questions, the pause
// window's settings form for the main menu, the shops (the item shop, the shop window and its "shop:"
// queries), the battle's gift window and the hero trial, the adverts on pause, after a battle and for
// rewards (through the Java side's activity, which the desktop stands in for), each won level's score on its
// leaderboard, the tutorials (one manager for every screen of the services), the battle's loot drops and the
// online arena. Every other service (sharing) is not built yet and keeps the default of GameServices.

#include "TowerDefenseBase/scenes/GameServices.h"
#include "TowerDefenseBase/scenes/Tutorial.h"

class AppServices : public GameServices
{
public:
    bool isBattleAvailable() override { return true; }
    IntrusivePtr<eng::Scene> createBattleScene(int level, GameMode mode, bool bot) override;
    IntrusivePtr<eng::Layer> createSettingsWindow(MainGS* menu) override;
    // The campaign map, which the main menu's play button opens.
    IntrusivePtr<eng::Scene> createMapScene() override;

    void levelStarted(int level, GameMode mode) override;
    void levelFinished(int level, GameMode mode, const FinishLevelParams& params) override;
    void levelFinishedSurvival(int level, GameMode mode, const FinishLevelParams& params) override;
    int awardGold(int level, int stars, GameMode mode) override;
    int awardTickets(int level, GameMode mode) override;
    LevelPay levelPay(int level, GameMode mode) override;
    int maxStars(int level, int mode) override;

    IntrusivePtr<eng::Layer> createPopup(const std::string& text, const std::string& first,
                                         const std::string& second,
                                         NewPopupWindowProtocol* delegate) override;

    void showAdOnPause() override;
    void showInterstitial() override;
    void showRewardedVideo(std::function<void(bool rewarded)> done) override;
    IntrusivePtr<eng::Layer> createUserGifts(GameScene* scene) override;
    IntrusivePtr<eng::Layer> createHeroTrial(GameScene* scene, const std::string& hero) override;
    bool isHeroTestDriveActive(GameScene* scene) override;
    void statisticShown(GameScene* scene, bool victory) override;

    // The first shop's place is taken by the shop window (configuration "shopversion" 2 and above).
    IntrusivePtr<eng::Layer> createShop(GameScene* scene, bool a, bool b, bool c, bool d) override;
    IntrusivePtr<eng::Layer> createShop2(GameScene* scene, int index, int tab) override;
    MenuCallback shopQuery(const std::string& query) override;
    IntrusivePtr<eng::Layer> createItemShop() override;

    // ---- Tutorials and loot.
    bool dispatchTutorial(const std::string& event) override;
    void setTutorialsEnabled(bool enabled) override;
    TutorialManager& tutorials() { return _tutorials; }
    IntrusivePtr<eng::Ref> createLoot(GameLayer* layer, GameBoard* board) override;
    void updateLoot(eng::Ref* manager, float dt) override;
    void dropLoot(eng::Ref* manager, Unit* creep) override;
    bool createLootPicker(eng::Ref* manager, const eng::Vec2& point) override;

    // The online arena (app/OnlineScreens.cpp): the connector, its boards and the match windows.
    IntrusivePtr<GameBoard> createOnlineBoard(int boardType, int sessionId, bool bot) override;
    bool isConnected() override;
    int gameBet() override;
    std::string playerNickname() override;
    int playerScore() override;
    void requestStatistic(bool own,
                          std::function<void(bool ok, const OnlinePlayerInfo& info)> answer) override;
    void listenConnection(GameScene* scene, bool subscribe) override;
    void winReport(bool won, bool bot, std::function<void(bool ok, bool win)> answer) override;
    void gameFinish(int action) override;
    void listenOpponentAction(GameScene* scene, bool on) override;
    IntrusivePtr<LayerExt> createWaitOpponentLayer(GameScene* scene) override;
    void startSync(GameBoard* board) override;
    OnlineMatchInfo onlineMatchInfo(bool bot) override;
    void reportLoadingProgress(int percent) override;

private:
    TutorialManager _tutorials;
};
