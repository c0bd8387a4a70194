// The game's own screens drawn off-screen: the shipped content with the build's placeholder art, started as
// the game starts and driven where a player goes (taps on the buttons, frames stepped), each screen then
// drawn once and checked at chosen points: a picture shows its own colours where the node that shows it
// stands, a window dims what lies behind it, and what a layout puts together does not cover or leave its
// frame. Set TD_RENDER_SHOT_DIR to keep the pictures there as well.

#include "RenderTestSupport.h"

#include "support/TestSupport.h"

#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/scenes/LayerLoader.h"
#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "TowerDefenseBase/scenes/MainGS.h"
#include "TowerDefenseBase/scenes/SurvivalLayer.h"
#include "TowerDefenseBase/scenes/Tutorial.h"
#include "TowerDefenseBase/scenes/gamegs/BoxMenu.h"
#include "TowerDefenseBase/scenes/gamegs/GameInterface.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GamePauseLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/gamegs/LevelStatisticLayer.h"
#include "TowerDefenseBase/scenes/gamegs/MenuItemCooldown.h"
#include "TowerDefenseBase/scenes/gamegs/MenuTower.h"
#include "TowerDefenseBase/scenes/gamegs/ScoreLayer.h"
#include "TowerDefenseBase/scenes/gamegs/ScoreNode.h"
#include "TowerDefenseBase/scenes/gamegs/VictoryMenu.h"
#include "TowerDefenseBase/scenes/gamegs/WaveIcon.h"
#include "TowerDefenseBase/scenes/lab/Laboratory2.h"
#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "TowerDefenseBase/scenes/rewards/DailyReward.h"
#include "TowerDefenseBase/scenes/rewards/RouleteLayer.h"
#include "TowerDefenseBase/scenes/rewards/SlotMachineLayer.h"
#include "TowerDefenseBase/scenes/selecthero/HeroRoom2.h"
#include "TowerDefenseBase/scenes/shop/ItemShop.h"
#include "TowerDefenseBase/scenes/shop/ShopLayer2.h"
#include "TowerDefenseBase/support/LevelParams.h"
#include "TowerDefenseBase/support/ScoreByTime.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "app/AppServices.h"
#include "app/ApplicationShell.h"
#include "engine/Label.h"
#include "engine/MenuItem.h"
#include "ml/Config.h"
#include "ml/MenuItem.h"
#include "ml/ScrollMenu.h"
#include "ml/SmartScene.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"
#include "platform/DesktopAdverts.h"
#include "platform/DesktopGameServices.h"
#include "platform/JavaBridge.h"
#include "platform/Leaderboard.h"
#include "platform/PlayServises.h"
#include <cctype>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/FileUtils.h"
#include "engine/ImageData.h"
#include "engine/InputInjector.h"
#include "engine/Menu.h"
#include "engine/ProgressTimer.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/SdlGLView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace rendertest;

