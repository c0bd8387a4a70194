/*
 * Shows the window for a finished level, with a layout chosen by game mode and result. init hands
 * the battle's numbers to the layout as macros, asks for online statistics where they apply and
 * adds the score layer. After the first onEnter a delayed call reports the result to the battle
 * services. From there the buttons lead to restart or exit, and both treat a defeat during a
 * running hero trial differently from other results.
 */
#include "TowerDefenseBase/scenes/gamegs/LevelStatisticLayer.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/scenes/gamegs/BattleWindowsServices.h"
#include "TowerDefenseBase/scenes/gamegs/FinalLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/ScoreLayer.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Config.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Actions.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/RenderTexture.h"
#include "engine/Scene.h"

namespace
{

// Compared with the game mode as a plain int; it selects the online layouts, lifts the level limit
// for heroes and turns on the statistic requests.
constexpr int kOnlineMode = 4;

} // namespace

// Online play has no neutral layout, so each online result other than a defeat gets the victory
// one. Offline, any value that is neither defeat nor neutral also ends at victory.
std::string LevelStatisticLayer::layoutFile(int mode, int result)
{
    std::string name;
    if (mode == kOnlineMode)
        name = result == kDefeat ? "online_defeat2.xml" : "online_victory2.xml";
    else if (result == kDefeat)
        name = "defeat2.xml";
    else if (result == kNeutral)
        name = "neutral2.xml";
    else
        name = "victory2.xml";
    return std::string(kFolder) + name;
}

IntrusivePtr<LevelStatisticLayer> LevelStatisticLayer::create(GameScene* scene, int result, int gold,
                                                              int tickets, int pay,
                                                              const FinishLevelParams& record)
{
    auto layer = make_intrusive<LevelStatisticLayer>();
    if (!layer->init(scene, result, gold, tickets, pay, record)) layer.reset(nullptr);
    return layer;
}

LevelStatisticLayer::LevelStatisticLayer() = default;

LevelStatisticLayer::~LevelStatisticLayer() = default;

// The board's mode comes first and the scene's own value serves when no board exists. Without a
// scene the answer is 1.
int LevelStatisticLayer::mode() const
{
    if (!_scene) return 1;
    if (GameLayer* layer = _scene->getGameLayer())
        if (GameBoard* board = layer->getGameBoard()) return static_cast<int>(board->getGameMode());
    return static_cast<int>(_scene->getLevelMode());
}

// Same order as mode(): board, then scene, then 0 when there is no scene.
int LevelStatisticLayer::levelIndex() const
{
    if (!_scene) return 0;
    if (GameLayer* layer = _scene->getGameLayer())
        if (GameBoard* board = layer->getGameBoard()) return board->getCurrentLevelIndex();
    return _scene->getLevelIndex();
}

bool LevelStatisticLayer::init(GameScene* scene, int result, int gold, int tickets, int pay,
                               const FinishLevelParams& record)
{
    if (!LayerExt::init()) return false;
    _scene = scene;
    _result = result;

    const int gameMode = mode();
    const int level = levelIndex();
    // Chosen and checked before anything is loaded, so a missing file makes init fail and create
    // return null instead of an empty window.
    _layout = layoutFile(gameMode, result);
    if (!eng::FileUtils::getInstance()->isFileExist(_layout))
    {
        eng::log("LevelStatisticLayer: layout [%s] is missing; the result window is not shown",
                 _layout.c_str());
        return false;
    }

    Config* config = Config::shared();
    const int maxStars = battlewindows::servicesFor(_scene, this).maxStars(0, gameMode);
    // Online battles show heroes at any level, other modes from "minLevelHero" on; "useHero"
    // switches them off in both cases.
    const bool withHeroes = config->get<bool>("useHero") &&
                            (gameMode == kOnlineMode || level >= config->get<int>("minLevelHero"));
    macros::Temporal::Pairs values = {
        {"awardgold", toStr(gold)},
        {"awardtickets", toStr(tickets)},
        {"costfuel", toStr(pay)},
        {"waves_count", toStr(record.wavesFinished)},
        {"zombies_count", toStr(record.creepsKilled)},
        {"score_count", toStr(record.score)},
        {"with_heroes", toStr(withHeroes)},
        {"player_name", battlewindows::playerName(battlewindows::servicesFor(_scene, this))},
        {"player_score", toStr(battlewindows::servicesFor(_scene, this).playerScore())},
    };
    // Stars count from 1. With three possible stars and two earned, star1 and star2 become visible
    // and star3 does not.
    for (int i = 1; i <= maxStars; ++i)
        values.push_back({"star" + toStr(i) + "_visible", toStr(i <= record.stars)});
    {
        // The macros last as long as this object, so the layout must be loaded inside the block.
        macros::Temporal macrosDuringLoad(values);
        load(_layout);
    }
    // The layout's entry runs here, with the window built; the first entry must not run it again.
    runEvent("appearance");

    if (gameMode == kOnlineMode)
    {
        // The layout names its own label paths. An empty path or a child that is no Label leaves
        // the pointer null, and multiplayerOnStatistic then skips it.
        const ParamCollection& params = getParamCollection();
        const std::string localPath = params.get("local_win_count");
        const std::string opponentPath = params.get("opponent_win_count");
        _localWinCount = localPath.empty() ? nullptr : dynamic_cast<eng::Label*>(getChildByPath(localPath));
        _opponentWinCount =
            opponentPath.empty() ? nullptr : dynamic_cast<eng::Label*>(getChildByPath(opponentPath));
        // The answers keep the window alive until they arrive.
        IntrusivePtr<LevelStatisticLayer> keep(this);
        // One request for the local player and one for the opponent; own is captured by value, so
        // each answer reaches its own label in whatever order they arrive.
        for (bool own : {true, false})
            battlewindows::servicesFor(_scene, this)
                .requestStatistic(own, [keep, own](bool ok, const OnlinePlayerInfo& info)
                                  { keep->multiplayerOnStatistic(ok, info, own); });
    }

    ScoreLayer::addToScene(eng::Director::getInstance()->getRunningScene());
    return true;
}

