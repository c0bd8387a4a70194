// The tower menus over the battle map: two presses to build, upgrade, sell and dig, costs and buttons that
// follow the battle money, locked and excluded towers, and the range circle.

#include "HudTestSupport.h"

#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/gamegs/MenuTower.h"
#include "ml/MenuItem.h"
#include "ml/Text.h"

#include "engine/Sprite.h"

#include <cmath>

using namespace hudtest;

namespace
{

// Map coordinates, not screen ones: a raw tap has to pass them through screenOf() first. The tests
// expect a usable place at this point from the start, while the one at kLockedPlace has to be dug
// open before anything can stand on it.
const eng::Vec2 kOpenPlace{400.f, 340.f};
const eng::Vec2 kLockedPlace{500.f, 195.f};

std::string costOf(mlMenuItem* item)
{
    auto* text = item ? dynamic_cast<Text*>(item->getChildByName("cost")) : nullptr;
    return text ? text->getString() : std::string("<none>");
}

// The result is null when no tower stands at the point, which the tests use as proof that a press
// built nothing or that a sale removed the tower.
Unit* towerAt(GameBoard& board, const eng::Vec2& point)
{
    return board.getTowerInLocation(point);
}

} // namespace

// The fixture drives the menus directly on the battle layer, without the scene's own touch
// handling. The open helpers select the place or unit first, then show the menu and run one step,
// so a test gets a menu that has already been laid out for its target.
class TowerMenusTest : public HudEnv
{
protected:
    void SetUp() override
    {
        HudEnv::SetUp();
        // A skip raised inside the base SetUp only leaves that function, so this one has to stop
        // by itself before it touches a battle that was not prepared.
        if (IsSkipped()) return;
        // The gun is unlocked for two levels, the tesla still locked (upgrade level 0).
        UserData::shared()->tower_upgradeLevel("gun", 2);
        startBattle();
    }

    // The build menu over the open place, as a tap on the place opens it.
    MenuCreateTower* openBuildMenu(const eng::Vec2& place = kOpenPlace)
    {
        if (!build)
        {
            build = MenuCreateTower::create(layer);
            if (!build) return nullptr;
            addWidget(build);
        }
        // The selection has to match the click point: createTower() is given only a tower name, so
        // the place to build on comes from the layer's selection, while the click point positions
        // the menu.
        layer->setSelectedTowerPlaces(layer->getTowerPlaceInLocation(place));
        build->setClickPoint(place);
        build->appearance();
        step(1);
        return build.ptr();
    }

    // The menu is created on the first call and reused later, so a test can hold the returned raw
    // pointer across several openings. The unit must be set before appearance(), since the
    // buttons, costs and range circle depend on its name and level.
    MenuTower* openTowerMenu(Unit* tower)
    {
        if (!towerMenu)
        {
            towerMenu = MenuTower::create(layer);
            if (!towerMenu) return nullptr;
            addWidget(towerMenu);
        }
        towerMenu->setUnit(tower);
        towerMenu->appearance();
        step(1);
        return towerMenu.ptr();
    }

    // Works like openBuildMenu(), but defaults to the closed place. The place stays selected while
    // the menu is open, and confirming the dig clears that selection.
    MenuDig* openDigMenu(const eng::Vec2& place = kLockedPlace)
    {
        if (!dig)
        {
            dig = MenuDig::create(layer);
            if (!dig) return nullptr;
            addWidget(dig);
        }
        layer->setSelectedTowerPlaces(layer->getTowerPlaceInLocation(place));
        dig->setClickPoint(place);
        dig->appearance();
        step(1);
        return dig.ptr();
    }

    // Puts a level 1 gun on the open place without going through the build menu. The money stays
    // at 650, so tests that start from here count their sums from the full starting amount. The
    // place must be free, because the lookup finds nothing once a tower stands there.
    IntrusivePtr<Unit> buildGun()
    {
        layer->setSelectedTowerPlaces(layer->getTowerPlaceInLocation(kOpenPlace));
        return board->createTower("gun", false);
    }

    // These stay null until the matching open helper runs. They hold a reference to the menus,
    // which keeps the raw pointers returned by the helpers valid for the rest of the test.
    IntrusivePtr<MenuCreateTower> build;
    IntrusivePtr<MenuTower> towerMenu;
    IntrusivePtr<MenuDig> dig;
};

