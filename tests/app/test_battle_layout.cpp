// What a player sees of every shipped level when its battle opens: nothing of the level (tower places with
// the tallest tower that can stand on them, decorations, the level's own units, the wave markers) lies under
// the HUD (the counter panel, the speed, shop and pause buttons, the bottom bar, the box) or is cut by a
// screen edge. The game starts as on a device (the shell's launch with the shipped configuration, so the
// design size and the map's start scale are the real ones) and each level opens through the loading scene in
// its first mode with waves. The map scrolls vertically: a level opens at the scroll position its first road
// asks for (the top or the bottom of the map, or between them), where everything is checked. Scrolled away
// from it, a map slides under the HUD and past the screen's edges as any scrolling map does; only the wave
// markers, which keep to the screen whatever the scroll, are checked at both ends of it as well.

#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/scenes/gamegs/BoxMenu.h"
#include "TowerDefenseBase/scenes/gamegs/GameInterface.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/gamegs/ScoreNode.h"
#include "TowerDefenseBase/scenes/gamegs/WaveIcon.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/LevelParams.h"
#include "TowerDefenseBase/support/ScoreByTime.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "app/ApplicationShell.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/Language.h"
#include "ml/MenuItem.h"
#include "ml/Scroller.h"
#include "ml/macroses.h"

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"

#include "SceneTestSupport.h"
#include "support/Sandbox.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr float kFrame = 1.f / 60.f;
// The tallest tower picture (tesla and laser, 84 tall, standing on the place's point) and the half width of
// the widest: a place must leave room for what is built on it.
constexpr float kTowerHeight = 84.f;
constexpr float kTowerHalfWidth = 30.f;

struct Box
{
    float left = 0.f, bottom = 0.f, right = 0.f, top = 0.f;
    bool empty = true;

    void add(const eng::Vec2& p)
    {
        if (empty)
        {
            left = right = p.x;
            bottom = top = p.y;
            empty = false;
            return;
        }
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    void add(const Box& other)
    {
        if (other.empty) return;
        add(eng::Vec2(other.left, other.bottom));
        add(eng::Vec2(other.right, other.top));
    }
    bool overlaps(const Box& o) const
    {
        // A pixel of touch is not "under": the edges may meet.
        return !empty && !o.empty && left < o.right - 1.f && o.left < right - 1.f && bottom < o.top - 1.f &&
               o.bottom < top - 1.f;
    }
    bool inside(const Box& o) const
    {
        return !empty && left >= o.left - 1.f && right <= o.right + 1.f && bottom >= o.bottom - 1.f &&
               top <= o.top + 1.f;
    }
    std::string str() const
    {
        std::ostringstream s;
        s << "(" << int(left) << ".." << int(right) << " x " << int(bottom) << ".." << int(top) << ")";
        return s.str();
    }
};

// The screen rectangle of what a node draws: the pictures and texts of the node and its shown descendants
// (menus and plain nodes only hold them; their own size is the screen's or nothing).
Box drawnBox(const eng::Node* node)
{
    Box box;
    if (!node || !node->isVisible()) return box;
    const bool draws = dynamic_cast<const eng::Sprite*>(node) || dynamic_cast<const eng::Label*>(node) ||
                       dynamic_cast<const eng::MenuItem*>(node);
    const eng::Size size = node->getContentSize();
    if (draws && size.width > 0.f && size.height > 0.f)
        for (const eng::Vec2& corner : {eng::Vec2(0.f, 0.f), eng::Vec2(size.width, 0.f),
                                        eng::Vec2(0.f, size.height), eng::Vec2(size.width, size.height)})
            box.add(node->convertToWorldSpace(corner));
    for (const auto& child : node->getChildren())
        box.add(drawnBox(child));
    return box;
}

struct Thing
{
    std::string what;
    Box box;
};

} // namespace

class BattleLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!scenetest::hasGeneratedArt()) GTEST_SKIP() << "needs the generated placeholder art";
        // A fresh process on a device: the shipped content with the generated art behind it, an empty
        // writable folder, the shipped configuration and tables.
        _sandbox.resources(TD_CONTENT_DIR);
        _sandbox.addGeneratedArt();
        _sandbox.searchPaths({""});
        _sandbox.clearConfig();
        ASSERT_TRUE(Config::shared()->loadFile(Config::kFile));
        Language::shared()->load();
        mlTowersInfo::shared()->load("ini/towers.xml");
        Achievements::shared()->load();
        eng::Clock::setNowOverride(1700000000);
        ScoreByTime::shared()->reload();
        LevelParams::shared()->reload();
        ASSERT_TRUE(_shell.applicationDidFinishLaunching(testsupport::Sandbox::kSeed));
    }

    static void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            eng::Director::getInstance()->mainLoopStep(kFrame);
    }

    // Opens the battle as `tdgame --level` does and waits for it; null when it never came.
    GameScene* openLevel(int level, GameMode mode)
    {
        if (!_shell.openBattle(level, mode)) return nullptr;
        for (int i = 0; i < 60 * 30; ++i)
        {
            auto* scene = dynamic_cast<GameScene*>(eng::Director::getInstance()->getRunningScene());
            if (scene && scene->getGameLayer() && scene->getGameLayer()->getInterface())
            {
                frames(3);
                return scene;
            }
            frames(1);
        }
        return nullptr;
    }

    // The HUD as drawn: the counter panel, every shown button of the interface's menu and of the box.
    static std::vector<Thing> hud(GameScene* scene)
    {
        std::vector<Thing> result;
        if (ScoreNode* score = scene->getScoreNode())
            result.push_back({"the counter panel", drawnBox(score)});
        GameInterface* ui = scene->getGameLayer()->getInterface();
        for (eng::Menu* menu : {ui->getMenu(), static_cast<eng::Menu*>(ui->getBoxMenu())})
        {
            if (!menu || !menu->isVisible()) continue;
            for (const auto& child : menu->getChildren())
                if (dynamic_cast<eng::MenuItem*>(child) && child->isVisible())
                    result.push_back({"the button \"" + child->getName() + "\"", drawnBox(child)});
        }
        return result;
    }

    // The level as drawn at the current scroll position: places (with room for a tower), decorations, the
    // level's own units (not creeps, which walk through), and the wave markers.
    static std::vector<Thing> levelThings(GameScene* scene)
    {
        std::vector<Thing> result;
        GameLayer* layer = scene->getGameLayer();
        for (const auto& child : layer->getObjectsNode()->getChildren())
        {
            const eng::Vec2 at = child->getPosition();
            std::ostringstream name;
            if (auto* place = dynamic_cast<TowerPlace*>(child))
            {
                Box box = drawnBox(place);
                eng::Node* objects = layer->getObjectsNode();
                box.add(objects->convertToWorldSpace(eng::Vec2(at.x - kTowerHalfWidth, at.y)));
                box.add(objects->convertToWorldSpace(eng::Vec2(at.x + kTowerHalfWidth, at.y + kTowerHeight)));
                name << "the tower place " << place->getIndex() << " at " << at.x << "," << at.y;
                result.push_back({name.str(), box});
            }
            else if (auto* decoration = dynamic_cast<Decoration*>(child))
            {
                name << "the decoration " << decoration->getName() << " at " << at.x << "," << at.y;
                if (decoration->isVisible()) result.push_back({name.str(), drawnBox(decoration)});
            }
            else if (auto* unit = dynamic_cast<Unit*>(child))
            {
                if (unit->getType() == UnitType::creep) continue;
                name << "the unit " << unit->getName() << " at " << at.x << "," << at.y;
                result.push_back({name.str(), drawnBox(unit)});
            }
        }
        for (const auto& icon : layer->getInterface()->getWaveIcons())
            if (icon->isVisible())
                result.push_back({"the wave marker of " + std::to_string(int(icon->getMapPoint().x)) + "," +
                                      std::to_string(int(icon->getMapPoint().y)),
                                  drawnBox(icon->getIcon())});
        return result;
    }

    // What of the level lies under the HUD, and (with `all`) what a screen edge cuts; without `all` only the
    // wave markers are looked at.
    static std::vector<std::string> faults(GameScene* scene, bool all)
    {
        auto* director = eng::Director::getInstance();
        Box screen;
        screen.add(director->getVisibleOrigin());
        screen.add(director->getVisibleOrigin() +
                   eng::Vec2(director->getVisibleSize().width, director->getVisibleSize().height));
        const std::vector<Thing> bars = hud(scene);
        std::vector<std::string> found;
        for (const Thing& thing : levelThings(scene))
        {
            if (!thing.box.overlaps(screen)) continue; // out of view: a scroll away
            if (!all && thing.what.rfind("the wave marker", 0) != 0) continue;
            for (const Thing& bar : bars)
                if (thing.box.overlaps(bar.box))
                    found.push_back(thing.what + " " + thing.box.str() + " lies under " + bar.what + " " +
                                    bar.box.str());
            if (all && !thing.box.inside(screen))
                found.push_back(thing.what + " " + thing.box.str() + " is cut by the screen's edge");
        }
        return found;
    }

    testsupport::Sandbox _sandbox;
    ApplicationShell _shell;
};

