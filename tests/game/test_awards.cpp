/*
 * Checks the awards that content can grant: score, tower upgrade, hero points and bonus items. An
 * award is built by a factory from its type key, filled by load from an XML element and paid out
 * by get, and the tests then read the counters or the user data to see what arrived. Load settles
 * what is granted, including a random choice, while get may be called more than once and pays each
 * time. Tests that need their own tower list or top levels book the award classes in a local
 * factory, so the shared one keeps its bookings.
 */
#include "ScoreTestEnv.h"

#include "TowerDefenseBase/support/Awards.h"
#include "engine/Diagnostics.h"
#include "ml/ObjectFactory.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{

using scoretest::fixtures;
using scoretest::ScoreEnvTest;

class AwardTest : public ScoreEnvTest
{
protected:
    void SetUp() override
    {
        ScoreEnvTest::SetUp();
        // The shared factory lives as long as the process, so the classes are booked by the first
        // test only. One key stands for the whole set, as they are booked together.
        if (!Factory::shared()->isBooked("awardscore")) bookAwardClasses(*Factory::shared());
    }

    void TearDown() override
    {
        // The observer added by a test refers to a local vector of that test, so it must be gone
        // before another test upgrades a tower. The removal runs for every test, also for those
        // that added none.
        store()->observerTowerUpgraded().remove(kTag);
        ScoreEnvTest::TearDown();
    }

    // Builds the award of the element's "type" through the factory and loads it from the element.
    IntrusivePtr<Award> award(const std::string& xml)
    {
        // The document is a member because a pugixml node is only a handle into it and must not
        // outlive it. Each call resets it, so nodes from an earlier call are no longer valid.
        _doc.reset();
        EXPECT_TRUE(_doc.load_string(xml.c_str())) << xml;
        pugi::xml_node node = _doc.document_element();
        IntrusivePtr<Award> built = Factory::shared()->build<Award>(node.attribute("type").as_string());
        if (built) built->load(node);
        return built;
    }

    // Differs from the default tag 900001 that the base class uses for its counter observers.
    static constexpr int kTag = 900002;
    pugi::xml_document _doc;
};

TEST_F(AwardTest, FactoryKeysBuildTheirKinds)
{
    struct Case
    {
        const char* key;
        Award::Type type;
    };
    const Case cases[] = {
        {"awardscore", Award::score},
        {"awardtowerupgrade", Award::towerUpgrade},
        {"awardheropoint", Award::heroPoint},
        {"awardbonus", Award::bonus},
    };
    for (const Case& c : cases)
    {
        IntrusivePtr<Award> built = Factory::shared()->build<Award>(c.key);
        // An assertion that stops the test, because the next line uses the pointer.
        ASSERT_TRUE(built) << c.key;
        EXPECT_EQ(built->type(), c.type) << c.key;
    }
    EXPECT_TRUE(AwardScore::create());
    EXPECT_TRUE(AwardTowerUpgrade::create());
    EXPECT_TRUE(AwardHeroPoint::create());
    EXPECT_TRUE(AwardBonus::create());
}

TEST_F(AwardTest, ScoreAwardsPayIntoTheirCounterAndPersist)
{
    struct Case
    {
        const char* score;
        unsigned counter;
        int count;
    };
    const Case cases[] = {
        {"gold", ScoreId::gold, 100},
        {"ticket", ScoreId::tickets, 3},
        {"gears", ScoreId::battleMoney, 40},
        {"fuel", ScoreId::fuel, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.score);
        // Each counter starts at 7 and not at zero, so an award that replaced the amount instead
        // of adding to it would show: gold must end at 107, not at 100.
        counters()->setMoney(c.counter, 7, false);
        auto built = award(std::string("<a type=\"awardscore\" score=\"") + c.score + "\" count=\"" +
                           std::to_string(c.count) + "\"/>");
        auto* scoreAward = dynamic_cast<AwardScore*>(built.ptr());
        ASSERT_NE(scoreAward, nullptr);
        EXPECT_EQ(scoreAward->getCounter(), c.counter);
        EXPECT_EQ(scoreAward->getCount(), c.count);
        EXPECT_EQ(scoreAward->getScoreName(), c.score);
        // The names work in both directions: the counter found from the name gives the same name
        // back.
        EXPECT_EQ(AwardScore::nameForCounter(c.counter), c.score);

        scoreAward->get();
        EXPECT_EQ(counters()->getMoney(c.counter), 7 + c.count);
        // The sum is in the user data as soon as get returns, under the key of that counter.
        EXPECT_EQ(store()->get<int>(UserDataKey::scores(static_cast<int>(c.counter))), 7 + c.count);
    }
}