namespace
{

namespace fs = std::filesystem;

constexpr float kFrame = 1.f / 60.f;
// How far a drawn colour may stray from the picture's: filtering and the premultiplied round trip.
constexpr int kTolerance = 8;

eng::Director* director()
{
    return eng::Director::getInstance();
}

void frames(int count)
{
    for (int i = 0; i < count; ++i)
        director()->mainLoopStep(kFrame);
}

bool stepUntil(const std::function<bool()>& condition, int maxFrames)
{
    for (int i = 0; i < maxFrames && !condition(); ++i)
        director()->mainLoopStep(kFrame);
    return condition();
}

eng::Vec2 worldOf(const eng::Node* node)
{
    return node->getParent() ? node->getParent()->convertToWorldSpace(node->getPosition())
                             : node->getPosition();
}

void tap(const eng::Node* node)
{
    eng::InputInjector::tap(worldOf(node));
    frames(1);
}

// A tap at the middle of the node's box.
void tapCentre(const eng::Node* node)
{
    const eng::Size& size = node->getContentSize();
    eng::InputInjector::tap(node->convertToWorldSpace(eng::Vec2(size.width / 2.f, size.height / 2.f)));
    frames(1);
}

// The node's box in world points.
eng::Rect worldBox(const eng::Node* node)
{
    const eng::Size& size = node->getContentSize();
    const eng::Vec2 corners[] = {node->convertToWorldSpace(eng::Vec2(0.f, 0.f)),
                                 node->convertToWorldSpace(eng::Vec2(size.width, 0.f)),
                                 node->convertToWorldSpace(eng::Vec2(0.f, size.height)),
                                 node->convertToWorldSpace(eng::Vec2(size.width, size.height))};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const eng::Vec2& c : corners)
    {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return eng::Rect(x0, y0, x1 - x0, y1 - y0);
}

// Whether the inner node's box lies in the outer one's, at least `margin` points from its edges.
::testing::AssertionResult boxInside(const eng::Node* inner, const eng::Node* outer, float margin = 0.f)
{
    const eng::Rect a = worldBox(inner), b = worldBox(outer);
    if (a.getMinX() >= b.getMinX() + margin && a.getMaxX() <= b.getMaxX() - margin &&
        a.getMinY() >= b.getMinY() + margin && a.getMaxY() <= b.getMaxY() - margin)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "[" << inner->getName() << "] spans (" << a.getMinX() << ", " << a.getMinY() << ")-("
           << a.getMaxX() << ", " << a.getMaxY() << "), outside [" << outer->getName() << "] (" << b.getMinX()
           << ", " << b.getMinY() << ")-(" << b.getMaxX() << ", " << b.getMaxY() << ")";
}

// The frame pixel of a world point (the view letterboxes the design area).
eng::Vec2 pixelOf(const eng::Vec2& world)
{
    const eng::GLView* view = director()->getOpenGLView();
    const eng::Rect& port = view->getViewport();
    return eng::Vec2(port.origin.x + world.x * view->getScaleX(),
                     port.origin.y + world.y * view->getScaleY());
}

eng::Color4B shotAt(const eng::ImageData& shot, const eng::Vec2& world)
{
    const eng::Vec2 p = pixelOf(world);
    return pixelAt(shot, static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
}

std::string colourText(const eng::Color4B& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

bool near(const eng::Color4B& a, const eng::Color4B& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// Pictures read back from their files (cached: the screens share them).
const eng::ImageData& picture(const std::string& path)
{
    static std::map<std::string, eng::ImageData> cache;
    auto it = cache.find(path);
    if (it == cache.end())
    {
        eng::ImageData image;
        eng::decodeImageFile(path, image);
        it = cache.emplace(path, std::move(image)).first;
    }
    return it->second;
}

eng::Color4B texel(const eng::ImageData& image, int x, int y)
{
    const unsigned char* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
    return eng::Color4B(p[0], p[1], p[2], p[3]);
}

// A texel near (x, y) (top row first) whose neighbours within `radius` all have its colour, so that filtering
// cannot blend anything else into it; false when there is none close by.
bool plainTexel(const eng::ImageData& image, int& x, int& y, int radius = 3)
{
    auto plain = [&](int cx, int cy)
    {
        if (cx - radius < 0 || cy - radius < 0 || cx + radius >= image.width || cy + radius >= image.height)
            return false;
        const eng::Color4B c = texel(image, cx, cy);
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
            {
                const eng::Color4B o = texel(image, cx + dx, cy + dy);
                if (!near(o, c, 2) || std::abs(o.a - c.a) > 2) return false;
            }
        return true;
    };
    for (int ring = 0; ring <= 12; ++ring)
        for (int dy = -ring; dy <= ring; ++dy)
            for (int dx = -ring; dx <= ring; ++dx)
                if ((std::abs(dx) == ring || std::abs(dy) == ring) && plain(x + dx, y + dy))
                {
                    x += dx;
                    y += dy;
                    return true;
                }
    return false;
}

// Whether the shot shows the sprite's picture near the fraction (fx, fy) of the sprite (from its bottom
// left): the colour of a plain texel there, tinted and faded as the sprite is, over what `under` showed at
// that point when the texel is not opaque.
::testing::AssertionResult showsSprite(const eng::ImageData& shot, const eng::Node* node, float fx, float fy,
                                       const eng::ImageData* under = nullptr)
{
    const auto* sprite = dynamic_cast<const eng::Sprite*>(node);
    if (!sprite)
        return ::testing::AssertionFailure() << "[" << (node ? node->getName() : "null") << "] is no sprite";
    if (!sprite->isVisibleInHierarchy())
        return ::testing::AssertionFailure() << "[" << sprite->getName() << "] is hidden";
    if (sprite->isTextureRectRotated())
        return ::testing::AssertionFailure() << "[" << sprite->getName() << "] shows a turned atlas frame";
    const std::string& path = sprite->getTexture()->getPath();
    const eng::ImageData& image = picture(path);
    if (image.empty()) return ::testing::AssertionFailure() << "the picture " << path << " cannot be read";
    const eng::Rect& rect = sprite->getTextureRect();
    const eng::Size& size = sprite->getContentSize();
    int tx = static_cast<int>(rect.origin.x + fx * rect.size.width);
    int ty = static_cast<int>(rect.origin.y + (1.f - fy) * rect.size.height);
    if (!plainTexel(image, tx, ty))
        return ::testing::AssertionFailure()
               << path << " has no plain area near (" << fx << ", " << fy << ")";
    const eng::Vec2 local((tx + 0.5f - rect.origin.x) / rect.size.width * size.width,
                          (1.f - (ty + 0.5f - rect.origin.y) / rect.size.height) * size.height);
    const eng::Vec2 world = sprite->convertToWorldSpace(local);

    const eng::Color4B src = texel(image, tx, ty);
    const eng::Color3B& tint = sprite->getDisplayedColor();
    const float alpha = src.a / 255.f * sprite->getDisplayedOpacity() / 255.f;
    eng::Color4B back(0, 0, 0, 255);
    if (alpha < 0.99f)
    {
        if (!under)
            return ::testing::AssertionFailure()
                   << path << " is see-through there: the test must say what is below";
        back = shotAt(*under, world);
    }
    auto mix = [&](int c, int t, int b)
    { return static_cast<int>(std::lround(c * t / 255.f * alpha + b * (1.f - alpha))); };
    const eng::Color4B expected(mix(src.r, tint.r, back.r), mix(src.g, tint.g, back.g),
                                mix(src.b, tint.b, back.b), 255);
    const eng::Color4B got = shotAt(shot, world);
    if (near(got, expected, kTolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "[" << sprite->getName() << "] (" << path << ") at world (" << world.x << ", " << world.y
           << ") shows " << colourText(got) << ", its picture " << colourText(expected);
}

// The normal picture of a menu item.
const eng::Node* normalImage(const eng::Node* item)
{
    return item ? item->getChildByName("normal") : nullptr;
}

// Whether some pixel inside the node's box is as bright as white text drawn in full.
::testing::AssertionResult showsWhiteIn(const eng::ImageData& shot, const eng::Node* node)
{
    const eng::Rect box = worldBox(node);
    const eng::Vec2 a = pixelOf(box.origin), b = pixelOf(eng::Vec2(box.getMaxX(), box.getMaxY()));
    int brightest = 0;
    for (int y = static_cast<int>(a.y); y <= static_cast<int>(b.y); ++y)
        for (int x = static_cast<int>(a.x); x <= static_cast<int>(b.x); ++x)
        {
            const eng::Color4B c = pixelAt(shot, x, y);
            brightest = std::max(brightest, std::min({int(c.r), int(c.g), int(c.b)}));
        }
    if (brightest >= 240) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the brightest pixel of [" << node->getName() << "] is only "
                                         << brightest << " of 255: something covers it";
}

// Whether the shot shows `before`'s colour at the point under the black shadow of a window.
::testing::AssertionResult dimmedAt(const eng::ImageData& shot, const eng::ImageData& before,
                                    const eng::Vec2& world)
{
    const float keep = 1.f - SmartScene::getOpacityBackLayer() / 255.f;
    const eng::Color4B was = shotAt(before, world);
    const eng::Color4B expected(static_cast<uint8_t>(std::lround(was.r * keep)),
                                static_cast<uint8_t>(std::lround(was.g * keep)),
                                static_cast<uint8_t>(std::lround(was.b * keep)), 255);
    const eng::Color4B got = shotAt(shot, world);
    if (std::max({was.r, was.g, was.b}) >= 60 && near(got, expected, 4)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at world (" << world.x << ", " << world.y << ") " << colourText(was) << " became "
           << colourText(got) << ", dimmed it would be " << colourText(expected);
}

// How far the text of a window keeps from its edge (the frame's outline is 4 points wide).
constexpr float kWindowMargin = 8.f;

// A point of bare map: away from the counters, the buttons, the places and the decorations of the first
// level, and beside the windows in the middle of the screen.
const eng::Vec2 kBareMap{960.f, 200.f};

class ScreensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_GL();
#ifndef TD_GENERATED_DIR
        GTEST_SKIP() << "the build made no placeholder art";
#else
        if (!fs::exists(std::string(TD_GENERATED_DIR) + "/images/maings/button.png"))
            GTEST_SKIP() << "the placeholder art of the build is missing";
        // As the game starts: the shipped content, the generated art behind it, a fresh player.
        eng::Texture2D::setDecodePixels(true);
        _sandbox.resources(TD_CONTENT_DIR, {TD_GENERATED_DIR});
        director()->setOpenGLView(nullptr); // start-up makes its own view of the default window size
        _sandbox.clearConfig();
        ASSERT_TRUE(Config::shared()->loadFile(Config::kFile));
        // The tower table opens the first levels' towers when it is made, which in this process may have been
        // before the user data above.
        mlTowersInfo::shared()->checkAvailabledTowers();
        // A fresh player in every test: a full tank and the first-launch gold (the services that give them
        // are made once per process).
        ScoreByTime::shared()->reload();
        LevelParams::shared()->reload();
        ASSERT_TRUE(_shell.applicationDidFinishLaunching(7));
        ASSERT_NE(renderer(), nullptr) << GLSession::instance().error();
        renderer()->setView(nullptr); // the director's view gives the frame size
#endif
    }

    void TearDown() override
    {
        director()->reset();
        director()->setOpenGLView(nullptr);
    }

    static eng::GLRenderer* renderer()
    {
        return GLSession::instance().renderer();
    }

    // The running scene drawn as the window would show it, kept as `name`.png.
    eng::ImageData shoot(const std::string& name)
    {
        eng::ImageData image;
        GLSession::instance().view()->makeCurrent();
        EXPECT_TRUE(renderer()->renderToImage([](eng::Renderer* r) { director()->drawScene(r); }, image));
        EXPECT_TRUE(eng::writePngFile((_shots.path() / (name + ".png")).string(), image));
        if (const char* keep = std::getenv("TD_RENDER_SHOT_DIR"); keep && *keep)
        {
            fs::create_directories(keep);
            eng::writePngFile((fs::path(keep) / (name + ".png")).string(), image);
        }
        return image;
    }

    MainGS* mainMenu() const
    {
        auto* scene = dynamic_cast<SmartScene*>(director()->getRunningScene());
        return scene ? dynamic_cast<MainGS*>(scene->getMainLayer()) : nullptr;
    }

    // From the splash to the main menu, faded in and taking input.
    MainGS* reachMainMenu()
    {
        if (!stepUntil([this] { return mainMenu() && mainMenu()->isLoadedResources(); }, 60 * 10))
            return nullptr;
        stepUntil([] { return director()->getEventDispatcher()->isEnabled(); }, 60 * 3);
        frames(30);
        return mainMenu();
    }

    // Play on the main menu: the campaign map, settled.
    MapLayer* reachMap()
    {
        MainGS* menu = reachMainMenu();
        if (!menu) return nullptr;
        eng::Node* play = menu->getMainMenu()->getChildByName("play");
        if (!play) return nullptr;
        tap(play);
        if (!stepUntil([] { return MapLayer::running() && MapLayer::running()->isRunning(); }, 60 * 5))
            return nullptr;
        frames(60 * 5);
        return MapLayer::running();
    }

    // The laboratory, opened by a tap on the map's button and settled; null when it did not open.
    Laboratory2* openLaboratory()
    {
        MapLayer* map = reachMap();
        if (!map) return nullptr;
        tapCentre(normalImage(map->getChildByPath("menu/laboratory")));
        frames(40);
        auto* scene = director()->getRunningScene();
        Laboratory2* lab = nullptr;
        if (scene)
            for (eng::Node* child : scene->getChildren())
                if (auto* l = dynamic_cast<Laboratory2*>(child)) lab = l;
        return lab;
    }

    // The launch window of the map's flag, opened by a tap and settled.
    static LayerExt* openLaunchWindow(MapLayer* map, int index)
    {
        eng::Node* flag = map->getLocationsMenu()->getItemByName("flag" + std::to_string(index));
        if (!flag) return nullptr;
        tapCentre(flag);
        frames(40);
        return dynamic_cast<LayerExt*>(director()->getRunningScene()->getChildByName("choose"));
    }

    // Through the map and the launch window of the first level to its loading screen.
    void pressPlay()
    {
        MapLayer* map = reachMap();
        ASSERT_NE(map, nullptr) << "play on the main menu did not open the map";
        LayerExt* window = openLaunchWindow(map, 0);
        ASSERT_NE(window, nullptr) << "the first flag opened no launch window";
        eng::Node* start = window->getChildByPath("normal/menu/play");
        ASSERT_NE(start, nullptr);
        tap(start);
    }

    GameScene* battle() const
    {
        return dynamic_cast<GameScene*>(director()->getRunningScene());
    }

    // Play on the main menu, through the loading screen into the first level, settled.
    GameScene* reachBattle()
    {
        pressPlay();
        if (!stepUntil([this] { return battle() != nullptr; }, 60 * 10)) return nullptr;
        frames(30);
        return battle();
    }

    testsupport::Sandbox _sandbox;
    testsupport::TempDir _shots;
    ApplicationShell _shell;
};

TEST_F(ScreensTest, MainMenuShowsItsButtonsOverTheBackground)
{
    MainGS* menu = reachMainMenu();
    ASSERT_NE(menu, nullptr);
    const eng::ImageData shot = shoot("mainmenu");

    // The buttons' labels lie within 80 % of them: a band at the left edge shows the button's own colour.
    for (const char* name : {"play", "settings", "about", "exit", "gameservices"})
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(showsSprite(shot, normalImage(menu->getMainMenu()->getChildByName(name)), 0.05f, 0.5f));
    }
    EXPECT_TRUE(showsSprite(shot, menu->getChildByPath("bg"), 0.3f, 0.9f));
    ASSERT_NE(menu->getPrivacyBadge(), nullptr);
    EXPECT_TRUE(showsSprite(shot, menu->getPrivacyBadge(), 0.5f, 0.9f));
}

TEST_F(ScreensTest, LoadingScreenShowsTheBarAndAHintCardAboveIt)
{
    pressPlay();
    stepUntil([] { return dynamic_cast<LoadLevelScene*>(director()->getRunningScene()) != nullptr; }, 60);
    auto* loading = dynamic_cast<LoadLevelScene*>(director()->getRunningScene());
    ASSERT_NE(loading, nullptr) << "play did not open the loading screen";
    ASSERT_NE(loading->getLoader(), nullptr);
    eng::Node* bar = loading->getLoader()->getChildByPath("barnode/bg");
    auto* timer = dynamic_cast<eng::ProgressTimer*>(loading->getLoader()->getChildByPath("barnode/timer"));
    eng::Node* caption = loading->getLoader()->getChildByPath("barnode/caption");
    ASSERT_TRUE(bar && timer && caption);
    // Part way, so that both ends of the bar say something.
    stepUntil([&] { return timer->getPercentage() > 5.f || loading->isBattleStarted(); }, 60);
    ASSERT_GT(timer->getPercentage(), 5.f);
    ASSERT_LT(timer->getPercentage(), 90.f) << "the battle's art loads too fast to see the bar part way";
    const eng::ImageData shot = shoot("loading");

    EXPECT_TRUE(showsSprite(shot, bar, 0.97f, 0.5f)) << "the empty end of the bar";
    // The filled end: the fill's colour where the bar begins (the timer draws its picture itself).
    const eng::Vec2 start = bar->convertToWorldSpace(
        eng::Vec2(bar->getContentSize().width * 0.03f, bar->getContentSize().height * 0.5f));
    const eng::ImageData& fill = picture(timer->getSprite()->getTexture()->getPath());
    ASSERT_FALSE(fill.empty());
    EXPECT_TRUE(near(shotAt(shot, start), texel(fill, fill.width / 2, fill.height / 2), kTolerance))
        << "the filled end shows " << colourText(shotAt(shot, start));

    // One hint card, its hero's portrait drawn, the loader's caption not under it.
    eng::Node* content = loading->getChildByPath("content");
    ASSERT_NE(content, nullptr);
    eng::Node* card = nullptr;
    for (eng::Node* child : content->getChildren())
        if (child->isVisible())
        {
            EXPECT_EQ(card, nullptr) << "more than one hint card shows";
            card = child;
        }
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(showsSprite(shot, card->getChildByName("icon"), 0.5f, 0.8f));
    EXPECT_TRUE(showsWhiteIn(shot, caption));
    EXPECT_FALSE(worldBox(card).intersectsRect(worldBox(caption))) << "the card covers the loader's caption";
}

TEST_F(ScreensTest, BattleOpensTheBuildMenuAroundATowerPlace)
{
    GameScene* scene = reachBattle();
    ASSERT_NE(scene, nullptr) << "the battle of the first level did not start";
    GameLayer* layer = scene->getGameLayer();
    ASSERT_NE(layer, nullptr);
    GameInterface* ui = layer->getInterface();
    ASSERT_NE(ui, nullptr);
    ASSERT_FALSE(layer->getTowerPlaces().empty());
    TowerPlace* place = layer->getTowerPlaces().front().ptr();
    ASSERT_TRUE(place->getActive());
    const eng::ImageData bare = shoot("battle");

    tap(place);
    frames(30);
    MenuCreateTower* menu = layer->getMenuCreateTower();
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->isHidden()) << "a tap on the place opened no build menu";
    const eng::ImageData shot = shoot("battle_buildmenu");

    // Every playable tower has its button on a ring around the place: its own picture when the player has the
    // tower, the lock when not; no button or cost lies on another button.
    const eng::Vec2 centre = worldOf(place);
    mlMenuItem* firstOpen = nullptr;
    const std::vector<std::string> towers = menu->getTowerNames();
    ASSERT_FALSE(towers.empty());
    // Each tower shows one of its two buttons: the one for the money the player has.
    std::vector<mlMenuItem*> items;
    for (const std::string& tower : towers)
    {
        mlMenuItem* affordable = menu->getTowerItem(tower, true);
        items.push_back(affordable && affordable->isVisible() ? affordable
                                                              : menu->getTowerItem(tower, false));
    }
    for (size_t i = 0; i < towers.size(); ++i)
    {
        const std::string& tower = towers[i];
        SCOPED_TRACE(tower);
        mlMenuItem* item = items[i];
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible());
        const bool affordable = item == menu->getTowerItem(tower, true);
        EXPECT_NEAR(worldOf(item).distance(centre), worldOf(items[0]).distance(centre), 1.5f);
        EXPECT_FALSE(worldBox(item).intersectsRect(worldBox(place))) << "the button hides the place";
        for (size_t j = 0; j < items.size(); ++j)
        {
            if (j == i || !items[j]) continue;
            EXPECT_FALSE(worldBox(item).intersectsRect(worldBox(items[j]))) << "on " << towers[j];
            if (eng::Node* cost = item->getChildByName("cost"))
            {
                EXPECT_FALSE(worldBox(cost).intersectsRect(worldBox(items[j])))
                    << "the cost lies on " << towers[j];
            }
        }
        const auto* image = dynamic_cast<const eng::Sprite*>(normalImage(item));
        ASSERT_NE(image, nullptr);
        const std::string picturePath = image->getTexture()->getPath();
        const std::string expected = menu->isBlocked(tower)
                                         ? "menucreatetower/menu_lock2.png"
                                         : "menucreatetower/" + tower + (affordable ? ".png" : "_un.png");
        EXPECT_NE(picturePath.find(expected), std::string::npos) << picturePath;
        EXPECT_TRUE(showsSprite(shot, image, 0.5f, 0.9f));
        if (!menu->isBlocked(tower) && affordable && !firstOpen) firstOpen = item;
    }
    ASSERT_NE(firstOpen, nullptr) << "a fresh player can build no tower with the starting money";

    // Nothing is described yet: where the description goes the map shows as before.
    eng::Node* desc = menu->getChildByName("desc");
    ASSERT_NE(desc, nullptr);
    EXPECT_FALSE(desc->isVisible());
    const eng::Vec2 descPoint = worldOf(desc->getChildByName("bg"));
    EXPECT_TRUE(near(shotAt(shot, descPoint), shotAt(bare, descPoint), 2))
        << "the description's place shows " << colourText(shotAt(shot, descPoint));

    // The HUD stays over the map.
    for (const char* name : {"pause", "shop"})
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(showsSprite(shot, normalImage(ui->getMenu()->getChildByName(name)), 0.5f, 0.9f));
    }

    // The counters hang from the top left corner, on their panel.
    ScoreNode* scores = scene->getScoreNode();
    ASSERT_NE(scores, nullptr);
    eng::Node* panel = scores->getChildByName("panel");
    ASSERT_NE(panel, nullptr);
    for (const char* name : {"healthicon", "health", "gold_icon", "gold", "waves_icon", "waves"})
    {
        SCOPED_TRACE(name);
        eng::Node* counter = scores->getChildByName(name);
        ASSERT_NE(counter, nullptr);
        EXPECT_TRUE(boxInside(counter, panel));
    }
    EXPECT_TRUE(showsSprite(shot, scores->getChildByName("healthicon"), 0.5f, 0.5f));
    EXPECT_TRUE(showsSprite(shot, scores->getChildByName("gold_icon"), 0.5f, 0.25f));

    // A press on a tower: the confirm button stands over it and the description shows beside the menu.
    tap(firstOpen);
    frames(10);
    ASSERT_EQ(menu->getPressedItem(), firstOpen);
    const eng::ImageData pressed = shoot("battle_buildmenu_pressed");
    ASSERT_NE(menu->getConfirm(), nullptr);
    EXPECT_EQ(worldOf(menu->getConfirm()), worldOf(firstOpen));
    EXPECT_TRUE(showsSprite(pressed, normalImage(menu->getConfirm()), 0.5f, 0.85f));
    EXPECT_TRUE(desc->isVisible());
    EXPECT_TRUE(showsSprite(pressed, desc->getChildByName("bg"), 0.03f, 0.5f, &shot));
}

TEST_F(ScreensTest, ArenaShowsTheOpponentsBoardInItsCorner)
{
    ASSERT_NE(reachMainMenu(), nullptr);
    IntrusivePtr<LoadLevelScene> loading =
        LoadLevelScene::create(0, GameMode::online, true, _shell.services());
    ASSERT_NE(loading, nullptr);
    director()->pushScene(loading);
    ASSERT_TRUE(stepUntil([this] { return battle() && battle()->getGameLayersCount() == 2; }, 60 * 10));
    frames(30);
    const eng::ImageData shot = shoot("arena");
    GameScene* scene = battle();
    const eng::Rect screen(eng::Vec2(), director()->getVisibleSize());

    // The opponent's whole board, small and framed, lies on the screen; its frame and its map show.
    GameLayer* opponent = scene->getGameLayer(1);
    eng::Node* frame = opponent->getChildByName("frame");
    ASSERT_NE(frame, nullptr);
    const eng::Rect framed = worldBox(frame);
    EXPECT_TRUE(screen.containsPoint(framed.origin) &&
                screen.containsPoint(eng::Vec2(framed.getMaxX(), framed.getMaxY())))
        << "the opponent's board is cut by the screen's edge";
    // The window that waits for the opponent dims the battle, the frame with it: its edge is dark and
    // darker than the map beside it.
    const eng::Color4B border = shotAt(shot, eng::Vec2(framed.getMinX() + 1.5f, framed.getMidY()));
    const eng::Color4B inside = shotAt(shot, eng::Vec2(framed.getMinX() + 12.f, framed.getMidY()));
    EXPECT_TRUE(border.r <= 0x18 && border.g <= 0x18 && border.b <= 0x18 &&
                border.r + border.g + border.b < inside.r + inside.g + inside.b)
        << "the frame's edge shows " << colourText(border) << " beside the map's " << colourText(inside);
    const eng::Sprite* map = nullptr;
    for (eng::Node* child : opponent->getScroller()->getChildren())
        if (child->getLocalZOrder() == -99999) map = dynamic_cast<const eng::Sprite*>(child);
    ASSERT_NE(map, nullptr);
    EXPECT_NE(map->getTexture()->getPath().find("images/maps/online_1.jpg"), std::string::npos)
        << "the arena shows another map's picture: " << map->getTexture()->getPath();
    const eng::Rect mapBox = worldBox(map);
    EXPECT_TRUE(framed.containsPoint(mapBox.origin) &&
                framed.containsPoint(eng::Vec2(mapBox.getMaxX(), mapBox.getMaxY())))
        << "the map lies outside its frame";

    // Neither counter panel nor the opponent's board lies on a button.
    std::vector<std::pair<std::string, eng::Rect>> hud = {{"the opponent's board", framed}};
    for (const char* side : {"own", "opponent"})
    {
        eng::Node* panel = scene->getScoreNode()->getChildByPath(std::string(side) + "/panel");
        ASSERT_NE(panel, nullptr) << "the counters of " << side << " have no panel";
        hud.push_back({std::string("the counter panel ") + side, worldBox(panel)});
    }
    for (eng::Menu* menu : {scene->getGameLayer()->getInterface()->getMenu(),
                            static_cast<eng::Menu*>(scene->getGameLayer()->getInterface()->getBoxMenu())})
        for (eng::Node* button : menu->getChildren())
        {
            if (!button->isVisible() || !dynamic_cast<eng::MenuItem*>(button)) continue;
            for (const auto& [what, box] : hud)
                EXPECT_FALSE(box.intersectsRect(worldBox(button)))
                    << what << " lies on " << button->getName();
        }
}

TEST_F(ScreensTest, PauseWindowDimsTheBattleAndHoldsItsControls)
{
    GameScene* scene = reachBattle();
    ASSERT_NE(scene, nullptr) << "the battle of the first level did not start";
    GameInterface* ui = scene->getGameLayer()->getInterface();
    ASSERT_NE(ui, nullptr);
    const eng::ImageData before = shoot("battle");

    tap(ui->getMenu()->getChildByName("pause"));
    frames(30);
    eng::Layer* pause = scene->getPauseLayer();
    ASSERT_NE(pause, nullptr) << "the pause button opened no pause window";
    const eng::ImageData shot = shoot("pause");

    EXPECT_TRUE(dimmedAt(shot, before, kBareMap));
    eng::Node* window = pause->getChildByName("bg");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(showsSprite(shot, window, 0.12f, 0.8f));

    // Every button and switch shows, inside the window.
    for (const char* name : {"resume", "restart", "quit"})
    {
        SCOPED_TRACE(name);
        eng::Node* button = pause->getChildByName(name);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(showsSprite(shot, normalImage(button), 0.05f, 0.5f));
        EXPECT_TRUE(boxInside(button, window, kWindowMargin));
    }
    eng::Node* options = pause->getChildByName("options");
    ASSERT_NE(options, nullptr);
    int shown = 0;
    for (eng::Node* control : options->getChildren())
    {
        if (!control->isVisible()) continue;
        SCOPED_TRACE(control->getName());
        ++shown;
        EXPECT_TRUE(boxInside(control, window, kWindowMargin));
    }
    EXPECT_GE(shown, 5) << "music, sound, their sliders and the full-screen switch";
    for (const char* name : {"music_on", "sound_on"})
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(showsSprite(shot, normalImage(options->getChildByName(name)), 0.5f, 0.9f));
    }
}

