/*
 * Shows the player's currencies in a bar built from an xml layout and keeps it in step with the
 * shared score counters. Setup picks one of two layouts, finds the text nodes, fills them once
 * without animation and only then subscribes; a missing layout or required text ends in a null
 * bar. Later counter callbacks store a value and set a dirty flag, and the next frame update
 * writes the texts, directly or through a counting action. The callbacks capture the raw object
 * pointer, so the destructor has to drop the subscriptions.
 */
#include "TowerDefenseBase/scenes/gamegs/ScoreLayer.h"

#include "TowerDefenseBase/scenes/gamegs/BattleWindowsServices.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/support/ScoreByTime.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "ml/ActionText.h"
#include "ml/Config.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"

#include "engine/Action.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/MenuItem.h"
#include "engine/Scene.h"

namespace
{

// Tag of the counting action on a value text (a new count replaces a running one).
constexpr int kCountTag = 0x5c0e;
constexpr const char* kShopQueryPrefix = "shop:";

bool useFuel()
{
    return Config::shared()->get<bool>("useFuel");
}

} // namespace

IntrusivePtr<ScoreLayer> ScoreLayer::create()
{
    auto layer = make_intrusive<ScoreLayer>();
    if (!layer->init()) layer.reset(nullptr);
    return layer;
}

IntrusivePtr<ScoreLayer> ScoreLayer::addToScene(eng::Scene* scene)
{
    // The lookup by name keeps a scene to one bar. A caller that gets a pointer back knows that it
    // added the bar itself; null tells it that there is nothing of its own to remove.
    if (!scene || scene->getChildByName(kName)) return nullptr;
    IntrusivePtr<ScoreLayer> bar = create();
    if (bar) scene->addChild(bar.ptr(), kZOrder, kName);
    return bar;
}

void ScoreLayer::removeFromScene(eng::Scene* scene)
{
    if (!scene) return;
    if (eng::Node* bar = scene->getChildByName(kName)) bar->removeFromParent();
}

std::string ScoreLayer::timeText(int seconds)
{
    // Negative values give the same empty text as 0. There is no hour part, so 3700 seconds become
    // 61 minutes and 40 seconds, "61m 40s".
    if (seconds <= 0) return std::string();
    const int minutes = seconds / 60;
    const int rest = seconds % 60;
    std::string text;
    if (minutes != 0) text += toStr(minutes) + "m ";
    if (rest != 0) text += toStr(rest) + "s";
    return text;
}

ScoreLayer::ScoreLayer() = default;

ScoreLayer::~ScoreLayer()
{
    unsubscribe();
}

bool ScoreLayer::init()
{
    if (!eng::Layer::init() || !NodeExt::init()) return false;
    setName(kName);

    const bool fuelOn = useFuel();
    const std::string layout = fuelOn ? "ini/scorelayer_fuel.xml" : "ini/scorelayer.xml";
    if (!eng::FileUtils::getInstance()->isFileExist(layout))
    {
        eng::log("ScoreLayer: layout [%s] is missing; the currency bar is not shown", layout.c_str());
        return false;
    }
    // The load has to come before the lookups below, which search the children that the layout
    // creates.
    load(layout);

    const ParamCollection& params = getParamCollection();
    _fuelTimeAdvanced = getChildByPath(params.get("pathto_fueltimeadvanced", "fueltimeadvanced"));
    _gold = getChildByPath(params.get("pathto_gold", "valuegold"));
    _fuel = getChildByPath(params.get("pathto_fuel", "valuefuel"));
    _timer = getChildByPath(params.get("pathto_fueltime", "valuetime"));
    _star = getChildByPath(params.get("pathto_star", "valuestar"));
    _ticket = getChildByPath(params.get("pathto_ticket", "valueticket"));
    const std::pair<eng::Node*, const char*> required[] = {
        {_gold, "gold"}, {_fuel, "fuel"}, {_timer, "fuel timer"}, {_star, "star"}};
    for (const auto& [node, what] : required)
    {
        // The cast fails for a null node as well as for a node of another kind, so both are turned
        // down here. The code below uses the fuel and timer nodes without a null check and relies
        // on this loop; the ticket text and the advanced fuel time node stay optional.
        if (!dynamic_cast<eng::Label*>(node))
        {
            eng::log("ScoreLayer: layout [%s] has no %s text; the currency bar is not shown", layout.c_str(),
                     what);
            return false;
        }
    }

    ScoreCounter* counters = ScoreCounter::shared();
    // These calls run after the lookups because change_fuel also switches the visibility of the
    // timer nodes. They leave the texts alone and only mark the bar dirty, so one update call
    // below writes all of them.
    change_time(counters->getMoney(ScoreId::fuelTimer));
    change_fuel(counters->getMoney(ScoreId::fuel));
    change_real(counters->getMoney(ScoreId::gold));
    change_star(counters->getMoney(ScoreId::stars));
    change_ticket(counters->getMoney(ScoreId::tickets));
    // The first values are shown at once, never counted up.
    const bool useAction = _useAction;
    // showValue starts a counting action only while this flag is on. It is switched off for the
    // one manual update and then put back, so a value set by the layout is kept for later changes.
    _useAction = false;
    update(0.f);
    _useAction = useAction;

    if (auto* shop = dynamic_cast<eng::MenuItem*>(getChildByPath("menu/shop")))
        shop->setCallback([this](eng::Ref*) { cb_shop(); });
    if (!fuelOn)
    {
        _fuel->setVisible(false);
        _timer->setVisible(false);
        if (_fuelTimeAdvanced) _fuelTimeAdvanced->setVisible(false);
    }
    // Subscribing comes after the last failing return, so a bar whose setup failed has registered
    // no observers.
    subscribe();
    scheduleUpdate();
    return true;
}

