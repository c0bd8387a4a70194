// The battle events of unit and level event lists, on the fixture board: creeps that split on death or call
// creeps onto the road, troopers dropped around a unit, area damage, purging chosen enemies, slowing towers,
// the hero trial window and sending a hero. Every list is the content's own (fixture unit and level files).

#include "test_board_support.h"

#include "TowerDefenseBase/game/unit/BattleUnitClasses.h"
#include "TowerDefenseBase/game/unit/UnitDesant.h"
#include "TowerDefenseBase/support/GameEvents.h"
#include "engine/Sprite.h"
#include "ml/SmartScene.h"
#include "ml/loadxml/xmlLoader.h"

#include <cmath>
#include <typeinfo>

using namespace boardtest;

namespace
{

// Remembers what the board reports: every unit it announces, with where it stood when the report was taken,
// the markers it asks for and the hero trials.
class RecordingView : public NullBoardView
{
public:
    // The position comes from the event's point and z from its index field, so for marker events
    // the index carries a drawing depth.
    struct Marker
    {
        eng::Vec2 position;
        int z;
    };
    // The position is copied when the event is delivered, because the unit walks on afterwards and
    // its own position would no longer tell where it appeared. The pointer counts as a reference,
    // so a unit stays readable here after the board has dropped it.
    std::vector<std::pair<IntrusivePtr<Unit>, eng::Vec2>> created;
    std::vector<Marker> markers;
    std::vector<std::string> trials;

protected:
    // Kinds other than these three are ignored. The tests call takeBoardEvents() before they read
    // the lists, which hands over what the board has reported so far.
    void onBoardEvent(const BattleEvent& event) override
    {
        if (event.kind == BattleEvent::Kind::unitCreated)
            created.emplace_back(event.unit, event.unit->getPosition());
        else if (event.kind == BattleEvent::Kind::marker)
            markers.push_back({event.point, event.index});
        else if (event.kind == BattleEvent::Kind::heroTrial)
            trials.emplace_back(event.name);
    }
};

// Records the hero move orders instead of walking.
class HeroOrderBoard : public GameBoard
{
public:
    // The order is stored and the base method is not called, so a test sees which hero was sent
    // where without waiting for a walk. The hero pointer does not own the unit: compare it while
    // the board lives.
    void moveHero(Unit* hero, const eng::Vec2& point) override { orders.emplace_back(hero, point); }
    std::vector<std::pair<Unit*, eng::Vec2>> orders;
};

// The result lies between -180 and 180, so neighbouring points of a ring can differ by a negative
// angle; angleBetween() evens that out.
float degrees(const eng::Vec2& v)
{
    return std::atan2(v.y, v.x) * 180.f / static_cast<float>(M_PI);
}

// The difference of two angles brought into [0, 360).
float angleBetween(float a, float b)
{
    // fmod keeps the sign of its first argument, so a negative remainder needs one more turn. From
    // 100 to -140 the difference is -240, which becomes 120, the same step as from 100 to 220.
    float d = std::fmod(b - a, 360.f);
    return d < 0.f ? d + 360.f : d;
}

// One straight road at y 400 and four event lists. The first names its hero by the hero attribute,
// the second by target, and the third asks for a hero the tests do not put on the board. Tests
// write this text as map 8 before they start that level.
const char* kHeroLevel = R"(<level>
  <normal startscore="100" healths="5" star1="1" star2="3" star3="5"/>
  <routes><route name="0" type="earth"><main><p x="0" y="400"/><p x="1024" y="400"/></main></route></routes>
  <events>
    <send name="send_hero"><heromove hero="hero1" to="700x400"/></send>
    <send name="send_by_target"><heromove target="hero1" to="650x410"/></send>
    <send name="send_nobody"><heromove hero="hero7" to="650x410"/></send>
    <trial name="offer_trial"><herotestsrive hero="hero2"/></trial>
  </events>
  <decorations><base_point x="300" y="410"/></decorations>
</level>)";

} // namespace

