// Shot effects drawn with the build's placeholder art on a plain field, each beside a stand-in creep: the
// beam, the bolt, the crackle, the flames, the ice block, the ice patches, the splash, a shell's blast and
// the heal sign show their own colours where they stand, and the creep stays visible under its overlays. Set
// TD_RENDER_SHOT_DIR to keep the picture.

#include "RenderTestSupport.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/scenes/gamegs/ShootsEffects.h"
#include "ml/Config.h"
#include "ml/ImageManager.h"
#include "ml/common.h"

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ImageData.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/TextureCache.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace rendertest;

namespace
{

const eng::Color4B kField{40, 90, 40, 255};
const eng::Color4B kCreep{200, 40, 40, 255};

class ShootsEffectsRenderTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        if (IsSkipped()) return;
#ifndef TD_GENERATED_DIR
        GTEST_SKIP() << "the build made no placeholder art";
#else
        if (!fs::exists(std::string(TD_GENERATED_DIR) + "/images/effects/splash.plist"))
            GTEST_SKIP() << "the placeholder art of the build is missing";
        eng::FileUtils::getInstance()->addResourceRoot(TD_GENERATED_DIR);
#endif
        setGeometry(eng::Size(640.f, 360.f), eng::Size(640.f, 360.f));
        Config::shared()->set("isometricValue", "1.5");
        for (const char* atlas : {"splash", "explosion", "lighting", "electro", "fire2"})
            ImageManager::shared()->load_plist(std::string("images/effects/") + atlas + ".plist", atlas);
        ImageManager::shared()->load_plist("images/effects/healing_blue.plist", "healing.blue");
        ShootsEffectsClear();
        ShootsEffectsSeed(3);
    }

    void TearDown() override
    {
        ShootsEffectsClear();
        for (const char* atlas : {"splash", "explosion", "lighting", "electro", "fire2", "healing.blue"})
            ImageManager::shared()->unload_plist(atlas);
        eng::TextureCache::getInstance()->reset();
        RenderTest::TearDown();
    }

    // A 24 x 40 red stand-in creep whose feet are at the point, anchored like the shipped creeps.
    IntrusivePtr<Unit> creepAt(eng::Node* map, const eng::Vec2& point)
    {
        IntrusivePtr<Unit> unit = Unit::create();
        pugi::xml_document doc;
        doc.load_string(R"(<e fire_pos="0x26" fire_scale="0.8" electro_pos="0x24" electro_size="small"
                              electro_scale="1" freezing_pos="0x14" freezing_scale="0.6"/>)");
        unit->extra().load(doc.document_element());
        unit->getParamCollection().set("head", "0x30");
        IntrusivePtr<eng::Sprite> skin(eng::Sprite::create());
        skin->setTextureRect(eng::Rect(0.f, 0.f, 24.f, 40.f));
        skin->setColor(eng::Color3B(kCreep.r, kCreep.g, kCreep.b));
        skin->setAnchorPoint(eng::Vec2(0.5f, 0.f));
        skin->setName("skin");
        unit->addChild(skin);
        mlEffect::Negative& hurt = unit->getEffect().negative;
        hurt.fireTotal = hurt.electroTotal = 10.f;
        hurt.velocityMoveTimeLeft = 5.f;
        unit->setPosition(point);
        map->addChild(unit, -static_cast<int>(point.y));
        return unit;
    }

    static void show(eng::Node* map, const ShootsEffectsNodes& nodes)
    {
        for (const auto& node : nodes)
        {
            const int z = node->getLocalZOrder();
            map->addChild(node, z != 0 ? z : -static_cast<int>(node->getPosition().y));
        }
    }

    static void step(int frames)
    {
        for (int i = 0; i < frames; ++i)
            eng::Director::getInstance()->mainLoopStep(1.f / 60.f);
    }
};

// Whether some pixel in the box around (x, y) is near the colour by hue (red, green and blue order).
bool anyPixel(const eng::ImageData& image, int x, int y, int radius,
              const std::function<bool(const eng::Color4B&)>& test)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (test(pixelAt(image, x + dx, y + dy))) return true;
    return false;
}

} // namespace

