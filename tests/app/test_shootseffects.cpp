// Shot effects: every description type gives its nodes where and for as long as it should, overlays follow
// their target and end with it (never outliving a released unit), ice patches are refreshed instead of
// remade, the battle layer shows the board's shot effects, a restart starts clean, effects draw nothing from
// the game's generator (a battle plays the same shown or not), and every effect the shipped units name shows
// with the shipped art.

#include "BattleAtlasSupport.h"
#include "BattleTestSupport.h"

#include "TowerDefenseBase/game/NullBoardView.h"
#include "TowerDefenseBase/scenes/gamegs/ShootsEffects.h"

#include <pugixml.hpp>

#include <cmath>
#include <filesystem>
#include <typeinfo>

using namespace battletest;
namespace fs = std::filesystem;

namespace
{

// The overlay anchors of the shipped creep template.
constexpr const char* kCreepExtra =
    R"(<extraproperties fire_pos="0x26" fire_scale="0.8" electro_pos="0x24" electro_size="small" electro_scale="1"
                        freezing_pos="0x14" freezing_scale="0.6"/>)";

// The fire and ice block overlays derive from the electric one, so they are asked for first; with
// the electric cast ahead of them both would be reported as "electro". Units and other nodes give
// "?", which the battle tests use to skip them.
const char* kindOf(const eng::Node* node)
{
    if (dynamic_cast<const ShootsEffectsBullet*>(node)) return "splash";
    if (dynamic_cast<const ShootsEffectsExplosion*>(node)) return "explosion";
    if (dynamic_cast<const ShootsEffectLaser*>(node)) return "laser";
    if (dynamic_cast<const ShootsEffectsLighting*>(node)) return "bolt";
    if (dynamic_cast<const ShootsEffectsFire*>(node)) return "fire";
    if (dynamic_cast<const ShootsEffectsFreezing*>(node)) return "iceblock";
    if (dynamic_cast<const ShootsEffectsElectro*>(node)) return "electro";
    if (dynamic_cast<const ShootsEffectsIce*>(node)) return "icepatch";
    if (dynamic_cast<const ShootsEffectHealing*>(node)) return "heal";
    return "?";
}

// Keeps the order of creation, so comparing the result also checks that a bolt comes before its
// crackle.
std::vector<std::string> kindsOf(const ShootsEffectsNodes& nodes)
{
    std::vector<std::string> kinds;
    for (const auto& node : nodes)
        kinds.push_back(kindOf(node.ptr()));
    return kinds;
}

class ShootsEffectsTest : public BattleSceneEnv
{
protected:
    void SetUp() override
    {
        BattleSceneEnv::SetUp();
        // A skip in the base set-up only returns from that function, so it has to be asked for
        // here before anything is built.
        if (IsSkipped()) return;
        _atlases = registerGameAtlases();
        ASSERT_FALSE(_atlases.empty()) << "the loading screen names no battle atlases";
        ShootsEffectsClear();
        // Effects draw from a generator of their own. A fixed seed gives the same spreads on each
        // run.
        ShootsEffectsSeed(7);
        _board = GameBoard::create();
        TripleRoute road;
        road.type = kUnitLayerEarth;
        // A level road at y 300 from x 0 to 1000. The ice tests place their shooters by their
        // distance from it.
        road.main = {{0.f, 300.f}, {1000.f, 300.f}};
        _board->setCreepsRoutes({road});
        _map = eng::Scene::create();
        _objects = eng::Node::create();
        _map->addChild(_objects);
        eng::Director::getInstance()->runWithScene(_map);
        step(1);
    }

    // Runs after a skipped set-up too, when the pointers are still null and the atlas list is
    // empty. The effect sets are cleared first, and the fixture lets go of its nodes before the
    // atlases are unregistered.
    void TearDown() override
    {
        ShootsEffectsClear();
        _objects = nullptr;
        _map = nullptr;
        _board = nullptr;
        unregisterGameAtlases(_atlases);
        BattleSceneEnv::TearDown();
    }

    // A unit on the map at the point, anchored like a creep, with a head, a spread for shots at it, a skin
    // and a hidden frozen skin.
    IntrusivePtr<Unit> unitAt(const eng::Vec2& point)
    {
        IntrusivePtr<Unit> unit = Unit::create();
        pugi::xml_document doc;
        doc.load_string(kCreepExtra);
        unit->extra().load(doc.document_element());
        unit->getParamCollection().set("head", "0x40");
        // The spread is a full width and height: 20x20 moves a hit by at most 10 either way on
        // each axis.
        unit->getParamCollection().set("random_bullet", "20x20");
        IntrusivePtr<eng::Node> skin = eng::Node::create();
        skin->setName("skin");
        unit->addChild(skin);
        IntrusivePtr<eng::Node> frozen = eng::Node::create();
        frozen->setName("freezing_skin");
        frozen->setVisible(false);
        unit->addChild(frozen);
        unit->setGameBoard(_board);
        unit->setPosition(point);
        // Depth follows the height on the map: a unit at y 200 gets z -200 and is drawn over one
        // at y 420 with z -420. The map holds a reference besides the returned one, so a test that
        // wants the unit gone must drop both.
        _objects->addChild(unit, -static_cast<int>(point.y));
        return unit;
    }

