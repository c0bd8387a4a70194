/*
 * Builds the battle's counter panel and drives its labels for the own side and for an opponent.
 * Setup loads an optional layout, finds the widgets by configurable paths, makes default ones for
 * missing own lives, money and waves, writes the current own values and subscribes last. Each
 * later change arrives through an observer whose flag picks the side, and it updates a label at
 * once or through a tagged counting action. Layout events can replace the default reaction to a
 * change of lives, and layout parameters decide how the waves are written. The observers capture
 * the raw node, so the destructor must remove them.
 */
#include "TowerDefenseBase/scenes/gamegs/ScoreNode.h"

#include "TowerDefenseBase/game/WaveGenerator.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/HudSupport.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "ml/ActionText.h"
#include "ml/ImageManager.h"
#include "ml/Text.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Actions.h"
#include "engine/ActionsEase.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <algorithm>

namespace
{

constexpr const char* kFontStroke = "fonts/font_stroke.fnt";
constexpr const char* kFontDefault = "fonts/font.fnt";
constexpr float kMoneyCountDuration = 0.2f;
constexpr float kScoreCountDuration = 1.f;
constexpr float kPulseScale = 1.5f;
constexpr float kPulseDuration = 0.5f;

std::string labelFont()
{
    // The stroked font is optional content; without its file the default font is used.
    return eng::FileUtils::getInstance()->isFileExist(kFontStroke) ? kFontStroke : kFontDefault;
}

// The waves text from a layout format: only "%d" (current, then total) and "%%" are expanded, so a format
// from a content file cannot read arguments that are not there.
std::string formatWaves(const std::string& format, int current, int total)
{
    // With current 3 and total 20, "%d/%d" becomes "3/20" and "%d%%" becomes "3%". A third "%d",
    // another letter after the percent sign or a percent sign at the very end is copied as it
    // stands.
    std::string out;
    int used = 0;
    for (size_t i = 0; i < format.size(); ++i)
    {
        // The length check keeps the look at the next character inside the text.
        if (format[i] == '%' && i + 1 < format.size())
        {
            const char next = format[i + 1];
            if (next == '%')
            {
                out += '%';
                ++i;
                continue;
            }
            if (next == 'd' && used < 2)
            {
                out += toStr(used == 0 ? current : total);
                ++used;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

void setImage(eng::Sprite* sprite, const std::string& image)
{
    if (!sprite) return;
    // A registered sprite frame wins; otherwise the same name is used as the path of a texture
    // file.
    if (eng::SpriteFrame* frame = ImageManager::shared()->spriteFrame(image))
        sprite->setSpriteFrame(frame);
    else
        sprite->setTexture(image);
}

} // namespace

IntrusivePtr<ScoreNode> ScoreNode::create(GameLayer* layer, const std::string& layout)
{
    auto node = make_intrusive<ScoreNode>();
    return node->init(layer, layout) ? node : nullptr;
}

ScoreNode::ScoreNode() = default;

ScoreNode::~ScoreNode()
{
    unsubscribe();
}

Text* ScoreNode::findText(const std::string& param, const std::string& fallback)
{
    // A node of another kind ends as null, just like a missing one. For the own lives, money and
    // waves init then builds a default label.
    return dynamic_cast<Text*>(findNode(param, fallback));
}

eng::Node* ScoreNode::findNode(const std::string& param, const std::string& fallback)
{
    const std::string path = getParamCollection().get(param, fallback);
    // An empty path answers null at once and is never passed to the child search.
    return path.empty() ? nullptr : getChildByPath(path);
}

IntrusivePtr<Text> ScoreNode::buildLabel(const std::string& name, const eng::Vec2& position,
                                         const std::string& icon, const std::string& iconName,
                                         const eng::Vec2& iconPosition)
{
    IntrusivePtr<Text> label = Text::create(labelFont(), "0");
    if (label)
    {
        label->setName(name);
        // The anchor is at the left middle, so a longer number grows to the right, away from the
        // icon that init places at a smaller x.
        label->setAnchorPoint(eng::Vec2(0.f, 0.5f));
        label->setScale(0.5f);
        label->setPosition(position);
        addChild(label, 1);
    }
    const std::string image = hud::imageFolder() + icon;
    // The icon is handled apart from the label: one that the layout already has under this name is
    // kept, and a missing image costs only the icon and a log line.
    if (!getChildByName(iconName))
    {
        if (hud::imageExists(image))
        {
            IntrusivePtr<eng::Sprite> sprite = ImageManager::sprite(image);
            sprite->setName(iconName);
            sprite->setPosition(iconPosition);
            addChild(sprite, 1);
        }
        else
            eng::log("ScoreNode: the icon [%s] is missing", image.c_str());
    }
    return label;
}

bool ScoreNode::init(GameLayer* layer, const std::string& layout)
{
    if (!eng::Node::init()) return false;
    _layer = layer;
    // A null layer is accepted. The node then has no board, listens to no wave counter and treats
    // the game mode as normal.
    _board = layer ? layer->getGameBoard() : nullptr;

    if (!layout.empty())
    {
        if (eng::FileUtils::getInstance()->isFileExist(layout))
        {
            xmlLoader::DirectoryBooking booking(this);
            xmlLoader::load(this, layout);
        }
        else
            eng::log("ScoreNode: layout [%s] not found; the counters are built with defaults",
                     layout.c_str());
    }

    _waves = findText("pathto_waves", "waves");
    _health = findText("pathto_health", "health");
    _healthIcon = findNode("pathto_healthicon", "healthicon");
    _gold = findText("pathto_gold", "gold");
    _score = findText("pathto_survivalscore", "survivalscore");
    _healthOpponent = findText("pathto_health_opponent", "health");
    _healthIconOpponent = findNode("pathto_healthicon_opponent", "healthicon");
    _goldOpponent = findText("pathto_gold_opponent", "gold");
    _scoreOpponent = findText("pathto_survivalscore_opponent", "survivalscore");
    // The mere presence of this parameter switches the endless modes from the infinity sign to a
    // text format.
    _infinityIconAllowed = !getParamCollection().isExist("waves_format_infinity");

    if (!_health)
        _health = buildLabel("health", eng::Vec2(85.f, -25.f), "icon_lifes.png", "health_icon",
                             eng::Vec2(62.f, -30.f));
    if (!_gold)
        _gold = buildLabel("gold", eng::Vec2(190.f, -25.f), "icon_gold1.png", "gold_icon",
                           eng::Vec2(162.f, -30.f));
    if (!_waves)
        _waves = buildLabel("waves", eng::Vec2(85.f, -70.f), "icon_wave1.png", "waves_icon",
                            eng::Vec2(62.f, -75.f));
    // A second try after the labels are built: buildLabel may just have made this icon, under a
    // name the first lookup did not use by default.
    if (!_healthIcon) _healthIcon = getChildByName("health_icon");

    if (eng::FileUtils::getInstance()->isFileExist(kScoresLayout))
    {
        xmlLoader::DirectoryBooking booking(this);
        xmlLoader::load(this, kScoresLayout);
    }

    // Show what the counters hold now; later changes arrive through the subscriptions.
    ScoreCounter* counters = ScoreCounter::shared();
    // Storing the first amount lets on_change_money drop a callback that repeats it. Money and
    // lives are held at 0 or above, while the score is written as it is.
    _money[0] = std::max(0, counters->getMoney(ScoreId::battleMoney));
    if (_gold) _gold->setString(toStr(_money[0]));
    if (_health) _health->setString(toStr(std::max(0, counters->getMoney(ScoreId::lives))));
    if (_score) _score->setString(toStr(counters->getMoney(ScoreId::battleScore)));
    subscribe();
    return true;
}

void ScoreNode::subscribe()
{
    // One id serves all the counters, so unsubscribe can take this node out again without keeping
    // the callbacks. The lists in the two methods have to match, or a counter would go on calling
    // a destroyed node.
    const int id = getObjectId();
    ScoreCounter* counters = ScoreCounter::shared();
    counters->observer(ScoreId::battleMoney).add(id, [this](int v) { on_change_money(v, false); });
    counters->observer(ScoreId::lives).add(id, [this](int v) { on_change_lifes(v, false); });
    counters->observer(ScoreId::battleScore).add(id, [this](int v) { updateSurvivalScore(v, false); });
    counters->observer(ScoreId::opponentMoney).add(id, [this](int v) { on_change_money(v, true); });
    counters->observer(ScoreId::opponentLives).add(id, [this](int v) { on_change_lifes(v, true); });
    counters->observer(ScoreId::opponentScore).add(id, [this](int v) { updateSurvivalScore(v, true); });
    if (_board)
        _board->getWaveGenerator().getObserverWaveCounter().add(id, [this](int current, int total)
                                                                { updateWaves(current, total); });
}

void ScoreNode::unsubscribe()
{
    // The destructor leads here even when init stopped early, so the id may never have been added.
    const int id = getObjectId();
    ScoreCounter* counters = ScoreCounter::shared();
    for (unsigned index : {ScoreId::battleMoney, ScoreId::lives, ScoreId::battleScore, ScoreId::opponentMoney,
                           ScoreId::opponentLives, ScoreId::opponentScore})
        counters->observer(index).remove(id);
    if (_board) _board->getWaveGenerator().getObserverWaveCounter().remove(id);
}

void ScoreNode::updateWaves(int current, int total)
{
    const GameMode mode = _board ? _board->getGameMode() : GameMode::normal;
    const bool endless = mode == GameMode::survival || mode == GameMode::online;
    ParamCollection& params = getParamCollection();
    // Normal play always takes the text branch, and so do the endless modes when the layout gives
    // them a format. Only endless modes without one go on to the infinity sign.
    if (!_infinityIconAllowed || !endless)
    {
        const std::string format = params.get(endless ? "waves_format_infinity" : "waves_format", "%d/%d");
        const std::string text = formatWaves(format, current, total);
        // A format that expands to nothing leaves the label as it was.
        if (_waves && !text.empty()) _waves->setString(text);
        return;
    }
    const std::string image = hud::imageFolder() + "icon_wave_inf.png";
    if (hud::imageExists(image))
    {
        // The number gives way to the picture. Every new wave repeats these steps with the same
        // result, so no state has to remember that the switch was made.
        if (_waves) _waves->setVisible(false);
        if (auto* icon = dynamic_cast<eng::Sprite*>(getChildByName("waves_icon")))
        {
            setImage(icon, image);
            icon->setAnchorPoint(eng::Vec2(0.25f, 0.5f));
        }
    }
    else if (_waves)
    {
        // A sideways eight stands for infinity.
        _waves->setString("8");
        _waves->setRotation(90.f);
        _waves->setAnchorPoint(eng::Vec2(0.2f, -0.3f));
    }
}

void ScoreNode::on_change_money(int value, bool opponent)
{
    const int key = opponent ? 10 : 0;
    auto it = _money.find(key);
    // An unchanged amount returns before the running count is touched, so the animation does not
    // start over.
    if (it != _money.end() && it->second == value) return;
    const int shown = std::max(0, value);
    // The amount is remembered even when this side has no label.
    _money[key] = shown;
    Text* label = getGoldLabel(opponent);
    if (!label) return;
    // Two counts on one label would write over each other, so the old one goes first.
    label->stopActionByTag(kMoneyCountTag);
    eng::Action* count = ActionText::create(kMoneyCountDuration, static_cast<float>(shown));
    count->setTag(kMoneyCountTag);
    label->runAction(count);
}

void ScoreNode::on_change_lifes(int value, bool opponent)
{
    if (Text* label = getHealthLabel(opponent)) label->setString(toStr(std::max(0, value)));
    // A true answer means the panel's own event took over, and the default pulse is left out. Any
    // change of the lives comes through here, a gain as well as a loss.
    if (runEvent("onPlayerDamaged")) return;
    pulse(getHealthLabel(opponent));
    pulse(getHealthIcon(opponent));
}

void ScoreNode::pulse(eng::Node* node)
{
    // The resting size is read from the node itself, so a second pulse must not start during the
    // first. A node of scale 0.5 swells to 0.75; a pulse begun at that moment would take 0.75 as
    // the size to return to.
    if (!node || node->getActionByTag(kPulseTag)) return;
    const float sx = node->getScaleX();
    const float sy = node->getScaleY();
    eng::Action* action = eng::Sequence::create(
        eng::EaseBackInOut::create(eng::ScaleTo::create(kPulseDuration, sx * kPulseScale, sy * kPulseScale)),
        eng::EaseBackInOut::create(eng::ScaleTo::create(kPulseDuration, sx, sy)));
    action->setTag(kPulseTag);
    node->runAction(action);
}

void ScoreNode::updateSurvivalScore(int value, bool opponent)
{
    Text* label = getSurvivalScoreLabel(opponent);
    if (!label) return;
    // The opponent's score jumps to its value, while the own one counts there over one second.
    if (opponent)
    {
        label->setString(toStr(value));
        return;
    }
    label->stopActionByTag(kScoreCountTag);
    eng::Action* count = ActionText::create(kScoreCountDuration, static_cast<float>(value));
    count->setTag(kScoreCountTag);
    label->runAction(count);
}

void ScoreNode::setVisibleSurvivalScore(bool on)
{
    runEvent(on ? "show_survival" : "hide_survival");
}

void ScoreNode::displayName(const std::string& name, bool opponent)
{
    const char* param = opponent ? "pathto_nickname_opponent" : "pathto_nickname";
    // The parameter name doubles as the default path, so a layout may simply name the label
    // "pathto_nickname" and needs no parameter.
    const std::string path = getParamCollection().get(param, param);
    // Nicknames come from the server: shown as plain text, never as macros or language keys.
    if (auto* label = dynamic_cast<Text*>(getChildByPath(path))) label->setString(macros::outsideText(name));
}