// Runs real event lists on a board whose reports are recorded. A test starts the battle with
// startRecorded(), notes createdCount(), triggers an event and reads createdSince() to get just
// the units that event made.
class GameEventsTest : public BattleEnv
{
protected:
    void SetUp() override
    {
        BattleEnv::SetUp();
        // The classes are booked before a test loads a level or unit, since the tests get events
        // from the shared factory by their text keys.
        bookGameEventClasses(*Factory::shared());
        bookBattleUnitClasses(*Factory::shared());
    }

    void TearDown() override
    {
        BattleEnv::TearDown();
        _view.reset(nullptr);
    }

    // The fixture level on a view that records what the board reports.
    template <class Board = GameBoard> BattleOn<RecordingView> startRecorded(GameMode mode, int level = 0)
    {
        // The view is kept in the fixture as well as in the returned battle, because
        // createdCount() and createdSince() read it from there. Both dereference it, so they may
        // be called only after this. Board can be replaced, as the hero test does to catch move
        // orders.
        BattleOn<RecordingView> battle = start<Board, RecordingView>(mode, level);
        _view = battle.view;
        return battle;
    }

    // Takes a file name with its extension, unlike createCreep() and createTower(), which take a
    // bare name. The unit gets no lane this way, which the test of a creep without a route relies
    // on.
    IntrusivePtr<Unit> placeUnit(GameBoard& board, const std::string& file, const eng::Vec2& position)
    {
        IntrusivePtr<Unit> unit = Unit::create(&board, "ini/units", file);
        EXPECT_TRUE(unit);
        // Mover and node each hold a position, so both are set, and before addUnit(), so that the
        // board receives the unit already in its place.
        unit->getMover().setLocation(position);
        unit->setPosition(position);
        board.addUnit(unit);
        return unit;
    }

    // A creep on the lower road's main lane, standing at the position.
    static IntrusivePtr<Unit> creepAt(GameBoard& board, const std::string& name, const eng::Vec2& position)
    {
        IntrusivePtr<Unit> creep = board.createCreep(name, board.getCreepsRoutes()[0].main, position);
        EXPECT_TRUE(creep);
        return creep;
    }

    // Pending events are taken first, so a unit made just before the call is included. The result
    // is a copy and stays valid when later events make the list grow. The argument is an earlier
    // createdCount() and must not exceed the present size.
    std::vector<std::pair<IntrusivePtr<Unit>, eng::Vec2>> createdSince(size_t from) const
    {
        _view->takeBoardEvents();
        return {_view->created.begin() + static_cast<long>(from), _view->created.end()};
    }

    // Taking the pending events first matters here too: otherwise units made before the count
    // would turn up later as if the tested event had made them.
    size_t createdCount() const
    {
        _view->takeBoardEvents();
        return _view->created.size();
    }

    // Null until startRecorded() has run.
    IntrusivePtr<RecordingView> _view;
};

