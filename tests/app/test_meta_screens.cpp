// The screens between battles on the shipped content: the item shop and the shop window, the battle's gift,
// the hero room and its card, the hero trial, the daily gifts by the engine clock's calendar day, the ticket
// roulette with its activator, and the slot machine. Battles are built from the shipped levels to see what
// the screens changed arrive there.

#include "BattleTestSupport.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/unit/Hero.h"
#include "TowerDefenseBase/scenes/gamegs/BoxMenu.h"
#include "TowerDefenseBase/scenes/gamegs/HeroTestDrive.h"
#include "TowerDefenseBase/scenes/rewards/DailyReward.h"
#include "TowerDefenseBase/scenes/rewards/RewardSupport.h"
#include "TowerDefenseBase/scenes/rewards/RouleteLayer.h"
#include "TowerDefenseBase/scenes/rewards/SlotMachineLayer.h"
#include "TowerDefenseBase/scenes/rewards/UserGifts.h"
#include "TowerDefenseBase/scenes/selecthero/HeroRoom2.h"
#include "TowerDefenseBase/scenes/selecthero/HeroRules.h"
#include "TowerDefenseBase/scenes/shop/ItemShop.h"
#include "TowerDefenseBase/scenes/shop/ShopLayer2.h"
#include "TowerDefenseBase/support/ScoreByTime.h"
#include "app/ApplicationShell.h"
#include "app/MapScreen.h"
#include "engine/Label.h"
#include "ml/Language.h"
#include "ml/MenuItem.h"
#include "ml/ScrollMenu.h"
#include "ml/SmartScene.h"
#include "ml/loadxml/xmlLoader.h"

#include "engine/Clock.h"
#include "engine/Diagnostics.h"

namespace
{

using battletest::counter;
using battletest::kDesign;
using battletest::setCounter;

// Noon of a local date (UTC here).
std::time_t noon(int year, int month, int day)
{
    return eng::Clock::makeTime(year, month - 1, day, 12);
}

template <class T> T* findNode(eng::Node* root)
{
    if (!root) return nullptr;
    if (auto* found = dynamic_cast<T*>(root)) return found;
    for (eng::Node* child : root->getChildren())
        if (T* found = findNode<T>(child)) return found;
    return nullptr;
}

class MetaScreensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!battletest::hasGeneratedArt()) GTEST_SKIP() << "the placeholder art of the build is missing";
        sandbox.resources(TD_CONTENT_DIR);
        sandbox.addGeneratedArt();
        sandbox.searchPaths({""});
        sandbox.headlessView(battletest::kDesign);
        sandbox.clearConfig();
        ASSERT_TRUE(Config::shared()->loadFile(Config::kFile));
        // The game's classes and its configuration defaults, as start-up books and applies them.
        registration();
        ApplicationShell().applyConfigurations();
        Language::shared()->load();
        mlTowersInfo::shared()->load("ini/towers.xml");
        sandbox.loadTables();
        sandbox.pinWallClock(noon(2024, 12, 30));
        bookMapClasses();
        ShopLayer2::Dispatcher::shared()->load();
        // The first hero is given at once, as on a fresh start.
        HeroExp::shared()->load();
        ScoreByTime::shared()->reload();
    }

    void TearDown() override { testsupport::Sandbox::endScenes(); }

    GameScene* startBattle(int level)
    {
        battle = GameScene::create(level, GameMode::normal, false, services);
        if (!battle) return nullptr;
        eng::Director::getInstance()->runWithScene(battle);
        testsupport::Sandbox::step(2);
        return battle.ptr();
    }
    GameBoard* board() const
    {
        return battle && battle->getGameLayer() ? battle->getGameLayer()->getGameBoard() : nullptr;
    }

    testsupport::Sandbox sandbox;
    std::shared_ptr<testservices::AppTestServices> services = testservices::app();
    IntrusivePtr<GameScene> battle;
};

// ---- Shops
// -----------------------------------------------------------------------------------------------------

