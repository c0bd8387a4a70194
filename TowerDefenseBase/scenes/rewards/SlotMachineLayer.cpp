/*
 * Runs one turn at a time of a gold-staked slot machine built from an XML layout. Loading the
 * layout fills the machine's numbers and pay table, and the reels are then built from them. A turn
 * needs setStake first, then spin, which takes the gold, draws the distances and starts the strips
 * moving. While they move, update swaps the two strips of a reel to make it look endless, and a
 * delayed action calls stop. That turns distances into positions and has getAward pay for them, so
 * the result follows from the distances and not from where the strips stand.
 */
#include "TowerDefenseBase/scenes/rewards/SlotMachineLayer.h"

#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Audio/AudioEngine.h"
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
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

IntrusivePtr<SlotMachineLayer> SlotMachineLayer::create()
{
    auto layer = make_intrusive<SlotMachineLayer>();
    return layer->init() ? layer : nullptr;
}

// The layout has to be loaded before buildMachine, which needs the reel count, the reel height and
// the holder nodes. The win label is optional; its users test it for null.
bool SlotMachineLayer::init()
{
    if (!LayerExt::init()) return false;
    if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
    {
        eng::log("SlotMachineLayer: layout [%s] is missing; no slot machine", kLayout);
        return false;
    }
    NodeExt::load(kLayout);
    setName("slotmachine");
    setDisapparanceOnBackButton();
    _winLabel = dynamic_cast<eng::Label*>(getChildByPath("reward/value"));
    buildMachine();
    runEvent("show");
    return true;
}

// Reads the machine's numbers and pay table from its own element and hands other elements to the
// base class. A combination listed twice keeps the later multiplier, and one without a multiplier
// pays 0.
bool SlotMachineLayer::loadXmlEntity(const std::string& name, const pugi::xml_node& element)
{
    if (name != "slotmachine") return LayerExt::loadXmlEntity(name, element);
    _reelCount = element.attribute("reel_count").as_int(0);
    _sectionHeight = element.attribute("section_height").as_float(0.f);
    _sectionCount = element.attribute("section_count").as_int(0);
    _velocity = element.attribute("velocity").as_float(0.f);
    _sevenIndex = element.attribute("seven_id").as_int(0);
    // A missing or zero value keeps the machine's own; turning or dividing by it would not work.
    if (_reelCount <= 0) _reelCount = kDefaultReels;
    if (_sectionCount <= 0) _sectionCount = kDefaultSections;
    // Written as a negated comparison so that a value that is not a number also falls back to the
    // default.
    if (!(_velocity > 0.f)) _velocity = kDefaultVelocity;
    // The height of one whole strip: 3 sections of 100 give 300. buildReel and update place the
    // strips by it, so it is worked out after the section count has its fallback.
    _reelHeight = _sectionHeight * static_cast<float>(_sectionCount);
    for (const pugi::xml_node& combination : element.child("combinations").children())
        _multipliers[combination.attribute("value").as_string("")] =
            combination.attribute("multiplier").as_int(0);
    return true;
}

MenuCallback SlotMachineLayer::get_callback_by_description(const std::string& description)
{
    if (description == "spin") return [this](eng::Ref*) { spin(); };
    if (description == "get") return [this](eng::Ref*) { getAward(); };
    if (description == "close") return [this](eng::Ref*) { disappearance(); };
    // The number after the prefix is the stake, so "stake100" stakes 100. Without digits atoi
    // gives 0, which setStake refuses.
    if (description.compare(0, 5, "stake") == 0)
    {
        const int stake = std::atoi(description.c_str() + 5);
        return [this, stake](eng::Ref*) { setStake(stake); };
    }
    return LayerExt::get_callback_by_description(description);
}

// Starts each reel at position 1 with strip "0" as the lower one. A reel whose holder is missing
// is logged and left out, yet it keeps a position and still counts for the result.
void SlotMachineLayer::buildMachine()
{
    _positions.assign(static_cast<size_t>(_reelCount), 1);
    _strip.assign(static_cast<size_t>(_reelCount), false);
    for (int r = 0; r < _reelCount; ++r)
        buildReel(r);
}