    // A target that burns, is shocked and is slowed.
    IntrusivePtr<Unit> hurtTargetAt(const eng::Vec2& point)
    {
        IntrusivePtr<Unit> target = unitAt(point);
        // The overlays show these values. A test that wants an overlay to wear off sets the totals
        // and the time left back to zero.
        mlEffect::Negative& hurt = target->getEffect().negative;
        hurt.fireTotal = hurt.electroTotal = 10.f;
        hurt.velocityMoveRate = 0.5f;
        hurt.velocityMoveTimeLeft = 3.f;
        return target;
    }

    // A slowing shooter on the road's edge: radius 100, slow time 3 s, facing 45 degrees.
    IntrusivePtr<Unit> shooterAt(const eng::Vec2& point)
    {
        IntrusivePtr<Unit> shooter = unitAt(point);
        shooter->setRadius(100.f);
        shooter->getEffect().velocityTime = 3.f;
        // At 45 degrees the shooter uses the first facing, so a laser starts at position0 of its
        // description.
        shooter->getMover().setCurrentAngle(45);
        return shooter;
    }

    // The battle scene instead of the plain map.
    GameScene* startBattle()
    {
        // Takes the plain map off the director first. Units from unitAt still join the fixture's
        // own node, so a test must remove them from it before adding them to the battle layer: a
        // node has one parent at a time.
        eng::Director::getInstance()->reset();
        return startScene();
    }

    // The nodes join the map as the battle layer adds them.
    ShootsEffectsNodes show(const ShootsEffectsNodes& nodes)
    {
        for (const auto& node : nodes)
        {
            const int z = node->getLocalZOrder();
            // A z of 0 means the effect has no order of its own and is sorted by depth like a
            // unit; a splash at y 417.6 gets -417.
            _objects->addChild(node, z != 0 ? z : -static_cast<int>(node->getPosition().y));
        }
        return nodes;
    }
    ShootsEffectsNodes create(Unit* shooter, Unit* target, const std::string& description)
    {
        return show(ShootsEffectsCreate(shooter, target, description));
    }

    // A point of a node in map space.
    eng::Vec2 onMap(const eng::Node* node, const eng::Vec2& local) const
    {
        // Goes through world space, so the node's own rotation, scale and anchor are all counted
        // in the result.
        return _objects->convertToNodeSpace(node->convertToWorldSpace(local));
    }

    IntrusivePtr<GameBoard> _board;
    IntrusivePtr<eng::Scene> _map;
    IntrusivePtr<eng::Node> _objects;
    std::vector<std::pair<std::string, std::string>> _atlases;
};

// The tolerance holds for each axis by itself, not for the distance between the points.
void expectNear(const eng::Vec2& actual, const eng::Vec2& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

} // namespace