// The result window the configuration names, after the board's end of a battle with every life kept.
struct ResultCase
{
    const char* type;  // the "levelstatistic_type" of the configuration; also the picture's name
    const char* frame; // the window's picture
    const char* caption;
    std::vector<std::string> stars; // the stars shown for three stars won
    const char* buttons;            // the node holding "close" and "restart"
};

void PrintTo(const ResultCase& c, std::ostream* os)
{
    *os << c.type;
}

class VictoryScreenTest : public ScreensTest, public ::testing::WithParamInterface<ResultCase>
{
};

TEST_P(VictoryScreenTest, DimsTheBattleAndShowsTheStarsWon)
{
    const ResultCase& c = GetParam();
    Config::shared()->set("levelstatistic_type", c.type);
    macros::set("levelstatistic_type", c.type);
    GameScene* scene = reachBattle();
    ASSERT_NE(scene, nullptr) << "the battle of the first level did not start";
    ASSERT_GE(ScoreCounter::shared()->getMoney(ScoreId::lives), 18) << "three stars need 18 lives";
    const eng::ImageData before = shoot("battle");

    scene->getGameLayer()->getGameBoard()->finishGame();
    eng::Layer* result = nullptr;
    ASSERT_TRUE(stepUntil(
        [&]
        {
            for (eng::Node* child : scene->getChildren())
                if (dynamic_cast<LevelStatisticLayer*>(child) || dynamic_cast<VictoryMenu*>(child))
                    result = static_cast<eng::Layer*>(child);
            return result != nullptr;
        },
        60 * 2))
        << "no result window";
    EXPECT_EQ(dynamic_cast<VictoryMenu*>(result) != nullptr, std::string(c.type) == "VictoryMenu");
    frames(150); // the entry and the count of the gold
    const eng::ImageData shot = shoot(std::string("victory_") + c.type);

    EXPECT_TRUE(dimmedAt(shot, before, kBareMap));
    eng::Node* frame = getNodeByPath(result, c.frame);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(showsSprite(shot, frame, 0.06f, 0.5f));
    eng::Node* caption = getNodeByPath(result, c.caption);
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(boxInside(caption, frame, kWindowMargin)) << "the caption sits on the window's edge";
    EXPECT_TRUE(showsWhiteIn(shot, caption));
    for (const std::string& star : c.stars)
    {
        SCOPED_TRACE(star);
        eng::Node* node = getNodeByPath(result, star);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(showsSprite(shot, node, 0.5f, 0.55f));
        EXPECT_TRUE(boxInside(node, frame, kWindowMargin));
    }
    for (const char* name : {"close", "restart"})
    {
        SCOPED_TRACE(name);
        eng::Node* button = getNodeByPath(result, std::string(c.buttons) + "/" + name);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(showsSprite(shot, normalImage(button), 0.04f, 0.5f));
        EXPECT_TRUE(boxInside(button, frame, kWindowMargin));
    }
}