// ---- Build menu
// ---------------------------------------------------------------------------------------------

TEST_F(TowerMenusTest, FirstPressShowsConfirmAndRangeSecondPressBuildsAtTheTablePrice)
{
    MenuCreateTower* menu = openBuildMenu();
    ASSERT_TRUE(menu);
    const int start = money();
    // The later sums rest on this starting amount: 650 less 70 for the gun leaves 580. If the
    // fixture's money changes, this assertion fails first and points at the cause.
    ASSERT_EQ(start, 650);
    mlMenuItem* gun = menu->getTowerItem("gun", true);
    ASSERT_TRUE(gun);
    EXPECT_TRUE(gun->isVisible());
    EXPECT_FALSE(menu->getTowerItem("gun", false)->isVisible());
    EXPECT_EQ(costOf(gun), "70");
    EXPECT_TRUE(radiusTowerIsHidden());

    // The first press only selects: the confirm moves onto the pressed button and the circle
    // appears, while money and board stay as they were.
    tap(gun);
    ASSERT_TRUE(menu->getConfirm()->isVisible());
    EXPECT_FALSE(menu->getConfirmUn()->isVisible());
    EXPECT_EQ(menu->getConfirm()->getPosition(), gun->getPosition());
    EXPECT_EQ(menu->getSelectedTower(), "gun");
    EXPECT_EQ(money(), start);
    EXPECT_EQ(towerAt(*board, kOpenPlace), nullptr);
    // The range circle of level 1 around the place, flattened like the range test.
    eng::Node* circle = getRadiusSprite();
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->getParent(), layer->getObjectsNode());
    EXPECT_EQ(circle->getPosition(), kOpenPlace);
    const float radius = mlTowersInfo::shared()->radiusInPixels("gun", 1);
    EXPECT_FLOAT_EQ(radius, 100.f);
    // Dividing by half the picture's width makes the drawn half-width equal to the radius,
    // whatever size the picture has. With a radius of 100 the circle reaches 100 pixels sideways
    // and 100 / 1.5, about 66.7, up and down.
    EXPECT_FLOAT_EQ(circle->getScaleX(), radius / (circle->getContentSize().width / 2.f));
    EXPECT_FLOAT_EQ(circle->getScaleY(), radius / (circle->getContentSize().height / 2.f) / 1.5f);
    // The layout's "onclickby_gun" ran.
    EXPECT_EQ(menu->getChildByName("preview")->getTag(), 7);

    tap(menu->getConfirm());
    Unit* tower = towerAt(*board, kOpenPlace);
    ASSERT_TRUE(tower);
    EXPECT_EQ(tower->getName(), "gun");
    EXPECT_EQ(tower->getLevel(), 1u);
    EXPECT_EQ(money(), start - 70);
    EXPECT_TRUE(menu->isHidden());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(menu->getConfirm()->isVisible());
    EXPECT_TRUE(radiusTowerIsHidden());
    // An occupied place is no longer found by the lookup, so another tap here cannot select it for
    // building.
    EXPECT_EQ(layer->getTowerPlaceInLocation(kOpenPlace), nullptr);
}