// The death event is triggered by taking the health away and stepping one frame, not by calling
// the list directly, so the way from dying to spawning is covered as well.
TEST_F(GameEventsTest, ACreepThatDiesSplitsIntoThreeCreepsOnItsLane)
{
    auto battle = startRecorded(GameMode::normal);
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> splitter = board.createCreep("events/splitter", RouteSubType::main, 0);
    ASSERT_TRUE(splitter);
    // The same number is checked twice below: as the money paid for the splitter and as the reward
    // each child carries.
    splitter->setCost(25);
    // The splitter walks away from the road's start first. A child wrongly placed at the start of
    // the lane would otherwise be hard to tell from one that continues where its holder died.
    step(150);
    ASSERT_GT(splitter->getPosition().x, 50.f);
    // Lane and segment are copied while the splitter is alive, so the later comparison does not
    // depend on what dying does to its mover.
    const std::vector<eng::Vec2> lane = splitter->getMover().getRoute();
    const unsigned segment = splitter->getMover().getRouteCurrentSegment();
    const int moneyBefore = money();
    const size_t before = createdCount();

    splitter->setCurrentHealth(0.f);
    step(1);
    const eng::Vec2 centre = splitter->getPosition();
    const auto spawned = createdSince(before);
    ASSERT_EQ(spawned.size(), 3u);
    EXPECT_EQ(money(), moneyBefore + 25);
    std::vector<float> angles;
    for (const auto& [creep, at] : spawned)
    {
        EXPECT_EQ(creep->getName(), "soldier");
        // The positions are those of the report, not the present ones, so the distance to the
        // centre is exact up to rounding even if the children have begun to walk.
        EXPECT_NEAR((at - centre).length(), 40.f, 1e-3f);
        angles.push_back(degrees(at - centre));
        // Each continues on the holder's lane, from the holder's segment, with the holder's reward.
        EXPECT_EQ(creep->getMover().getRoute(), lane);
        EXPECT_EQ(creep->getMover().getRouteCurrentSegment(), segment);
        EXPECT_EQ(creep->getCost(), 25u);
        EXPECT_EQ(creep->getRouteIndex(), 0);
        EXPECT_EQ(creep->getRouteSubType(), RouteSubType::main);
        EXPECT_EQ(creep->current_state_tag(), MachineUnit::state_move);
    }
    // Three units share the full turn, 360 / 3 = 120. Only the steps between neighbours are
    // compared, since the first angle is random; the order of the reports must therefore follow
    // the ring.
    EXPECT_NEAR(angleBetween(angles[0], angles[1]), 120.f, 1e-2f);
    EXPECT_NEAR(angleBetween(angles[1], angles[2]), 120.f, 1e-2f);
    // The ring starts at a random rotation within one step of 120 degrees either way.
    EXPECT_EQ(creepsOnBoard(board), 3);

    // The move state alone does not show that a child gets anywhere, so its x must grow over the
    // next 60 frames, which is the lane's forward direction.
    const float x = spawned[0].first->getPosition().x;
    step(60);
    EXPECT_GT(spawned[0].first->getPosition().x, x);
}

TEST_F(GameEventsTest, OneNameWithoutRadiusSpawnsAtTheHolderWithItsHealthRate)
{
    auto battle = startRecorded(GameMode::normal);
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> splitter = creepAt(board, "events/splitter", {320.f, 400.f});
    // A rate other than 1 and an unusual cost are set by hand, so that values found on the spawned
    // tank must have come from this holder.
    splitter->setRate(1.5f);
    splitter->setCost(7);
    step(1);
    const size_t before = createdCount();
    ASSERT_TRUE(splitter->runEvent("spawn_one"));
    const auto spawned = createdSince(before);
    ASSERT_EQ(spawned.size(), 1u);
    IntrusivePtr<Unit> tank = spawned[0].first;
    EXPECT_EQ(tank->getName(), "tank");
    // Compared exactly: without a radius there is no ring and no rounding, so the tank appears on
    // the holder's very point.
    EXPECT_EQ(spawned[0].second, splitter->getPosition());
    EXPECT_FLOAT_EQ(tank->getRate(), 1.5f);
    // Health is checked besides the rate, because copying the rate without applying it to the
    // health would pass the line above.
    EXPECT_FLOAT_EQ(tank->getCurrentHealth(), 600.f);
    EXPECT_EQ(tank->getCost(), 7u);
}

// The same holder runs a list that gives the new creep the whole road backwards and one that lets
// it turn round where the holder stands. In both cases the route must end at (0, 400), the start
// of the lower road.
TEST_F(GameEventsTest, ReverseRouteCreepsWalkBackTowardTheRoadsStart)
{
    auto battle = startRecorded(GameMode::normal);
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> splitter = creepAt(board, "events/splitter", {700.f, 400.f});
    step(1);

    struct Case
    {
        const char* list;
        // A negative value means the holder's own x instead of a fixed number, so walk_back
        // expects 1024 and turn_back a point near 700.
        float startX; // where the new creep begins its walk
    };
    const Case cases[] = {{"walk_back", 1024.f}, {"turn_back", -1.f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.list);
        const size_t before = createdCount();
        // Read again for each case, because the holder keeps walking during the 30 frames that end
        // the previous one.
        const float holderX = splitter->getPosition().x;
        ASSERT_TRUE(splitter->runEvent(c.list));
        const auto spawned = createdSince(before);
        ASSERT_EQ(spawned.size(), 1u);
        IntrusivePtr<Unit> creep = spawned[0].first;
        const std::vector<eng::Vec2>& route = creep->getMover().getRoute();
        ASSERT_FALSE(route.empty());
        EXPECT_EQ(route.back(), eng::Vec2(0.f, 400.f));
        // With the full route it starts at the road's end, otherwise where it appeared.
        EXPECT_NEAR(route.front().x, c.startX < 0.f ? holderX : c.startX, 1e-3f);
        const float x = creep->getPosition().x;
        step(30);
        EXPECT_LT(creep->getPosition().x, x);
    }
}

