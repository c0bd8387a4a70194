#pragma once
// What the screens ask of services that live elsewhere in the game: other screens (the map, shops, tutorials,
// level parameters), the online connector and the platform. app/ builds one implementation at start-up and
// hands it to the first scene; every scene passes it on to the scenes and windows it creates, and a node
// built by a layout reaches it through the scene it is in (servicesOf).
//
// Every member has a default: the game as it runs while that service is not built. The default logs one line
// per service and process ("<service>: not built yet; <what the game does instead>") and answers what the
// game does without it (no award, no tutorial, no shop window, a free level ...).

#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"

#include "engine/Types.h"

#include <functional>
#include <memory>
#include <string>

namespace eng
{
class Layer;
class Node;
class Ref;
class Scene;
} // namespace eng
enum class GameMode : int;
struct FinishLevelParams;
class GameBoard;
class GameLayer;
class GameScene;
class LayerExt;
class MainGS;
class NewPopupWindowProtocol;
class Unit;

// The price of a start: the score counter it is paid from (1 gold, 3 fuel, 6 tickets; 0 free) and the amount.
struct LevelPay
{
    int currency = 0;
    int amount = 0;
};

// One player's arena record as the server answers it.
struct OnlinePlayerInfo
{
    std::string nickname;
    int score = 0;
};

// The two players of an online match, as the loading screen shows them.
struct OnlineMatchInfo
{
    std::string playerName;
    int playerScore = 0;
    std::string opponentName;
    int opponentScore = 0;
};

class GameServices : public std::enable_shared_from_this<GameServices>
{
public:
    virtual ~GameServices() = default;

    // The services of no part at all: every member answers with its default. For nodes outside any scene that
    // holds services (a layer tested on its own, a window opened before it is added).
    static std::shared_ptr<GameServices> unbuilt();

    // ---- Scene flow.
    // Whether a battle scene can be built (the main menu starts level 0 through the loading scene then).
    virtual bool isBattleAvailable();
    // The battle scene of a level launch; null when it cannot be built (the loading scene goes back).
    virtual IntrusivePtr<eng::Scene> createBattleScene(int level, GameMode mode, bool bot);
    // The campaign map's scene, which the main menu's "pushGame" pushes; null without a map.
    virtual IntrusivePtr<eng::Scene> createMapScene();
    // The main menu's settings window; null opens the sound settings window instead.
    virtual IntrusivePtr<eng::Layer> createSettingsWindow(MainGS* menu);
    // The auto player's view of the map: whether the map is the running screen, the level whose window it
    // opened last (-1 for none), and its level launch.
    virtual bool isMapPresent();
    virtual int mapSelectedLevel();
    virtual void runLevelFromMap(int level, GameMode mode);
    // With the auto player's campaign rules: the level the map lets a player start who means to play `next`
    // (the map unlocks a star-locked flag or sends it back to replay a weaker level); by default `next`.
    virtual int campaignLevelFromMap(int next);
    // The board of the running battle (null when none runs): by default found in the running scene.
    virtual GameBoard* runningBattleBoard();

    // ---- Battle: level parameters, tutorials, loot, popups, info cards, the hero trial.
    virtual void levelStarted(int level, GameMode mode);
    virtual void levelFinished(int level, GameMode mode, const FinishLevelParams& params);
    virtual void levelFinishedSurvival(int level, GameMode mode, const FinishLevelParams& params);
    virtual int awardGold(int level, int stars, GameMode mode);
    virtual int awardTickets(int level, GameMode mode);
    virtual LevelPay levelPay(int level, GameMode mode);
    // The most stars a level gives in a mode.
    virtual int maxStars(int level, int mode);
    // A named tutorial event; true when a tutorial took it.
    virtual bool dispatchTutorial(const std::string& event);
    virtual void setTutorialsEnabled(bool enabled);
    // The loot drops of a battle, held by the layer as an opaque manager (null: the battle has no loot).
    virtual IntrusivePtr<eng::Ref> createLoot(GameLayer* layer, GameBoard* board);
    virtual void updateLoot(eng::Ref* manager, float dt);
    virtual void dropLoot(eng::Ref* manager, Unit* creep);
    // A loot picker at the map point; whether it was made.
    virtual bool createLootPicker(eng::Ref* manager, const eng::Vec2& point);
    // The two-button question window, shown and told to report to the delegate; null when it cannot be made.
    virtual IntrusivePtr<eng::Layer> createPopup(const std::string& text, const std::string& first,
                                                 const std::string& second, NewPopupWindowProtocol* delegate);
    // The info card of a creep met for the first time; null when it cannot be made.
    virtual IntrusivePtr<eng::Node> createUnitInfo(GameLayer* layer, const std::string& unitName);
    // The gift window shown at the start of some waves.
    virtual IntrusivePtr<eng::Layer> createUserGifts(GameScene* scene);
    // The hero trial: its window for the hero (the level event "herotestsrive"), whether the battle runs one,
    // and the news that a statistic window was shown.
    virtual IntrusivePtr<eng::Layer> createHeroTrial(GameScene* scene, const std::string& hero);
    virtual bool isHeroTestDriveActive(GameScene* scene);
    virtual void statisticShown(GameScene* scene, bool victory);

