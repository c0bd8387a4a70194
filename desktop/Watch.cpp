#include "Watch.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/scenes/gamegs/AutoPlayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "ml/Config.h"
#include "platform/NewPopupWindow.h"

#include "engine/Director.h"
#include "engine/Scheduler.h"

#include <algorithm>

namespace
{

constexpr const char* kStepKey = "tdgame.watch";

eng::Scheduler* scheduler()
{
    return eng::Director::getInstance()->getScheduler();
}

} // namespace

BattleWatch::BattleWatch(const Settings& settings) : _settings(settings)
{
    // Only its play step is used: the auto player's own states (which open levels from the map and leave
    // the battle at its end) never run, and nothing reseeds the game's generator.
    _player = make_intrusive<AutoPlayer>();
}

BattleWatch::~BattleWatch()
{
    scheduler()->unscheduleAllForTarget(this);
}

void BattleWatch::start()
{
    scheduler()->schedule([this](float dt) { step(dt); }, this, 0.f, false, kStepKey);
}

bool BattleWatch::wantsToEnd() const
{
    if (_settings.battleTime >= 0.f && _started && _battleSeconds >= _settings.battleTime) return true;
    return _settings.endAtResult && (_left || (_finished && _resultSeconds >= kResultShown));
}

void BattleWatch::step(float dt)
{
    auto* scene = dynamic_cast<GameScene*>(eng::Director::getInstance()->getRunningScene());
    GameLayer* layer = scene ? scene->getGameLayer() : nullptr;
    GameBoard* board = layer ? layer->getGameBoard() : nullptr;
    if (!board)
    {
        // Loading, or (after the battle) the screen the player went on to.
        if (_started && !_left)
        {
            _left = true;
            scheduler()->setTimeScale(1.f);
        }
        return;
    }
    if (!_started)
    {
        _started = true;
        _level = scene->getLevelIndex();
        _mode = static_cast<int>(scene->getLevelMode());
        std::printf("tdgame: autoplay: the battle of level %d (%s) has started\n", _level,
                    gameModeName(_mode));
    }
    if (_finished)
    {
        // Result window time is real time: the speed no longer applies.
        _resultSeconds += dt / std::max(scheduler()->getTimeScale(), 1e-3f);
        return;
    }
    if (board->isGameFinished())
    {
        _finished = true;
        scheduler()->setTimeScale(1.f);
        const FinishLevelParams& result = board->getFinishParams();
        std::printf(
            "tdgame: autoplay: the battle is over after %.1f s: %s, %d stars, %d lives left, %d waves\n",
            static_cast<double>(_battleSeconds), result.livesLeft > 0 ? "victory" : "defeat", result.stars,
            result.livesLeft, result.wavesFinished);
        return;
    }
    play(layer, board, dt);
}

void BattleWatch::play(GameLayer* layer, GameBoard* board, float dt)
{
    if (layer->isShowPopup())
    {
        // The offer of extra lives: let it be seen, then say no (the battle ends as lost).
        _offerSeconds += dt;
        if (_offerSeconds >= kDeclineOfferAfter)
            if (auto* popup = dynamic_cast<NewPopupWindow*>(layer->getPopup())) popup->hide();
        return;
    }
    _offerSeconds = 0.f;
    // A window over the battle (pause, shop) holds it, and the auto player waits with it.
    if (!layer->isRunning() || !layer->isUpdateScheduled()) return;
    _battleSeconds += dt;
    float scale = _settings.speed;
    if (layer->getFastMode())
    {
        const float rate = Config::shared()->get<float>("speedRate");
        scale *= rate > 0.f ? rate : 2.f;
    }
    scheduler()->setTimeScale(scale);
    _player->playStep(board, dt);
}

void BattleWatch::report(std::FILE* out) const
{
    if (!_started)
        std::fprintf(out, "tdgame: autoplay: the battle never started\n");
    else if (!_finished)
        std::fprintf(out, "tdgame: autoplay: stopped %.1f s into the battle of level %d (%s)\n",
                     static_cast<double>(_battleSeconds), _level, gameModeName(_mode));
}
