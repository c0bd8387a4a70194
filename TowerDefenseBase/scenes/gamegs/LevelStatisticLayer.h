#pragma once
// The statistic result window: the battle's record (waves, kills, score, stars), the awards and, in an online
// match, both players' win counts. Its layout is chosen by mode and result (victory2, defeat2, neutral2 and
// their online forms under "ini/gamescene/"); its "restart" asks the battle scene to start again, "close"
// leaves the battle (or shows the final screen after the last campaign level).

#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include <string>

namespace eng
{
class Label;
}
struct FinishLevelParams;
struct OnlinePlayerInfo;

class LevelStatisticLayer : public LayerExt, public LayerBlur, public RestartRequester
{
public:
    enum Result
    {
        kDefeat = 0,
        kVictory = 1,
        kNeutral = 2,
    };
    static constexpr const char* kFolder = "ini/gamescene/";
    static constexpr const char* kNoFuelDialog = "ini/dialogs/nofuel.xml";
    // Delay before the hero trial hears that the window was shown.
    static constexpr float kShownDelay = 0.5f;

    // The layout file for a mode and result.
    static std::string layoutFile(int mode, int result);

    // Null when the layout cannot be loaded.
    static IntrusivePtr<LevelStatisticLayer> create(GameScene* scene, int result, int gold, int tickets,
                                                    int pay, const FinishLevelParams& record);

    LevelStatisticLayer();
    ~LevelStatisticLayer() override;
    virtual bool init(GameScene* scene, int result, int gold, int tickets, int pay,
                      const FinishLevelParams& record);
    using LayerExt::init;

    void onEnter() override;
    // The layout's "appearance" runs once, at the end of init.
    void appearance() override;
    MenuCallback get_callback_by_description(const std::string& description) override;
    bool setProperty(const std::string& name, const std::string& value) override;
    using LayerExt::setProperty;

    // The battle scene's restart check found too little money of `kind` (3 the level's pay, 1 the online
    // bet).
    void onNotEnought(int kind) override;
    // An answer to the win-count request: the info's score goes into the own or the opponent label.
    void multiplayerOnStatistic(bool ok, const OnlinePlayerInfo& info, bool own);
    void restart();
    void exit();
    // Removes the scene's currency bar and the window.
    void destroySelf();

    bool isBlurActive() override { return !isRunning(); }
    void visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform,
                      uint32_t flags) override;
    void visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
               uint32_t parentFlags) override;

    GameScene* getGameScene() const { return _scene; }
    int getResult() const { return _result; }
    bool getUseDialog() const { return _useDialog; }
    const std::string& getLayoutFile() const { return _layout; }
    eng::Label* getLocalWinLabel() const { return _localWinCount; }
    eng::Label* getOpponentWinLabel() const { return _opponentWinCount; }

private:
    int mode() const;
    int levelIndex() const;

    GameScene* _scene = nullptr;
    int _result = kVictory;
    bool _useDialog = false;
    std::string _layout;
    // Children of this window's layout, kept alive by it.
    eng::Label* _localWinCount = nullptr;
    eng::Label* _opponentWinCount = nullptr;
};