// The shaman stands on no road, so the event has to choose one. The creep must appear at the
// shaman's own point, not on the road, and be given the nearest lane to walk.
TEST_F(GameEventsTest, AUnitBesideTheRoadCallsACreepOntoTheNearestSegment)
{
    auto battle = startRecorded(GameMode::normal);
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> shaman = placeUnit(board, "events/shaman.xml", {300.f, 340.f});
    const size_t before = createdCount();
    ASSERT_TRUE(shaman->runEvent("summon"));
    const auto spawned = createdSince(before);
    ASSERT_EQ(spawned.size(), 1u);
    IntrusivePtr<Unit> creep = spawned[0].first;
    EXPECT_EQ(spawned[0].second, eng::Vec2(300.f, 340.f));
    // The lower road (60 away) is nearer than the upper one (90 away); the point lies over its first segment.
    EXPECT_EQ(creep->getMover().getRoute(), board.getCreepsRoutes()[0].main);
    // Index 1 stands for the first stretch of the lane here, so a creep called at x 300 does not
    // first return to the road's start.
    EXPECT_EQ(creep->getMover().getRouteCurrentSegment(), 1u);
    EXPECT_EQ(creepsOnBoard(board), 1);

    // A creep that walks no lane spawns the same way (an empty lane would end its walk at once).
    IntrusivePtr<Unit> idle = placeUnit(board, "events/splitter.xml", {700.f, 280.f});
    // This makes sure the case is really tested: with a lane of its own the splitter would hand
    // that lane on. At y 280 it is 120 from the lower road and, with the upper one at y 250, only
    // 30 from that, so the second route is expected.
    ASSERT_TRUE(idle->getMover().getRoute().empty());
    const size_t next = createdCount();
    ASSERT_TRUE(idle->runEvent("spawn_one"));
    const auto fromIdle = createdSince(next);
    ASSERT_EQ(fromIdle.size(), 1u);
    EXPECT_EQ(fromIdle[0].first->getMover().getRoute(), board.getCreepsRoutes()[1].main);
    EXPECT_EQ(fromIdle[0].second, eng::Vec2(700.f, 280.f));
}

TEST_F(GameEventsTest, TroopersLandAroundTheUnitAndLeaveWhenTheirTimeIsUp)
{
    auto battle = startRecorded(GameMode::normal);
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> shaman = placeUnit(board, "events/shaman.xml", {300.f, 370.f});
    step(1);
    ASSERT_TRUE(shaman->runEvent("call_troops"));
    // The troopers are looked up on the board after one more frame, and that frame has already
    // been counted off their time, hence 12 minus one frame below.
    step(1);
    std::vector<IntrusivePtr<Unit>> troopers;
    // Group 1 holds the troopers, while creeps are read from group 0. The name filter leaves out
    // other units of the group.
    for (const auto& unit : board.getUnits(1))
        if (unit->getName() == "trooper") troopers.push_back(unit);
    ASSERT_EQ(troopers.size(), 2u);
    ASSERT_EQ(board.getTimedUnits().size(), 2u);
    EXPECT_NEAR(board.getTimedUnits().front().second, 12.f - kFrame, 1e-3f);
    for (const auto& trooper : troopers)
    {
        EXPECT_EQ(trooper->getType(), UnitType::desant);
        // Dropped on the ring around the unit; it guards the road point below its landing point.
        EXPECT_NEAR((trooper->getPosition() - shaman->getPosition()).length(), 30.f, 1e-3f);
        auto* troop = dynamic_cast<UnitDesant*>(trooper.ptr());
        ASSERT_TRUE(troop);
        // The guarded point has the trooper's own x and the road's y: the landing point is
        // projected straight down or up onto the road.
        EXPECT_FLOAT_EQ(troop->getBasePosition().y, 400.f);
        EXPECT_FLOAT_EQ(troop->getBasePosition().x, trooper->getPosition().x);
    }
    // They walk there.
    step(120);
    for (const auto& trooper : troopers)
        EXPECT_LT(
            (trooper->getPosition() - static_cast<UnitDesant*>(trooper.ptr())->getBasePosition()).length(),
            2.f);
    // With the 1 and 120 frames before, 721 frames have passed since the drop. At 60 frames a
    // second that is just over the 12 seconds the troopers may stay.
    step(10 * 60);
    for (const auto& trooper : troopers)
        EXPECT_EQ(std::count(board.getUnits(1).begin(), board.getUnits(1).end(), trooper), 0);

    // A landing point off the road creates nothing.
    IntrusivePtr<EventCreateUnit> drop = EventCreateUnit::create();
    // The event is built by hand and createUnits() called directly, so its result can be checked
    // without going through a list. With one name and no radius the landing point is the holder's
    // place, 250 away from the lower road.
    drop->setParam("units", "events/trooper");
    drop->setParam("unittype", "desant");
    IntrusivePtr<Unit> far = placeUnit(board, "events/shaman.xml", {300.f, 650.f});
    EXPECT_TRUE(drop->createUnits(far).empty());
}