void SlotMachineLayer::buildReel(int reel)
{
    eng::Node* holder = getChildByPath("slotmachine/clip/reel_" + toStr(reel));
    if (!holder)
    {
        eng::log("SlotMachineLayer: [%s] has no node \"slotmachine/clip/reel_%d\"", kLayout, reel);
        return;
    }
    for (int s = 0; s < 2; ++s)
    {
        IntrusivePtr<eng::Node> strip = xmlLoader::load_node(kReel);
        if (!strip)
        {
            eng::log("SlotMachineLayer: [%s] builds no reel", kReel);
            return;
        }
        strip->setName(toStr(s));
        // Strip "1" starts one reel height above strip "0", so together they cover the clip while
        // both move down.
        strip->setPosition(eng::Vec2(0.f, s == 0 ? 0.f : _reelHeight));
        holder->addChild(strip.ptr());
    }
}

// Checks the gold but does not take it; spin does that. A refusal leaves an earlier stake as it
// was.
bool SlotMachineLayer::setStake(int stake)
{
    if (_spinning || stake <= 0) return false;
    if (ScoreCounter::shared()->getMoney(ScoreId::gold) < stake)
    {
        if (MapLayer* map = MapLayer::running())
            map->cb_shop(nullptr, 1, 1);
        else if (auto* battle = dynamic_cast<GameScene*>(eng::Director::getInstance()->getRunningScene()))
            battle->openShop(nullptr, false);
        return false;
    }
    _stake = stake;
    _stakeSet = true;
    runEvent("unpressbuttons");
    runEvent("onstake" + toStr(stake));
    return true;
}

// Takes the stake, draws the distances, starts the strips and schedules the stop. False means that
// nothing was taken or started.
bool SlotMachineLayer::spin()
{
    if (!_stakeSet || _spinning) return false;
    ScoreCounter* scores = ScoreCounter::shared();
    // The gold may have gone elsewhere since the stake was set.
    if (scores->getMoney(ScoreId::gold) < _stake)
    {
        _stakeSet = false;
        return false;
    }
    if (_winLabel) _winLabel->setString("");
    scores->subMoney(ScoreId::gold, _stake, true, "slotmachine");
    // The price is saved before the distances are drawn, so leaving the program in mid-turn does
    // not bring the stake back.
    UserData::shared()->save();
    // Only the flag is cleared, so another turn needs a new setStake. The amount stays in _stake
    // because getAward multiplies by it when the reels stop.
    _stakeSet = false;
    _spinning = true;
    runEvent("unpressbuttons");
    scheduleUpdate();
    generateCombination();

    float longest = 0.f;
    for (int r = 0; r < _reelCount; ++r)
    {
        const auto dy =
            static_cast<int>(_sectionHeight * static_cast<float>(_distances[static_cast<size_t>(r)]));
        // Whole seconds, rounded down: 32 sections of 100 at velocity 500 are 3200 / 500 = 6.4, so
        // 6. The longest time is taken before the holder test, so a missing reel still counts
        // towards the stop.
        const float duration = std::trunc(std::fabs(static_cast<float>(dy) / _velocity));
        longest = std::max(longest, duration);
        eng::Node* holder = getChildByPath("slotmachine/clip/reel_" + toStr(r));
        if (!holder) continue;
        IntrusivePtr<eng::Action> move;
        {
            macros::Temporal scope({{"duration", toStr(duration)}, {"dy", toStr(-dy)}});
            move = xmlLoader::load_action_from_file(kSpinAction);
        }
        if (!move) continue;
        // Both strips get their own copy of the same move and so stay one reel height apart.
        if (eng::Node* first = holder->getChildByName("0")) first->runAction(move->clone());
        if (eng::Node* second = holder->getChildByName("1")) second->runAction(move->clone());
    }
    // The pointer held by the callback keeps the layer alive until the delayed stop has run.
    IntrusivePtr<SlotMachineLayer> self(this);
    runAction(eng::Sequence::create(eng::DelayTime::create(longest),
                                    eng::CallFunc::create(
                                        [self]()
                                        {
                                            AudioEngine::shared()->playEffect(kSoundTada);
                                            self->stop();
                                        })));
    const int last = _reelCount - 1;
    // The number of ticking sounds, one for about two sections of the last reel: distance 30 from
    // position 1 gives 29 / 2 = 14, spread evenly over the longest time. With a count of zero or
    // less the loop does not run, so nothing is divided by it.
    const int ticks = (_distances[static_cast<size_t>(last)] - _positions[static_cast<size_t>(last)]) / 2;
    for (int i = 0; i < ticks; ++i)
        runAction(eng::Sequence::create(
            eng::DelayTime::create(longest * static_cast<float>(i) / static_cast<float>(ticks)),
            eng::CallFunc::create([]() { AudioEngine::shared()->playEffect(kSoundGameWaveIcon); })));
    runEvent("onspin");
    return true;
}

