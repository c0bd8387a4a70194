/*
 * Chooses, shows and pays one daily gift from an XML list. The base class reads the list and lets
 * the subclass pick the gift during init, so the prize is settled before the window appears. The
 * instant window picks by the streak of days and pays on closing; the roulette picks at random,
 * turns its wheel to the chosen place and pays when it stops. Both end in giveGift, which pays
 * once per window.
 */
#include "TowerDefenseBase/scenes/rewards/DailyReward.h"

#include "TowerDefenseBase/scenes/rewards/RewardSupport.h"
#include "TowerDefenseBase/scenes/shop/ShopSupport.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/common.h"
#include "ml/macroses.h"

#include "engine/Actions.h"
#include "engine/ActionsEase.h"
#include "engine/Clock.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/MenuItem.h"
#include "engine/RenderTexture.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/XmlFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

// The entrances overlap: the subtitle grows from 0.3 to 0.8 s, the prize from 0.7 to 1.2 s.
constexpr float kSubtitleDelay = 0.3f;
constexpr float kPrizeDelay = 0.7f;
constexpr float kGrowTime = 0.5f;

// The layout's scale is read before it is set to 0, because it is the size the node grows back to.
// The ease overshoots that size a little and settles; the sound plays as the growth begins.
void growIn(eng::Node* node, float delay, bool tada)
{
    if (!node) return;
    const float scale = node->getScale();
    node->setScale(0.f);
    std::vector<eng::FiniteTimeAction*> steps;
    steps.push_back(eng::DelayTime::create(delay));
    if (tada) steps.push_back(eng::CallFunc::create([]() { AudioEngine::shared()->playEffect(kSoundTada); }));
    steps.push_back(eng::EaseBackOut::create(eng::ScaleTo::create(kGrowTime, scale)));
    node->runAction(eng::Sequence::create(steps));
}

} // namespace

// ---- DailyReward
// ---------------------------------------------------------------------------------------------

int DailyReward::typeOf(const std::string& name)
{
    if (name == "gold") return gold;
    if (name == "fuel") return fuel;
    if (name == "ticket") return ticket;
    // "item3" gives item1 + 2, which relies on item1 to item5 being consecutive. "item0", "item6"
    // and "item12" fall through to other.
    if (name.size() == 5 && name.compare(0, 4, "item") == 0 && name[4] >= '1' && name[4] <= '5')
        return item1 + (name[4] - '1');
    return other;
}

// The order of the elements matters, since the instant window uses the streak as an index into
// this list. An empty result means that no window is made.
std::vector<DailyReward::Gift> DailyReward::readGifts(const std::string& file)
{
    std::vector<Gift> gifts;
    pugi::xml_document doc;
    // A missing or broken file is logged by the reader with its line and column.
    if (eng::readXmlFile(doc, file) != eng::XmlRead::ok)
    {
        eng::log("DailyReward: [%s] cannot be read; no daily gift", file.c_str());
        return gifts;
    }
    const pugi::xml_node list = doc.child("gifts");
    for (const pugi::xml_node& child : list.children())
    {
        // Comments and text between the elements are nodes too and must not become gifts.
        if (child.type() != pugi::node_element) continue;
        Gift gift;
        gift.name = child.name();
        gift.type = typeOf(gift.name);
        // A gift without a readable count is kept with 0, so its place in the order stays.
        gift.count = child.attribute("count").as_int(0);
        if (gift.type == other)
            eng::log("DailyReward: [%s]: the gift [%s] is no known kind; it gives bonus item 6", file.c_str(),
                     gift.name.c_str());
        gifts.push_back(gift);
    }
    if (gifts.empty()) eng::log("DailyReward: [%s] lists no gift; no daily gift", file.c_str());
    return gifts;
}

bool DailyReward::init()
{
    if (!LayerExt::init()) return false;
    _gifts = readGifts();
    if (_gifts.empty()) return false;
    if (!eng::FileUtils::getInstance()->isFileExist(kPopupFile))
    {
        eng::log("DailyReward: layout [%s] is missing; no daily gift", kPopupFile);
        return false;
    }
    // Called after the empty check, because the subclasses index the list and divide by its size.
    // The layout then shows the same _gift that is paid later.
    _gift = generateGift();
    return true;
}

int DailyReward::getComboCount()
{
    return UserData::shared()->get<int>(UserDataKey::gameOpenComboCount, 0);
}