INSTANTIATE_TEST_SUITE_P(ResultKinds, VictoryScreenTest,
                         ::testing::Values(ResultCase{"LevelStatisticLayer",
                                                      "window",
                                                      "window/caption",
                                                      {"window/star1", "window/star2", "window/star3"},
                                                      "window/menu"},
                                           ResultCase{"VictoryMenu", "window", "caption", {"star3"}, "menu"}),
                         [](const ::testing::TestParamInfo<ResultCase>& info)
                         { return std::string(info.param.type); });

} // namespace

// ---- The campaign map and its windows
// --------------------------------------------------------------------------------------------------

namespace
{

bool shownInHierarchy(const eng::Node* node)
{
    for (; node; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

bool isAncestor(const eng::Node* ancestor, const eng::Node* node)
{
    for (; node; node = node->getParent())
        if (node == ancestor) return true;
    return false;
}

// A text that is still a language key: lower-case words joined by '_'.
bool looksLikeKey(const std::string& text)
{
    if (text.find('_') == std::string::npos) return false;
    for (char c : text)
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
              c == '_'))
            return false;
    return true;
}

struct Parts
{
    std::vector<const eng::Label*> labels;
    std::vector<const eng::Node*> buttons;
};

void collect(const eng::Node* node, Parts& parts)
{
    if (!node->isVisible()) return;
    if (auto* label = dynamic_cast<const eng::Label*>(node))
        if (!label->getString().empty() && label->getDisplayedOpacity() > 0) parts.labels.push_back(label);
    if (auto* item = dynamic_cast<const eng::MenuItem*>(node))
        if (const eng::Node* image = item->getChildByName("normal")) parts.buttons.push_back(image);
    for (const eng::Node* child : node->getChildren())
        collect(child, parts);
}

// No text of the screen shows a raw key, no two texts overlap, no two buttons overlap, and no text lies on a
// button it does not belong to.
void expectTidy(const eng::Node* root, const std::string& screen)
{
    SCOPED_TRACE(screen);
    Parts parts;
    collect(root, parts);
    EXPECT_FALSE(parts.labels.empty());
    for (const eng::Label* label : parts.labels)
        EXPECT_FALSE(looksLikeKey(label->getString()))
            << "[" << label->getName() << "] shows the raw key " << label->getString();
    auto overlap = [](const eng::Node* a, const eng::Node* b)
    {
        eng::Rect x = worldBox(a), y = worldBox(b);
        // Touching edges and a pixel of antialiasing do not count.
        x.origin.x += 1.f;
        x.origin.y += 1.f;
        x.size.width -= 2.f;
        x.size.height -= 2.f;
        return x.intersectsRect(y);
    };
    for (size_t i = 0; i < parts.labels.size(); ++i)
        for (size_t j = i + 1; j < parts.labels.size(); ++j)
            EXPECT_FALSE(overlap(parts.labels[i], parts.labels[j]))
                << "[" << parts.labels[i]->getName() << "] \"" << parts.labels[i]->getString()
                << "\" overlaps [" << parts.labels[j]->getName() << "] \"" << parts.labels[j]->getString()
                << "\"";
    for (size_t i = 0; i < parts.buttons.size(); ++i)
        for (size_t j = i + 1; j < parts.buttons.size(); ++j)
        {
            // A button drawn on a card that is a button itself (a shop row with its buy button) belongs to
            // it.
            if (isAncestor(parts.buttons[i]->getParent(), parts.buttons[j]) ||
                isAncestor(parts.buttons[j]->getParent(), parts.buttons[i]))
                continue;
            EXPECT_FALSE(overlap(parts.buttons[i], parts.buttons[j]))
                << "the button [" << parts.buttons[i]->getParent()->getName() << "] overlaps ["
                << parts.buttons[j]->getParent()->getName() << "]";
        }
    for (const eng::Node* button : parts.buttons)
        for (const eng::Label* label : parts.labels)
        {
            if (isAncestor(button->getParent(), label)) continue;
            EXPECT_FALSE(overlap(button, label))
                << "[" << label->getName() << "] \"" << label->getString() << "\" lies on the button ["
                << button->getParent()->getName() << "]";
        }
}

} // namespace