// Draws 20 to 39 sections plus 0 to _sectionCount - 1 for each reel, so 20 to 41 with three
// sections. Sorting gives a later reel at least the distance of the one before it, so the last
// reel travels farthest, which spin relies on for its sounds.
void SlotMachineLayer::generateCombination()
{
    _distances.clear();
    for (int r = 0; r < _reelCount; ++r)
        _distances.push_back(static_cast<int>(lrand48() % 20 + 20 + lrand48() % _sectionCount));
    std::sort(_distances.begin(), _distances.end());
}

// Moves the lower strip above the other once it has sunk a whole reel height, then watches the
// other one.
void SlotMachineLayer::update(float)
{
    for (int r = 0; r < _reelCount; ++r)
    {
        eng::Node* holder = getChildByPath("slotmachine/clip/reel_" + toStr(r));
        if (!holder) continue;
        const bool flag = _strip[static_cast<size_t>(r)];
        eng::Node* strip = holder->getChildByName(flag ? "1" : "0");
        if (!strip || strip->getPositionY() > -_reelHeight) continue;
        _strip[static_cast<size_t>(r)] = !flag;
        // Adding twice the height keeps the overshoot: with height 300, a strip at -310 goes to
        // 290, exactly 300 above its partner at -10.
        strip->setPositionY(strip->getPositionY() + 2.f * _reelHeight);
    }
}

// Position 1 after 30 sections with three symbols becomes 31 % 3 = 1. The positions must be set
// before getAward reads them, and _spinning drops after the payment, so disappearance is refused
// until then.
void SlotMachineLayer::stop()
{
    for (size_t r = 0; r < _positions.size() && r < _distances.size(); ++r)
        _positions[r] = (_positions[r] + _distances[r]) % _sectionCount;
    _distances.clear();
    getAward();
    unscheduleUpdate();
    _spinning = false;
    runEvent("onstop");
}

// Takes a copy, so sorting does not disturb the reels. Sorting puts equal symbols side by side and
// the middle one in any pair: 2, 0, 2 becomes 0, 2, 2, a pair of 2, which is "77x" when
// _sevenIndex is 2. Three different symbols, or a name missing from the table, pay 0.
int SlotMachineLayer::multiplierFor(std::vector<int> p) const
{
    // The table speaks of three reels.
    if (p.size() < 3) return 0;
    std::sort(p.begin(), p.begin() + 3);
    std::string name;
    if (p[0] == p[1] && p[1] == p[2])
        name = p[0] == _sevenIndex ? "777" : "xxx";
    else if (p[0] == p[1] || p[1] == p[2])
        name = p[1] == _sevenIndex ? "77x" : "xx";
    if (name.empty()) return 0;
    auto it = _multipliers.find(name);
    return it == _multipliers.end() ? 0 : it->second;
}

// A stake of 100 with multiplier 5 pays 500. Clearing the stake at the end makes a further call
// pay 0 until a new stake is set.
int SlotMachineLayer::getAward()
{
    const int win = multiplierFor(_positions) * _stake;
    _lastWin = win;
    if (_winLabel) _winLabel->setString(toStr(win));
    if (win > 0)
    {
        ScoreCounter::shared()->addMoney(ScoreId::gold, win, true);
        UserData::shared()->save();
    }
    _stake = 0;
    return win;
}

// Refused during a turn, so that the stake already taken gets its result. If the layout has no
// "hide" event to run, the layer removes itself.
void SlotMachineLayer::disappearance()
{
    if (_spinning) return;
    IntrusivePtr<SlotMachineLayer> keep(this);
    if (runEvent("hide")) return;
    runAction(eng::RemoveSelf::create());
}
