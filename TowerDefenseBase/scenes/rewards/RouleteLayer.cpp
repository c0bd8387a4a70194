/*
 * Runs a prize wheel paid for with tickets, and a node that opens it by itself once the player
 * holds enough of them. The layout supplies awards and weights, from which the wheel's icons are
 * built. A spin draws the field first, takes the price, and then plays a turn that ends on the
 * drawn field. The index drawn stays in _selected, which links the turn, the congratulation window
 * and the payment. The award is paid only when the "get" callback runs, not when the wheel stops.
 */
#include "TowerDefenseBase/scenes/rewards/RouleteLayer.h"

#include "TowerDefenseBase/scenes/DialogLayer.h"
#include "TowerDefenseBase/scenes/rewards/RewardSupport.h"
#include "TowerDefenseBase/scenes/shop/ShopSupport.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/Language.h"
#include "ml/SmartScene.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Actions.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/FileUtils.h"
#include "engine/RenderTexture.h"
#include "engine/Scene.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>

namespace
{

// The icon layout of a field and its macros.
std::string iconFile(const Award& award, const std::string& prefix)
{
    switch (award.type())
    {
    case Award::score:
        return RouleteLayer::kDirectory + prefix + "award_crystals.xml";
    case Award::towerUpgrade:
        return RouleteLayer::kDirectory + prefix + "award_towerpoint.xml";
    case Award::heroPoint:
        return RouleteLayer::kDirectory + prefix + "award_heropoint.xml";
    case Award::bonus:
        return RouleteLayer::kDirectory + prefix + "award_bonus.xml";
    }
    return std::string();
}

// Fills in the macros for the layout that iconFile() picks for the same award. A new award kind
// needs a branch in both functions; without one here it gets an empty list.
std::vector<std::pair<std::string, std::string>> iconMacros(const Award& award)
{
    if (auto* score = dynamic_cast<const AwardScore*>(&award))
        return {{"score", score->getScoreName()}, {"count", toStr(score->getCount())}};
    if (auto* tower = dynamic_cast<const AwardTowerUpgrade*>(&award))
    {
        const std::string name = tower->getTowerName().empty() ? "gun" : tower->getTowerName();
        return {{"towername", name}, {"count", "1"}};
    }
    if (auto* hero = dynamic_cast<const AwardHeroPoint*>(&award))
        return {{"count", toStr(hero->getPoints())}};
    if (auto* bonus = dynamic_cast<const AwardBonus*>(&award))
        return {{"index", toStr(bonus->getBonusIndex())}, {"count", toStr(bonus->getCount())}};
    return {};
}

} // namespace

IntrusivePtr<RouleteLayer> RouleteLayer::create()
{
    auto layer = make_intrusive<RouleteLayer>();
    return layer->init() ? layer : nullptr;
}

RouleteLayer::RouleteLayer() = default;
RouleteLayer::~RouleteLayer() = default;

bool RouleteLayer::init()
{
    if (!LayerExt::init()) return false;
    if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
    {
        eng::log("RouleteLayer: layout [%s] is missing; no roulette", kLayout);
        return false;
    }
    // Loading comes before buildWheel(), because the radius, awards and weights reach the layer
    // through loadXmlEntity() and the wheel node is looked up among the loaded children.
    NodeExt::load(kLayout);
    setName("roulete");
    auto* keys = eng::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](eng::KeyCode key, eng::Event*)
    {
        if (key == eng::KeyCode::BACK && isRunning()) disappearance();
    };
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    buildWheel();
    runEvent("onenter");
    return true;
}

bool RouleteLayer::loadXmlEntity(const std::string& name, const pugi::xml_node& element)
{
    if (name == "wheel")
    {
        _radius = element.attribute("radius").as_float(0.f);
        // The awards are replaced but the weights are appended, so _weights has to be empty at
        // this point for index i to mean the same field in both lists.
        _awards = rewards::readAwards(element.child("awards"), kLayout, &_weights);
        return true;
    }
    return LayerExt::loadXmlEntity(name, element);
}

bool RouleteLayer::setProperty(const std::string& name, const std::string& value)
{
    if (name == "usedialog")
    {
        // The dialog needs both the layout's property and the "useDialogs" setting; otherwise
        // spin() shows the message window when tickets are short.
        _useDialog = strToBool(value) && Config::shared()->get<bool>("useDialogs");
        return true;
    }
    return LayerExt::setProperty(name, value);
}