    // ---- Windows: shops and their dialogs.
    // The first shop with its four options, the second with (index, tab); the layer to push.
    virtual IntrusivePtr<eng::Layer> createShop(GameScene* scene, bool a, bool b, bool c, bool d);
    virtual IntrusivePtr<eng::Layer> createShop2(GameScene* scene, int index, int tab);
    // "shop:" queries of layouts (the second shop's query dispatcher); empty when nobody answers.
    virtual MenuCallback shopQuery(const std::string& query);
    // The dialog that leads to the shop (layout, shop index, tab). By default a plain yes/no dialog: yes
    // opens the second shop.
    virtual void shopDialog(const std::string& layout, int index, int tab);
    // The item shop that the bonus box's "itemshop" pushes.
    virtual IntrusivePtr<eng::Layer> createItemShop();

    // ---- Online: the arena connector.
    // The board of that kind (0 local, 1 opponent) with the session identifier; the opponent board of a bot
    // match loads its bot.
    virtual IntrusivePtr<GameBoard> createOnlineBoard(int boardType, int sessionId, bool bot);
    virtual bool isConnected();
    virtual int gameBet();
    virtual std::string playerNickname();
    virtual int playerScore();
    // The player's (own) or the opponent's record; the answer comes later on the main thread.
    virtual void requestStatistic(bool own,
                                  std::function<void(bool ok, const OnlinePlayerInfo& info)> answer);
    // Subscribe (true) or unsubscribe (false) the scene to the connector's connection changes.
    virtual void listenConnection(GameScene* scene, bool subscribe);
    // The win report: the answer comes back through the callback (request ok, server verdict win).
    virtual void winReport(bool won, bool bot, std::function<void(bool ok, bool win)> answer);
    // The own action sent once (a break), and the repeated reporting of the opponent's action.
    virtual void gameFinish(int action);
    virtual void listenOpponentAction(GameScene* scene, bool on);
    // The matchmaking wait window of the match start; when it closes every online board starts syncing.
    virtual IntrusivePtr<LayerExt> createWaitOpponentLayer(GameScene* scene);
    virtual void startSync(GameBoard* board);
    // The two players shown while an online match loads (the connector also prepares the bot of a bot match).
    virtual OnlineMatchInfo onlineMatchInfo(bool bot);
    // The loading percentage (at most 100) while a loader that reports is working.
    virtual void reportLoadingProgress(int percent);

    // ---- Platform: adverts and sharing.
    virtual void showAdOnPause();
    virtual void showInterstitial();
    // Shares on the network and reports whether it succeeded (at once or later); without it nothing is
    // shared.
    virtual void share(const std::string& network, std::function<void(bool success)> done);
    // A rewarded video; `done` hears whether it was watched to its end (the reward is due), at once or later.
    // Without adverts nothing is shown and done(false) is called at once.
    virtual void showRewardedVideo(std::function<void(bool rewarded)> done);

protected:
    // One log line per service and process.
    static void notBuilt(const char* service, const char* instead);
};

// A node that holds the services of what it shows (a scene, the main menu) or reaches them (a battle layer).
class GameServicesHolder
{
public:
    virtual ~GameServicesHolder() = default;
    // Null when this node has none: the search goes on to its parent.
    virtual GameServices* heldServices() const = 0;
};

// The services of the scene that `node` is in (walking up its parents); the unbuilt ones when none holds any.
GameServices& servicesOf(const eng::Node* node);