TEST_F(TowerMenusTest, DescriptionShowsTheTowerAndSitsBesideTheMenu)
{
    MenuCreateTower* menu = openBuildMenu();
    ASSERT_TRUE(menu);
    tap(menu->getTowerItem("gun", true));
    eng::Node* desc = menu->getChildByName("desc");
    ASSERT_TRUE(desc);
    mlTowersInfo* table = mlTowersInfo::shared();
    EXPECT_EQ(dynamic_cast<Text*>(desc->getChildByName("dmg"))->getString(), toStr(table->get_dmg("gun", 1)));
    EXPECT_EQ(dynamic_cast<Text*>(desc->getChildByName("rng"))->getString(), toStr(table->get_rng("gun", 1)));
    // The tower's preview follows the map zoom.
    eng::Node* preview = menu->getChildByName("gun_preview");
    ASSERT_TRUE(preview);
    EXPECT_FLOAT_EQ(preview->getScaleX(), layer->getMainLayer()->getScaleX());
    // Left half of the screen: to the right of the menu.
    EXPECT_GT(desc->getPositionX(), 0.f);
    // Anchor x of 0 puts the panel's left edge at its position, so it grows to the right, away
    // from the menu. On the other half of the screen the anchor is 1 and the position negative, so
    // it grows to the left. Sign and anchor have to change together, or the panel would lie across
    // the buttons.
    EXPECT_EQ(desc->getAnchorPoint(), eng::Vec2(0.f, 0.5f));

    // A place on the right half mirrors it to the left.
    layer->getGameBoard()->addTowerPlace({{900.f, 340.f}, true, false});
    // The same menu object is opened again at the new place, so the desc pointer fetched earlier
    // is still valid and shows the new side.
    openBuildMenu({900.f, 340.f});
    EXPECT_LT(desc->getPositionX(), 0.f);
    EXPECT_EQ(desc->getAnchorPoint(), eng::Vec2(1.f, 0.5f));
}

// A tower has two buttons, one for enough money and one for too little, and the confirm has the
// same pair. The test starts at 50, below the gun's price of 70, and follows both pairs as they
// swap.
TEST_F(TowerMenusTest, UnaffordableConfirmTurnsIntoTheConfirmWhenMoneyArrives)
{
    setMoney(50);
    MenuCreateTower* menu = openBuildMenu();
    ASSERT_TRUE(menu);
    mlMenuItem* gun = menu->getTowerItem("gun", true);
    mlMenuItem* gunUn = menu->getTowerItem("gun", false);
    EXPECT_FALSE(gun->isVisible());
    ASSERT_TRUE(gunUn->isVisible());

    tap(gunUn);
    ASSERT_TRUE(menu->getConfirmUn()->isVisible());
    EXPECT_FALSE(menu->getConfirm()->isVisible());
    // Pressing the unaffordable confirm builds nothing and keeps the menu open (no tutorial takes it).
    tap(menu->getConfirmUn());
    EXPECT_EQ(towerAt(*board, kOpenPlace), nullptr);
    EXPECT_EQ(money(), 50);
    EXPECT_FALSE(menu->isHidden());
    ASSERT_TRUE(menu->getConfirmUn()->isVisible());

    // Exactly the price arrives: the confirm takes the unaffordable one's spot without another press.
    setMoney(70);
    EXPECT_TRUE(gun->isVisible());
    EXPECT_FALSE(gunUn->isVisible());
    EXPECT_FALSE(menu->getConfirmUn()->isVisible());
    ASSERT_TRUE(menu->getConfirm()->isVisible());
    // The confirm is compared with the button that was pressed, although that one is hidden by
    // now: the swap must not move the spot under the player's finger.
    EXPECT_EQ(menu->getConfirm()->getPosition(), gunUn->getPosition());
    tap(menu->getConfirm());
    ASSERT_TRUE(towerAt(*board, kOpenPlace));
    // Having exactly the price is enough, so 70 less 70 leaves nothing.
    EXPECT_EQ(money(), 0);
}

TEST_F(TowerMenusTest, CostsAboveThreeDigitsShowAs999ButTheRealPriceDecides)
{
    writeContent("ini/towers.xml", R"(<towers digcost="50" default_playable="gun,tesla">
      <tower name="gun"><sell value="0.5"/><cost value="1500,100"/></tower>
      <tower name="tesla"><sell value="0.5"/><cost value="120,180,260"/></tower>
    </towers>)");
    mlTowersInfo::shared()->load("ini/towers.xml");
    // 1000 lies between the shown 999 and the real 1500. A menu that compared the money with the
    // label would offer the gun here; the right one shows the unaffordable button until 1500 is
    // reached.
    setMoney(1000);
    MenuCreateTower* menu = openBuildMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(costOf(menu->getTowerItem("gun", true)), "999");
    EXPECT_EQ(costOf(menu->getTowerItem("gun", false)), "999");
    EXPECT_FALSE(menu->getTowerItem("gun", true)->isVisible());
    EXPECT_TRUE(menu->getTowerItem("gun", false)->isVisible());
    setMoney(1500);
    EXPECT_TRUE(menu->getTowerItem("gun", true)->isVisible());
}

