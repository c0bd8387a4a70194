// Loot drops on small tables of their own: the weighted draw, tables that can drop nothing, the gate of the
// loot tutorial, the picker's walk along the road backwards, and what a collected loot grants. The loot's
// draws never touch the game's 48-bit generator.

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/scenes/gamegs/LootDropManager.h"
#include "TowerDefenseBase/support/Awards.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/LayerExt.h"
#include "ml/ObjectFactory.h"
#include "ml/SmartScene.h"

#include "engine/Director.h"
#include "engine/Scene.h"

#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{

// Runs a loot manager against tiny XML layouts, one bent road and one reusable unit, so that each
// expected count can be worked out by hand. A test passes its award rows to manager(), which
// writes the table and then builds a seeded manager from it. death() moves the unit, asks for a
// drop and puts any new piece into the running scene, where stepping carries a pick through to its
// award. The score counter, the user data and the generator behind lrand48 are shared across the
// process, so the tests compare against a value read beforehand, write the flag they need, or
// reseed.
constexpr const char* kLoot = R"(<loot>
    <children>
        <node type="node" name="icon"/>
        <node type="node" name="gold" visible="no"/>
    </children>
</loot>)";
// Radius 40 and velocity 200 matter to the walk test: a loot on the road comes within reach, one
// 150 away from it does not.
constexpr const char* kPicker =
    R"(<unit name="picker" unittype="unstoppable" radius="40" velocity="200" health="1">
    <machine_unit start_state="sleep"><transitions><sleep move="move"/><move stop="sleep"/></transitions></machine_unit>
</unit>)";

class LootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _sandbox.resources(_sandbox.scratch.dir());
        _sandbox.searchPaths({""});
        _sandbox.headlessView(eng::Size(1136.f, 639.f));
        _sandbox.clearConfig();
        _sandbox.config("isometricValue", "1");
        // The factory is shared and outlives a single test, so the award classes are booked only
        // if an earlier test has not done it.
        if (!Factory::shared()->isBooked("awardscore")) bookAwardClasses(*Factory::shared());
        _sandbox.write("ini/gamescene/lootdrop/loot.xml", kLoot);
        _sandbox.write("ini/gamescene/lootdrop/picker.xml", kPicker);
        _ground = LayerExt::create();
        testsupport::Sandbox::run(SmartScene::create(_ground.ptr()).ptr());
        _board = make_intrusive<GameBoard>();
        // The road runs 400 to the right and then 200 along y, 600 in all; its last point (400,
        // 300) is where the picker starts.
        TripleRoute road;
        road.main = {eng::Vec2(0.f, 100.f), eng::Vec2(400.f, 100.f), eng::Vec2(400.f, 300.f)};
        _board->setCreepsRoutes({road});
        _creep = Unit::create();
    }
    void TearDown() override { testsupport::Sandbox::endScenes(); }

    IntrusivePtr<LootDropManager> manager(const std::string& rows)
    {
        // The table must be on disk before the manager is created from it; each call overwrites
        // the rows of the call before.
        _sandbox.write("ini/gamescene/lootdrop/awards.xml", "<awards>" + rows + "</awards>");
        IntrusivePtr<LootDropManager> loot = LootDropManager::create(nullptr, _board.ptr());
        // A fixed seed makes the draws repeat from run to run, so the statistical bounds below do
        // not flicker.
        loot->seed(7);
        return loot;
    }
    // A death at the point; the loot that fell lies on the test's ground.
    void death(LootDropManager& loot, const eng::Vec2& at)
    {
        _creep->setPosition(at);
        // A death may drop nothing, so only growth of the list proves that back() is a new piece.
        // Without the check an old piece would be added to the ground again, or an empty list
        // read.
        const size_t before = loot.getLootObjects().size();
        loot.dropLoot(_creep.ptr());
        if (loot.getLootObjects().size() > before) _ground->addChild(loot.getLootObjects().back().ptr());
    }

    // Declared first and therefore destroyed last, after the ground, the board and the unit that
    // were set up on top of it.
    testsupport::Sandbox _sandbox;
    IntrusivePtr<LayerExt> _ground;
    IntrusivePtr<GameBoard> _board;
    IntrusivePtr<Unit> _creep;
};