// Each round makes its own shooter and target and walks through the life of the nodes: made,
// checked after one frame, still there shortly before the end, gone shortly after it.
TEST_F(ShootsEffectsTest, EachDescriptionMakesItsNodesWhereAndForAsLongAsItShould)
{
    struct Case
    {
        const char* description;
        std::vector<std::string> kinds;
        float lifetime; // seconds; 0 for overlays, which last as long as what they show
    };
    const Case cases[] = {
        {"type:bullet", {"splash"}, ShootsEffectsBullet::kDuration},
        {"type:explosion", {"explosion"}, ShootsEffectsExplosion::kDuration},
        {"type:explosion,duration:0.8,scale:1.5,offset:10x-5", {"explosion"}, 0.8f},
        // A duration or a scale that cannot be is replaced by the default (and logged).
        {"type:explosion,duration:0,scale:-1", {"explosion"}, ShootsEffectsExplosion::kDuration},
        {"type:laser,width:2,color:FF3030,position0:14x52,position1:-14x52",
         {"laser"},
         ShootsEffectLaser::kDuration},
        {"type:lighting,offset:0x45", {"bolt", "electro"}, ShootsEffectsLighting::kDuration},
        {"type:fire", {"fire"}, 0.f},
        {"type:freezing,z:3,hideunit:yes", {"iceblock"}, 0.f},
        {"type:medic,animation:blue", {"heal"}, ShootsEffectHealing::kDuration},
        {"type:medic,animation:red", {"heal"}, ShootsEffectHealing::kDuration},
        {"type:unknown", {}, 0.f},
        {"", {}, 0.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.description);
        // Empties the sets of units that carry an overlay, so no round depends on what the one
        // before left there.
        ShootsEffectsClear();
        IntrusivePtr<Unit> shooter = shooterAt({200.f, 200.f});
        IntrusivePtr<Unit> target = hurtTargetAt({500.f, 420.f});
        // With the target at (500, 420) and the shooter at (200, 200), the expected places below
        // can be worked out by hand.
        const eng::Vec2 at = target->getPosition();
        const ShootsEffectsNodes nodes = create(shooter, target, c.description);
        EXPECT_EQ(kindsOf(nodes), c.kinds);
        step(1);
        for (const auto& node : nodes)
        {
            const std::string kind = kindOf(node.ptr());
            SCOPED_TRACE(kind);
            ASSERT_EQ(node->getParent(), _objects.ptr());
            if (kind == "splash")
            {
                // The landing point is random, so a range is checked: up to 25 to either side and
                // 12 / 1.5 = 8 up or down.
                EXPECT_LE(std::fabs(node->getPosition().x - at.x), 25.f);
                EXPECT_LE(std::fabs(node->getPosition().y - at.y), 12.f / 1.5f);
                // The order comes from where the splash itself landed, not from the target's
                // height.
                EXPECT_EQ(node->getLocalZOrder(), -static_cast<int>(node->getPosition().y));
            }
            else if (kind == "explosion")
            {
                // On the point itself (plus its offset), its fire ball on the ground.
                const bool moved = std::string(c.description).find("offset") != std::string::npos;
                // Only one of the cases names an offset, and it moves the point from (500, 420) to
                // (510, 415).
                expectNear(node->getPosition(), at + (moved ? eng::Vec2(10.f, -5.f) : eng::Vec2()), 0.01f,
                           "position");
                EXPECT_EQ(node->getAnchorPoint(), eng::Vec2(0.5f, 0.3f));
                // The case with scale -1 must end at 1 as well, since the default takes its place.
                EXPECT_FLOAT_EQ(node->getScale(),
                                std::string(c.description).find("1.5") != std::string::npos ? 1.5f : 1.f);
            }
            else if (kind == "laser")
            {
                // From the shooter's first facing offset to 20 above the target's foot, tinted.
                const eng::Vec2 start = shooter->getPosition() + eng::Vec2(14.f, 52.f);
                expectNear(node->getPosition(), start, 0.01f, "start");
                const eng::Size size = node->getContentSize();
                // The middle of the right edge is the far end of the beam. Mapping it back to the
                // map checks rotation and length together; it should lie at (500, 440).
                expectNear(onMap(node, {size.width, size.height / 2.f}), at + eng::Vec2(0.f, 20.f), 0.5f,
                           "end");
                EXPECT_NEAR(node->getScaleY() * size.height, 4.f, 1e-3f) << "twice the width";
                // FF3030 read as hex pairs: FF is 255 and 30 is 48.
                EXPECT_EQ(node->getColor(), eng::Color3B(255, 48, 48));
                EXPECT_GT(node->getOpacity(), 0);
            }
            else if (kind == "bolt")
            {
                auto* bolt = static_cast<ShootsEffectsLighting*>(node.ptr());
                EXPECT_EQ(node->getLocalZOrder(), ShootsEffectsLighting::kZOrder);
                expectNear(node->getPosition(), shooter->getPosition() + eng::Vec2(0.f, 45.f), 0.01f,
                           "start");
                // The head (0, 40) moved by at most half the spread (20 x 20) either way.
                EXPECT_LE(std::fabs(bolt->getHeadOffset().x), 10.f);
                // The bolt picks its point at random once and keeps it, so the test reads it back
                // and uses it for the end point. With the head at 40 the bolt ends between y 450
                // and 470.
                EXPECT_LE(std::fabs(bolt->getHeadOffset().y - 40.f), 10.f);
                const eng::Size size = node->getContentSize();
                expectNear(onMap(node, {size.width, size.height / 2.f}), at + bolt->getHeadOffset(), 0.5f,
                           "end");
            }
            else if (kind == "electro")
            {
                EXPECT_EQ(node->getLocalZOrder(), ShootsEffectsElectro::kZOrder);
                // The crackle sits at the target's electro_pos, 0x24, so at (500, 444); the offset
                // in the description belongs to the bolt's start at the shooter.
                expectNear(node->getPosition(), at + eng::Vec2(0.f, 24.f), 0.01f, "anchor");
            }
            else if (kind == "fire")
            {
                expectNear(node->getPosition(), at + eng::Vec2(0.f, 26.f), 0.01f, "anchor");
                // The target's z is -420, so the fire gets -422 and the unit is drawn over it.
                EXPECT_EQ(node->getLocalZOrder(), target->getLocalZOrder() - 2) << "just behind the target";
                EXPECT_FLOAT_EQ(node->getScale(), 0.8f);
            }
            else if (kind == "iceblock")
            {
                expectNear(node->getPosition(), at + eng::Vec2(0.f, 14.f), 0.01f, "anchor");
                // The 3 comes from z:3 in the description: -420 + 3 = -417 puts the ice in front
                // of the unit.
                EXPECT_EQ(node->getLocalZOrder(), target->getLocalZOrder() + 3);
                EXPECT_EQ(node->getAnchorPoint(), eng::Vec2(0.5f, 0.f));
            }
            else if (kind == "heal")
            {
                EXPECT_EQ(node->getLocalZOrder(), ShootsEffectHealing::kZOrder);
                EXPECT_EQ(node->getAnchorPoint(), eng::Vec2(0.5f, 0.f));
                // Only x is compared, because the node has begun to rise by the time it is
                // checked.
                EXPECT_NEAR(node->getPosition().x, at.x, 0.01f);
            }
        }
        // A timed effect is there until its time is up and gone right after; an overlay stays.
        if (c.lifetime > 0.f)
        {
            // For a lifetime of 0.8 s the nodes are checked after 0.7 s and again after 0.9 s,
            // each plus the one frame above. The margin of 0.1 s on both sides absorbs rounding to
            // whole frames.
            stepSeconds(c.lifetime - 0.1f);
            for (const auto& node : nodes)
                EXPECT_EQ(node->getParent(), _objects.ptr()) << kindOf(node.ptr()) << " left early";
            if (std::string(c.description).find("medic") != std::string::npos)
            {
                // With 0.1 s left the node must have covered more than four fifths of its rise, so
                // it climbs over its whole life.
                EXPECT_GT(nodes.front()->getPosition().y, at.y + 0.8f * ShootsEffectHealing::kRise)
                    << "rises";
            }
            stepSeconds(0.2f);
        }
        else
            stepSeconds(1.f);
        for (const auto& node : nodes)
        {
            // The cast also matches fire and ice blocks, which derive from this class. In the
            // lighting case it tells the crackle, which stays, from the bolt, which has gone.
            const bool overlay = dynamic_cast<ShootsEffectsElectro*>(node.ptr()) != nullptr;
            EXPECT_EQ(node->getParent() != nullptr, overlay) << kindOf(node.ptr());
        }
    }
}