// The event borrows the holder's radius, sector and damage for one strike, so the test checks both
// the creeps' health and that the holder has its own values back.
TEST_F(GameEventsTest, AreaDamageHurtsCreepsInRangeAndRestoresTheHolder)
{
    auto battle = startRecorded(GameMode::normal);
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> shaman = placeUnit(board, "events/shaman.xml", {300.f, 340.f});
    IntrusivePtr<Unit> nearCreep = creepAt(board, "soldier", {300.f, 400.f});
    // This creep is about 209 away from the shaman, against 60 for the near one, so it is also
    // outside the radius of 120 used further down.
    IntrusivePtr<Unit> farCreep = creepAt(board, "soldier", {500.f, 400.f});
    step(1);
    // Noted before the event runs, to compare with afterwards. A value left changed would alter
    // the shaman's later strikes.
    const float radius = shaman->getRadius();
    const float sector = shaman->getDamageBySectorAngle();
    const float nearHealth = nearCreep->getCurrentHealth();

    ASSERT_TRUE(shaman->runEvent("quake"));
    EXPECT_FLOAT_EQ(nearCreep->getCurrentHealth(), nearHealth - 30.f);
    EXPECT_FLOAT_EQ(farCreep->getCurrentHealth(), 100.f);
    EXPECT_FLOAT_EQ(shaman->getRadius(), radius);
    EXPECT_FLOAT_EQ(shaman->getDamageBySectorAngle(), sector);
    EXPECT_EQ(shaman->getType(), UnitType::other);
    EXPECT_FLOAT_EQ(shaman->getEffect().damage, 5.f);

    // Damage -1 keeps the holder's own.
    IntrusivePtr<EventAreaDamage> own = EventAreaDamage::create();
    // No damage is set, so the default applies and the holder's own 5 counts. Added to the 30 of
    // the first strike this makes 35, which would not come out if the first event had left its
    // damage on the holder.
    own->setParam("radius", "120");
    own->execute(shaman);
    EXPECT_FLOAT_EQ(nearCreep->getCurrentHealth(), nearHealth - 35.f);
}