TEST_F(ScreensTest, CampaignMapShowsTheFirstFlagTheButtonsAndTheCurrencyBar)
{
    MapLayer* map = reachMap();
    ASSERT_NE(map, nullptr) << "play on the main menu did not open the map";
    const eng::ImageData shot = shoot("map");

    eng::Node* flag = map->getLocationsMenu()->getItemByName("flag0");
    ASSERT_NE(flag, nullptr) << "a new player sees the first flag";
    EXPECT_EQ(map->getLocationsMenu()->getItemByName("flag1"), nullptr);
    // Above the level's number on the cloth.
    EXPECT_TRUE(showsSprite(shot, normalImage(flag), 0.6f, 0.92f)) << "the flag is drawn, not fogged";
    EXPECT_TRUE(showsWhiteIn(shot, flag->getChildByName("number"))) << "the flag's number shows";
    EXPECT_TRUE(showsSprite(shot, map->getChildByPath("map"), 0.05f, 0.5f)) << "the picture at its left";
    // Every button lies on the screen and shows its own colour at its edge.
    const eng::Rect screen(director()->getVisibleOrigin(), director()->getVisibleSize());
    for (eng::Node* item : map->getChildByPath("menu")->getChildren())
    {
        if (!item->isVisible()) continue;
        SCOPED_TRACE(item->getName());
        EXPECT_TRUE(screen.containsPoint(worldOf(item)));
        EXPECT_TRUE(showsSprite(shot, normalImage(item), 0.04f, 0.5f));
    }
    expectTidy(map, "map");
    // The currency bar and the map's own buttons and icons keep apart.
    eng::Node* bar = director()->getRunningScene()->getChildByName(ScoreLayer::kName);
    ASSERT_NE(bar, nullptr);
    std::vector<const eng::Node*> mine;
    for (eng::Node* item : map->getChildByPath("menu")->getChildren())
        if (item->isVisible()) mine.push_back(normalImage(item));
    for (const eng::Node* icon : {static_cast<const eng::Node*>(map->getNewGameIcon()),
                                  static_cast<const eng::Node*>(map->getPreviousGameIcon())})
        if (icon) mine.push_back(icon);
    Parts barParts;
    collect(bar, barParts);
    for (const eng::Node* a : mine)
        for (const eng::Label* b : barParts.labels)
            EXPECT_FALSE(worldBox(a).intersectsRect(worldBox(b)))
                << "the bar's " << b->getName() << " is covered";
}