TEST_F(LootTest, AwardsAreDrawnByTheirWeightsRoundedUp)
{
    IntrusivePtr<LootDropManager> loot = manager(R"(<none type="none" probability="10"/>
                   <a type="awardscore" score="gold" count="1" probability="2.5"/>
                   <b type="awardscore" score="ticket" count="1" probability="0"/>
                   <c type="awardscore" score="fuel" count="1" probability="1"/>)");
    // The "none" row is kept apart from the awards, while the row of weight 0 still counts as one
    // of the three.
    ASSERT_EQ(loot->getAwards().size(), 3u);
    EXPECT_EQ(loot->getNoneWeight(), 10);
    // The weights as the file gives them: the total adds the integer of each row, "none" included.
    EXPECT_EQ(loot->getTotalWeight(), 13);
    std::map<std::string, int> drawn;
    for (int i = 0; i < 4000; ++i)
        ++drawn[LootDropManager::itemName(loot->generateAward().ptr())];
    EXPECT_EQ(drawn.count("ticket"), 0u) << "a weight of 0 is never drawn";
    // 2.5 enters three times, 1 once: three to one.
    EXPECT_NEAR(static_cast<double>(drawn["gold"]) / drawn["fuel"], 3.0, 0.4);
}

TEST_F(LootTest, ATableThatCanDropNothingDropsNothing)
{
    // In order: no rows, only "none", an award of weight 0, a type the factory does not know, and
    // weights of -5 and 5 that cancel to a total of 0.
    for (const char* rows :
         {"", R"(<none type="none" probability="50"/>)",
          R"(<a type="awardscore" score="gold" count="1" probability="0"/>)",
          R"(<a type="nosuchaward" probability="50"/>)",
          R"(<none type="none" probability="-5"/><a type="awardscore" score="gold" probability="5"/>)"})
    {
        SCOPED_TRACE(rows);
        IntrusivePtr<LootDropManager> loot = manager(rows);
        EXPECT_FALSE(loot->canDrop());
        for (int i = 0; i < 20; ++i)
            death(*loot, eng::Vec2(50.f, 100.f));
        EXPECT_TRUE(loot->getLootObjects().empty());
        // Rows that yield no award object leave the list empty, and the draw must then return null
        // instead of picking from nothing.
        if (loot->getAwards().empty())
        {
            EXPECT_EQ(loot->generateAward(), nullptr);
        }
    }
}

TEST_F(LootTest, EveryDeathDropsLootUntilTheLootTutorialWasShown)
{
    IntrusivePtr<LootDropManager> loot = manager(
        R"(<none type="none" probability="99"/><a type="awardscore" score="gold" count="1" probability="1"/>)");
    // With weights 99 to 1 a plain draw would give a loot in about one death of a hundred; 30 out
    // of 30 shows that the draw is bypassed while the flag is unset.
    for (int i = 0; i < 30; ++i)
        death(*loot, eng::Vec2(50.f, 100.f));
    EXPECT_EQ(loot->getLootObjects().size(), 30u);
    EXPECT_EQ(loot->getLootObjects().back()->getName(), "loot29");
    UserData::shared()->write<int>(UserDataKey::tutorialLootDrop, 1);
    for (int i = 0; i < 300; ++i)
        death(*loot, eng::Vec2(50.f, 100.f));
    // About 3 of the 300 deaths should drop now, so a limit of 20 more leaves ample room for
    // chance.
    EXPECT_LT(loot->getLootObjects().size(), 30u + 20u) << "then the none weight holds most deaths back";
}