TEST_F(ShootsEffectsTest, NothingIsMadeWithoutATargetOrWhatTheOverlayShows)
{
    IntrusivePtr<Unit> shooter = shooterAt({200.f, 200.f});
    // Ice patches are not in this list: they lie on the road around the shooter and need no
    // target.
    for (const char* description : {"type:bullet", "type:explosion", "type:laser", "type:lighting",
                                    "type:fire", "type:freezing", "type:medic,animation:blue"})
        EXPECT_TRUE(ShootsEffectsCreate(shooter, nullptr, description).empty()) << description;

    // A target that does not burn, is fire-proof, is not shocked or is not slowed shows no overlay.
    IntrusivePtr<Unit> target = unitAt({400.f, 400.f});
    EXPECT_TRUE(ShootsEffectsCreate(shooter, target, "type:fire").empty());
    // The bolt needs only a target; just the crackle depends on the target being shocked.
    EXPECT_EQ(kindsOf(ShootsEffectsCreate(shooter, target, "type:lighting")),
              std::vector<std::string>{"bolt"});
    EXPECT_TRUE(ShootsEffectsCreate(shooter, target, "type:freezing").empty());
    // The target burns now, so the resistance is the only thing left that can refuse the overlay.
    target->getEffect().negative.fireTotal = 10.f;
    target->getEffect().fireResist = 2.f;
    EXPECT_TRUE(ShootsEffectsCreate(shooter, target, "type:fire").empty()) << "fire resistance 2";
    // The counters follow the overlay nodes that exist, so a refused one must leave nothing
    // behind.
    EXPECT_EQ(ShootsEffectsFireCount, 0);
    EXPECT_EQ(ShootsEffectsElectroCount, 0);
}

TEST_F(ShootsEffectsTest, ATargetCarriesOneElectricAndOneFireOverlayHoweverOftenItIsHit)
{
    IntrusivePtr<Unit> shooter = shooterAt({200.f, 200.f});
    IntrusivePtr<Unit> target = hurtTargetAt({500.f, 420.f});
    const ShootsEffectsNodes first = create(shooter, target, "type:lighting,offset:0x45");
    // The target is in the set of shocked units after the first hit, and that entry keeps the
    // second hit from adding another crackle.
    const ShootsEffectsNodes second = create(shooter, target, "type:lighting,offset:0x45");
    EXPECT_EQ(kindsOf(first), (std::vector<std::string>{"bolt", "electro"}));
    EXPECT_EQ(kindsOf(second), std::vector<std::string>{"bolt"}) << "two bolts, one crackle";
    EXPECT_EQ(ShootsEffectsElectroCount, 1);
    EXPECT_EQ(ShootsEffectsElectro::units().count(target.ptr()), 1u);

    EXPECT_EQ(create(shooter, target, "type:fire").size(), 1u);
    EXPECT_TRUE(create(shooter, target, "type:fire").empty());
    EXPECT_EQ(ShootsEffectsFireCount, 1);
    // Ice blocks may pile up on one target.
    EXPECT_EQ(create(shooter, target, "type:freezing").size(), 1u);
    EXPECT_EQ(create(shooter, target, "type:freezing").size(), 1u);
}

