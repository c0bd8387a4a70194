#pragma once
// The window that stands over the battle scene of an online match until both clients have loaded it: it
// reports 101 % and repeats every half second until the opponent's report says 101 too, then goes, and the
// scene starts both boards. In a bot match it shows 100 % and the scene closes it when the bot's script has
// arrived.

#include "TowerDefenseBase/online/OnlineConnector.h"
#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include <string>

class WaitOpponentLayer : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/multiplayer/waitopponent.xml";
    static constexpr const char* kRepeatKey = "WaitOpponentLayer_request";
    static constexpr int kLoaded = 101;
    static constexpr float kRepeatDelay = 0.5f;

    static IntrusivePtr<WaitOpponentLayer> create();
    WaitOpponentLayer();
    ~WaitOpponentLayer() override;
    bool init() override;

    bool setProperty(const std::string& name, const std::string& value) override;
    void onEnter() override;
    void activateBot();
    void requestLoading();
    void responseLoading(bool ok, int percent);
    void displayLoadingProgress(int percent);
    void playGame();

    bool isBot() const { return _bot; }

private:
    OnlineConnector& _connector;
    std::string _labelProgress;
    bool _bot = false;
    bool _entered = false;
    bool _done = false;
};