TEST_F(TowerMenusTest, LockedAndExcludedTowersOnlyCloseTheMenu)
{
    MenuCreateTower* menu = openBuildMenu();
    ASSERT_TRUE(menu);
    // The tesla's upgrade level is 0: locked, with the lock picture.
    EXPECT_TRUE(menu->isBlocked("tesla"));
    EXPECT_FALSE(menu->isBlocked("gun"));
    mlMenuItem* tesla = menu->getTowerItem("tesla", true);
    EXPECT_EQ(tesla->getImageNormal(), "images/gamescene/menucreatetower/menu_lock2.png");
    // The press goes to the affordable variant, so it is the lock and not a lack of money that
    // stops the build.
    tap(tesla);
    EXPECT_TRUE(menu->isHidden());
    EXPECT_FALSE(menu->getConfirm()->isVisible());
    EXPECT_EQ(towerAt(*board, kOpenPlace), nullptr);
    EXPECT_EQ(money(), 650);

    // A tower the level leaves out behaves the same.
    menu->addExludedTower("gun");
    // The exclusion is checked after opening the menu again. The gun's upgrade level is still 2,
    // so only the exclusion can make isBlocked() true for it now.
    openBuildMenu();
    EXPECT_TRUE(menu->isBlocked("gun"));
    tap(menu->getTowerItem("gun", true));
    EXPECT_TRUE(menu->isHidden());
    EXPECT_EQ(towerAt(*board, kOpenPlace), nullptr);
}

TEST_F(TowerMenusTest, HiddenMenusIgnoreLatePresses)
{
    MenuCreateTower* menu = openBuildMenu();
    ASSERT_TRUE(menu);
    mlMenuItem* gun = menu->getTowerItem("gun", true);
    menu->disappearance();
    // The handlers are called directly, as a press that arrives after the menu has closed would
    // do. Both have to check the hidden state themselves: the first must not bring up a confirm,
    // the second must not build or charge.
    menu->onActivate(gun, true);
    EXPECT_FALSE(menu->getConfirm()->isVisible());
    menu->confirmSelect(menu->getConfirm(), true);
    EXPECT_EQ(towerAt(*board, kOpenPlace), nullptr);
    EXPECT_EQ(money(), 650);
}

TEST_F(TowerMenusTest, MenuAtTheTopEdgeSlidesDownIntoTheScreen)
{
    // A place whose menu items would stick out above the screen.
    const eng::Vec2 high{300.f, 680.f};
    ASSERT_TRUE(layer->getGameBoard()->addTowerPlace({high, true, false}));
    MenuCreateTower* menu = openBuildMenu(high);
    ASSERT_TRUE(menu);
    const float height = eng::Director::getInstance()->getVisibleSize().height;
    // This is the height at which the menu would stand if it were centred on the place without any
    // shift; the shift is the difference to its actual position.
    const float unshifted = screenOf(high).y;
    EXPECT_LT(menu->getPositionY(), unshifted);
    for (const std::string& tower : menu->getTowerNames())
        for (bool affordable : {true, false})
        {
            mlMenuItem* item = menu->getTowerItem(tower, affordable);
            const eng::Rect box = item->getBoundingBox();
            // An item's box is relative to the menu, so the menu's own y is added to get the
            // height on screen. Both variants are measured, hidden or not, because a change in
            // money can show the other one without a new layout. The limit keeps 10 pixels free at
            // the top, and 0.01 allows for float rounding.
            const float top = box.origin.y + box.size.height + menu->getPositionY();
            EXPECT_LE(top, height - 10.f + 0.01f) << tower;
        }
    // The preview moves the other way, so it stays over the place.
    EXPECT_FLOAT_EQ(menu->getChildByName("preview")->getPositionY(), unshifted - menu->getPositionY());
}