MenuCallback RouleteLayer::get_callback_by_description(const std::string& description)
{
    if (description == "spin") return [this](eng::Ref*) { spin(); };
    if (description == "get") return [this](eng::Ref*) { getAward(); };
    if (description == "not_enought_ok") return [this](eng::Ref*) { closeNotEnought(); };
    if (description == "close") return [this](eng::Ref*) { disappearance(); };
    return LayerExt::get_callback_by_description(description);
}

float RouleteLayer::angleOf(int index) const
{
    // Eight fields are 45 degrees apart; other counts share the circle the same way.
    const float count = _awards.empty() ? 8.f : static_cast<float>(_awards.size());
    // With eight fields, index 3 gives 135 degrees. The size of _awards sets the spacing, so
    // entries must not be erased while the wheel is in use.
    return 360.f / count * static_cast<float>(index);
}

void RouleteLayer::buildWheel()
{
    eng::Node* wheel = getChildByPath("wheel");
    if (!wheel || _awards.empty())
    {
        eng::log("RouleteLayer: [%s] has no node \"wheel\" or no award; the wheel is empty", kLayout);
        return;
    }
    std::vector<eng::Vec2> points;
    const auto count = static_cast<unsigned>(_awards.size());
    computePointsByRadius(points, _radius, count, -90.f);
    for (unsigned i = 0; i < count; ++i)
    {
        // Each entry must be non-null here. That holds during init(), since readAwards() drops
        // unknown types and getAward() clears entries only later.
        const Award& award = *_awards[i];
        IntrusivePtr<eng::Node> icon;
        {
            // The inner block ends the macros and the booking as soon as this icon is loaded,
            // before the next field sets its own values.
            macros::Temporal scope(iconMacros(award));
            xmlLoader::DirectoryBooking booking(this);
            icon = xmlLoader::load_node(iconFile(award, ""));
        }
        if (!icon)
        {
            // The field only lacks its picture: it keeps its weight and can still be drawn.
            eng::log("RouleteLayer: field %u has no icon layout [%s]", i, iconFile(award, "").c_str());
            continue;
        }
        icon->setName("award" + toStr(static_cast<int>(i)));
        // Around the middle of the wheel's picture.
        const eng::Size size = wheel->getContentSize();
        icon->setPosition(points[i] + eng::Vec2(size.width / 2.f, size.height / 2.f));
        // Turned back by the field's own angle, so the icon stands upright when the wheel stops on
        // it: field 2 of 8 has -90, and the wheel comes to rest at 90. The angle is cut to whole
        // degrees, so with 7 fields the first step is -51.
        icon->setRotation(static_cast<float>(static_cast<int>(-360.f / static_cast<float>(count) * i)));
        wheel->addChild(icon.ptr());
    }
}

int RouleteLayer::generateAward()
{
    _selected = rewards::weightedPick(_weights);
    return _selected;
}