TEST_F(MetaScreensTest, BuyingInTheItemShopTakesThePriceAndTheBattleBoxOffersTheItem)
{
    UserData* user = UserData::shared();
    ASSERT_NE(startBattle(0), nullptr);
    auto* box = findNode<BoxMenu>(battle.ptr());
    ASSERT_NE(box, nullptr) << "the battle has a bonus box";
    auto* mine = dynamic_cast<mlMenuItem*>(box->getChildByName("item1"));
    ASSERT_NE(mine, nullptr);
    // The starter mines used up: the box shows the empty slot at once.
    user->bonusitem_sub(1, user->bonusitem_count(1));
    EXPECT_FALSE(mine->isEnabled()) << "an empty slot cannot be used";

    // The box's cart pushes the item shop over the battle.
    ASSERT_NE(box->getChildByName("itemshop"), nullptr);
    MenuCallback cart = box->get_callback_by_description("itemshop");
    ASSERT_TRUE(cart);
    cart(nullptr);
    auto* shop = findNode<ItemShop>(battle.ptr());
    ASSERT_NE(shop, nullptr) << "the cart opened no item shop";
    testsupport::Sandbox::step(2);
    const int price = shop->getCost("bonus_mine");
    ASSERT_EQ(price, 40) << "ini/bonusitems.xml";
    ASSERT_EQ(shop->getItems()->getItemsCount(), 5u);
    EXPECT_EQ(shop->getItems()->getItem(0)->getName(), "bonus_mine") << "slot 1 first";

    // Exactly the price in gold buys one and leaves none.
    setCounter(ScoreId::gold, price);
    EXPECT_TRUE(shop->cb_buy("bonus_mine"));
    EXPECT_EQ(counter(ScoreId::gold), 0);
    EXPECT_EQ(user->bonusitem_count(1), 1);
    // Now too little: nothing changes.
    EXPECT_FALSE(shop->cb_buy("bonus_mine"));
    EXPECT_EQ(counter(ScoreId::gold), 0);
    EXPECT_EQ(user->bonusitem_count(1), 1);

    // Saved, and offered by the box under the shop.
    user->reload();
    EXPECT_EQ(user->bonusitem_count(1), 1);
    EXPECT_TRUE(mine->isEnabled());
    auto* count = dynamic_cast<eng::Label*>(mine->getChildByName("count"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->getString(), "1");
}

TEST_F(MetaScreensTest, ShopWindowSellsItemsHandsOutTheGiftAndGivesFreeFuel)
{
    IntrusivePtr<ShopLayer2> shop = ShopLayer2::create(1, 3);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->getTab(), 3);
    UserData* user = UserData::shared();
    const int before = user->bonusitem_count(3);
    setCounter(ScoreId::gold, 130);
    xmlLoader::DirectoryBooking booking(shop.ptr());
    MenuCallback buy = shop->get_callback_by_description("item:bonus_nuke");
    ASSERT_TRUE(buy);
    buy(nullptr);
    EXPECT_EQ(counter(ScoreId::gold), 10);
    EXPECT_EQ(shop->getBonusCount("bonus_nuke"), before + 1);
    buy(nullptr);
    EXPECT_EQ(counter(ScoreId::gold), 10) << "too little gold buys nothing";
    EXPECT_EQ(shop->getTab(), 1) << "and shows the first page";

    // The tutorial's pending gift pays once; a name that is no gift pays nothing.
    user->write<std::string>(UserDataKey::shopGift, "gift_ticket");
    setCounter(ScoreId::tickets, 0);
    IntrusivePtr<ShopLayer2> second = ShopLayer2::create(1, 1);
    ASSERT_NE(second, nullptr);
    second->gift("gift_ticket");
    EXPECT_EQ(counter(ScoreId::tickets), 5);
    EXPECT_EQ(user->get<std::string>(UserDataKey::shopGift, ""), "");
    IntrusivePtr<ShopLayer2> third = ShopLayer2::create(1, 1);
    third->gift("gift_diamonds");
    EXPECT_EQ(counter(ScoreId::tickets), 5);

    // Free fuel: the offer's amount up to the cap; at the cap nothing, and the player is told.
    const int cap = ScoreByTime::shared()->max_fuel();
    setCounter(ScoreId::fuel, cap - 2);
    EXPECT_EQ(ShopLayer2::creditFreeFuel(), 2);
    EXPECT_EQ(counter(ScoreId::fuel), cap);
    eng::messageBoxes().clear();
    EXPECT_EQ(ShopLayer2::creditFreeFuel(), 0);
    EXPECT_EQ(counter(ScoreId::fuel), cap);
    ASSERT_EQ(eng::messageBoxes().size(), 1u);

    // "shop:" queries: only shop 2 answers.
    EXPECT_TRUE(ShopLayer2::dispatch_query("shop:shop:2,index:1,tab:2"));
    EXPECT_TRUE(ShopLayer2::dispatch_query("shop:2,index:2,tab:3"));
    EXPECT_FALSE(ShopLayer2::dispatch_query("shop:shop:1,index:1,tab:1"));
}