TEST_F(ScreensTest, LaunchWindowShowsPriceRewardAndPlayWithoutOverlaps)
{
    MapLayer* map = reachMap();
    ASSERT_NE(map, nullptr);
    LayerExt* window = openLaunchWindow(map, 0);
    ASSERT_NE(window, nullptr);
    frames(30);
    const eng::ImageData shot = shoot("launch_window");
    eng::Node* frame = window->getChildByPath("window");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(showsSprite(shot, frame, 0.5f, 0.97f));
    auto* cost = dynamic_cast<eng::Label*>(window->getChildByPath("normal/cost"));
    ASSERT_NE(cost, nullptr);
    int type = 0, amount = 0;
    LevelParams::shared()->getPayForLevel(0, 1, type, amount);
    EXPECT_EQ(cost->getString(), std::to_string(amount));
    for (const char* path : {"window/title", "normal/cost", "normal/gold", "normal/menu/play"})
    {
        SCOPED_TRACE(path);
        eng::Node* node = window->getChildByPath(path);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(shownInHierarchy(node));
        EXPECT_TRUE(boxInside(node, frame, kWindowMargin));
    }
    expectTidy(window, "launch window");
    // The hard tab shows the hard group instead.
    tapCentre(normalImage(window->getChildByPath("tabs/hard")));
    frames(5);
    EXPECT_FALSE(shownInHierarchy(window->getChildByPath("normal")));
    EXPECT_TRUE(shownInHierarchy(window->getChildByPath("hard")));
    shoot("launch_window_hard");
    expectTidy(window, "launch window, hard");
}

TEST_F(ScreensTest, LaboratoryShowsEveryTowerAndItsDescription)
{
    Laboratory2* lab = openLaboratory();
    ASSERT_NE(lab, nullptr) << "the laboratory button opened nothing";
    auto* scene = dynamic_cast<SmartScene*>(director()->getRunningScene());
    const eng::ImageData shot = shoot("laboratory");
    eng::Node* frame = lab->getChildByPath("window");
    ASSERT_NE(frame, nullptr);
    auto* items = dynamic_cast<ScrollMenu*>(lab->getChildByPath("window/items"));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->getItemsCount(), mlTowersInfo::shared()->getTowers().size());
    for (size_t i = 0; i < items->getItemsCount(); ++i)
    {
        SCOPED_TRACE(items->getItem(i)->getName());
        EXPECT_TRUE(boxInside(items->getItem(i), frame, kWindowMargin));
        EXPECT_TRUE(showsSprite(shot, normalImage(items->getItem(i)), 0.03f, 0.5f));
    }
    expectTidy(lab, "laboratory");

    tapCentre(items->getItemByName("gun"));
    frames(40);
    auto* description = dynamic_cast<TowerDescriptionLayer*>(
        scene->getChildren().empty() ? nullptr : scene->getChildren().back());
    for (eng::Node* child : scene->getChildren())
        if (auto* d = dynamic_cast<TowerDescriptionLayer*>(child)) description = d;
    ASSERT_NE(description, nullptr) << "a tap on the gun opened no description";
    shoot("laboratory_description");
    expectTidy(description, "tower description");
    for (eng::Node* child : description->getChildByPath("window")->getChildren())
    {
        if (!shownInHierarchy(child) || !dynamic_cast<eng::Label*>(child)) continue;
        EXPECT_TRUE(boxInside(child, description->getChildByPath("window"), kWindowMargin));
    }
}

// A tower at its top level with gold to spare: its item offers no upgrade (the one below the top does) and
// its page shows the level reached and no price.
TEST_F(ScreensTest, LaboratoryShowsATowerAtItsTopLevelAsReached)
{
    const std::string top = "flame";
    UserData::shared()->tower_upgradeLevel(top, mlTowersInfo::shared()->getLaboratoryTopLevel(top));
    ScoreCounter::shared()->setMoney(ScoreId::gold, 5000, true);
    Laboratory2* lab = openLaboratory();
    ASSERT_NE(lab, nullptr) << "the laboratory button opened nothing";
    const eng::ImageData shot = shoot("laboratory_top");
    auto* items = dynamic_cast<ScrollMenu*>(lab->getChildByPath("window/items"));
    ASSERT_NE(items, nullptr);
    eng::Node* below = items->getItemByName("gun");
    eng::Node* reached = items->getItemByName(top);
    ASSERT_TRUE(below && reached);
    EXPECT_TRUE(showsSprite(shot, below->getChildByName("upgrade"), 0.5f, 0.3f)) << "the gun can go higher";
    EXPECT_FALSE(shownInHierarchy(reached->getChildByName("upgrade"))) << "the flame thrower is at the top";

    tapCentre(reached);
    frames(40);
    TowerDescriptionLayer* description = nullptr;
    for (eng::Node* child : director()->getRunningScene()->getChildren())
        if (auto* d = dynamic_cast<TowerDescriptionLayer*>(child)) description = d;
    ASSERT_NE(description, nullptr);
    const eng::ImageData page = shoot("laboratory_description_top");
    expectTidy(description, "tower description at the top level");
    EXPECT_TRUE(showsWhiteIn(page, description->getChildByPath("window/maxlevel")));
    EXPECT_TRUE(showsWhiteIn(page, description->getChildByPath("window/level_top")));
    for (const char* hidden : {"window/level", "window/price", "window/upgrade_area"})
        EXPECT_FALSE(shownInHierarchy(description->getChildByPath(hidden))) << hidden;
}

TEST_F(ScreensTest, SurvivalListShowsItsPanels)
{
    MapLayer* map = reachMap();
    ASSERT_NE(map, nullptr);
    tapCentre(normalImage(map->getChildByPath("menu/survival")));
    frames(40);
    SurvivalLayer* list = nullptr;
    for (eng::Node* child : director()->getRunningScene()->getChildren())
        if (auto* l = dynamic_cast<SurvivalLayer*>(child)) list = l;
    ASSERT_NE(list, nullptr) << "the survival button opened nothing";
    const eng::ImageData shot = shoot("survival");
    eng::Node* frame = list->getChildByPath("window");
    eng::Node* levels = list->getChildByPath("levels");
    ASSERT_TRUE(frame && levels);
    EXPECT_EQ(levels->getChildrenCount(), SurvivalLayer::getLevels().size());
    for (eng::Node* panel : levels->getChildren())
    {
        SCOPED_TRACE(panel->getName());
        EXPECT_TRUE(boxInside(panel->getChildByName("bg"), frame, kWindowMargin));
        EXPECT_TRUE(showsSprite(shot, panel->getChildByName("bg"), 0.03f, 0.5f));
    }
    expectTidy(list, "survival list");
}

// ---- The desktop's stand-ins for the phone's own screens
// -----------------------------------------------------------

TEST_F(ScreensTest, TrophiesWindowOfTheMainMenuListsAchievementsAndBestScores)
{
    MainGS* menu = reachMainMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(PlayServises::isConnected()) << "start-up signs the local player in";
    // Some progress on the account, as battles leave it.
    PlayServises::Achievements::increment("ach_kill_enemies", 57);
    PlayServises::Achievements::increment("ach_build_tower", 10);
    PlayServises::Achievements::unlock("ach_build_tower");
    Leaderboard::shared()->fix(1, 1250);
    Leaderboard::shared()->fix(2, 830);

    tap(menu->getMainMenu()->getChildByName("gameservices"));
    frames(40);
    auto* window = dynamic_cast<GameServicesWindow*>(
        director()->getRunningScene()->getChildByName(GameServicesWindow::kName));
    ASSERT_NE(window, nullptr) << "the trophies button opened no window";
    const eng::ImageData shot = shoot("gameservices");
    eng::Node* frame = window->getChildByPath("window");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(showsSprite(shot, frame, 0.5f, 0.985f));
    EXPECT_GT(window->getAchievementRows(), 10u);
    EXPECT_GT(window->getLeaderboardRows(), 3u);
    for (const char* section : {"window/achievements/rows", "window/leaderboards/rows"})
        for (eng::Node* row : window->getChildByPath(section)->getChildren())
            for (eng::Node* label : row->getChildren())
            {
                SCOPED_TRACE(std::string(section) + "/" + row->getName() + "/" + label->getName());
                EXPECT_TRUE(boxInside(label, frame, kWindowMargin));
            }
    expectTidy(window, "trophies window");

    // The close button (and the back key) take it away.
    tap(window->getChildByPath("window/menu/close"));
    frames(30);
    EXPECT_EQ(director()->getRunningScene()->getChildByName(GameServicesWindow::kName), nullptr);
}