TEST_F(AwardTest, ScoreAwardWithoutCountPaysNothing)
{
    counters()->setMoney(ScoreId::gold, 10, false);
    // A missing count reads as 0, so the grant leaves the 10 gold as they are.
    auto built = award("<a type=\"awardscore\" score=\"gold\"/>");
    built->get();
    EXPECT_EQ(counters()->getMoney(ScoreId::gold), 10);
}

TEST_F(AwardTest, UnknownScoreNamesAreContentErrors)
{
    for (const char* xml :
         {"<a type=\"awardscore\" score=\"diamonds\" count=\"5\"/>", "<a type=\"awardscore\"/>"})
    {
        eng::LogCapture log;
        // A wrong name and a missing one end in the same fatal check while the award loads, so
        // such an award never gets as far as paying out. The message is also in the log.
        EXPECT_FATAL(award(xml), "score is gold, ticket, gears or fuel");
        EXPECT_TRUE(log.contains("AwardScore: unknown score name")) << xml;
    }
    // These counters exist but cannot be paid by an award, so they have no name and give an empty
    // string.
    for (unsigned counter : {ScoreId::lives, ScoreId::fuelTimer, ScoreId::stars, ScoreId::battleScore})
        EXPECT_EQ(AwardScore::nameForCounter(counter), "") << counter;
    // The 99 is a marker: a failed lookup returns false and leaves the caller's variable
    // untouched. The capital letter shows that names are matched by exact case.
    unsigned counter = 99;
    EXPECT_FALSE(AwardScore::counterForName("Gold", counter));
    EXPECT_EQ(counter, 99u);
}

TEST_F(AwardTest, TowerUpgradeRaisesOneLevelUpToFive)
{
    struct Case
    {
        int stored;
        int expected;
    };
    // With no top level booked the limit is five, so 4 goes to 5 and 5 stays. A negative level
    // counts as zero before the step, so -3 gives 1 and not -2.
    const Case cases[] = {{0, 1}, {2, 3}, {4, 5}, {5, 5}, {-3, 1}};
    std::vector<std::string> told;
    store()->observerTowerUpgraded().add(kTag, [&told](const std::string& name) { told.push_back(name); });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        store()->write<int>(UserDataKey::towerUpgradeLevel("gun"), c.stored);
        auto built = award("<a type=\"awardtowerupgrade\" tower=\"gun\"/>");
        // The cast to a reference throws if the factory built another kind, which fails the test
        // instead of using a wrong pointer.
        EXPECT_EQ(dynamic_cast<AwardTowerUpgrade&>(*built).getTowerName(), "gun");
        built->get();
        EXPECT_EQ(store()->tower_upgradeLevel("gun"), c.expected);
    }
    // Five grants give five messages, so observers are told also when the level stays at 5. A
    // listener must not take a message as proof of a higher level.
    EXPECT_EQ(told.size(), std::size(cases));
}

TEST_F(AwardTest, TowerUpgradeStopsAtTheTowersTopLevel)
{
    // The one who books the award says how far each tower goes: here three levels, as the shipped towers.
    Factory factory;
    // The second argument, the tower list, is left out because the tower is named in the element.
    // The third gives the top level of a tower: 3 for gun, 0 for others.
    bookAwardClasses(factory, nullptr, [](const std::string& tower) { return tower == "gun" ? 3 : 0; });
    struct Case
    {
        int stored;
        int expected;
    };
    // Below the top one level more; at the top nothing; a level an older table stored above it stays.
    const Case cases[] = {{0, 1}, {2, 3}, {3, 3}, {5, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        store()->write<int>(UserDataKey::towerUpgradeLevel("gun"), c.stored);
        // The award comes from the local factory and not from the award helper, which builds from
        // the shared one and would not know the limit of three.
        IntrusivePtr<Award> built = factory.build<Award>("awardtowerupgrade");
        ASSERT_NE(built, nullptr);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string("<a tower=\"gun\"/>"));
        built->load(doc.document_element());
        built->get();
        EXPECT_EQ(store()->tower_upgradeLevel("gun"), c.expected);
    }
}

