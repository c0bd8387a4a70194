// What a player sees of every shipped level when its battle opens: nothing of the level (tower places with
// the tallest tower that can stand on them, decorations, the level's own units, the wave markers, and the
// roads with the creeps that walk them) lies under the HUD (the counter panel, the speed, shop and pause
// buttons, the bottom bar, the box, and in the arena the opponent's board) or is cut by a screen edge. The
// game starts as on a device (the shell's launch with the shipped configuration, so the design size and the
// map's start scale are the real ones) and each campaign level opens through the loading scene in its first
// mode with waves, the arena map as a match with the bot. The map scrolls vertically: a level opens at the
// scroll position its first road asks for (the top or the bottom of the map, or between them), where
// everything is checked. Scrolled away from it, a map slides under the HUD and past the screen's edges as any
// scrolling map does; only the wave markers, which keep to the screen whatever the scroll, are checked at
// both ends of it as well.

#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/TripleRoute.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/scenes/LoadLevelScene.h"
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
// A walking creep: the soldier's picture (36 by 48) stands on the lane point, its health bar 56 over it.
constexpr float kCreepHeight = 60.f;
constexpr float kCreepHalfWidth = 18.f;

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
    // Whether the segment from a to b passes through the box's inside (more than a pixel in).
    bool crossedBy(const eng::Vec2& a, const eng::Vec2& b) const
    {
        if (empty) return false;
        const float lo[2] = {left + 1.f, bottom + 1.f}, hi[2] = {right - 1.f, top - 1.f};
        const float from[2] = {a.x, a.y}, delta[2] = {b.x - a.x, b.y - a.y};
        float t0 = 0.f, t1 = 1.f;
        for (int axis = 0; axis < 2; ++axis)
        {
            if (delta[axis] == 0.f)
            {
                if (from[axis] <= lo[axis] || from[axis] >= hi[axis]) return false;
                continue;
            }
            float enter = (lo[axis] - from[axis]) / delta[axis],
                  leave = (hi[axis] - from[axis]) / delta[axis];
            if (enter > leave) std::swap(enter, leave);
            t0 = std::max(t0, enter);
            t1 = std::min(t1, leave);
            if (t0 >= t1) return false;
        }
        return true;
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
        ASSERT_TRUE(scenetest::startWithShippedContent(_sandbox));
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

    // Opens the battle as `tdgame --level` does (an arena match as a match with the bot does) and waits for
    // it; null when it never came.
    GameScene* openLevel(int level, GameMode mode)
    {
        if (mode == GameMode::online)
        {
            IntrusivePtr<LoadLevelScene> loading =
                LoadLevelScene::create(level, mode, true, _shell.services());
            if (!loading) return nullptr;
            eng::Director::getInstance()->pushScene(loading);
        }
        else if (!_shell.openBattle(level, mode))
            return nullptr;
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
        // The counter panel by its parts: the arena's shows the player's counters at the left and the
        // opponent's at the right, with the map between them.
        if (ScoreNode* score = scene->getScoreNode())
            for (const auto& part : score->getChildren())
                if (Box box = drawnBox(part); !box.empty)
                    result.push_back({"the counter panel's " + part->getName(), box});
        // In the arena the opponent's board is a picture over the player's own.
        for (size_t index = 1; index < scene->getGameLayersCount(); ++index)
            result.push_back({"the opponent's board", drawnBox(scene->getGameLayer(index))});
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

    // The roads at the current scroll position: every lane of every route (flight paths and the heroes'
    // bridges among them), from lane point to lane point, with a creep walking it: a creep stands on the lane
    // and is drawn above it. A road enters and leaves past the screen's edges, and a lane off the screen is a
    // scroll away, so what counts is a creep on the screen under the HUD. Checked on the map, where a creep's
    // size is the same everywhere.
    static std::vector<std::string> roadFaults(GameScene* scene, const Box& screen,
                                               const std::vector<Thing>& bars)
    {
        static const char* const kLanes[] = {"main", "left", "right"};
        std::vector<std::string> found;
        GameLayer* layer = scene->getGameLayer();
        eng::Node* objects = layer->getObjectsNode();
        auto onMap = [objects](const Box& box)
        {
            Box result;
            result.add(objects->convertToNodeSpace(eng::Vec2(box.left, box.bottom)));
            result.add(objects->convertToNodeSpace(eng::Vec2(box.right, box.top)));
            return result;
        };
        const Box view = onMap(screen);
        // Where a creep's feet must not go: each bar on the map, grown by a creep's size, on the screen.
        std::vector<Thing> forbidden;
        for (const Thing& bar : bars)
        {
            Box box = onMap(bar.box);
            box.left = std::max(box.left - kCreepHalfWidth, view.left);
            box.right = std::min(box.right + kCreepHalfWidth, view.right);
            box.bottom = std::max(box.bottom - kCreepHeight, view.bottom);
            box.top = std::min(box.top, view.top);
            forbidden.push_back({bar.what, box});
        }
        const std::vector<TripleRoute>& routes = layer->getGameBoard()->getCreepsRoutes();
        for (size_t index = 0; index < routes.size(); ++index)
        {
            const TripleRoute& route = routes[index];
            const std::vector<eng::Vec2>* lanes[] = {&route.main, &route.left, &route.right};
            for (int lane = 0; lane < 3; ++lane)
            {
                const std::vector<eng::Vec2>& points = *lanes[lane];
                // A lane of one point is a segment of no length.
                for (size_t k = 0; k + 1 < std::max<size_t>(points.size(), 2); ++k)
                {
                    const eng::Vec2& from = points[k];
                    const eng::Vec2& to = points[std::min(k + 1, points.size() - 1)];
                    for (const Thing& bar : forbidden)
                        if (bar.box.crossedBy(from, to))
                        {
                            std::ostringstream what;
                            what << "the " << kLanes[lane] << " lane of road " << index << " from " << from.x
                                 << "," << from.y << " to " << to.x << "," << to.y
                                 << " takes its creeps under " << bar.what;
                            found.push_back(what.str());
                        }
                }
            }
        }
        return found;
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
        if (all)
            for (std::string& road : roadFaults(scene, screen, bars))
                found.push_back(std::move(road));
        return found;
    }

    testsupport::Sandbox _sandbox;
    ApplicationShell _shell;
};

TEST_F(BattleLayoutTest, NothingOfALevelLiesUnderTheHudOrOffTheScreen)
{
    struct Battle
    {
        int level;
        GameMode mode;
        std::string name;
    };
    // Every campaign map in the mode `tdgame --level N` opens it in (a map with only survival waves in
    // survival, the others in normal), then the arena map.
    std::vector<Battle> battles;
    for (int level = 0;; ++level)
    {
        const std::string file =
            std::string(TD_CONTENT_DIR) + "/ini/maps/map" + std::to_string(level) + ".xml";
        if (!std::filesystem::exists(file)) break;
        const std::string text = testsupport::readFile(file);
        const GameMode mode = firstModeWithWaves(level);
        const bool survivalOnly = text.find("<waves_survival") != std::string::npos &&
                                  text.find("<waves ") == std::string::npos &&
                                  text.find("<waves>") == std::string::npos;
        EXPECT_EQ(mode, survivalOnly ? GameMode::survival : GameMode::normal) << file;
        battles.push_back({level, mode, "level " + std::to_string(level)});
    }
    EXPECT_GE(battles.size(), 6u) << "the shipped levels";
    ASSERT_TRUE(std::filesystem::exists(std::string(TD_CONTENT_DIR) + "/ini/maps/online_0.xml"));
    battles.push_back({0, GameMode::online, "the arena map online_0"});

    for (const Battle& battle : battles)
    {
        SCOPED_TRACE(battle.name + " in mode " + std::to_string(static_cast<int>(battle.mode)));
        GameScene* scene = openLevel(battle.level, battle.mode);
        ASSERT_NE(scene, nullptr) << "the battle never opened";
        EXPECT_GT(ScoreCounter::shared()->getMoney(ScoreId::lives), 0) << "the battle opens already lost";
        if (battle.mode == GameMode::online)
        {
            EXPECT_EQ(scene->getGameLayersCount(), 2u) << "the arena shows the opponent's board";
        }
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
}