// Yesterday's gift extends the stored streak, a gap resets it: stored 2 gives 3 today, or 0 after
// a missed day. The result is zero-based, so 0 means the first gift.
int DailyReward::comboForToday()
{
    // A damaged negative streak starts again.
    return rewards::isGiftedYesterday() ? std::max(0, getComboCount()) + 1 : 0;
}

void DailyReward::setComboCount(int count)
{
    UserData::shared()->write<int>(UserDataKey::gameOpenComboCount, count);
}

void DailyReward::pay(const Gift& gift)
{
    ScoreCounter* scores = ScoreCounter::shared();
    if (gift.type == gold)
        scores->addMoney(ScoreId::gold, gift.count, true);
    else if (gift.type == fuel)
        scores->addMoney(ScoreId::fuel, gift.count, true);
    else if (gift.type == ticket)
        scores->addMoney(ScoreId::tickets, gift.count, true);
    else if (gift.type >= item1 && gift.type <= item5)
        UserData::shared()->bonusitem_add(gift.type - 6, gift.count);
    else
        UserData::shared()->bonusitem_add(6, gift.count);
}

// The time of the claim is saved before the prize is added. A game that stops in between leaves a
// recorded claim without its prize, not a prize that could be claimed again. The second save
// stores the prize.
void DailyReward::giveGift()
{
    if (_given) return;
    _given = true;
    UserData* user = UserData::shared();
    user->write<uint64_t>(UserDataKey::gameOpenLastTime, static_cast<uint64_t>(eng::Clock::now()));
    user->save();
    pay(_gift);
    user->save();
}

// ---- DailyRewardInstant
// --------------------------------------------------------------------------------------

IntrusivePtr<DailyRewardInstant> DailyRewardInstant::create()
{
    auto layer = make_intrusive<DailyRewardInstant>();
    return layer->init() ? layer : nullptr;
}

DailyReward::Gift DailyRewardInstant::generateGift()
{
    // The streak is only counted here; it is stored with the gift, so a window shown twice in one day (the
    // game closed before the gift was taken) does not count the day twice.
    _combo = comboForToday();
    const int count = static_cast<int>(_gifts.size());
    // With 7 gifts, a streak of 6 takes the last one; from 7 on the index is drawn at random from
    // 0 to 6.
    _index = _combo < count ? _combo : static_cast<int>(lrand48() % count);
    return _gifts[static_cast<size_t>(_index)];
}

bool DailyRewardInstant::init()
{
    if (!DailyReward::init()) return false;
    macros::Temporal::Pairs values = {{"daily_kind", "instant"},
                                      {"daily_instant", "yes"},
                                      {"daily_roulette", "no"},
                                      {"win_type", _gift.name},
                                      {"win_count", toStr(_gift.count)}};
    for (size_t i = 0; i < _gifts.size(); ++i)
    {
        const std::string box = "box" + toStr(static_cast<int>(i) + 1);
        // Boxes are numbered from 1 while the streak counts from 0: a streak of 2 activates box1
        // to box3, and one beyond the list activates them all.
        values.emplace_back(box + "_active", static_cast<int>(i) <= _combo ? "1" : "0");
        values.emplace_back(box + "_type", _gifts[i].name);
        values.emplace_back(box + "_count", toStr(_gifts[i].count));
    }
    {
        // The macros live only inside this block, so the layout has to be loaded before it closes.
        macros::Temporal scope(values);
        NodeExt::load(kPopupFile);
    }
    if (auto* close = dynamic_cast<eng::MenuItem*>(getChildByPath("bg/menu/close")))
        close->setCallback([this](eng::Ref* sender) { cb_close(sender); });
    setName("dailyreward");
    playIntro();
    return true;
}

MenuCallback DailyRewardInstant::get_callback_by_description(const std::string& description)
{
    if (description == "close") return [this](eng::Ref* sender) { cb_close(sender); };
    return DailyReward::get_callback_by_description(description);
}

void DailyRewardInstant::playIntro()
{
    runEvent("appearance");
    growIn(getChildByPath("bg/subtitle"), kSubtitleDelay, false);
    growIn(getChildByPath("bg/prize"), kPrizeDelay, true);
}

void DailyRewardInstant::playOutro()
{
    if (runEvent("disappearance")) return;
    runAction(eng::RemoveSelf::create());
}