void ScoreLayer::subscribe()
{
    // The flag pairs one registration with one removal. A second call adds no duplicates, and
    // unsubscribe does nothing for a bar that never got this far.
    if (_subscribed) return;
    _subscribed = true;
    ScoreCounter* counters = ScoreCounter::shared();
    const int id = getObjectId();
    counters->observer(ScoreId::fuelTimer).add(id, [this](int v) { change_time(v); });
    counters->observer(ScoreId::fuel).add(id, [this](int v) { change_fuel(v); });
    counters->observer(ScoreId::gold).add(id, [this](int v) { change_real(v); });
    counters->observer(ScoreId::stars).add(id, [this](int v) { change_star(v); });
    counters->observer(ScoreId::tickets).add(id, [this](int v) { change_ticket(v); });
}

void ScoreLayer::unsubscribe()
{
    if (!_subscribed) return;
    _subscribed = false;
    ScoreCounter* counters = ScoreCounter::shared();
    const int id = getObjectId();
    for (unsigned index :
         {ScoreId::fuelTimer, ScoreId::fuel, ScoreId::gold, ScoreId::stars, ScoreId::tickets})
        counters->observer(index).remove(id);
}

void ScoreLayer::change_time(int seconds)
{
    _timerValue = timeText(seconds);
    _dirty = true;
}

void ScoreLayer::change_fuel(int value)
{
    _fuelValue = value;
    _dirty = true;
    // Without layout nodes there is nothing to show or hide, but the value has been stored
    // already.
    if (!_timer) return;
    if (!useFuel())
    {
        _fuel->setVisible(false);
        _timer->setVisible(false);
        if (_fuelTimeAdvanced) _fuelTimeAdvanced->setVisible(false);
        return;
    }
    // The time to the next unit is shown only below the maximum: with a maximum of 10, a value of
    // 9 shows the timer and 10 or more hides it.
    const bool refilling = value < ScoreByTime::shared()->max_fuel();
    _timer->setVisible(refilling);
    if (_fuelTimeAdvanced) _fuelTimeAdvanced->setVisible(refilling);
}

void ScoreLayer::change_real(int value)
{
    _goldValue = value;
    _dirty = true;
}

void ScoreLayer::change_star(int value)
{
    _starValue = value;
    _dirty = true;
}

void ScoreLayer::change_ticket(int value)
{
    _ticketValue = value;
    _dirty = true;
}

void ScoreLayer::update(float)
{
    if (!_dirty) return;
    _dirty = false;
    // The timer text is ready-made, so it is set directly and never counted up as the numbers are.
    if (auto* timer = dynamic_cast<eng::Label*>(_timer)) timer->setString(_timerValue);
    showValue(_gold, _goldValue);
    showValue(_fuel, _fuelValue);
    showValue(_star, _starValue);
    showValue(_ticket, _ticketValue);
}

void ScoreLayer::showValue(eng::Node* text, int value)
{
    auto* label = dynamic_cast<eng::Label*>(text);
    if (!label) return;
    // A count already on its way to this value goes on: another counter's change must not restart it.
    auto shown = _shownValues.find(text);
    // While gold counts up to 80, a star change also leads here with gold 80; the map already
    // holds 80, so the running action is left alone.
    if (shown != _shownValues.end() && shown->second == value) return;
    _shownValues[text] = value;
    // The old count has to stop before a new value is set, or it would go on writing its own
    // numbers over it. An empty label gets its value at once, even with counting on.
    label->stopActionByTag(kCountTag);
    if (_useAction && !label->getString().empty())
    {
        eng::Action* count = ActionText::create(kCountDuration, static_cast<float>(value));
        count->setTag(kCountTag);
        label->runAction(count);
    }
    else
    {
        label->setString(toStr(value));
    }
}

MenuCallback ScoreLayer::get_callback_by_description(const std::string& description)
{
    if (description == "shop") return [this](eng::Ref*) { cb_shop(); };
    // Searching from position 0 matches only at the start of the text. "shop:abc" gives the query
    // "abc", which the callback keeps as its own copy; the plain "shop" was answered above.
    if (description.rfind(kShopQueryPrefix, 0) == 0)
    {
        const std::string query = description.substr(std::string(kShopQueryPrefix).size());
        return [this, query](eng::Ref* sender)
        { battlewindows::runShopQuery(servicesOf(this), query, sender); };
    }
    return NodeExt::get_callback_by_description(description);
}

bool ScoreLayer::setProperty(const std::string& name, const std::string& value)
{
    if (name == "useaction")
    {
        _useAction = strToBool(value);
        return true;
    }
    return NodeExt::setProperty(name, value);
}

void ScoreLayer::cb_shop()
{
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    // The name lookup stops a second shop from opening over the first. A running scene that is no
    // GameScene, or no scene at all, reaches the call below as a null pointer.
    if (running && running->getChildByName("shop")) return;
    battlewindows::openFirstShop(servicesOf(this), dynamic_cast<GameScene*>(running), true, false, false);
}
