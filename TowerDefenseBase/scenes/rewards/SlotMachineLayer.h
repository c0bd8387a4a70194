#pragma once
// The slot machine: three reels turned for a stake of gold; matching symbols pay a multiple of the stake.
//
// "ini/slotmachine/layer.xml": the element "slotmachine" ("reel_count", "section_height", "section_count",
// "velocity", "seven_id"; a child "combinations" with children "value" and "multiplier" for "777", "xxx",
// "77x" and "xx"), the nodes "slotmachine/clip/reel_" + r and the win label "reward/value"; events "show",
// "hide", "unpressbuttons", "onstake" + n, "onspin", "onstop"; callbacks "stake" + n, "spin", "get", "close".
// Each reel holds two strips of "ini/slotmachine/reel.xml" that take turns; "spin_action.xml" moves a strip
// (macros "duration", "dy").

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include <map>
#include <string>
#include <vector>

namespace eng
{
class Label;
}

class SlotMachineLayer : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/slotmachine/layer.xml";
    static constexpr const char* kReel = "ini/slotmachine/reel.xml";
    static constexpr const char* kSpinAction = "ini/slotmachine/spin_action.xml";
    static constexpr float kDefaultVelocity = 500.f;
    static constexpr int kDefaultSections = 3;
    static constexpr int kDefaultReels = 3;

    static IntrusivePtr<SlotMachineLayer> create();
    bool init() override;
    bool loadXmlEntity(const std::string& name, const pugi::xml_node& element) override;
    MenuCallback get_callback_by_description(const std::string& description) override;
    void update(float dt) override;
    void disappearance() override;

    void buildMachine();
    void buildReel(int reel);
    // Sets the stake; with less gold the shop opens instead. True when the stake is set.
    bool setStake(int stake);
    // Takes the stake and turns the reels; only with a stake set.
    bool spin();
    void generateCombination();
    void stop();
    // Pays the combination of the reel positions; the win.
    int getAward();
    // The multiplier of three reel positions under the machine's table.
    int multiplierFor(std::vector<int> positions) const;

    bool isSpinning() const { return _spinning; }
    bool isStakeSet() const { return _stakeSet; }
    int getStake() const { return _stake; }
    int getLastWin() const { return _lastWin; }
    int getReelCount() const { return _reelCount; }
    int getSectionCount() const { return _sectionCount; }
    float getVelocity() const { return _velocity; }
    int getSevenIndex() const { return _sevenIndex; }
    const std::vector<int>& getPositions() const { return _positions; }
    const std::vector<int>& getSpinDistances() const { return _distances; }
    // Tests set the reels where they want them.
    void setPositions(const std::vector<int>& positions) { _positions = positions; }
    const std::map<std::string, int>& getMultipliers() const { return _multipliers; }

private:
    bool _spinning = false;
    bool _stakeSet = false;
    float _velocity = kDefaultVelocity;
    int _reelCount = kDefaultReels;
    float _sectionHeight = 0.f;
    float _reelHeight = 0.f;
    int _sectionCount = kDefaultSections;
    int _stake = 0;
    int _sevenIndex = 0;
    int _lastWin = 0;
    std::vector<int> _distances;
    std::vector<int> _positions;
    std::vector<bool> _strip;
    std::map<std::string, int> _multipliers;
    eng::Label* _winLabel = nullptr;
};