// Overlays follow their target and end with it: when it dies, when it leaves the map (and nothing else holds
// it: the overlay must let it go and never touch it again) and when what they show wears off.
TEST_F(ShootsEffectsTest, OverlaysFollowTheirTargetAndEndWithIt)
{
    // The three ways an overlay can end. Each is tried with each overlay type, nine rounds in all.
    enum class End
    {
        dies,
        leaves,
        wearsOff,
    };
    struct Case
    {
        const char* description;
        End end;
    };
    const Case cases[] = {
        {"type:lighting", End::dies}, {"type:lighting", End::leaves}, {"type:lighting", End::wearsOff},
        {"type:fire", End::dies},     {"type:fire", End::leaves},     {"type:fire", End::wearsOff},
        {"type:freezing", End::dies}, {"type:freezing", End::leaves}, {"type:freezing", End::wearsOff},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.description) + " " + std::to_string(static_cast<int>(c.end)));
        IntrusivePtr<Unit> shooter = shooterAt({200.f, 200.f});
        IntrusivePtr<Unit> target = hurtTargetAt({500.f, 420.f});
        IntrusivePtr<ShootsEffectsElectro> overlay;
        for (const auto& node : create(shooter, target, c.description))
            if (auto* found = dynamic_cast<ShootsEffectsElectro*>(node.ptr())) overlay = found;
        ASSERT_TRUE(overlay);
        // The distance is read from the overlay itself, so one check serves the three anchors. The
        // move below takes the target to (530, 410) and must leave it unchanged.
        const eng::Vec2 offset = overlay->getPosition() - target->getPosition();

        target->setPosition(target->getPosition() + eng::Vec2(30.f, -10.f));
        step(1);
        expectNear(overlay->getPosition() - target->getPosition(), offset, 0.01f, "follows");

        // Kept only as a key to look up in the sets. The unit may be gone by then, so the pointer
        // must not be followed.
        Unit* watched = target.ptr();
        switch (c.end)
        {
        case End::dies:
            target->setCurrentHealth(0.f);
            break;
        case End::leaves:
            target->removeFromParent();
            target = nullptr; // the overlay holds the last reference now
            break;
        case End::wearsOff:
            target->getEffect().negative.electroTotal = 0.f;
            target->getEffect().negative.fireTotal = 0.f;
            target->getEffect().negative.velocityMoveTimeLeft = 0.f;
            break;
        }
        step(2);
        EXPECT_TRUE(overlay->isFinished());
        EXPECT_EQ(overlay->getParent(), nullptr);
        EXPECT_EQ(overlay->getTarget(), nullptr) << "the target is let go";
        // Checked while the test still holds the overlay: ending must take the unit out of the set
        // by itself, without waiting for the overlay to be destroyed. An entry left behind could
        // match a later unit at the same address.
        EXPECT_EQ(ShootsEffectsElectro::units().count(watched), 0u);
        EXPECT_EQ(ShootsEffectsFire::units().count(watched), 0u);
        // The last reference goes here. The counters drop when the overlay is destroyed, which is
        // why they are read only after this.
        overlay = nullptr;
        step(2);
        EXPECT_EQ(ShootsEffectsElectroCount, 0);
        EXPECT_EQ(ShootsEffectsFireCount, 0);
        // In the leaving case the target was given up and there is nothing left to hit.
        if (target)
        {
            // A fresh hit shows again.
            mlEffect::Negative& hurt = target->getEffect().negative;
            hurt.fireTotal = hurt.electroTotal = 10.f;
            hurt.velocityMoveTimeLeft = 3.f;
            // Needed for the case where the target died; in the others it does no harm. With
            // health and all the conditions back, an empty result could only come from a stale
            // entry.
            target->setCurrentHealth(10.f);
            EXPECT_FALSE(ShootsEffectsCreate(shooter, target, c.description).empty());
        }
        ShootsEffectsClear();
    }
}