TEST_F(ShootsEffectsRenderTest, EveryEffectShowsItsColoursWhereItStands)
{
    IntrusivePtr<eng::Scene> scene = eng::Scene::create();
    IntrusivePtr<eng::Sprite> field(eng::Sprite::create());
    field->setTextureRect(eng::Rect(0.f, 0.f, 640.f, 360.f));
    field->setColor(eng::Color3B(kField.r, kField.g, kField.b));
    field->setAnchorPoint(eng::Vec2());
    scene->addChild(field, -100000);
    IntrusivePtr<eng::Node> map = eng::Node::create();
    scene->addChild(map);
    eng::Director::getInstance()->runWithScene(scene);
    step(1);

    IntrusivePtr<GameBoard> board = GameBoard::create();
    TripleRoute road;
    road.main = {{0.f, 60.f}, {640.f, 60.f}};
    board->setCreepsRoutes({road});

    // Bottom: ice patches on the road around a slowing tower, faded in.
    IntrusivePtr<Unit> frost = creepAt(map, {320.f, 40.f});
    frost->setGameBoard(board);
    frost->setRadius(120.f);
    frost->getEffect().velocityTime = 3.f;
    show(map, ShootsEffectsCreate(frost, nullptr, "type:ice"));
    // A heal sign, faded in by then.
    IntrusivePtr<Unit> healed = creepAt(map, {560.f, 140.f});
    show(map, ShootsEffectsCreate(healed, healed, "type:medic,animation:blue"));
    step(15);

    // Top row: the beam and the bolt from a shooter on the left to a creep on the right.
    IntrusivePtr<Unit> laserTower = creepAt(map, {60.f, 280.f});
    IntrusivePtr<Unit> beamTarget = creepAt(map, {260.f, 260.f});
    laserTower->getMover().setCurrentAngle(45);
    show(map, ShootsEffectsCreate(laserTower, beamTarget, "type:laser,width:2,color:FF3030,position0:0x30"));
    IntrusivePtr<Unit> teslaTower = creepAt(map, {340.f, 280.f});
    IntrusivePtr<Unit> boltTarget = creepAt(map, {580.f, 260.f});
    show(map, ShootsEffectsCreate(teslaTower, boltTarget, "type:lighting,offset:0x30"));
    // Middle row: flames, an ice block, a splash and a heal sign on creeps.
    IntrusivePtr<Unit> burning = creepAt(map, {80.f, 140.f});
    show(map, ShootsEffectsCreate(nullptr, burning, "type:fire"));
    IntrusivePtr<Unit> frozen = creepAt(map, {240.f, 140.f});
    show(map, ShootsEffectsCreate(nullptr, frozen, "type:freezing,hideunit:no"));
    IntrusivePtr<Unit> hit = creepAt(map, {400.f, 140.f});
    show(map, ShootsEffectsCreate(nullptr, hit, "type:bullet"));
    // A shell bursting on the ground at the right, a little to the side of where it was aimed.
    IntrusivePtr<Unit> shell = creepAt(map, {540.f, 40.f});
    shell->setVisible(false);
    const ShootsEffectsNodes blast =
        ShootsEffectsCreate(shell, shell, "type:explosion,offset:20x0,scale:1.2");
    ASSERT_EQ(blast.size(), 1u);
    EXPECT_EQ(blast.front()->getPosition(), eng::Vec2(560.f, 40.f));
    show(map, blast);
    // The beam is brightest 0.1 s in; the splash and the heal sign are well under way.
    step(6);

    const eng::ImageData image = draw(scene);
    if (const char* keep = std::getenv("TD_RENDER_SHOT_DIR"); keep && *keep)
    {
        fs::create_directories(keep);
        eng::writePngFile((fs::path(keep) / "shot_effects.png").string(), image);
    }

    auto reddish = [](const eng::Color4B& c) { return c.r > 150 && c.g < 110 && c.b < 110; };
    auto bluish = [](const eng::Color4B& c) { return c.b > 150 && c.b > c.r + 30; };
    auto fiery = [](const eng::Color4B& c) { return c.r > 180 && c.r > c.g + 40 && c.b < 120; };
    auto icy = [](const eng::Color4B& c) { return c.b > 170 && c.g > 150; };
    auto changed = [](const eng::Color4B& c)
    { return std::abs(c.r - kField.r) + std::abs(c.g - kField.g) + std::abs(c.b - kField.b) > 60; };

    // The beam's middle, between the shooter's muzzle (60, 310) and the target's chest (260, 280).
    EXPECT_TRUE(anyPixel(image, 160, 295, 3, reddish)) << "laser beam";
    // The bolt's middle, from (340, 310) to the target's head (580, 290).
    EXPECT_TRUE(anyPixel(image, 460, 300, 8, changed)) << "lightning bolt";
    // The crackle over the bolt's target shows, and so does the creep under it.
    EXPECT_TRUE(anyPixel(image, 580, 284, 14, changed)) << "electric crackle";
    EXPECT_TRUE(anyPixel(image, 580, 270, 3, reddish)) << "the creep under its crackle";
    // Flames stick out around and above the burning creep.
    EXPECT_TRUE(anyPixel(image, 80, 180, 10, fiery)) << "flames above the creep";
    EXPECT_TRUE(anyPixel(image, 62, 150, 4, fiery)) << "flames beside the creep";
    // The ice block over the frozen creep.
    EXPECT_TRUE(anyPixel(image, 240, 165, 8, icy)) << "ice block";
    // The splash at the hit creep's feet.
    EXPECT_TRUE(anyPixel(image, 400, 140, 20, changed)) << "splash";
    // The blast's fire ball on the ground where the shell burst.
    EXPECT_TRUE(anyPixel(image, 560, 56, 16, fiery)) << "explosion";
    // The heal sign, blue, over the healed creep (it has risen a little).
    EXPECT_TRUE(anyPixel(image, 560, 175, 16, bluish)) << "heal sign";
    // Ice patches on the road left and right of the frost tower.
    ASSERT_FALSE(ShootsEffectsIce::patchesOf(frost).empty());
    const eng::Vec2 patch = ShootsEffectsIce::patchesOf(frost).front()->getPosition();
    EXPECT_TRUE(anyPixel(image, static_cast<int>(patch.x), static_cast<int>(patch.y), 6, icy)) << "ice patch";
}