// With this setting the first press does what otherwise needs the confirm, for building, upgrading
// and selling alike. The money goes from 650 to 580, then 480, then 530.
TEST_F(TowerMenusTest, InstantBuildCommitsOnTheFirstPress)
{
    Config::shared()->set("instanttowerbuild", "yes");
    MenuCreateTower* menu = openBuildMenu();
    ASSERT_TRUE(menu);
    tap(menu->getTowerItem("gun", true));
    Unit* tower = towerAt(*board, kOpenPlace);
    ASSERT_TRUE(tower);
    EXPECT_EQ(money(), 580);

    MenuTower* towers = openTowerMenu(tower);
    ASSERT_TRUE(towers);
    tap(towers->getItem("upgrade"));
    // An upgrade puts a new unit on the board, so the tower is looked up again before it is used.
    tower = towerAt(*board, kOpenPlace);
    ASSERT_TRUE(tower);
    EXPECT_EQ(tower->getLevel(), 2u);
    EXPECT_EQ(money(), 480);

    openTowerMenu(tower);
    tap(towers->getItem("sell"));
    EXPECT_EQ(towerAt(*board, kOpenPlace), nullptr);
    // The refund of 50 is half of the 100 paid for level 2, not half of the 170 spent on the tower
    // in total.
    EXPECT_EQ(money(), 480 + 50);
}

// ---- Tower menu
// ---------------------------------------------------------------------------------------------

TEST_F(TowerMenusTest, UpgradeShowsTheNextRangeAndChargesTheNextLevelPrice)
{
    IntrusivePtr<Unit> gun = buildGun();
    ASSERT_TRUE(gun);
    MenuTower* menu = openTowerMenu(gun);
    ASSERT_TRUE(menu);
    mlMenuItem* upgrade = menu->getItem("upgrade");
    EXPECT_TRUE(upgrade->isVisible());
    EXPECT_FALSE(menu->getItem("upgrade_un")->isVisible());
    EXPECT_FALSE(menu->getItem("lock")->isVisible());
    EXPECT_EQ(costOf(upgrade), "100");
    // Half of the level 1 price of 70.
    EXPECT_EQ(costOf(menu->getItem("sell")), "35");
    eng::Node* circle = getRadiusSprite();
    ASSERT_TRUE(circle && circle->getParent());
    EXPECT_FLOAT_EQ(circle->getScaleX(), 100.f / (circle->getContentSize().width / 2.f));

    tap(upgrade);
    EXPECT_TRUE(menu->isUpgradePending());
    ASSERT_TRUE(menu->getItem("confirm")->isVisible());
    EXPECT_EQ(menu->getItem("confirm")->getPosition(), upgrade->getPosition());
    // The circle is the same node as before, only rescaled: from 100, the range of the current
    // level, to 140, the range the upgrade would give.
    EXPECT_FLOAT_EQ(circle->getScaleX(), 140.f / (circle->getContentSize().width / 2.f));
    EXPECT_EQ(money(), 650);

    tap(menu->getItem("confirm"));
    Unit* upgraded = towerAt(*board, kOpenPlace);
    ASSERT_TRUE(upgraded);
    // The upgrade replaces the unit instead of raising its level. The test still holds a reference
    // to the old gun, so its address cannot be reused and the comparison is reliable.
    EXPECT_NE(upgraded, gun.ptr());
    EXPECT_EQ(upgraded->getLevel(), 2u);
    EXPECT_EQ(money(), 550);
    EXPECT_TRUE(menu->isHidden());
    // The menu has to let go of the replaced unit, otherwise it would keep pointing at a tower
    // that has left the board.
    EXPECT_EQ(menu->getUnit(), nullptr);
}

TEST_F(TowerMenusTest, UpgradeWithoutMoneyWaitsForItAndOtherwiseChangesNothing)
{
    IntrusivePtr<Unit> gun = buildGun();
    ASSERT_TRUE(gun);
    setMoney(60);
    MenuTower* menu = openTowerMenu(gun);
    ASSERT_TRUE(menu);
    mlMenuItem* upgradeUn = menu->getItem("upgrade_un");
    ASSERT_TRUE(upgradeUn->isVisible());
    EXPECT_FALSE(menu->getItem("upgrade")->isVisible());
    tap(upgradeUn);
    EXPECT_TRUE(menu->getItem("confirm_un")->isVisible());
    EXPECT_FALSE(menu->getItem("confirm")->isVisible());

    // The price arrives while the confirmation waits: the confirm switches over.
    setMoney(100);
    EXPECT_TRUE(menu->getItem("confirm")->isVisible());
    EXPECT_FALSE(menu->getItem("confirm_un")->isVisible());
    // The swap works in both directions: when the money falls below 100 again, the confirm has to
    // go back to the unaffordable one.
    setMoney(60);
    ASSERT_TRUE(menu->getItem("confirm_un")->isVisible());

    // Unlike in the build menu, pressing the unaffordable confirm here closes the menu. The gun
    // stays the same object at level 1, and the 60 are untouched.
    tap(menu->getItem("confirm_un"));
    EXPECT_EQ(towerAt(*board, kOpenPlace), gun.ptr());
    EXPECT_EQ(gun->getLevel(), 1u);
    EXPECT_EQ(money(), 60);
    EXPECT_TRUE(menu->isHidden());
}

