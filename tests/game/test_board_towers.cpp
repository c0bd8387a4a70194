// The board's tower operations: build on a place, upgrade within the laboratory limit, sell, lose a
// destroyed tower, all at the tower table's prices; and the tower lookup by point.

#include "test_board_support.h"

#include "TowerDefenseBase/game/unit/BattleUnitClasses.h"
#include "ml/ObjectFactory.h"

using namespace boardtest;

namespace
{

// Reads the counter from the shared Achievements object, so the absolute values expected below (1
// after one build, 120 after one payment) hold only when a test begins with its counters at zero.
int progress(const std::string& name)
{
    return Achievements::shared()->info(name).progress;
}

} // namespace

// Each test starts in a normal-mode battle that has run one step, with `place` holding the free
// tower place at (400, 340). The place is held by an IntrusivePtr, so it can still be queried
// after a build has taken it off the map.
class BoardTowerTest : public BattleEnv
{
protected:
    void SetUp() override
    {
        BattleEnv::SetUp();
        // Laboratory limit: tesla may reach level 3 in battle.
        UserData::shared()->tower_upgradeLevel("tesla", 3);
        battle = start(GameMode::normal);
        step(1);
        place = battle.board->getTowerPlaceInLocation({400.f, 340.f});
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // `place` without checking it again.
        ASSERT_NE(place, nullptr);
    }

    GameBoard& board() { return *battle.board; }

    Battle battle;
    IntrusivePtr<TowerPlace> place;
};

TEST_F(BoardTowerTest, BuildingWithExactlyTheCostLeavesNothing)
{
    // 120 is the level 1 price, so the board must accept money equal to the cost and not demand
    // more than it.
    board().setStartScore(120);
    // Counted before the build, because the build itself shortens this list.
    const size_t places = battle.board->getTowerPlaces().size();
    IntrusivePtr<Unit> tower = board().createTower("tesla", place, true);
    ASSERT_TRUE(tower);
    EXPECT_EQ(money(), 0);
    EXPECT_EQ(board().getFinishParams().moneySpent, 120);
    EXPECT_EQ(tower->getType(), UnitType::tower);
    EXPECT_EQ(tower->getName(), "tesla");
    EXPECT_EQ(tower->getLevel(), 1u);
    EXPECT_EQ(tower->getMaxLevel(), 3u);
    EXPECT_EQ(tower->getMaxLevelForLevel(), 3u);
    EXPECT_EQ(tower->getPosition(), eng::Vec2(400.f, 340.f));
    EXPECT_FLOAT_EQ(tower->getCurrentHealth(), 100.f);
    // Fatal on purpose: front() on an empty list in the next line would be undefined.
    ASSERT_EQ(board().getUnits(1).size(), 1u);
    EXPECT_EQ(board().getUnits(1).front().ptr(), tower.ptr());
    EXPECT_EQ(tower->getParent(), battle.view->getObjectsNode());
    // The place is gone from the map while the tower stands on it.
    EXPECT_EQ(battle.board->getTowerPlaces().size(), places - 1);
    EXPECT_EQ(battle.board->getTowerPlaceInLocation({400.f, 340.f}), nullptr);
    EXPECT_EQ(place->getParent(), nullptr);
    EXPECT_EQ(progress("ach_build"), 1);
    EXPECT_EQ(progress("ach_spend"), 120);
    EXPECT_EQ(board().getTowerInLocation({400.f, 340.f}), tower.ptr());
}

TEST_F(BoardTowerTest, BuildingWithoutEnoughMoneyBuildsNothing)
{
    // One short of the price of 120, the closest amount that must be refused.
    board().setStartScore(119);
    EXPECT_EQ(board().createTower("tesla", place, true), nullptr);
    EXPECT_EQ(money(), 119);
    EXPECT_TRUE(board().getUnits(1).empty());
    // The lookup must return the very same place object, so a refused build has not taken it off
    // and put a new one back.
    EXPECT_EQ(battle.board->getTowerPlaceInLocation({400.f, 340.f}), place.ptr());
    EXPECT_EQ(board().getFinishParams().moneySpent, 0);
    // Free builds (the online board's replay) do not look at the money.
    EXPECT_TRUE(board().createTower("tesla", place, false));
    EXPECT_EQ(money(), 119);
}