TEST_F(MetaScreensTest, GiftWindowOfTheBattleGivesTheNextGiftOnce)
{
    UserData* user = UserData::shared();
    user->write<int>(UserDataKey::giftCounter, 1);
    const int before = user->bonusitem_count(5);
    IntrusivePtr<UserGifts> gifts = UserGifts::create();
    ASSERT_NE(gifts, nullptr);
    EXPECT_TRUE(gifts->getChildByPath("gifts/5")->isVisible()) << "the second gift: bonus item 5";
    gifts->getGift();
    gifts->getGift();
    EXPECT_EQ(user->bonusitem_count(5), before + 1);
    EXPECT_EQ(user->get<int>(UserDataKey::giftCounter, 0), 2);
    // Past the list (every gift given, or a damaged counter): no window.
    for (int counterValue : {3, 99, -1})
    {
        user->write<int>(UserDataKey::giftCounter, counterValue);
        EXPECT_EQ(UserGifts::create(), nullptr) << counterValue;
    }
}

// ---- Heroes
// ----------------------------------------------------------------------------------------------------

TEST_F(MetaScreensTest, HeroCardSpendsAPointAndBuysALevelThatTheBattlesHeroHas)
{
    ASSERT_TRUE(heroes::isOwned(0)) << "the first hero is given at once";
    IntrusivePtr<HeroRoom2> room = HeroRoom2::create();
    ASSERT_NE(room, nullptr);
    ASSERT_NE(room->getEntry(2), nullptr);
    IntrusivePtr<HeroCard> card = HeroCard::create(room.ptr(), 0, room->getEntry(0));
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(heroes::level(0), 1);
    ASSERT_EQ(heroes::skillPoints(0), 1);

    // A tap selects the skill, a second raises it for the point.
    card->skillSelect(1);
    EXPECT_EQ(heroes::skills(0)[1], 0u);
    card->skillSelect(1);
    EXPECT_EQ(heroes::skills(0)[1], 1u);
    EXPECT_EQ(heroes::skillPoints(0), 0);
    EXPECT_FALSE(heroes::isRaisable(0, 2)) << "no point left";

    // A level for gold: the price of level 2 is the table's second entry.
    const int price = card->getBuyLevelCost();
    ASSERT_EQ(price, 100);
    setCounter(ScoreId::gold, price - 1);
    EXPECT_FALSE(card->buyLevel());
    EXPECT_EQ(heroes::level(0), 1);
    setCounter(ScoreId::gold, price + 5);
    EXPECT_TRUE(card->buyLevel());
    EXPECT_EQ(counter(ScoreId::gold), 5);
    EXPECT_EQ(heroes::level(0), 2);
    EXPECT_EQ(heroes::skillPoints(0), 1) << "the new level brings a point";
    // A free level purchase is used up by the next level.
    UserData::shared()->write<int>(UserDataKey::heroPointsGift, 1);
    EXPECT_EQ(card->getBuyLevelCost(), 0);
    EXPECT_TRUE(card->buyLevel());
    EXPECT_EQ(UserData::shared()->get<int>(UserDataKey::heroPointsGift, -1), 0);
    EXPECT_EQ(heroes::level(0), 3);
    EXPECT_EQ(counter(ScoreId::gold), 5);

    // Reset gives every point back.
    card->skillReset();
    EXPECT_EQ(heroes::skillPoints(0), 3);
    card->skillSelect(0);
    card->skillSelect(0);

    // The battle's hero is the one of the room: level 3 with the raised skill.
    UserData::shared()->hero_writeArray({0});
    HeroExp::shared()->load();
    ASSERT_NE(startBattle(1), nullptr);
    ASSERT_FALSE(board()->getHeroes().empty());
    Unit* hero = board()->getHeroes().front().ptr();
    EXPECT_EQ(hero->getName(), "hero1");
    EXPECT_EQ(hero->getLevel(), 3u);
    EXPECT_EQ(heroes::skills(0)[0], 1u);
}