TEST_F(LootTest, TheGamesGeneratorIsNotTouchedByLoot)
{
    IntrusivePtr<LootDropManager> loot = manager(
        R"(<none type="none" probability="50"/><a type="awardscore" score="gold" count="1" probability="50"/>)");
    srand48(11);
    std::vector<long> without;
    for (int i = 0; i < 5; ++i)
        without.push_back(lrand48());
    // The same seed again: a single draw taken from this generator by the loot code would shift
    // the sequence, and the five numbers compared below would no longer match.
    srand48(11);
    for (int i = 0; i < 50; ++i)
    {
        death(*loot, eng::Vec2(50.f, 100.f));
        loot->generateAward();
    }
    for (long expected : without)
        EXPECT_EQ(lrand48(), expected);
}

TEST_F(LootTest, ThePickerWalksTheNearestRoadBackwardsAndItsLootIsGranted)
{
    IntrusivePtr<LootDropManager> loot =
        manager(R"(<a type="awardscore" score="gold" count="7" probability="1"/>)");
    // The nearest road point is (400, 300), about 277 away.
    EXPECT_FALSE(loot->createPicker(eng::Vec2(150.f, 420.f))) << "no road within 200";
    EXPECT_EQ(loot->getPicker(), nullptr);

    death(*loot, eng::Vec2(200.f, 100.f));
    death(*loot, eng::Vec2(200.f, 250.f)); // beside the road, out of the picker's reach
    ASSERT_EQ(loot->getLootObjects().size(), 2u);
    const int gold = ScoreCounter::shared()->getMoney(ScoreId::gold);

    ASSERT_TRUE(loot->createPicker(eng::Vec2(300.f, 150.f)));
    LootPicker* picker = loot->getPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->getPosition(), eng::Vec2(400.f, 300.f)) << "it starts at the road's end";
    // The limit of 600 steps, ten seconds at 60 per second, ends the loop even if the picker never
    // arrives. The manager is updated by hand beside the scene's own step.
    for (int i = 0; i < 600 && loot->getPicker(); ++i)
    {
        loot->update(1.f / 60.f);
        testsupport::Sandbox::step(1);
    }
    EXPECT_EQ(loot->getPicker(), nullptr) << "at the road's start the picker is taken away";
    // An award arrives a step after its pick, so the scene runs on a little before the list and
    // the counter are read.
    testsupport::Sandbox::step(2);
    ASSERT_EQ(loot->getLootObjects().size(), 1u) << "the loot on the road was collected, the other stays";
    EXPECT_EQ(loot->getLootObjects().front()->getPosition(), eng::Vec2(200.f, 250.f));
    EXPECT_EQ(ScoreCounter::shared()->getMoney(ScoreId::gold), gold + 7) << "its award reached the counter";
}

TEST_F(LootTest, ACollectedLootShowsWhatItGranted)
{
    IntrusivePtr<LootDropManager> loot =
        manager(R"(<a type="awardscore" score="gold" count="3" probability="1"/>)");
    death(*loot, eng::Vec2(50.f, 100.f));
    ASSERT_EQ(loot->getLootObjects().size(), 1u);
    // The test holds its own pointer because the piece is still examined after it has left the
    // manager's list and its parent.
    Loot::Pointer piece(dynamic_cast<Loot*>(loot->getLootObjects().front().ptr()));
    ASSERT_NE(piece, nullptr);
    const int gold = ScoreCounter::shared()->getMoney(ScoreId::gold);
    loot->pickLoot(piece);
    // The layout starts with "gold" hidden; picking swaps the icon for the node of the granted
    // item at once, before the counter changes.
    EXPECT_FALSE(piece->getChildByName("icon")->isVisible());
    EXPECT_TRUE(piece->getChildByName("gold")->isVisible());
    EXPECT_EQ(ScoreCounter::shared()->getMoney(ScoreId::gold), gold) << "without a flight: on the next step";
    testsupport::Sandbox::step(1);
    EXPECT_EQ(ScoreCounter::shared()->getMoney(ScoreId::gold), gold + 3);
    EXPECT_TRUE(loot->getLootObjects().empty());
    EXPECT_EQ(piece->getParent(), nullptr);
}

} // namespace