TEST_F(BattleLayoutTest, NothingOfALevelLiesUnderTheHudOrOffTheScreen)
{
    int levels = 0;
    for (int level = 0;; ++level)
    {
        const std::string file =
            std::string(TD_CONTENT_DIR) + "/ini/maps/map" + std::to_string(level) + ".xml";
        if (!std::filesystem::exists(file)) break;
        // The mode `tdgame --level N` opens it in: a map with only survival waves in survival, the others in
        // normal.
        const std::string text = testsupport::readFile(file);
        const GameMode mode = firstModeWithWaves(level);
        const bool survivalOnly = text.find("<waves_survival") != std::string::npos &&
                                  text.find("<waves ") == std::string::npos &&
                                  text.find("<waves>") == std::string::npos;
        EXPECT_EQ(mode, survivalOnly ? GameMode::survival : GameMode::normal);
        SCOPED_TRACE("level " + std::to_string(level) + " in mode " + std::to_string(static_cast<int>(mode)));
        GameScene* scene = openLevel(level, mode);
        ASSERT_NE(scene, nullptr) << "the battle never opened";
        EXPECT_GT(ScoreCounter::shared()->getMoney(ScoreId::lives), 0) << "the battle opens already lost";
        ++levels;
        Scroller* scroller = scene->getGameLayer()->getScroller();
        const eng::Vec2 opening = scroller->getScrollPosition();

        // The scale a level opens at fills the screen with the map: the map scrolls, it is never shown
        // smaller than the screen.
        const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
        const eng::Size map = scroller->getContentSize();
        EXPECT_GE(map.width * scroller->getScrollScale(), visible.width - 1.f);
        EXPECT_GE(map.height * scroller->getScrollScale(), visible.height - 1.f);

        for (const std::string& fault : faults(scene, true))
            ADD_FAILURE() << "at the opening scroll position: " << fault;

        // Both ends of the scroll, for the markers.
        for (const float y : {0.f, -1e6f})
        {
            scroller->setScrollPosition(scroller->fitPosition(eng::Vec2(opening.x, y)));
            frames(1);
            const std::string end = y == 0.f ? "scrolled to the bottom" : "scrolled to the top";
            for (const std::string& fault : faults(scene, false))
                ADD_FAILURE() << end << ": " << fault;
        }
        eng::Director::getInstance()->popToRootScene();
        frames(2);
        eng::PoolManager::drain();
    }
    EXPECT_GE(levels, 6) << "the shipped levels";
}