// The list allows certain names and a limited number of kills. The creeps are placed so that each
// survivor has a different reason to live: the tank its name, the third soldier the limit, the
// last one its distance.
TEST_F(GameEventsTest, DestroyTargetKillsTheFirstAllowedEnemiesAndPaysForThem)
{
    auto battle = startRecorded(GameMode::normal);
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> shaman = placeUnit(board, "events/shaman.xml", {300.f, 340.f});
    // This soldier is farther from the shaman (about 117) than the third one (about 78), yet it
    // must die. So the choice follows the order in which the creeps were added, not the distance.
    IntrusivePtr<Unit> first = creepAt(board, "soldier", {200.f, 400.f});
    IntrusivePtr<Unit> tank = creepAt(board, "tank", {250.f, 400.f});
    IntrusivePtr<Unit> second = creepAt(board, "soldier", {300.f, 400.f});
    IntrusivePtr<Unit> third = creepAt(board, "soldier", {350.f, 400.f});
    IntrusivePtr<Unit> outside = creepAt(board, "soldier", {1000.f, 400.f});
    step(1);
    const int before = money();

    ASSERT_TRUE(shaman->runEvent("purge"));
    EXPECT_FLOAT_EQ(first->getCurrentHealth(), 0.f);
    EXPECT_FLOAT_EQ(second->getCurrentHealth(), 0.f);
    EXPECT_GT(third->getCurrentHealth(), 0.f);
    EXPECT_GT(tank->getCurrentHealth(), 0.f);
    EXPECT_GT(outside->getCurrentHealth(), 0.f);
    // Both kills are paid at once, before the next frame: 30 is 15 for each of the two soldiers.
    EXPECT_EQ(money(), before + 30);
    battle.view->takeBoardEvents();
    const auto& shown = battle.view->markers;
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].position, first->getPosition());
    // The free depth means the marker was asked for without a fixed z, unlike the tower marker of
    // the next test, which carries 9999.
    EXPECT_EQ(shown[0].z, BattleEvent::kFreeDepth);

    // They die through the board's pipeline.
    step(40);
    // Zero health does not remove a creep at once. It leaves the group some frames later, which is
    // why the steps come first.
    EXPECT_EQ(std::count(board.getUnits(0).begin(), board.getUnits(0).end(), first), 0);
}

// From the splitter the near tower is about 63 away, the far one about 190. The trooper is closest
// at about 22 but is no tower, so its delay must stay the same.
TEST_F(GameEventsTest, RateTowersChangesOnlyTowersInRangeAndCanBeUndone)
{
    auto battle = startRecorded(GameMode::normal);
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> nearTower = board.createTower("tesla", eng::Vec2(400.f, 340.f), false);
    IntrusivePtr<Unit> farTower = board.createTower("tesla", eng::Vec2(600.f, 340.f), false);
    ASSERT_TRUE(nearTower && farTower);
    IntrusivePtr<Unit> trooper = placeUnit(board, "events/trooper.xml", {430.f, 380.f});
    trooper->setFireReadyDelay(0.7f);
    // The capture has to exist before the splitter is created, because the message about the zero
    // rate is written while its definition is read, not when the list runs.
    eng::LogCapture log;
    IntrusivePtr<Unit> splitter = creepAt(board, "events/splitter", {420.f, 400.f});
    step(1);
    const float delay = nearTower->getFireReadyDelay();
    // With a delay of 0 the doubling below could not be seen, as 0 * 2 is still 0.
    ASSERT_GT(delay, 0.f);

    struct Case
    {
        const char* list;
        // Measured against the delay before all cases, not the previous case. The cases run in
        // this order on one tower: doubled, brought back to the start, then left there by the
        // ignored rate.
        float factor;
    };
    // Rate 0 would stop the towers for good (inverted: divide by zero); it is ignored.
    const Case cases[] = {{"slow_towers", 2.f}, {"free_towers", 1.f}, {"stop_towers", 1.f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.list);
        ASSERT_TRUE(splitter->runEvent(c.list));
        EXPECT_FLOAT_EQ(nearTower->getFireReadyDelay(), delay * c.factor);
        EXPECT_FLOAT_EQ(farTower->getFireReadyDelay(), delay);
        EXPECT_FLOAT_EQ(trooper->getFireReadyDelay(), 0.7f);
    }
    // Told when the definition was read.
    EXPECT_TRUE(log.contains("ratetowers: rate [0] is not above 0"));
    // Only the slowing list shows a marker, over the tower it slowed.
    battle.view->takeBoardEvents();
    const auto& shown = battle.view->markers;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].position, nearTower->getPosition());
    EXPECT_EQ(shown[0].z, 9999);
}