TEST_F(TowerMenusTest, SellRefundsTheTableValueAndGivesThePlaceBack)
{
    IntrusivePtr<Unit> gun = buildGun();
    ASSERT_TRUE(gun);
    ASSERT_EQ(layer->getTowerPlaceInLocation(kOpenPlace), nullptr);
    MenuTower* menu = openTowerMenu(gun);
    ASSERT_TRUE(menu);
    mlMenuItem* sell = menu->getItem("sell");
    tap(sell);
    EXPECT_TRUE(menu->isSellPending());
    ASSERT_TRUE(menu->getItem("confirm")->isVisible());
    EXPECT_EQ(menu->getItem("confirm")->getPosition(), sell->getPosition());
    EXPECT_TRUE(radiusTowerIsHidden());
    // A pending sale hides the range circle. The extra steps make sure that the menu's updates do
    // not bring it back while the confirm waits.
    step(2);
    EXPECT_TRUE(radiusTowerIsHidden());
    EXPECT_EQ(money(), 650);

    tap(menu->getItem("confirm"));
    EXPECT_EQ(towerAt(*board, kOpenPlace), nullptr);
    EXPECT_EQ(money(), 650 + static_cast<int>(mlTowersInfo::shared()->getSellCost("gun", 1)));
    // The line above ties the refund to the table, this one to a fixed number: 650 + 35. A changed
    // table value would pass the first check and fail here.
    EXPECT_EQ(money(), 685);
    TowerPlace* place = layer->getTowerPlaceInLocation(kOpenPlace);
    ASSERT_TRUE(place);
    EXPECT_TRUE(place->getActive());
    EXPECT_TRUE(menu->isHidden());
}

// Two limits stop an upgrade and look different: the laboratory level shows the lock, the tower's
// own maximum shows nothing. In the third case both are reached at level 2, and the maximum wins.
// The money of 650 covers the price of 100, so the unaffordable button must stay hidden
// throughout.
TEST_F(TowerMenusTest, LockShowsAtTheLevelCapAndNothingAtTheMaximum)
{
    struct Case
    {
        int laboratoryLevel;
        unsigned towerLevel;
        bool lock;
        bool upgrade;
    };
    const Case cases[] = {
        {1, 1, true, false},  // the laboratory allows level 1 only
        {2, 1, false, true},  // room for the next level
        {2, 2, false, false}, // the tower's own maximum
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "laboratory " << c.laboratoryLevel << " tower " << c.towerLevel);
        UserData::shared()->tower_upgradeLevel("gun", c.laboratoryLevel);
        IntrusivePtr<Unit> gun = buildGun();
        ASSERT_TRUE(gun);
        // The upgrade returns a new unit, so the pointer has to be replaced; the old one is no
        // longer the tower on the board.
        if (c.towerLevel == 2) gun = board->upgradeTower(gun, true, false);
        ASSERT_TRUE(gun);
        ASSERT_EQ(gun->getLevel(), c.towerLevel);
        MenuTower* menu = openTowerMenu(gun);
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->getItem("lock")->isVisible(), c.lock);
        EXPECT_EQ(menu->getItem("upgrade")->isVisible(), c.upgrade);
        EXPECT_FALSE(menu->getItem("upgrade_un")->isVisible());
        if (c.lock)
        {
            tap(menu->getItem("lock"));
            EXPECT_TRUE(menu->isHidden());
            EXPECT_EQ(gun->getLevel(), c.towerLevel);
        }
        // The next case builds on the same place with the same menu, so the menu is closed and the
        // tower removed to free the place. After the lock case the menu is already hidden, so
        // closing it twice has to do no harm.
        menu->disappearance();
        board->removeTower(gun, false, false);
    }
}