void LevelStatisticLayer::appearance()
{
    // Already run by init.
}

void LevelStatisticLayer::onEnter()
{
    // Copied before the base call, which can change the flag; nothing in this method updates it.
    const bool first = _firstEnter;
    LayerExt::onEnter();
    // Once: a window re-entered after a shop closed must not offer the hero trial again.
    if (!first) return;
    IntrusivePtr<LevelStatisticLayer> keep(this);
    // The lambda holds a reference, so the window still exists when the delay ends. A neutral
    // result is reported as no victory.
    runAction(eng::Sequence::create(eng::DelayTime::create(kShownDelay),
                                    eng::CallFunc::create(
                                        [keep]()
                                        {
                                            battlewindows::servicesFor(keep->_scene, keep.ptr())
                                                .statisticShown(keep->_scene, keep->_result == kVictory);
                                        })));
}

MenuCallback LevelStatisticLayer::get_callback_by_description(const std::string& description)
{
    if (description == "restart") return [this](eng::Ref*) { restart(); };
    if (description == "close") return [this](eng::Ref*) { exit(); };
    return LayerExt::get_callback_by_description(description);
}

bool LevelStatisticLayer::setProperty(const std::string& name, const std::string& value)
{
    if (name == "usedialog")
    {
        // Read later by onNotEnought, which picks between the dialog and opening the shop
        // directly.
        _useDialog = strToBool(value);
        return true;
    }
    return LayerExt::setProperty(name, value);
}

void LevelStatisticLayer::multiplayerOnStatistic(bool ok, const OnlinePlayerInfo& info, bool own)
{
    // A failed request leaves the label with the text the layout gave it.
    if (!ok) return;
    eng::Label* label = own ? _localWinCount : _opponentWinCount;
    if (label) label->setString(toStr(info.score));
}

// A defeat during an active hero trial just removes this window and does not restart the level
// from here. Otherwise the scene decides: when tryRestartLevel returns false, the window stays
// open. The extra reference keeps the object valid while it is being removed.
void LevelStatisticLayer::restart()
{
    if (!_scene) return;
    IntrusivePtr<LevelStatisticLayer> keep(this);
    if (_result == kDefeat && battlewindows::servicesFor(_scene, this).isHeroTestDriveActive(_scene))
    {
        removeFromParent();
        return;
    }
    if (_scene->tryRestartLevel(this)) destroySelf();
}

void LevelStatisticLayer::exit()
{
    if (!_scene) return;
    // After a defeat the level cannot be closed from here while a hero trial is active.
    if (_result == kDefeat && battlewindows::servicesFor(_scene, this).isHeroTestDriveActive(_scene)) return;
    const int locations = UserData::shared()->get<int>(UserDataKey::locationsCount, 0);
    // Level indexes start at 0, so with 10 locations the last level is index 9, and 9 + 1 matches.
    // Winning it opens the final layer; if that cannot be created, the level closes as usual.
    if (_result == kVictory && levelIndex() + 1 == locations)
    {
        if (IntrusivePtr<FinalLayer> final = FinalLayer::create())
        {
            _scene->pushLayer(final.ptr(), true);
            return;
        }
    }
    _scene->closeLevel();
}

// Removes the score layer along with the window, since init added it to the scene and not to this
// layer. The reference keeps the object alive through removeFromParent.
void LevelStatisticLayer::destroySelf()
{
    IntrusivePtr<LevelStatisticLayer> keep(this);
    ScoreLayer::removeFromScene(_scene ? static_cast<eng::Scene*>(_scene)
                                       : eng::Director::getInstance()->getRunningScene());
    removeFromParent();
}

void LevelStatisticLayer::onNotEnought(int kind)
{
    // Kind 3 opens page 2 and every other kind page 1, both by way of the dialog and directly.
    const int page = kind == 3 ? 2 : 1;
    if (_useDialog)
        battlewindows::servicesFor(_scene, this).shopDialog(kNoFuelDialog, 1, page);
    else
        battlewindows::openSecondShop(battlewindows::servicesFor(_scene, this), _scene, 1, page);
}

// Goes straight to the base class's drawing. Calling this class's visit here would choose the blur
// branch again for as long as blur is on.
void LevelStatisticLayer::visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform,
                                       uint32_t flags)
{
    LayerExt::visit(renderer, transform, flags);
}

// Chooses the drawing path anew on each call, so switching blur on or off takes effect the next
// time the window is drawn.
void LevelStatisticLayer::visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
                                uint32_t parentFlags)
{
    if (getIsUseBlur())
        visitWithBlur(renderer, parentTransform, parentFlags);
    else
        LayerExt::visit(renderer, parentTransform, parentFlags);
}
