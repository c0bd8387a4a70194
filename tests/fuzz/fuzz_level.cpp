// A level file: checked as the game checks it before playing, then loaded on a board nobody watches and
// played for five seconds of battle (the board calls its waves by itself), in the mode the input's length
// picks.

#include "FuzzSupport.h"

#include "TowerDefenseBase/game/LevelCheck.h"
#include "TowerDefenseBase/game/NullBoardView.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "engine/Director.h"
#include "engine/Scene.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const GameMode mode = static_cast<GameMode>(1 + size % 3);
    fuzz::put("ini/maps/map0.xml", data, size);
    fuzz::guarded([&] { (void)levelRefusal(0, mode); });
    fuzz::guarded(
        [&]
        {
            IntrusivePtr<eng::Scene> scene = eng::Scene::create();
            eng::Director::getInstance()->runWithScene(scene.ptr());
            fuzz::step(1);
            IntrusivePtr<GameBoard> board = GameBoard::create();
            IntrusivePtr<NullBoardView> view = NullBoardView::create(board);
            scene->addChild(view.ptr());
            board->loadLevel(0, mode);
            board->onLoadFinished();
            fuzz::step(300);
        });
    fuzz::resetScene();
    return 0;
}
