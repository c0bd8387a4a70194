#pragma once
// The simple result window: "ini/gamescene/victory.xml" or "defeat.xml" with the stars won, the gold counted
// up from 0, and close and restart buttons under the child "menu". Close returns to the map (or shows the
// final screen after the last campaign level); restart starts the level again when the player can pay for it.

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

namespace eng
{
class MenuItem;
}
class GameScene;

class VictoryMenu : public LayerExt
{
public:
    static constexpr const char* kFolder = "ini/gamescene";
    // How long the gold counts up when the layout has no "score_animation".
    static constexpr float kCountDuration = 2.f;
    static constexpr float kCloseDelay = 0.2f;

    // Null when the layout cannot be loaded.
    static IntrusivePtr<VictoryMenu> create(GameScene* scene, bool victory, int gold, int stars);

    VictoryMenu();
    ~VictoryMenu() override;
    virtual bool init(GameScene* scene, bool victory, int gold, int stars);
    using LayerExt::init;

    void onKeyReleased(eng::KeyCode key, eng::Event* event) override;
    MenuCallback get_callback_by_description(const std::string& description) override;

    void cb_close();
    void cb_restart();

    GameScene* getGameScene() const { return _scene; }
    bool isVictory() const { return _victory; }
    int getGold() const { return _gold; }
    int getStars() const { return _stars; }

private:
    void removeScoreLayer();
    void finishClose();

    GameScene* _scene = nullptr;
    bool _victory = false;
    int _gold = 0;
    int _stars = 0;
    bool _closing = false;
};