TEST_F(BoardTowerTest, PlacesAreFoundBySelectionOrByPoint)
{
    // No place has been selected yet, so the overload without a position has nowhere to build.
    EXPECT_EQ(board().createTower("tesla", true), nullptr);
    EXPECT_EQ(board().createTower("tesla", eng::Vec2(10.f, 10.f), true), nullptr);
    EXPECT_EQ(money(), 650);
    // A tap anywhere in the place's ellipse.
    IntrusivePtr<Unit> byPoint = board().createTower("tesla", eng::Vec2(620.f, 330.f), true);
    ASSERT_TRUE(byPoint);
    // The tower stands at the centre of the place, not at the tapped point, which was 20 to the
    // right and 10 lower.
    EXPECT_EQ(byPoint->getPosition(), eng::Vec2(600.f, 340.f));
    battle.view->setSelectedTowerPlace(place);
    IntrusivePtr<Unit> bySelection = board().createTower("tesla", true);
    ASSERT_TRUE(bySelection);
    EXPECT_EQ(bySelection->getPosition(), eng::Vec2(400.f, 340.f));
    EXPECT_EQ(battle.board->getTowerPlaceInLocation({400.f, 340.f}), nullptr);
    // Two paid builds, 650 - 2 * 120 = 410; the two failed calls at the top cost nothing.
    EXPECT_EQ(money(), 410);
}

TEST_F(BoardTowerTest, ClosedPlacesAndUnknownTowersBuildNothing)
{
    // The lookup by point also returns closed places, so a result other than null does not mean
    // that a tower can be built there; getActive() tells the two apart.
    TowerPlace* closed = battle.board->getTowerPlaceInLocation({500.f, 195.f});
    ASSERT_NE(closed, nullptr);
    ASSERT_FALSE(closed->getActive());
    // Has to exist before the failing calls, since the message about the missing definition is
    // logged during createTower.
    eng::LogCapture log;
    EXPECT_EQ(board().createTower("tesla", closed, true), nullptr);
    // The place is good here, so only the unknown name can stop the build. The path expected in
    // the log is made of the name and level 1.
    EXPECT_EQ(board().createTower("cannon", place, true), nullptr);
    EXPECT_EQ(money(), 650);
    EXPECT_TRUE(board().getUnits(1).empty());
    EXPECT_TRUE(log.contains("ini/units/cannon1.xml"));
    // Once dug open the place takes a tower.
    ASSERT_TRUE(board().activateTowerPlace(closed));
    EXPECT_TRUE(board().createTower("tesla", closed, true));
    // Digging the place open costs 50 and the tower 120, which leaves 480.
    EXPECT_EQ(money(), 650 - 50 - 120);
}