// ---- Dig menu
// -----------------------------------------------------------------------------------------------

TEST_F(TowerMenusTest, DiggingOpensThePlaceAtTheDigCost)
{
    TowerPlace* place = layer->getTowerPlaceInLocation(kLockedPlace);
    ASSERT_TRUE(place);
    ASSERT_FALSE(place->getActive());
    MenuDig* menu = openDigMenu();
    ASSERT_TRUE(menu);
    mlMenuItem* digItem = menu->getItem("dig");
    ASSERT_TRUE(digItem->isVisible());
    EXPECT_FALSE(menu->getItem("dig_un")->isVisible());
    EXPECT_EQ(costOf(digItem), "50");
    EXPECT_EQ(layer->getSelectedTowerPlaces(), place);

    tap(digItem);
    ASSERT_TRUE(menu->getItem("confirm")->isVisible());
    EXPECT_EQ(money(), 650);
    EXPECT_FALSE(place->getActive());
    tap(menu->getItem("confirm"));
    // Digging switches the existing place to active instead of replacing it, so the pointer taken
    // at the start shows the result. The selection is dropped once the dig is paid: 650 less 50
    // leaves 600.
    EXPECT_TRUE(place->getActive());
    EXPECT_EQ(money(), 600);
    EXPECT_EQ(layer->getSelectedTowerPlaces(), nullptr);
    EXPECT_TRUE(menu->isHidden());
}

TEST_F(TowerMenusTest, DiggingIsRefusedWithoutMoney)
{
    // One below the dig cost of 50, so the smallest possible shortage already refuses.
    setMoney(49);
    TowerPlace* place = layer->getTowerPlaceInLocation(kLockedPlace);
    ASSERT_TRUE(place);
    MenuDig* menu = openDigMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->getItem("dig_un")->isVisible());
    EXPECT_FALSE(menu->getItem("dig")->isVisible());
    tap(menu->getItem("dig_un"));
    ASSERT_TRUE(menu->getItem("confirm_un")->isVisible());
    // The money arriving while the confirmation waits makes it the real one.
    setMoney(50);
    EXPECT_TRUE(menu->getItem("confirm")->isVisible());
    setMoney(49);
    tap(menu->getItem("confirm_un"));
    EXPECT_FALSE(place->getActive());
    EXPECT_EQ(money(), 49);
    EXPECT_TRUE(menu->isHidden());

    // The board refuses as well when a confirmation slips through without the money.
    menu->appearance();
    menu->confirmSelect(menu->getItem("confirm"), true);
    EXPECT_FALSE(place->getActive());
    EXPECT_EQ(money(), 49);
}

// ---- Tower places
// -------------------------------------------------------------------------------------------

TEST_F(TowerMenusTest, TowerPlaceTakesTapsInsideItsFlattenedEllipse)
{
    TowerPlace* place = layer->getTowerPlaceInLocation(kOpenPlace);
    ASSERT_TRUE(place);
    struct Case
    {
        eng::Vec2 offset;
        bool hit;
    };
    // The offsets {40, 30} and {50, 0} are both 50 away from the centre, yet only the second hits.
    // {0, 34} misses although it is closer than either. A plain circle test could not give these
    // results; vertical offsets have to weigh more than horizontal ones.
    const Case cases[] = {
        {{30.f, 20.f}, true}, {{40.f, 30.f}, false}, {{50.f, 0.f}, true}, {{0.f, 34.f}, false}};
    for (const Case& c : cases)
    {
        float distance = 0.f;
        EXPECT_EQ(place->checkClick(kOpenPlace + c.offset, distance), c.hit)
            << c.offset.x << "x" << c.offset.y;
        // The reported distance is the plain, unflattened one and is set for misses too: {40, 30}
        // gives 50 although it lies outside the ellipse.
        EXPECT_FLOAT_EQ(distance, std::hypot(c.offset.x, c.offset.y));
    }
}