bool RouleteLayer::spin()
{
    if (_spinning) return false;
    ScoreCounter* scores = ScoreCounter::shared();
    if (scores->getMoney(ScoreId::tickets) < kPrice)
    {
        if (_useDialog)
            showNotEnoughtDialog();
        else
            showNotEnoughtMessage();
        return false;
    }
    // A wheel whose fields all weigh nothing cannot stop anywhere: it does not turn and costs nothing.
    if (generateAward() < 0)
    {
        eng::log("RouleteLayer: [%s]: no field has a weight; the wheel does not turn", kLayout);
        return false;
    }
    // The price is taken and saved before the wheel moves, so closing the game during the turn
    // does not return the ticket. The field is already drawn by now; the turn only shows it.
    scores->subMoney(ScoreId::tickets, kPrice, true, "roulete");
    UserData::shared()->save();
    scheduleUpdate();
    _spinning = true;

    eng::Node* wheel = getChildByPath("wheel");
    const float angle = angleOf(_selected);
    // Four whole turns from where the wheel rests, then on to the field.
    const float rest = wheel ? std::fmod(std::fmod(wheel->getRotation(), 360.f) + 360.f, 360.f) : 0.f;
    // The double fmod brings negative angles into 0 to 360 as well. From rest at 270 to a field at
    // 135 the difference is -135, so onward is 225 and the turn 1665; 270 + 1665 = 1935, which is
    // five whole turns plus 135.
    const float onward = std::fmod(std::fmod(angle - rest, 360.f) + 360.f, 360.f);
    IntrusivePtr<eng::Action> turn;
    {
        macros::Temporal scope({{"angle", toStr(static_cast<int>(angle))},
                                {"turn", toStr(1440.f + onward)},
                                {"angleTime", toStr(angle / 180.f)},
                                {"loopTime", toStr(kLoopTime)}});
        turn = xmlLoader::load_action_from_file(kSpinAction);
    }
    float duration = 0.f;
    // Without a finite action the duration stays 0, and stop() is still reached through the
    // sequence below, so the layer does not remain in the spinning state.
    if (auto* finite = dynamic_cast<eng::FiniteTimeAction*>(turn.ptr())) duration = finite->getDuration();
    if (wheel && turn)
    {
        wheel->setRotation(rest);
        wheel->runAction(turn.ptr());
    }
    IntrusivePtr<RouleteLayer> self(this);
    // Runs on the layer and not on the wheel, so the spin also ends when there is no wheel node.
    // The captured reference keeps the layer alive for the callback.
    runAction(eng::Sequence::create(eng::DelayTime::create(duration),
                                    eng::CallFunc::create(
                                        [self]()
                                        {
                                            AudioEngine::shared()->playEffect(kSoundTada);
                                            self->stop();
                                        })));
    // Ticks slow at the start and at the end of the turn; too short a turn has none.
    const int ticks = static_cast<int>(duration * 180.f / 45.f - 2.f);
    // At least two ticks are needed so that half is 1 or more, as it is the divisor below.
    if (ticks >= 2)
    {
        const int half = ticks / 2;
        float at = 0.f;
        for (int i = 0; i < ticks; ++i)
        {
            // The shape falls from 1 at the first tick to 0 in the middle and rises again, and its
            // cube stretches the gaps at both ends. A 5 second turn has 18 ticks: the first gap is
            // 1.9 * 5 / 18, about 0.53 seconds, the middle one about 0.14, and the last tick
            // sounds at about 4.3 seconds.
            const float shape = std::abs(static_cast<float>(i - half)) / static_cast<float>(half);
            at += (shape * shape * shape * 1.4f + 0.5f) * duration / static_cast<float>(ticks);
            runAction(eng::Sequence::create(
                eng::DelayTime::create(at),
                eng::CallFunc::create([]() { AudioEngine::shared()->playEffect(kSoundRouletteTick); })));
        }
    }
    runEvent("onspin");
    return true;
}

// Clears _spinning first, so a handler of "onstop" may already close the layer or spin again.
// _selected is left alone because the congratulation window and getAward() still need it.
void RouleteLayer::stop()
{
    unscheduleUpdate();
    _spinning = false;
    runEvent("onstop");
    showCongratulationMessage();
}

IntrusivePtr<LayerExt>
RouleteLayer::loadWindow(const std::string& file,
                         const std::vector<std::pair<std::string, std::string>>& values)
{
    if (!eng::FileUtils::getInstance()->isFileExist(file))
    {
        eng::log("RouleteLayer: [%s] is missing", file.c_str());
        return nullptr;
    }
    // Both objects live until the function returns, so they cover the whole loading of the window.
    macros::Temporal scope(values);
    xmlLoader::DirectoryBooking booking(this);
    IntrusivePtr<LayerExt> window = xmlLoader::load_node<LayerExt>(file, "layerext");
    if (!window) eng::log("RouleteLayer: [%s] builds no window", file.c_str());
    return window;
}

// Accepts null, so the result of loadWindow() can be passed on unchecked. "onenter" runs only
// after the window has been put on a scene.
void RouleteLayer::pushWindow(LayerExt* window)
{
    if (!window) return;
    if (SmartScene* scene = getSmartScene())
        scene->pushLayer(window, true);
    else if (!shop::pushOnRunningScene(window))
        return;
    window->runEvent("onenter");
}

void RouleteLayer::showCongratulationMessage()
{
    if (_selected < 0 || static_cast<size_t>(_selected) >= _awards.size()) return;
    const IntrusivePtr<Award>& award = _awards[static_cast<size_t>(_selected)];
    std::vector<std::pair<std::string, std::string>> values;
    // An entry is null once getAward() has paid it; the window then shows the empty picture.
    if (award)
    {
        values = iconMacros(*award);
        values.emplace_back("path_to_award_icon", iconFile(*award, "congratulation_"));
    }
    else
        values.emplace_back("path_to_award_icon", std::string(kDirectory) + "congratulation_empty.xml");
    _congratulation = loadWindow(kCongratulation, values);
    pushWindow(_congratulation.ptr());
}