// Each event is given a context it cannot work with and must stop with a fatal check. The view is
// a node but not a unit, so it gets past a null check and fails where the unit is expected.
TEST_F(GameEventsTest, UnitEventsNeedAUnitAsTheirContext)
{
    auto battle = startRecorded(GameMode::normal);
    struct Case
    {
        const char* key;
        NodeExt* context;
        // Part of the failed condition's text. It tells which check stopped the event: areadamage
        // reports the context when given null and the holder when given a node of the wrong kind.
        const char* condition;
    };
    const Case cases[] = {
        {"createunit", battle.view.ptr(), "holder"},
        {"createunit_reverseroute", battle.view.ptr(), "holder"},
        {"areadamage", nullptr, "context"},
        {"areadamage", battle.view.ptr(), "holder"},
        {"createeffect", battle.view.ptr(), "holder"},
        {"destroytarget", battle.view.ptr(), "unit"},
        {"ratetowers", battle.view.ptr(), "unit"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        IntrusivePtr<EventBase> event = Factory::shared()->build<EventBase>(c.key);
        ASSERT_TRUE(event);
        EXPECT_FATAL(event->execute(c.context), c.condition);
    }
    // Every battle event answers its parameters with the empty text; the trial event names its hero.
    IntrusivePtr<EventBase> trial = Factory::shared()->build<EventBase>("herotestsrive");
    trial->setParam("hero", "hero2");
    EXPECT_EQ(trial->getParam("hero"), "hero2");
    IntrusivePtr<EventBase> move = Factory::shared()->build<EventBase>("heromove");
    move->setParam("hero", "hero1");
    // The value is accepted by setParam() but not given back, so an empty answer does not mean
    // that the hero was not set.
    EXPECT_EQ(move->getParam("hero"), "");
}

TEST_F(GameEventsTest, CreateUnitCountsItsNamesBeforeSpreadingThem)
{
    auto battle = startRecorded(GameMode::normal);
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> shaman = placeUnit(board, "events/shaman.xml", {300.f, 340.f});
    // Two units on one spot is a content error.
    IntrusivePtr<EventCreateUnit> crowd = EventCreateUnit::create();
    crowd->setParam("units", "soldier,soldier");
    // No radius is set, so two names fail the condition. The text is compared with the condition
    // as written in the event, so rewording that check also means changing this string.
    EXPECT_FATAL(crowd->createUnits(shaman), "_units.size() > 1 ? _radius > 0 : true");
    // No names create nothing (the ring of zero points has no angle step).
    IntrusivePtr<EventCreateUnit> none = EventCreateUnit::create();
    EXPECT_TRUE(none->createUnits(shaman).empty());
    // Types that are not spawned this way.
    IntrusivePtr<EventCreateUnit> tower = EventCreateUnit::create();
    tower->setParam("units", "tesla1");
    tower->setParam("unittype", "tower");
    EXPECT_TRUE(tower->createUnits(shaman).empty());
    // Counts for all the attempts above: the fatal one must not have left a creep behind either.
    EXPECT_EQ(creepsOnBoard(board), 0);
    // The glow reaches the battle layer (shown by the effects module when there is one).
    EXPECT_TRUE(shaman->runEvent("glow"));
}

TEST_F(GameEventsTest, LevelEventsSendTheNamedHero)
{
    writeContent("ini/maps/map8.xml", kHeroLevel);
    writeContent("ini/units/hero/hero1.xml",
                 R"(<unit type="testunit" name="hero1" unittype="hero" health="50"/>)");
    // The hero settings and both files are in place before the battle starts, as the level takes
    // its heroes while it is being set up.
    setConfig("useHero", "yes");
    GameBoard::heroesOnLevel = {0};
    auto battle = startRecorded<HeroOrderBoard>(GameMode::normal, 8);
    step(1);
    auto& board = static_cast<HeroOrderBoard&>(*battle.board);
    ASSERT_EQ(board.getHeroes().size(), 1u);
    Unit* hero = board.getHeroes().front();

    EXPECT_TRUE(board.runEvent("send_hero"));
    EXPECT_TRUE(board.runEvent("send_by_target"));
    // A list may run successfully and still give no order: the hero it names is not on the board.
    // That is why three lists leave two orders.
    EXPECT_TRUE(board.runEvent("send_nobody"));
    ASSERT_EQ(board.orders.size(), 2u);
    EXPECT_EQ(board.orders[0].first, hero);
    EXPECT_EQ(board.orders[0].second, eng::Vec2(700.f, 400.f));
    EXPECT_EQ(board.orders[1].second, eng::Vec2(650.f, 410.f));

    // Off the battle scene the event does nothing.
    IntrusivePtr<EventBase> move = Factory::shared()->build<EventBase>("heromove");
    move->setParam("hero", "hero1");
    move->setParam("to", "1x1");
    // The scene is swapped and one frame stepped so that the change takes effect. The battle
    // object still holds the board, so its orders can be read afterwards.
    eng::Director::getInstance()->replaceScene(eng::Scene::create());
    step(1);
    eng::LogCapture log;
    // Null is a valid context here: the event looks for the battle through the running scene and,
    // finding none, logs and returns.
    move->execute(nullptr);
    EXPECT_EQ(board.orders.size(), 2u);
    EXPECT_TRUE(log.contains("heromove: no battle runs"));
}

TEST_F(GameEventsTest, TheHeroTrialIsOfferedOnlyWithHeroesOnABattleScene)
{
    writeContent("ini/maps/map8.xml", kHeroLevel);
    writeContent("ini/units/hero/hero1.xml",
                 R"(<unit type="testunit" name="hero1" unittype="hero" health="50"/>)");
    auto battle = startRecorded(GameMode::normal, 8);
    step(1);
    // A reference, so it shows new trials as soon as the view takes its events.
    const std::vector<std::string>& offered = battle.view->trials;

    // The setting is changed between two runs of the same list on one board, so the event must
    // look it up when it runs, not when the level is loaded.
    setConfig("useHero", "no");
    EXPECT_TRUE(battle.board->runEvent("offer_trial"));
    EXPECT_TRUE(offered.empty());

    setConfig("useHero", "yes");
    EXPECT_TRUE(battle.board->runEvent("offer_trial"));
    battle.view->takeBoardEvents();
    ASSERT_EQ(offered, std::vector<std::string>{"hero2"});

    // A scene that holds no battle gets no trial.
    IntrusivePtr<SmartScene> other = SmartScene::create();
    eng::Director::getInstance()->replaceScene(other.ptr());
    step(1);
    IntrusivePtr<EventBase> trial = Factory::shared()->build<EventBase>("herotestsrive");
    trial->setParam("hero", "hero3");
    eng::LogCapture log;
    trial->execute(nullptr);
    battle.view->takeBoardEvents();
    EXPECT_EQ(offered.size(), 1u);
    EXPECT_TRUE(log.contains("herotestsrive: no battle runs"));
}

// Plays a scene with both random kinds of spawning, the split and the troopers, three times. Equal
// seeds must give the same battle and a different seed another one.
TEST_F(GameEventsTest, SpawningEventsReplayTheSameWithTheSameSeed)
{
    auto play = [this](long seed)
    {
        // Seeded before the level starts, so that random draws made while loading are repeated
        // too.
        srand48(seed);
        auto battle = startRecorded(GameMode::normal);
        GameBoard& board = *battle.board;
        IntrusivePtr<Unit> shaman = placeUnit(board, "events/shaman.xml", {300.f, 370.f});
        IntrusivePtr<Unit> splitter = board.createCreep("events/splitter", RouteSubType::main, 0);
        step(120);
        shaman->runEvent("call_troops");
        splitter->setCurrentHealth(0.f);
        step(240);
        std::vector<eng::Vec2> positions;
        for (const auto& creep : board.getUnits(0))
            positions.push_back(creep->getPosition());
        // Hash and positions are taken before the director is reset, and returned by value, so
        // nothing in the result refers to the finished battle. The reset gives the next run the
        // same starting point.
        const uint64_t hash = board.stateHash();
        eng::Director::getInstance()->reset();
        return std::make_pair(hash, positions);
    };
    const auto first = play(7);
    const auto second = play(7);
    const auto other = play(8);
    // Three from the split and the level's preloaded runner.
    ASSERT_EQ(first.second.size(), 4u);
    // The positions cover just the creeps of group 0, so the hash of the board is compared as
    // well. They are compared exactly, as a replay must not differ even by rounding.
    EXPECT_EQ(first.first, second.first);
    EXPECT_EQ(first.second, second.second);
    // The ring's rotation is drawn from the seed.
    EXPECT_NE(first.second, other.second);
}