// Ice blocks need no shooter, so none is passed. The frozen skin is shown in both rounds, and
// hideunit decides only about the normal skin.
TEST_F(ShootsEffectsTest, AnIceBlockHidesTheSkinOnlyWhenAskedAndGivesItBackWithTheLastBlock)
{
    for (bool hide : {true, false})
    {
        SCOPED_TRACE(hide);
        IntrusivePtr<Unit> target = hurtTargetAt({500.f, 420.f});
        eng::Node* skin = target->getChildByName("skin");
        eng::Node* frozen = target->getChildByName("freezing_skin");
        const std::string description = std::string("type:freezing,hideunit:") + (hide ? "yes" : "no");
        ASSERT_EQ(create(nullptr, target, description).size(), 1u);
        // The second block finds the skins already switched. If it took that for the state to give
        // back, the normal skin would stay hidden and the frozen one shown.
        ASSERT_EQ(create(nullptr, target, description).size(), 1u);
        EXPECT_EQ(skin->isVisible(), !hide);
        EXPECT_TRUE(frozen->isVisible());
        step(1);
        // The slow ends: both blocks go, and the skins are as they were.
        target->getEffect().negative.velocityMoveTimeLeft = 0.f;
        step(2);
        EXPECT_TRUE(skin->isVisible());
        EXPECT_FALSE(frozen->isVisible());
    }
}

// A slowing tower firing every second with a 3-second slow keeps the same patches on the road; they fade 3 s
// after its last shot.
TEST_F(ShootsEffectsTest, IcePatchesLieOnTheRoadAndAreRefreshedInsteadOfRemade)
{
    // The shooter stands 30 above the road's centre line, with a radius of 100.
    IntrusivePtr<Unit> shooter = shooterAt({500.f, 330.f});
    const ShootsEffectsNodes first = create(shooter, nullptr, "type:ice");
    ASSERT_FALSE(first.empty());
    const std::vector<TripleRoute>& roads = _board->getCreepsRoutes();
    for (const auto& node : first)
    {
        const eng::Vec2 p = node->getPosition();
        EXPECT_STREQ(kindOf(node.ptr()), "icepatch");
        EXPECT_EQ(node->getLocalZOrder(), ShootsEffectsIce::kZOrder);
        EXPECT_TRUE(checkPointOnRoute(roads, p, 20.f, kUnitLayerEarth)) << p.x << "," << p.y;
        const eng::Vec2 d = p - shooter->getPosition();
        // Heights count double in the ring. On the centre line, 30 below the shooter, 4 * 30 * 30
        // = 3600 leaves 6400 for x, so patches there lie less than 80 to either side.
        EXPECT_LT(d.x * d.x + 4.f * d.y * d.y, 100.f * 100.f) << "inside the squashed ring of the radius";
    }
    EXPECT_EQ(ShootsEffectsIce::patchesOf(shooter).size(), first.size());
    // Gives the patches time to fade in; after that they must stand at their full opacity.
    step(30);
    EXPECT_EQ(first.front()->getOpacity(), static_cast<uint8_t>(ShootsEffectsIce::kOpacity));

    for (int shot = 0; shot < 3; ++shot)
    {
        // Each shot falls within the 3 s of the one before and starts the patches' time anew.
        // Without the refresh they would be gone before the last checks.
        stepSeconds(1.f);
        EXPECT_TRUE(create(shooter, nullptr, "type:ice").empty()) << "refreshed, nothing new";
    }
    EXPECT_EQ(ShootsEffectsIce::patchesOf(shooter).size(), first.size());
    stepSeconds(2.5f);
    for (const auto& node : first)
    {
        EXPECT_EQ(node->getParent(), _objects.ptr()) << "still there 2.5 s after the last shot";
        EXPECT_LT(node->getOpacity(), 120) << "fading";
    }
    // 3.1 s after the last shot, just past the slow time of 3 s.
    stepSeconds(0.6f);
    for (const auto& node : first)
        EXPECT_EQ(node->getParent(), nullptr);
    // The shooter's list must be empty too, or the next shot would refresh patches that no longer
    // exist and lay none.
    EXPECT_TRUE(ShootsEffectsIce::patchesOf(shooter).empty());
    // The next shot lays new patches.
    EXPECT_FALSE(create(shooter, nullptr, "type:ice").empty());

    // Off the road nothing is laid.
    IntrusivePtr<Unit> far = shooterAt({500.f, 700.f});
    EXPECT_TRUE(ShootsEffectsIce::patchPoints(far).empty());
}

TEST_F(ShootsEffectsTest, EffectsDrawNothingFromTheGamesGenerator)
{
    IntrusivePtr<Unit> shooter = shooterAt({500.f, 330.f});
    // Most of these give ranges such as 1..3, so the effects really have to draw random numbers.
    const char* const descriptions[] = {
        "type:bullet",
        "type:laser,width:1..3,position0:1..5x40..50",
        "type:lighting,offset:0..4x40..50",
        "type:fire",
        "type:ice",
        "type:medic,animation:red",
        "type:freezing,center:0.4..0.6x0",
    };
    // The first number after seeding is noted and the generator is seeded again. If any effect
    // drew even one number in between, the last call would return a later one.
    srand48(4242);
    const long expected = lrand48();
    srand48(4242);
    for (const char* description : descriptions)
    {
        // Each description gets a fresh target, so an overlay from an earlier one cannot stop the
        // next.
        IntrusivePtr<Unit> target = hurtTargetAt({520.f, 340.f});
        target->getParamCollection().set("random_bullet", "10..30x20");
        EXPECT_FALSE(create(shooter, target, description).empty()) << description;
    }
    // Effects may also draw while they run, so they get half a second before the check.
    stepSeconds(0.5f);
    EXPECT_EQ(lrand48(), expected);
}