TEST_F(MetaScreensTest, HeroRulesForHeroesNotAvailableOrAtTheTop)
{
    sandbox.config("heroesAvailabled", "2");
    HeroExp* table = HeroExp::shared();
    table->heroBought("hero3");
    EXPECT_FALSE(heroes::isAvailable(2));
    EXPECT_FALSE(heroes::isRaisable(2, 0));
    EXPECT_FALSE(heroes::isLevelPurchaseOffered(2));
    // At level 15 no level is sold.
    table->setEXP("hero1", table->getHeroLevelExtValue(14), false);
    EXPECT_EQ(heroes::level(0), 15);
    EXPECT_FALSE(heroes::isLevelPurchaseOffered(0));
    // A video between the thresholds 100 and 250 gives a tenth of the span.
    table->setEXP("hero1", 120.f, false);
    EXPECT_FLOAT_EQ(heroes::videoExperience(0), 15.f);
}

TEST_F(MetaScreensTest, HeroTrialJoinsTheBattleAtLevel15AndLeavesTheStoredExperience)
{
    HeroExp* table = HeroExp::shared();
    table->setEXP("hero3", 150.f, false);
    ASSERT_NE(startBattle(2), nullptr);
    const size_t before = board()->getHeroes().size();
    IntrusivePtr<eng::Layer> window = services->createHeroTrial(battle.ptr(), "hero3");
    auto* trial = dynamic_cast<HeroTestDriveLayer*>(window.ptr());
    ASSERT_NE(trial, nullptr);
    battle->pushLayer(trial, true);
    EXPECT_EQ(services->createHeroTrial(battle.ptr(), "hero3"), nullptr) << "offered once";
    trial->tryHero();
    ASSERT_EQ(board()->getHeroes().size(), before + 1);
    Unit* hero = board()->getHeroes().back().ptr();
    EXPECT_EQ(hero->getName(), "hero3");
    EXPECT_EQ(hero->getLevel(), 15u);
    EXPECT_FLOAT_EQ(table->getEXP("hero3"), 150.f);
    EXPECT_TRUE(GameBoard::heroesOnLevel.empty());
    EXPECT_TRUE(services->isHeroTestDriveActive(battle.ptr()));
    // The battle's end gave the borrowed hero experience; the result window takes it back.
    table->setEXP("hero3", 270.f, false);
    services->statisticShown(battle.ptr(), true);
    EXPECT_FLOAT_EQ(table->getEXP("hero3"), 150.f);
    EXPECT_FALSE(services->isHeroTestDriveActive(battle.ptr()));
}

// ---- Daily gifts
// -----------------------------------------------------------------------------------------------

TEST_F(MetaScreensTest, DailyGiftOncePerCalendarDayWithAStreakAcrossMonthAndYearEnds)
{
    struct Day
    {
        int year, month, day;
        int expectedGift;
    };
    // Dec 30, 31, Jan 1 (a year end), Jan 2: the first four gifts; then Jan 31, Feb 1 (a month end) after a
    // missed stretch: the streak starts again.
    const Day days[] = {{2024, 12, 30, 0}, {2024, 12, 31, 1}, {2025, 1, 1, 2}, {2025, 1, 2, 3},
                        {2025, 1, 31, 0},  {2025, 2, 1, 1},   {2025, 3, 1, 0}};
    const std::vector<DailyReward::Gift> gifts = DailyReward::readGifts();
    ASSERT_EQ(gifts.size(), 7u);
    for (const Day& d : days)
    {
        SCOPED_TRACE(std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day));
        eng::Clock::setNowOverride(noon(d.year, d.month, d.day) - 3 * 3600);
        EXPECT_FALSE(rewards::isGiftedToday());
        IntrusivePtr<DailyRewardInstant> gift = DailyRewardInstant::create();
        ASSERT_NE(gift, nullptr);
        EXPECT_EQ(gift->getGiftIndex(), d.expectedGift);
        const int gold = counter(ScoreId::gold);
        gift->cb_close(nullptr);
        if (gifts[static_cast<size_t>(d.expectedGift)].type == DailyReward::gold)
        {
            EXPECT_EQ(counter(ScoreId::gold), gold + gifts[static_cast<size_t>(d.expectedGift)].count);
        }
        // Later the same day (even a minute before midnight) it is given already.
        eng::Clock::setNowOverride(noon(d.year, d.month, d.day) + 11 * 3600 + 59 * 60);
        EXPECT_TRUE(rewards::isGiftedToday());
    }
    // The same day of the year a year later is another day.
    eng::Clock::setNowOverride(noon(2026, 3, 1));
    EXPECT_FALSE(rewards::isGiftedToday());
    // A window shown twice on one day counts the day once.
    eng::Clock::setNowOverride(noon(2025, 3, 2));
    IntrusivePtr<DailyRewardInstant> first = DailyRewardInstant::create();
    IntrusivePtr<DailyRewardInstant> again = DailyRewardInstant::create();
    EXPECT_EQ(first->getGiftIndex(), 1);
    EXPECT_EQ(again->getGiftIndex(), 1);
    again->cb_close(nullptr);
    EXPECT_EQ(DailyReward::getComboCount(), 1);
}

