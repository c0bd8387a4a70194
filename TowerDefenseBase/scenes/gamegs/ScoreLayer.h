#pragma once
// The currency bar: gold, fuel with the time to the next unit, stars and tickets, kept up to date from the
// score counters. It is shared by the windows of a scene: the first that needs it adds it to the running
// scene as "scorelayer" (z 999), the one that closes removes it.
//
// Counter changes only store the value and mark the bar dirty; the next frame shows them, counting up over
// 0.5 s when the property "useaction" is on.

#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"

#include "engine/Layer.h"

#include <map>
#include <string>

namespace eng
{
class Scene;
}

class ScoreLayer : public eng::Layer, public NodeExt
{
public:
    static constexpr const char* kName = "scorelayer";
    static constexpr int kZOrder = 999;
    static constexpr float kCountDuration = 0.5f;

    // Null when the layout lacks one of the gold, fuel, timer and star texts.
    static IntrusivePtr<ScoreLayer> create();
    // Adds a bar named "scorelayer" at z 999 to the scene when it has none; answers the bar that was added
    // (null when the scene had one or none could be made).
    static IntrusivePtr<ScoreLayer> addToScene(eng::Scene* scene);
    // Removes the scene's "scorelayer", if any.
    static void removeFromScene(eng::Scene* scene);
    // The timer text for a number of seconds: "2m 5s", "1m ", "7s", "" for 0.
    static std::string timeText(int seconds);

    ScoreLayer();
    ~ScoreLayer() override;
    bool init() override;
    eng::Node* as_node_pointer() override { return this; }

    void update(float dt) override;
    MenuCallback get_callback_by_description(const std::string& description) override;
    bool setProperty(const std::string& name, const std::string& value) override;
    using NodeExt::setProperty;

    // Counter observers.
    void change_time(int seconds);
    void change_fuel(int value);
    void change_real(int value);
    void change_star(int value);
    void change_ticket(int value);

    void cb_shop();

    bool isDirty() const { return _dirty; }
    bool getUseAction() const { return _useAction; }
    eng::Node* getGoldText() const { return _gold; }
    eng::Node* getFuelText() const { return _fuel; }
    eng::Node* getTimerText() const { return _timer; }
    eng::Node* getStarText() const { return _star; }
    eng::Node* getTicketText() const { return _ticket; }
    eng::Node* getFuelTimeAdvanced() const { return _fuelTimeAdvanced; }

private:
    void subscribe();
    void unsubscribe();
    void showValue(eng::Node* text, int value);

    bool _dirty = false;
    bool _useAction = false;
    int _goldValue = 0;
    int _fuelValue = 0;
    int _starValue = 0;
    int _ticketValue = 0;
    std::string _timerValue;
    // The value each text shows or counts to.
    std::map<const eng::Node*, int> _shownValues;
    bool _subscribed = false;
    // Children of the bar's own layout, kept alive by it.
    eng::Node* _fuelTimeAdvanced = nullptr;
    eng::Node* _gold = nullptr;
    eng::Node* _fuel = nullptr;
    eng::Node* _timer = nullptr;
    eng::Node* _star = nullptr;
    eng::Node* _ticket = nullptr;
};