// The battle layer shows what the board reports: effect nodes join its objects by depth or at their own z.
TEST_F(ShootsEffectsTest, TheBattleLayerShowsTheBoardsShotEffects)
{
    ASSERT_TRUE(startBattle());
    IntrusivePtr<Unit> medic = unitAt({300.f, 200.f});
    // unitAt put the unit on the fixture's map, and it has to leave that before it can join the
    // battle layer.
    medic->removeFromParent();
    layer()->addObject(medic);
    // Events keep a view of the description, which belongs to a unit's definition: it outlives them.
    const std::string heal = "type:medic,animation:blue", splash = "type:bullet", nothing = "type:nothing";
    board()->emitShotEffect(medic, medic, heal);
    board()->emitShotEffect(medic, medic, splash);
    board()->emitShotEffect(medic, medic, nothing);
    // Read after the events are sent and before they are shown, so the two added children can only
    // come from presenting them. The unknown type adds none.
    const size_t before = layer()->getObjectsNode()->getChildrenCount();
    layer()->presentBoardEvents();
    std::vector<std::string> shown;
    for (eng::Node* child : layer()->getObjectsNode()->getChildren())
    {
        const std::string kind = kindOf(child);
        if (kind == "?") continue;
        shown.push_back(kind);
        if (kind == "heal")
        {
            EXPECT_EQ(child->getLocalZOrder(), ShootsEffectHealing::kZOrder);
        }
        if (kind == "splash")
        {
            EXPECT_EQ(child->getLocalZOrder(), -static_cast<int>(child->getPosition().y));
        }
    }
    // The order of the children depends on their z, which is checked above, so the names are
    // sorted before they are compared.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"heal", "splash"}));
    EXPECT_EQ(layer()->getObjectsNode()->getChildrenCount(), before + 2);
}

// A restart clears the sets and maps of the battle before: the next battle starts clean.
TEST_F(ShootsEffectsTest, ARestartStartsWithoutTheEffectsOfTheBattleBefore)
{
    ASSERT_TRUE(startBattle());
    // This refers to the routes of the present board and is used only before the restart.
    const std::vector<TripleRoute>& roads = board()->getCreepsRoutes();
    ASSERT_FALSE(roads.empty());
    ASSERT_FALSE(roads.front().main.empty());
    IntrusivePtr<Unit> tower = unitAt(roads.front().main.front());
    tower->removeFromParent();
    // unitAt tied the unit to the fixture's board. Ice is laid along the routes of the unit's own
    // board, so it needs the battle's.
    tower->setGameBoard(board());
    tower->setRadius(120.f);
    tower->getEffect().velocityTime = 3.f;
    layer()->addObject(tower);
    IntrusivePtr<Unit> creep = hurtTargetAt(roads.front().main.front() + eng::Vec2(20.f, 0.f));
    creep->removeFromParent();
    layer()->addObject(creep);
    layer()->createEffect(tower, creep, "type:lighting");
    layer()->createEffect(tower, creep, "type:fire");
    layer()->createEffect(tower, nullptr, "type:ice");
    ASSERT_EQ(ShootsEffectsElectro::units().size(), 1u);
    ASSERT_EQ(ShootsEffectsFire::units().size(), 1u);
    ASSERT_FALSE(ShootsEffectsIce::patchesOf(tower).empty());

    setCounter(ScoreId::gold, 1000);
    // Holding the old layer keeps its effects alive through the restart. The sets must then be
    // emptied by the restart itself, and the new layer cannot get the old one's address.
    IntrusivePtr<GameLayer> old = layer();
    scene->restartLevel();
    EXPECT_NE(layer(), old.ptr());
    EXPECT_TRUE(ShootsEffectsElectro::units().empty());
    EXPECT_TRUE(ShootsEffectsFire::units().empty());
    EXPECT_TRUE(ShootsEffectsIce::patchesOf(tower).empty());
    // With the old layer and both units given up, the overlays can be destroyed, and only then can
    // the counters reach zero.
    old = nullptr;
    tower = nullptr;
    creep = nullptr;
    step(2);
    EXPECT_EQ(ShootsEffectsElectroCount, 0);
    EXPECT_EQ(ShootsEffectsFireCount, 0);
    for (eng::Node* child : layer()->getObjectsNode()->getChildren())
        EXPECT_STREQ(kindOf(child), "?");
}