TEST_F(BoardTowerTest, UpgradeReplacesTheTowerAtTheNextLevelsPrice)
{
    IntrusivePtr<Unit> first = board().createTower("tesla", place, true);
    // Built free, so it adds nothing to moneySpent, and built second, so it moves to the front of
    // the list once the first tower is replaced.
    IntrusivePtr<Unit> other = board().createTower("tesla", eng::Vec2(600.f, 340.f), false);
    ASSERT_TRUE(first && other);
    // Sets the money to exactly the level 2 price, but leaves moneySpent alone: the 120 of the
    // first build still counts, giving 120 + 180 = 300 below.
    board().setStartScore(180);
    const int id = first->getId();
    IntrusivePtr<Unit> second = board().upgradeTower(first, false, true);
    ASSERT_TRUE(second);
    EXPECT_EQ(money(), 0);
    EXPECT_EQ(board().getFinishParams().moneySpent, 300);
    EXPECT_EQ(second->getLevel(), 2u);
    EXPECT_EQ(second->getMaxLevel(), 3u);
    EXPECT_EQ(second->getMaxLevelForLevel(), 3u);
    // The upgrade creates a new unit object but hands it the id of the old one, so whatever refers
    // to the tower by id still finds it.
    EXPECT_EQ(second->getId(), id);
    EXPECT_EQ(second->getPosition(), eng::Vec2(400.f, 340.f));
    EXPECT_FLOAT_EQ(second->getRadius(), 130.f);
    // The new level is the newest unit of its side.
    ASSERT_EQ(board().getUnits(1).size(), 2u);
    EXPECT_EQ(board().getUnits(1).front().ptr(), other.ptr());
    EXPECT_EQ(board().getUnits(1).back().ptr(), second.ptr());
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(second->getParent(), battle.view->getObjectsNode());
    // The counter is named after the level being left: going from 1 to 2 counts for tesla1, and
    // going from 2 to 3 for tesla2 further down.
    EXPECT_EQ(progress("ach_upgrade_tesla1"), 1);
    EXPECT_EQ(progress("ach_upgrade_max"), 0);
    // The old unit is no tower of the board any more.
    EXPECT_EQ(board().upgradeTower(first, false, true), nullptr);

    // Not enough money: nothing happens.
    EXPECT_EQ(board().upgradeTower(second, false, true), nullptr);
    EXPECT_EQ(board().getUnits(1).back().ptr(), second.ptr());
    board().setStartScore(300);
    IntrusivePtr<Unit> third = board().upgradeTower(second, false, true);
    ASSERT_TRUE(third);
    // Level 3 costs 260, so 300 - 260 = 40.
    EXPECT_EQ(money(), 40);
    EXPECT_EQ(progress("ach_upgrade_max"), 1);
    EXPECT_EQ(progress("ach_upgrade_tesla2"), 1);
    // At its maximum level there is nothing to upgrade, forced or not.
    EXPECT_EQ(board().upgradeTower(third, true, false), nullptr);
}

TEST_F(BoardTowerTest, LaboratoryLimitHoldsUnlessForced)
{
    struct Case
    {
        int laboratory;
        // Level the tower is brought to before the upgrade under test.
        unsigned from;
        bool force;
        bool upgraded;
    };
    const Case cases[] = {
        {2, 1, false, true},  {2, 2, false, false}, {2, 2, true, true},
        {1, 1, false, false}, {1, 1, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "lab " << c.laboratory << " from " << c.from << " force " << c.force);
        // Set before the build, so that the tower made in this round reports the new limit.
        UserData::shared()->tower_upgradeLevel("tesla", c.laboratory);
        IntrusivePtr<Unit> tower = board().createTower("tesla", place, false);
        ASSERT_TRUE(tower);
        // Forced, so that the laboratory limit cannot stop the preparation, and free, so that
        // money plays no part.
        while (tower->getLevel() < c.from)
            tower = board().upgradeTower(tower, true, false);
        ASSERT_EQ(tower->getMaxLevelForLevel(), static_cast<unsigned>(c.laboratory));
        IntrusivePtr<Unit> upgraded = board().upgradeTower(tower, c.force, false);
        EXPECT_EQ(static_cast<bool>(upgraded), c.upgraded);
        // After a successful upgrade the old unit is off the board, so the removal below must be
        // given the new one.
        if (upgraded) tower = upgraded;
        board().removeTower(tower, false, false);
        // The next round needs a place that is on the map, so it is looked up again after the
        // removal.
        place = battle.board->getTowerPlaceInLocation({400.f, 340.f});
        ASSERT_TRUE(place);
    }
}

TEST_F(BoardTowerTest, UpgradeKeepsTheTowerInItsVolley)
{
    IntrusivePtr<Unit> tower = board().createTower("tesla", place, false);
    IntrusivePtr<Unit> creep = board().createCreep("tank", {{400.f, 400.f}, {900.f, 400.f}}, {400.f, 400.f});
    // A creep that stands still and has a million health stays in reach and alive, so the tower
    // keeps its reason to fire throughout the test.
    creep->getMover().setDefaultVelocity(0.f);
    creep->setCurrentHealth(1e6f);
    ASSERT_TRUE(stepUntil([&] { return tower->current_state_tag() == MachineUnit::state_charging; }, 600));
    // Moves on into the charging state, so the timer is compared partway through it and not just
    // at its start.
    step(10);
    ASSERT_EQ(tower->current_state_tag(), MachineUnit::state_charging);
    // Read right before the upgrade with no step in between, so the new unit must show exactly
    // this value.
    const float timer = tower->getTimer();
    IntrusivePtr<Unit> next = board().upgradeTower(tower, false, false);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->current_state_tag(), MachineUnit::state_charging);
    EXPECT_FLOAT_EQ(next->getTimer(), timer);
    // The new level takes the creep as its target at the next refresh.
    step(10);
    EXPECT_TRUE(next->getTargets().size() == 1u && next->getTargets().front() == creep);
}