TEST_F(ScreensTest, AdvertOverThePauseCountsDownThenOffersSkipThenClose)
{
    Config::shared()->set("useAds", "yes");
    Config::shared()->set("showAdInPause", "yes");
    GameScene* scene = reachBattle();
    ASSERT_NE(scene, nullptr);
    scene->openPause(nullptr);
    frames(20);
    AdvertWindow* advert = desktopadverts::current();
    ASSERT_NE(advert, nullptr) << "the pause asked for an interstitial";
    eng::Node* frame = advert->getChildByPath("window");
    ASSERT_NE(frame, nullptr);

    struct Stage
    {
        const char* picture;
        float at; // seconds into the advert
        bool skip;
        bool close;
    };
    const Stage stages[] = {
        {"advert_start", 0.5f, false, false},
        {"advert_skippable", advert->getSkipDelay() + 0.5f, true, false},
        {"advert_end", advert->getDuration() + 0.2f, false, true},
    };
    for (const Stage& stage : stages)
    {
        SCOPED_TRACE(stage.picture);
        frames(std::max(0, static_cast<int>((stage.at - advert->getElapsed()) * 60.f)));
        const eng::ImageData shot = shoot(stage.picture);
        EXPECT_TRUE(showsSprite(shot, frame, 0.5f, 0.98f));
        EXPECT_TRUE(showsSprite(shot, advert->getChildByPath("window/art"), 0.5f, 0.8f));
        EXPECT_EQ(advert->isSkipShown(), stage.skip);
        EXPECT_EQ(advert->isCloseShown(), stage.close);
        for (const char* path :
             {"window/title", "window/kind_interstitial", "window/countdown", "window/bar"})
            EXPECT_TRUE(boxInside(advert->getChildByPath(path), frame, kWindowMargin)) << path;
        expectTidy(advert, stage.picture);
    }
    tap(advert->getChildByPath("window/menu/close"));
    frames(10);
    EXPECT_EQ(desktopadverts::current(), nullptr);
    ASSERT_NE(scene->getPauseLayer(), nullptr) << "the pause window is still there";
    shoot("advert_closed_pause");
}

TEST_F(ScreensTest, RewardedAdvertSaysWhatItPays)
{
    MainGS* menu = reachMainMenu();
    ASSERT_NE(menu, nullptr);
    androidHzShowRewardedVideoAds();
    frames(30);
    AdvertWindow* advert = desktopadverts::current();
    ASSERT_NE(advert, nullptr);
    EXPECT_TRUE(advert->isRewarded());
    shoot("advert_rewarded");
    EXPECT_TRUE(shownInHierarchy(advert->getChildByPath("window/kind_rewarded")));
    EXPECT_FALSE(shownInHierarchy(advert->getChildByPath("window/kind_interstitial")));
    expectTidy(advert, "rewarded advert");
    frames(static_cast<int>(advert->getDuration() * 60.f));
    shoot("advert_rewarded_end");
    expectTidy(advert, "rewarded advert at its end");
}

// ---- Tutorial windows
// ---------------------------------------------------------------------------------------------------

namespace
{

// A tutorial window on its screen: its texts are texts, they stay on the panel, the panel stays on the
// screen, and nothing of the window lies on a text or a button of the screen (the arrow stops short of its
// target).
void expectTutorialTidy(Tutorial* window, const std::string& name)
{
    SCOPED_TRACE(name);
    ASSERT_NE(window, nullptr) << "the tutorial " << name << " is up";
    EXPECT_EQ(window->getName(), name);
    eng::Node* panel = window->getChildByName("panel");
    ASSERT_NE(panel, nullptr);
    const eng::Rect screen(director()->getVisibleOrigin(), director()->getVisibleSize());
    const eng::Rect box = worldBox(panel);
    EXPECT_TRUE(screen.containsPoint(box.origin) &&
                screen.containsPoint(eng::Vec2(box.getMaxX(), box.getMaxY())))
        << "the panel (" << box.getMinX() << ", " << box.getMinY() << ")-(" << box.getMaxX() << ", "
        << box.getMaxY() << ") leaves the screen";
    Parts own;
    collect(window, own);
    ASSERT_FALSE(own.labels.empty());
    for (const eng::Label* label : own.labels)
    {
        EXPECT_FALSE(looksLikeKey(label->getString())) << "the raw key " << label->getString();
        EXPECT_TRUE(boxInside(label, panel, kWindowMargin));
    }
    Parts screenParts;
    collect(director()->getRunningScene(), screenParts);
    std::vector<const eng::Node*> windowParts{panel};
    if (eng::Node* arrow = window->getChildByName("arrow")) windowParts.push_back(arrow);
    for (const eng::Node* part : windowParts)
    {
        eng::Rect mine = worldBox(part);
        mine.origin.x += 1.f;
        mine.origin.y += 1.f;
        mine.size.width -= 2.f;
        mine.size.height -= 2.f;
        for (const eng::Label* label : screenParts.labels)
            if (!isAncestor(window, label))
            {
                EXPECT_FALSE(mine.intersectsRect(worldBox(label)))
                    << "[" << part->getName() << "] lies on the text [" << label->getName() << "] \""
                    << label->getString() << "\"";
            }
        for (const eng::Node* button : screenParts.buttons)
            EXPECT_FALSE(mine.intersectsRect(worldBox(button)))
                << "[" << part->getName() << "] lies on the button [" << button->getParent()->getName()
                << "]";
    }
}

} // namespace

// Every tutorial window of the shipped content on the screen it belongs to, reached as a new player reaches
// it (the map, the launch window, the first battle, the laboratory), or opened on its screen where reaching
// it takes a whole battle (after a defeat, the second battle).
TEST_F(ScreensTest, TutorialWindowsStandBesideWhatTheyPointAt)
{
    auto& tutorials = _shell.services()->tutorials();
    auto up = [&](const std::string& name, int limit)
    {
        return stepUntil([&] { return tutorials.getCurrent() && tutorials.getCurrent()->getName() == name; },
                         limit);
    };
    auto settle = [&] { frames(30); };

    MapLayer* map = reachMap();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(up("map_welcome", 60));
    settle();
    shoot("tutorial_map_welcome");
    expectTutorialTidy(tutorials.getCurrent(), "map_welcome");

    LayerExt* launch = openLaunchWindow(map, 0);
    ASSERT_NE(launch, nullptr);
    ASSERT_TRUE(up("map_play", 10));
    settle();
    shoot("tutorial_map_play");
    expectTutorialTidy(tutorials.getCurrent(), "map_play");
    // The battle's loot is drawn from a generator seeded by the calendar: a fixed one, so the same creeps
    // drop loot in every run and the picker's tutorial comes when it should.
    _sandbox.pinWallClock(1700000000);
    tap(launch->getChildByPath("normal/menu/play"));
    ASSERT_TRUE(stepUntil([this] { return battle() != nullptr; }, 60 * 10));
    GameLayer* layer = battle()->getGameLayer();
    GameInterface* ui = layer->getInterface();

    ASSERT_TRUE(up("l0_place", 60 * 3));
    frames(60 * 2);
    shoot("tutorial_l0_place");
    expectTutorialTidy(tutorials.getCurrent(), "l0_place");

    TowerPlace* place = layer->getTowerPlace(0);
    ASSERT_NE(place, nullptr);
    eng::InputInjector::tap(layer->getScroller()->convertToWorldSpace(place->getPosition()));
    ASSERT_TRUE(up("l0_build", 10));
    settle();
    shoot("tutorial_l0_build");
    expectTutorialTidy(tutorials.getCurrent(), "l0_build");

    MenuCreateTower* build = layer->getMenuCreateTower();
    tap(build->getTowerItem("gun", true));
    tap(build->getConfirm());
    ASSERT_TRUE(up("l0_wave", 10));
    settle();
    shoot("tutorial_l0_wave");
    expectTutorialTidy(tutorials.getCurrent(), "l0_wave");

    auto* icon = dynamic_cast<WaveIcon*>(ui->getChildByName("waveicon"));
    ASSERT_NE(icon, nullptr);
    tap(icon->getIcon());
    ASSERT_TRUE(up("lootdrop", 60 * 60));
    settle();
    shoot("tutorial_lootdrop");
    expectTutorialTidy(tutorials.getCurrent(), "lootdrop");
    eng::InputInjector::tap(
        eng::Vec2(director()->getVisibleSize().width * 0.6f, director()->getVisibleSize().height * 0.7f));
    frames(1);

    ASSERT_TRUE(up("l0_skill", 60 * 120));
    auto* desant = dynamic_cast<MenuItemCooldown*>(ui->getMenu()->getChildByName("desant"));
    ASSERT_NE(desant, nullptr);
    ASSERT_TRUE(stepUntil([&] { return desant->isEnabled() && !desant->isRunning(); }, 60 * 60));
    shoot("tutorial_l0_skill");
    expectTutorialTidy(tutorials.getCurrent(), "l0_skill");
    tap(desant);
    ASSERT_TRUE(up("l0_skilluse", 10));
    settle();
    shoot("tutorial_l0_skilluse");
    expectTutorialTidy(tutorials.getCurrent(), "l0_skilluse");
    const std::vector<eng::Vec2>& road = layer->getGameBoard()->getCreepsRoutes().front().main;
    const eng::Vec2 onRoad = layer->getScroller()->convertToWorldSpace((road[2] + road[3]) / 2.f);
    eng::InputInjector::tap(onRoad);
    frames(1);

    ASSERT_TRUE(up("l0_picker", 60 * 120));
    auto* picker = dynamic_cast<MenuItemCooldown*>(ui->getMenu()->getChildByName("lootpicker"));
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(stepUntil([&] { return picker->isEnabled() && !picker->isRunning(); }, 60 * 60));
    shoot("tutorial_l0_picker");
    expectTutorialTidy(tutorials.getCurrent(), "l0_picker");
    tap(picker);
    eng::InputInjector::tap(onRoad);
    frames(60);
    // The picker on its way and the loot it collects, flying to the interface.
    shoot("loot_picker_collects");

    // The windows after a battle: a defeat's on the map, the laboratory's.
    director()->popScene();
    ASSERT_TRUE(stepUntil([] { return MapLayer::running() && MapLayer::running()->isRunning(); }, 60 * 5));
    frames(60 * 3);
    if (tutorials.getCurrent()) tutorials.close(tutorials.getCurrent());
    ASSERT_TRUE(tutorials.open("afterlose", true));
    settle();
    shoot("tutorial_afterlose");
    expectTutorialTidy(tutorials.getCurrent(), "afterlose");
    tutorials.close(tutorials.getCurrent());
    tapCentre(normalImage(MapLayer::running()->getChildByPath("menu/laboratory")));
    ASSERT_TRUE(up("lab_hint", 60));
    frames(40);
    shoot("tutorial_lab_hint");
    expectTutorialTidy(tutorials.getCurrent(), "lab_hint");
}