// Every shot, heal and event effect that a shipped unit names shows, with the shipped art.
TEST_F(ShootsEffectsTest, EveryEffectTheShippedUnitsNameShows)
{
    std::vector<std::pair<std::string, std::string>> named; // (file, description)
    // A set, because one file can name several effects and the check below counts files.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TD_CONTENT_DIR) / "ini/units"))
    {
        if (entry.path().extension() != ".xml") continue;
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(entry.path().c_str())) << entry.path();
        const std::string file = fs::relative(entry.path(), TD_CONTENT_DIR).string();
        // Collects one attribute; a missing or empty one is passed over, as not each unit names an
        // effect.
        auto take = [&](const pugi::xml_attribute& attribute)
        {
            if (!attribute || !*attribute.value()) return;
            named.emplace_back(file, attribute.value());
            files.insert(file);
        };
        take(doc.document_element().attribute("effect_on_shoot"));
        for (const pugi::xpath_node& medic : doc.select_nodes("//medic"))
            take(medic.node().attribute("effect_description"));
        for (const pugi::xpath_node& event : doc.select_nodes("//createeffect"))
            take(event.node().attribute("description"));
    }
    // Guards the loop below: if the search found nothing, for instance after an attribute was
    // renamed, that loop would have nothing to check and would pass.
    EXPECT_GE(files.size(), 27u) << "the sample content names effects in 27 unit files";
    eng::LogCapture log;
    for (const auto& [file, description] : named)
    {
        SCOPED_TRACE(file + ": " + description);
        ShootsEffectsClear();
        // 20 above the road and within reach of it, so descriptions that lay ice find a place as
        // well.
        IntrusivePtr<Unit> shooter = shooterAt({500.f, 320.f});
        IntrusivePtr<Unit> target = hurtTargetAt({540.f, 300.f});
        EXPECT_FALSE(create(shooter, target, description).empty());
    }
    // An effect that makes its nodes but complains in the log fails too.
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("ShootsEffects"), std::string::npos) << line;
}

// A battle plays the same whether the battle layer shows it (with its shot effects) or nobody watches it.
TEST_F(ShootsEffectsTest, ABattlePlaysTheSameWithOrWithoutTheScreen)
{
    int effectsSeen = 0;
    // Plays one battle and returns the hash of the board's final state. Resetting the director,
    // the effects and the counters and seeding the generator give both runs the same start, so the
    // view is the only difference.
    auto play = [&](bool shown) -> uint64_t
    {
        eng::Director::getInstance()->reset();
        ShootsEffectsClear();
        ScoreCounter::shared()->reload();
        setCounter(ScoreId::battleMoney, 2000);
        srand48(99);
        IntrusivePtr<GameBoard> board = make_intrusive<GameBoard>();
        IntrusivePtr<eng::Node> view;
        if (shown)
        {
            IntrusivePtr<GameLayer> layer = GameLayer::create(nullptr, board);
            board->setLayer(layer);
            view = layer;
        }
        else
        {
            IntrusivePtr<NullBoardView> headless = make_intrusive<NullBoardView>();
            EXPECT_TRUE(headless->init(board));
            board->setLayer(headless);
            view = headless;
        }
        board->loadLevel(0, GameMode::normal);
        IntrusivePtr<eng::Scene> battle = eng::Scene::create();
        battle->addChild(view);
        eng::Director::getInstance()->runWithScene(battle);
        step(1);
        board->callWave(0.f, 0.f);
        // Ends with the game or after 3600 frames, whichever comes first.
        for (int frame = 0; frame < 60 * 60 && !board->isGameFinished(); ++frame)
        {
            if (frame % 30 == 0)
                for (const auto& place : std::vector<IntrusivePtr<TowerPlace>>(board->getTowerPlaces()))
                    if (place->getActive()) board->createTower("tesla", place, true);
            step(1);
            if (!shown) continue;
            // Counts each effect once per frame it is on screen, so the total is not a number of
            // effects; the test only needs it to be above zero.
            for (eng::Node* child : static_cast<GameLayer*>(view.ptr())->getObjectsNode()->getChildren())
                if (std::string(kindOf(child)) != "?") ++effectsSeen;
        }
        // Taken before the reset, while the battle is still as the last frame left it.
        const uint64_t hash = board->stateHash();
        eng::Director::getInstance()->reset();
        return hash;
    };
    const uint64_t headless = play(false);
    const uint64_t shown = play(true);
    // Without visible effects equal hashes would say nothing about whether effects disturb the
    // battle.
    EXPECT_GT(effectsSeen, 0) << "the towers fired and their effects were shown";
    EXPECT_NE(headless, 0u);
    EXPECT_EQ(shown, headless);
}