TEST_F(MetaScreensTest, DailyGiftAfterTheClockWasPutBackWaitsAtMostADay)
{
    UserData::shared()->write<uint64_t>(UserDataKey::gameOpenLastTime,
                                        static_cast<uint64_t>(noon(2030, 1, 1)));
    EXPECT_TRUE(rewards::isGiftedToday()) << "a gift in the future counts as today's";
    EXPECT_EQ(rewards::secondsToNext24hGift(), rewards::kDaySeconds);
    eng::Clock::advanceNow(rewards::kDaySeconds);
    EXPECT_FALSE(rewards::isGiftedToday());
    EXPECT_TRUE(rewards::isGifted24hPassed());
}

TEST_F(MetaScreensTest, DailyRouletteTurnsOncePer24Hours)
{
    IntrusivePtr<DailyRewardRoulette> wheel = DailyRewardRoulette::create();
    ASSERT_NE(wheel, nullptr);
    IntrusivePtr<SmartScene> held = make_intrusive<SmartScene>();
    SmartScene* scene = held.ptr();
    ASSERT_TRUE(scene->init(LayerExt::create().ptr()));
    eng::Director::getInstance()->runWithScene(scene);
    scene->pushLayer(wheel.ptr(), true);
    testsupport::Sandbox::step(40);
    ASSERT_NE(wheel->getSpinButton(), nullptr);
    EXPECT_TRUE(wheel->getSpinButton()->isEnabled());
    const DailyReward::Gift gift = wheel->getCurrentGift();
    const int tickets = counter(ScoreId::tickets);
    ASSERT_TRUE(wheel->spin());
    EXPECT_FALSE(wheel->spin());
    testsupport::Sandbox::stepSeconds(5.5f);
    EXPECT_TRUE(wheel->isGiven());
    if (gift.type == DailyReward::ticket)
    {
        EXPECT_EQ(counter(ScoreId::tickets), tickets + gift.count);
    }

    // The next window: closed for 24 hours, the timer counting down.
    wheel->removeFromParent();
    eng::Clock::advanceNow(23 * 3600);
    IntrusivePtr<DailyRewardRoulette> next = DailyRewardRoulette::create();
    scene->pushLayer(next.ptr(), true);
    testsupport::Sandbox::step(40);
    EXPECT_FALSE(next->getSpinButton()->isEnabled());
    EXPECT_EQ(next->getTimer()->getString(), "01 : 00 : 00");
    EXPECT_FALSE(next->spin());
    eng::Clock::advanceNow(3600);
    testsupport::Sandbox::step(40);
    EXPECT_TRUE(next->getSpinButton()->isEnabled());
    EXPECT_TRUE(next->spin());
}

// ---- Roulette and slot machine
// ----------------------------------------------------------------------------------------------

TEST_F(MetaScreensTest, WeightedPickFollowsTheWeightsAndDrawsNothingFromNone)
{
    int first = 0;
    const int draws = 4000;
    for (int i = 0; i < draws; ++i)
        if (rewards::weightedPick({3, 1}) == 0) ++first;
    EXPECT_NEAR(static_cast<double>(first) / draws, 0.75, 0.03);
    EXPECT_EQ(rewards::weightedPick({}), -1);
    EXPECT_EQ(rewards::weightedPick({0, 0}), -1);
    EXPECT_EQ(rewards::weightedPick({0, -4, 2}), 2);
}