// The second battle's windows: the hero (level 1 is the first with one) and a tower's upgrade.
TEST_F(ScreensTest, TutorialWindowsOfTheFirstBattleWithAHero)
{
    auto& tutorials = _shell.services()->tutorials();
    ASSERT_NE(reachMainMenu(), nullptr);
    IntrusivePtr<eng::Scene> scene = _shell.services()->createBattleScene(1, GameMode::normal, false);
    ASSERT_NE(scene, nullptr);
    director()->replaceScene(scene.ptr());
    ASSERT_TRUE(stepUntil(
        [&] { return tutorials.getCurrent() && tutorials.getCurrent()->getName() == "l1_hero"; }, 60 * 5));
    frames(60);
    shoot("tutorial_l1_hero");
    expectTutorialTidy(tutorials.getCurrent(), "l1_hero");
    tutorials.close(tutorials.getCurrent());
    UserData::shared()->write<int>(UserDataKey::tutorial("lab_hint"), 2);
    ASSERT_TRUE(tutorials.open("l1_upgrade", true));
    frames(30);
    shoot("tutorial_l1_upgrade");
    expectTutorialTidy(tutorials.getCurrent(), "l1_upgrade");
}

// The settings window of the main menu with its tutorials switch.
TEST_F(ScreensTest, SettingsWindowHoldsTheTutorialsSwitch)
{
    MainGS* menu = reachMainMenu();
    ASSERT_NE(menu, nullptr);
    tap(menu->getMainMenu()->getChildByName("settings"));
    frames(40);
    GamePauseLayer* settings = nullptr;
    for (eng::Node* child : director()->getRunningScene()->getChildren())
        if (auto* window = dynamic_cast<GamePauseLayer*>(child)) settings = window;
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(settings->getItem("tutorials"), nullptr);
    shoot("settings_tutorials_on");
    expectTidy(settings, "settings");
    tap(settings->getItem("tutorials"));
    frames(5);
    EXPECT_FALSE(UserData::shared()->get<bool>(UserDataKey::useTutorial, true));
    shoot("settings_tutorials_off");
}

// ---- The shops, the hero room and the reward windows, opened from the map's buttons
// ----------------------------------------------------------------------------------------

namespace
{

template <class T> T* topWindow()
{
    T* found = nullptr;
    for (eng::Node* child : director()->getRunningScene()->getChildren())
        if (auto* window = dynamic_cast<T*>(child)) found = window;
    return found;
}

} // namespace

class MetaScreensTest : public ScreensTest
{
protected:
    // The map's button, tapped, and the window it opened, settled.
    template <class T> T* openFromMap(const std::string& button)
    {
        // The hero table as a fresh start reads it for this player (the first hero is given at once).
        _sandbox.loadTables();
        MapLayer* map = reachMap();
        if (!map) return nullptr;
        eng::Node* item = map->getChildByPath("menu/" + button);
        if (!item) return nullptr;
        tapCentre(normalImage(item));
        frames(50);
        return topWindow<T>();
    }
};

TEST_F(MetaScreensTest, ItemShopShowsEveryItemWithItsPrice)
{
    ScoreCounter::shared()->setMoney(ScoreId::gold, 100, true);
    ItemShop* shop = openFromMap<ItemShop>("itemshop");
    ASSERT_NE(shop, nullptr) << "the items button opened nothing";
    shoot("itemshop");
    ASSERT_NE(shop->getItems(), nullptr);
    EXPECT_EQ(shop->getItems()->getItemsCount(), shop->getTable().size());
    for (size_t i = 0; i < shop->getItems()->getItemsCount(); ++i)
    {
        SCOPED_TRACE(shop->getItems()->getItem(i)->getName());
        EXPECT_TRUE(boxInside(shop->getItems()->getItem(i), shop->getChildByPath("window"), kWindowMargin));
    }
    expectTidy(shop, "item shop");
}

TEST_F(MetaScreensTest, ShopWindowShowsItsItemPage)
{
    ShopLayer2* shop = openFromMap<ShopLayer2>("shop");
    ASSERT_NE(shop, nullptr) << "the shop button opened nothing";
    shoot("shop_gifts");
    expectTidy(shop, "shop, gifts");
    shop->openTab(3);
    frames(5);
    shoot("shop_items");
    expectTidy(shop, "shop, items");
}

TEST_F(MetaScreensTest, HeroRoomAndCard)
{
    HeroRoom2* room = openFromMap<HeroRoom2>("heroes2");
    ASSERT_NE(room, nullptr) << "the heroes button opened nothing";
    shoot("heroroom");
    expectTidy(room, "hero room");
    room->openHeroCard(nullptr, 0);
    frames(50);
    HeroCard* card = topWindow<HeroCard>();
    ASSERT_NE(card, nullptr);
    card->skillSelect(1);
    frames(5);
    shoot("herocard");
    expectTidy(card, "hero card");
}

TEST_F(MetaScreensTest, DailyRouletteRouleteAndSlotMachine)
{
    {
        DailyRewardRoulette* daily = openFromMap<DailyRewardRoulette>("daily_reward");
        ASSERT_NE(daily, nullptr) << "the daily button opened nothing";
        shoot("daily_roulette");
        expectTidy(daily, "daily roulette");
        daily->disappearance();
        frames(30);
    }
    {
        eng::Node* item = MapLayer::running()->getChildByPath("menu/roulete");
        ASSERT_NE(item, nullptr);
        tapCentre(normalImage(item));
        frames(50);
        RouleteLayer* wheel = topWindow<RouleteLayer>();
        ASSERT_NE(wheel, nullptr) << "the wheel button opened nothing";
        shoot("roulete");
        expectTidy(wheel, "roulette");
        wheel->disappearance();
        frames(30);
    }
    eng::Node* item = MapLayer::running()->getChildByPath("menu/slotmachine");
    ASSERT_NE(item, nullptr);
    tapCentre(normalImage(item));
    frames(50);
    SlotMachineLayer* slots = topWindow<SlotMachineLayer>();
    ASSERT_NE(slots, nullptr) << "the slots button opened nothing";
    shoot("slotmachine");
    expectTidy(slots, "slot machine");
}

TEST_F(MetaScreensTest, InstantDailyGiftOnTheMap)
{
    MapLayer* map = reachMap();
    ASSERT_NE(map, nullptr);
    IntrusivePtr<DailyRewardInstant> gift = DailyRewardInstant::create();
    ASSERT_NE(gift, nullptr);
    auto* scene = dynamic_cast<SmartScene*>(director()->getRunningScene());
    scene->pushLayer(gift.ptr(), true);
    frames(90);
    shoot("daily_instant");
    expectTidy(gift.ptr(), "daily gift");
}