// The streak is written before giveGift, whose first save then stores it together with the claim
// time. A second tap finds the gift given and does nothing; keep covers a removal during the
// outro.
void DailyRewardInstant::cb_close(eng::Ref*)
{
    if (isGiven()) return;
    IntrusivePtr<DailyRewardInstant> keep(this);
    playOutro();
    setComboCount(_combo);
    giveGift();
}

// ---- DailyRewardRoulette
// -------------------------------------------------------------------------------------

IntrusivePtr<DailyRewardRoulette> DailyRewardRoulette::create()
{
    auto layer = make_intrusive<DailyRewardRoulette>();
    return layer->init() ? layer : nullptr;
}

DailyReward::Gift DailyRewardRoulette::generateGift()
{
    const auto count = static_cast<unsigned long>(_gifts.size());
    _index = static_cast<int>(static_cast<unsigned long>(lrand48()) % count);
    // Each gift owns an equal slice: index 3 of 8 lies at 135 degrees.
    _angle = static_cast<float>(_index) * 360.f / static_cast<float>(count);
    return _gifts[static_cast<size_t>(_index)];
}

bool DailyRewardRoulette::init()
{
    if (!DailyReward::init()) return false;
    char angle[32];
    // 1440 is four full turns, so 135 becomes 1575 and the wheel still ends at the same place.
    std::snprintf(angle, sizeof angle, "%g", static_cast<double>(_angle + 1440.f));
    {
        macros::Temporal scope({{"daily_kind", "roulette"},
                                {"daily_instant", "no"},
                                {"daily_roulette", "yes"},
                                {"giftAngle", angle},
                                {"giftNum", toStr(_index + 1)},
                                {"win_type", _gift.name},
                                {"win_count", toStr(_gift.count)}});
        NodeExt::load(kPopupFile);
    }
    _timer = dynamic_cast<eng::Label*>(getChildByPath("timer"));
    _spinButton = dynamic_cast<eng::MenuItem*>(getChildByPath("menu/spin"));
    setName("dailyroulette");
    setDisapparanceOnBackButton();
    runEvent("show");
    refresh();
    scheduleUpdate();
    return true;
}

void DailyRewardRoulette::refresh()
{
    if (_timer) _timer->setString(rewards::clockText(rewards::secondsToNext24hGift()));
    // The button needs all three: a wheel at rest, no gift from this window yet, and a full day
    // since the last one.
    if (_spinButton) _spinButton->setEnabled(!_spinning && !isGiven() && rewards::isGifted24hPassed());
}

void DailyRewardRoulette::update(float dt)
{
    static float elapsed = 0.f;
    elapsed += dt;
    if (elapsed < kTimerPeriod) return;
    elapsed = 0.f;
    refresh();
}

// Starts the wheel and schedules the payment for the moment it stops; returns false when refused.
// The prize was already drawn in generateGift.
bool DailyRewardRoulette::spin()
{
    // The button is the first guard; a spin through any other way obeys the same day.
    if (_spinning || isGiven() || !rewards::isGifted24hPassed()) return false;
    _spinning = true;
    if (_spinButton) _spinButton->setEnabled(false);
    float duration = kDefaultSpinTime;
    // The layout's own rotation sets the waiting time, so payment and standstill coincide; without
    // that action the default is used.
    if (auto* rotate = dynamic_cast<eng::FiniteTimeAction*>(getAction("rotate")))
        duration = rotate->getDuration();
    // Owned by the action, the layer stays alive until the gift has been paid.
    IntrusivePtr<DailyRewardRoulette> self(this);
    runAction(eng::Sequence::create(eng::DelayTime::create(duration), eng::CallFunc::create(
                                                                          [self]()
                                                                          {
                                                                              self->_spinning = false;
                                                                              // Paid before refresh, so that the countdown and the
                                                                              // button already reflect the new claim.
                                                                              self->giveGift();
                                                                              self->refresh();
                                                                              self->runEvent("stopped");
                                                                          })));
    runEvent("spin");
    return true;
}

MenuCallback DailyRewardRoulette::get_callback_by_description(const std::string& description)
{
    if (description == "spin") return [this](eng::Ref*) { spin(); };
    if (description == "close") return [this](eng::Ref*) { disappearance(); };
    // Other descriptions run as layout events here and are not passed on to the base class.
    return [this, description](eng::Ref*) { runEvent(description); };
}

void DailyRewardRoulette::disappearance()
{
    // The gift is paid when the wheel stops: the window stays until then.
    if (_spinning) return;
    DailyReward::disappearance();
}