TEST_F(MetaScreensTest, RouletteCostsFiveTicketsAndPaysTheWonFieldOnce)
{
    IntrusivePtr<SmartScene> held = make_intrusive<SmartScene>();
    SmartScene* scene = held.ptr();
    ASSERT_TRUE(scene->init(LayerExt::create().ptr()));
    eng::Director::getInstance()->runWithScene(scene);
    IntrusivePtr<RouleteLayer> wheel = RouleteLayer::create();
    ASSERT_NE(wheel, nullptr);
    ASSERT_EQ(wheel->getAwards().size(), 8u);
    scene->pushLayer(wheel.ptr(), true);
    testsupport::Sandbox::step(2);

    setCounter(ScoreId::tickets, 4);
    EXPECT_FALSE(wheel->spin());
    EXPECT_EQ(counter(ScoreId::tickets), 4);
    EXPECT_NE(wheel->getNotEnough(), nullptr);
    wheel->closeNotEnought();

    setCounter(ScoreId::tickets, 5);
    ASSERT_TRUE(wheel->spin());
    EXPECT_EQ(counter(ScoreId::tickets), 0);
    wheel->disappearance();
    EXPECT_TRUE(wheel->getParent()) << "no closing while it turns";
    testsupport::Sandbox::stepSeconds(4.5f);
    EXPECT_FALSE(wheel->isSpinning());
    ASSERT_NE(wheel->getCongratulation(), nullptr);
    const int field = wheel->getSelected();
    ASSERT_GE(field, 0);
    auto* score = dynamic_cast<AwardScore*>(wheel->getAwards()[static_cast<size_t>(field)].ptr());
    const int gold = counter(ScoreId::gold);
    wheel->getAward();
    if (score && score->getCounter() == ScoreId::gold)
    {
        EXPECT_EQ(counter(ScoreId::gold), gold + score->getCount());
    }
    EXPECT_EQ(wheel->getAwards()[static_cast<size_t>(field)], nullptr) << "a field pays once";
}

TEST_F(MetaScreensTest, RouletteActivatorArmsAtFiveTickets)
{
    setCounter(ScoreId::tickets, 4);
    IntrusivePtr<RouleteActivatorNode> activator = RouleteActivatorNode::create();
    EXPECT_FALSE(activator->isArmed());
    setCounter(ScoreId::tickets, 5);
    EXPECT_TRUE(activator->isArmed());
}

TEST_F(MetaScreensTest, SlotMachinePaysByItsTable)
{
    IntrusivePtr<SlotMachineLayer> slots = SlotMachineLayer::create();
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(slots->getSevenIndex(), 0);
    struct Case
    {
        std::vector<int> reels;
        int multiplier;
    };
    const Case cases[] = {{{0, 0, 0}, 50}, {{3, 3, 3}, 10}, {{0, 2, 0}, 5}, {{2, 4, 4}, 2}, {{1, 2, 3}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(slots->multiplierFor(c.reels), c.multiplier) << c.reels[0] << c.reels[1] << c.reels[2];

    // A stake beyond the gold sets nothing.
    setCounter(ScoreId::gold, 30);
    EXPECT_FALSE(slots->setStake(50));
    EXPECT_FALSE(slots->isStakeSet());
    EXPECT_FALSE(slots->spin());
    EXPECT_FALSE(slots->setStake(-10)) << "a stake is never negative";

    // A turn takes the stake and pays its multiple of what the reels show.
    IntrusivePtr<SmartScene> held = make_intrusive<SmartScene>();
    SmartScene* scene = held.ptr();
    ASSERT_TRUE(scene->init(LayerExt::create().ptr()));
    eng::Director::getInstance()->runWithScene(scene);
    scene->pushLayer(slots.ptr(), true);
    ASSERT_TRUE(slots->setStake(10));
    ASSERT_TRUE(slots->spin());
    EXPECT_EQ(counter(ScoreId::gold), 20);
    ASSERT_EQ(slots->getSpinDistances().size(), 3u);
    EXPECT_TRUE(std::is_sorted(slots->getSpinDistances().begin(), slots->getSpinDistances().end()));
    testsupport::Sandbox::stepUntil([&] { return !slots->isSpinning(); }, 60 * 30);
    ASSERT_FALSE(slots->isSpinning());
    const int win = slots->multiplierFor(slots->getPositions()) * 10;
    EXPECT_EQ(slots->getLastWin(), win);
    EXPECT_EQ(counter(ScoreId::gold), 20 + win);
}

} // namespace