TEST_F(BoardTowerTest, SellingRefundsTheCurrentLevelOnlyAndGivesThePlaceBack)
{
    board().setStartScore(1000);
    IntrusivePtr<Unit> tower = board().createTower("tesla", place, true);
    tower = board().upgradeTower(tower, false, true);
    tower = board().upgradeTower(tower, false, true);
    ASSERT_TRUE(tower);
    ASSERT_EQ(tower->getLevel(), 3u);
    EXPECT_EQ(money(), 1000 - 120 - 180 - 260);
    EXPECT_EQ(board().getFinishParams().moneySpent, 560);
    board().removeTower(tower, true, false);
    // Half of the level-3 price, not half of all three.
    EXPECT_EQ(money(), 1000 - 560 + 130);
    // The refund also comes off the spent total: 560 - 130 = 430.
    EXPECT_EQ(board().getFinishParams().moneySpent, 430);
    EXPECT_TRUE(board().getUnits(1).empty());
    EXPECT_EQ(tower->getParent(), nullptr);
    TowerPlace* back = battle.board->getTowerPlaceInLocation({400.f, 340.f});
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->getActive());
    EXPECT_EQ(back->getPosition(), eng::Vec2(400.f, 340.f));
    EXPECT_EQ(progress("ach_sell"), 1);
    EXPECT_EQ(progress("ach_gold"), 130);
    // Selling twice does nothing.
    board().removeTower(tower, true, false);
    EXPECT_EQ(money(), 1000 - 560 + 130);
}

TEST_F(BoardTowerTest, DestroyedTowerGivesItsPlaceBackWithoutRefund)
{
    IntrusivePtr<Unit> tower = board().createTower("tesla", place, true);
    ASSERT_TRUE(tower);
    const int before = money();
    tower->setCurrentHealth(0.f);
    // Lets the board notice the death first; before this step the list of dying units may still be
    // empty and the wait below would end at once.
    step(1);
    ASSERT_TRUE(stepUntil([&] { return board().getDeathUnits().empty(); }, 120));
    EXPECT_TRUE(board().getUnits(1).empty());
    EXPECT_EQ(money(), before);
    // Unlike a sale, a loss leaves the spent total at the full price.
    EXPECT_EQ(board().getFinishParams().moneySpent, 120);
    EXPECT_EQ(board().getFinishParams().score, 0);
    TowerPlace* back = battle.board->getTowerPlaceInLocation({400.f, 340.f});
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->getActive());
    EXPECT_EQ(progress("ach_sell"), 0);
}

TEST_F(BoardTowerTest, TowerLookupByPointIsStrictlyWithinTen)
{
    IntrusivePtr<Unit> tower = board().createTower("tesla", place, false);
    EXPECT_EQ(board().getTowerInLocation({409.9f, 340.f}), tower.ptr());
    EXPECT_EQ(board().getTowerInLocation({400.f, 330.1f}), tower.ptr());
    // Exactly 10 from the tower already misses, while 9.9 above still hits.
    EXPECT_EQ(board().getTowerInLocation({410.f, 340.f}), nullptr);
    EXPECT_EQ(board().getTowerInLocation({400.f, 350.f}), nullptr);
    EXPECT_TRUE(board().isTowerPlace({600.f, 340.f}));
    // A built-on place is off the map, so the point counts as a tower place only while it is free.
    EXPECT_FALSE(board().isTowerPlace({400.f, 340.f}));
}