void RouleteLayer::getAward()
{
    // Holds the layer through the events below, since "onexit" may drop the last other reference
    // while members are still used afterwards.
    IntrusivePtr<RouleteLayer> keep(this);
    if (_selected >= 0 && static_cast<size_t>(_selected) < _awards.size() &&
        _awards[static_cast<size_t>(_selected)])
    {
        _awards[static_cast<size_t>(_selected)]->get();
        // A field gives once per window.
        _awards[static_cast<size_t>(_selected)] = nullptr;
        // A zero weight keeps weightedPick() from choosing the emptied field again. The entry
        // itself stays in the list, so the other fields keep their indexes and angles.
        _weights[static_cast<size_t>(_selected)] = 0;
        UserData::shared()->save();
    }
    runEvent("onrecv");
    runEvent("onexit");
    if (_congratulation)
    {
        // When runEvent() returns false, the window is removed directly.
        if (!_congratulation->runEvent("onexit")) _congratulation->removeFromParent();
        _congratulation = nullptr;
    }
}

void RouleteLayer::showNotEnoughtMessage()
{
    _notEnough = loadWindow(kNotEnough, {{"price", toStr(kPrice)}});
    pushWindow(_notEnough.ptr());
}

void RouleteLayer::showNotEnoughtDialog()
{
    DialogLayer::createAndRun(kDialog, [](bool) {});
}

void RouleteLayer::closeNotEnought()
{
    if (!_notEnough) return;
    IntrusivePtr<LayerExt> window = _notEnough;
    // The member is cleared before the event runs, so a repeated press returns early, while the
    // local reference keeps the window alive to the end.
    _notEnough = nullptr;
    if (!window->runEvent("onexit")) window->removeFromParent();
}

void RouleteLayer::disappearance()
{
    // The wheel cannot be left while it turns: the price is already paid and the award has not
    // been shown. The back key and the "close" callback both pass through here.
    if (_spinning) return;
    IntrusivePtr<RouleteLayer> keep(this);
    if (!runEvent("onexit")) removeFromParent();
}

// ---- RouleteActivatorNode
// -------------------------------------------------------------------------------------------

IntrusivePtr<RouleteActivatorNode> RouleteActivatorNode::create()
{
    auto node = make_intrusive<RouleteActivatorNode>();
    return node->init() ? node : nullptr;
}

RouleteActivatorNode::RouleteActivatorNode() = default;

RouleteActivatorNode::~RouleteActivatorNode()
{
    // The observer's callback holds a bare pointer to this node, so it must be removed, under the
    // same id, before the node is gone.
    ScoreCounter::shared()->observer(ScoreId::tickets).remove(getObjectId());
}

bool RouleteActivatorNode::init()
{
    if (!eng::Node::init()) return false;
    NodeExt::init();
    ScoreCounter::shared()
        ->observer(ScoreId::tickets)
        .add(getObjectId(), [this](int count) { onChangeTicketsCount(count); });
    // The present count is passed in by hand, so a player who already holds enough tickets arms
    // the node at once.
    onChangeTicketsCount(ScoreCounter::shared()->getMoney(ScoreId::tickets));
    return true;
}

// Sets a latch: a count below the price leaves _armed as it was. Outside developer mode only the
// callback in onEnter() clears it.
void RouleteActivatorNode::onChangeTicketsCount(int count)
{
    // A developer in test mode opens the roulette by hand.
    if (DebugIDs::shared()->isDeveloperMode())
        _armed = false;
    else if (count >= RouleteLayer::kPrice)
        _armed = true;
}

void RouleteActivatorNode::onEnter()
{
    eng::Node::onEnter();
    IntrusivePtr<RouleteActivatorNode> self(this);
    // Opening is left to an action, so it happens after onEnter() has returned, and _armed is read
    // at that later moment.
    runAction(eng::CallFunc::create(
        [self]()
        {
            if (!self->_armed) return;
            // Cleared before the roulette is created, so one arming gives one attempt, even if
            // create() returns null or the running scene is not a SmartScene.
            self->_armed = false;
            if (IntrusivePtr<RouleteLayer> roulette = RouleteLayer::create())
            {
                if (auto* scene = dynamic_cast<SmartScene*>(eng::Director::getInstance()->getRunningScene()))
                    scene->pushLayer(roulette.ptr(), true);
            }
        }));
}