TEST_F(AwardTest, RandomTowerIsPickedAtLoadFromTheTowerList)
{
    // The one who books the award gives it the list; a factory of its own books it with one.
    Factory factory;
    // A fixed list of three towers makes the choice independent of any tower file.
    bookAwardClasses(factory, [] { return std::vector<std::string>{"gun", "laser", "frost"}; });
    auto randomAward = [&factory, this]
    {
        _doc.reset();
        EXPECT_TRUE(_doc.load_string("<a type=\"awardtowerupgrade\" tower=\"random\"/>"));
        IntrusivePtr<Award> built = factory.build<Award>("awardtowerupgrade");
        EXPECT_TRUE(built);
        if (built) built->load(_doc.document_element());
        return built;
    };
    // A fixed seed makes the picks repeat from run to run. With 300 picks among three towers each
    // should come up about 100 times, and the bounds below accept 61 to 139.
    srand48(17);
    std::map<std::string, int> picked;
    for (int i = 0; i < 300; ++i)
    {
        auto built = randomAward();
        // The awards are only loaded here and never granted, so the 300 picks leave all tower
        // levels at zero for the check at the end.
        picked[dynamic_cast<AwardTowerUpgrade&>(*built).getTowerName()]++;
    }
    ASSERT_EQ(picked.size(), 3u);
    for (auto& [name, count] : picked)
    {
        EXPECT_GT(count, 60) << name;
        EXPECT_LT(count, 140) << name;
    }

    // The pick is fixed at load time: granting twice upgrades the same tower.
    auto built = randomAward();
    std::string name = dynamic_cast<AwardTowerUpgrade&>(*built).getTowerName();
    built->get();
    built->get();
    // The level starts at 0 and both grants go to the picked tower, which gives 2. A new pick in
    // get could have spread them over two towers.
    EXPECT_EQ(store()->tower_upgradeLevel(name), 2);
}

TEST_F(AwardTest, TowerListDefaultsToTheEntriesOfTheTowerFile)
{
    useResources(fixtures() + "towers");
    // The award is created directly, without a list from whoever books it, so it falls back to the
    // tower file under the resource root. The names come in this order.
    EXPECT_EQ(AwardTowerUpgrade::create()->towerList(), (std::vector<std::string>{"gun", "mortar", "tesla"}));
}

TEST_F(AwardTest, RandomTowerWithoutTowersGrantsNothing)
{
    eng::LogCapture log;
    // The resource root is empty here, so the fallback list has no entries. The name stays empty,
    // and the word random is not taken for a tower.
    auto built = award("<a type=\"awardtowerupgrade\" tower=\"random\"/>");
    EXPECT_EQ(dynamic_cast<AwardTowerUpgrade&>(*built).getTowerName(), "");
    EXPECT_TRUE(log.contains("no towers to pick"));
    built->get();
    EXPECT_EQ(store()->tower_upgradeLevel("random"), 0);
    EXPECT_EQ(store()->tower_upgradeLevel(""), 0);
    // Granting without a tower must write nothing, not even an entry under an empty name.
    EXPECT_FALSE(store()->getXmlRoot().first_child());
}

TEST_F(AwardTest, HeroPointsAddToTheGiftCount)
{
    store()->write<int>(UserDataKey::heroPointsGift, 2);
    auto built = award("<a type=\"awardheropoint\" points=\"3\"/>");
    EXPECT_EQ(dynamic_cast<AwardHeroPoint&>(*built).getPoints(), 3);
    // The gift count is added to, not replaced: 2 stored plus 3 awarded gives 5. The award without
    // points that follows adds 0.
    built->get();
    EXPECT_EQ(store()->get<int>(UserDataKey::heroPointsGift), 5);
    award("<a type=\"awardheropoint\"/>")->get();
    EXPECT_EQ(store()->get<int>(UserDataKey::heroPointsGift), 5);
}

TEST_F(AwardTest, BonusAwardsAddItemsToTheirSlot)
{
    store()->write<int>(UserDataKey::bonusItem(4), 1);
    auto built = award("<a type=\"awardbonus\" index=\"4\" count=\"2\"/>");
    auto& bonusAward = dynamic_cast<AwardBonus&>(*built);
    EXPECT_EQ(bonusAward.getBonusIndex(), 4);
    EXPECT_EQ(bonusAward.getCount(), 2);
    built->get();
    // One stored item plus two awarded gives 3. Slot 0 is checked as well because it is the slot
    // an award without an index falls back to.
    EXPECT_EQ(store()->bonusitem_count(4), 3);
    EXPECT_EQ(store()->bonusitem_count(0), 0);

    // Missing attributes read as slot 0 and count 0. This award is only loaded and not granted.
    auto empty = award("<a type=\"awardbonus\"/>");
    EXPECT_EQ(dynamic_cast<AwardBonus&>(*empty).getBonusIndex(), 0);
    EXPECT_EQ(dynamic_cast<AwardBonus&>(*empty).getCount(), 0);
}

} // namespace