// ---- Through the battle scene
// -------------------------------------------------------------------------------

class TowerMenusInBattleTest : public HudEnv
{
};

// Here the menus belong to a real GameScene and open through injected taps, so the test covers
// what the other tests skip: the layer choosing the right menu for whatever lies under the finger.
TEST_F(TowerMenusInBattleTest, TapsOnPlacesAndTowersOpenTheirMenus)
{
    UserData::shared()->tower_upgradeLevel("gun", 2);
    IntrusivePtr<GameScene> battle = GameScene::create(0, GameMode::normal, false, nullptr);
    ASSERT_TRUE(battle);
    eng::Director::getInstance()->runWithScene(battle);
    step(2);
    // This test does not call startBattle(), so the base fixture's layer and board are filled from
    // the running scene instead.
    layer = battle->getGameLayer();
    board = layer->getGameBoard();
    ASSERT_TRUE(layer && board);
    MenuCreateTower* build = layer->getMenuCreateTower();
    MenuTower* towers = layer->getMenuTower();
    MenuDig* digMenu = layer->getMenuDig();
    ASSERT_TRUE(build && towers && digMenu);
    EXPECT_TRUE(build->isHidden());

    // A tap on the open place: the build menu over it.
    eng::InputInjector::tap(screenOf(kOpenPlace));
    step(1);
    ASSERT_FALSE(build->isHidden());
    tap(build->getTowerItem("gun", true));
    step(1);
    ASSERT_TRUE(build->getConfirm()->isVisible());
    tap(build->getConfirm());
    step(1);
    Unit* gun = towerAt(*board, kOpenPlace);
    ASSERT_TRUE(gun);
    EXPECT_EQ(money(), 580);
    EXPECT_TRUE(build->isHidden());

    // A tap on the tower: its menu, and the upgrade in two presses.
    eng::InputInjector::tap(screenOf(kOpenPlace));
    step(1);
    ASSERT_FALSE(towers->isHidden());
    EXPECT_EQ(towers->getUnit(), gun);
    tap(towers->getItem("upgrade"));
    step(1);
    tap(towers->getItem("confirm"));
    step(1);
    // The gun pointer from before the upgrade is not used any more, since the upgrade put another
    // unit in its place.
    ASSERT_TRUE(towerAt(*board, kOpenPlace));
    EXPECT_EQ(towerAt(*board, kOpenPlace)->getLevel(), 2u);
    EXPECT_EQ(money(), 480);

    // A tap on a closed place: the dig menu instead.
    eng::InputInjector::tap(screenOf(kLockedPlace));
    step(1);
    EXPECT_TRUE(build->isHidden());
    ASSERT_FALSE(digMenu->isHidden());
    tap(digMenu->getItem("dig"));
    step(1);
    tap(digMenu->getItem("confirm"));
    step(1);
    EXPECT_TRUE(layer->getTowerPlaceInLocation(kLockedPlace)->getActive());
    // The whole sequence adds up: 650 less 70 for the gun, 100 for the upgrade and 50 for digging.
    EXPECT_EQ(money(), 430);
}

TEST_F(TowerMenusTest, PlacesWithoutTheirLayoutAnimateFromSinglePictures)
{
    // The fixtures have no "towerplace.xml": the pictures of the image folder are used.
    TowerPlace* open = layer->getTowerPlaceInLocation(kOpenPlace);
    TowerPlace* closed = layer->getTowerPlaceInLocation(kLockedPlace);
    ASSERT_TRUE(open && closed);
    EXPECT_FALSE(open->isViewByEvents());
    EXPECT_TRUE(open->getTexture());
    // Running actions tell the animated place from the still one: the open place has some, the
    // closed one shows its picture with none until setActive(true) starts the animation.
    EXPECT_GT(open->getNumberOfRunningActions(), 0u);
    EXPECT_TRUE(closed->getTexture());
    EXPECT_EQ(closed->getNumberOfRunningActions(), 0u);
    // Digging switches the closed one to the animation.
    closed->setActive(true);
    EXPECT_GT(closed->getNumberOfRunningActions(), 0u);
    EXPECT_TRUE(closed->getActive());
}
