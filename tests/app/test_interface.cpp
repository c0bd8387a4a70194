// The battle interface and its touch states, driven through injected taps, drags and keys on a running
// battle scene: tower places and their menus, the tap-or-drag rule, skill aiming on the road, heroes sent
// along the roads, and the developer keys.

#include "BattleTestSupport.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/unit/BattleUnitClasses.h"
#include "TowerDefenseBase/game/unit/Hero.h"
#include "TowerDefenseBase/game/unit/MachineUnit.h"
#include "TowerDefenseBase/scenes/gamegs/HeroIcon.h"
#include "TowerDefenseBase/scenes/gamegs/MenuItemCooldown.h"
#include "TowerDefenseBase/scenes/gamegs/MenuTower.h"
#include "TowerDefenseBase/support/GameEvents.h"
#include "ml/ObjectFactory.h"

#include "engine/Menu.h"

using namespace battletest;

namespace
{

const eng::Vec2 kOpenPlace{400.f, 340.f};
const eng::Vec2 kOtherOpenPlace{600.f, 340.f};
const eng::Vec2 kClosedPlace{500.f, 195.f};
const eng::Vec2 kOnRoad{300.f, 400.f};
const eng::Vec2 kOffRoad{300.f, 560.f};

} // namespace

class InterfaceTest : public BattleSceneEnv
{
protected:
    void SetUp() override
    {
        BattleSceneEnv::SetUp();
        if (IsSkipped()) return;
        bookHeroAndEventClasses(*Factory::shared());
        bookBattleUnitClasses(*Factory::shared());
    }

    void TearDown() override
    {
        BattleSceneEnv::TearDown();
        if (IsSkipped()) return;
        HeroExp::shared()->load();
    }

    int state() const { return ui()->getTouchState(); }

    MenuItemCooldown* skillButton(const std::string& name) const
    {
        return dynamic_cast<MenuItemCooldown*>(button(name));
    }

    // Every unit of the board of that type on the side of the player.
    // Units of the player's side of that type; air strikes are on no side.
    std::vector<Unit*> unitsOfType(UnitType type) const
    {
        std::vector<Unit*> result;
        for (const auto& unit : type == UnitType::airbomb ? board()->getAirStrikes() : board()->getUnits(1))
            if (unit->getType() == type) result.push_back(unit);
        return result;
    }

    bool markShown(const std::string& name) const { return ui()->getChildByName(name) != nullptr; }

    // The skills cool down from the start of the first wave.
    void startFirstWave()
    {
        layer()->startWave(nullptr, 0.f, 0.f);
        step(2);
        ASSERT_TRUE(board()->isGameStarted());
    }

    // The skill buttons come out of their first cooldown.
    void coolDown(const std::string& name)
    {
        MenuItemCooldown* item = skillButton(name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(stepUntil([&] { return item->isEnabled() && !item->isRunning(); }, 60 * 20)) << name;
    }
};

// ---- Tower places and their menus
// ---------------------------------------------------------------------------

TEST_F(InterfaceTest, TappingPlacesOpensTheirMenus)
{
    ASSERT_TRUE(startScene());
    TowerPlace* open = layer()->getTowerPlaceInLocation(kOpenPlace);
    ASSERT_NE(open, nullptr);
    MenuCreateTower* build = layer()->getMenuCreateTower();
    MenuDig* dig = layer()->getMenuDig();
    ASSERT_TRUE(build && dig);
    EXPECT_TRUE(build->isHidden());

    tapMap(kOpenPlace + eng::Vec2(10.f, 5.f));
    EXPECT_EQ(layer()->getSelectedTowerPlaces(), open);
    EXPECT_FALSE(build->isHidden());
    EXPECT_EQ(build->getClickPoint(), open->getPosition());
    EXPECT_TRUE(tutorialSeen("level0_selectplace"));
    EXPECT_TRUE(ui()->isLastTapHit());

    // A second tap on the same place closes the menu.
    tapMap(kOpenPlace);
    EXPECT_EQ(layer()->getSelectedTowerPlaces(), nullptr);
    EXPECT_TRUE(build->isHidden());

    // A closed place opens the dig menu instead.
    tapMap(kClosedPlace);
    EXPECT_EQ(layer()->getSelectedTowerPlaces(), layer()->getTowerPlaceInLocation(kClosedPlace));
    EXPECT_TRUE(build->isHidden());
    EXPECT_FALSE(dig->isHidden());

    // Empty ground closes everything and shows the empty-tap mark.
    tapMap(eng::Vec2(900.f, 150.f));
    EXPECT_EQ(layer()->getSelectedTowerPlaces(), nullptr);
    EXPECT_TRUE(dig->isHidden());
    EXPECT_FALSE(ui()->isLastTapHit());
    EXPECT_TRUE(markShown("empty_touch"));
    // The mark grows, fades and removes itself.
    stepSeconds(0.6f);
    EXPECT_FALSE(markShown("empty_touch"));
}

TEST_F(InterfaceTest, ATouchThatTravels50IsADragNotATap)
{
    ASSERT_TRUE(startScene());
    TowerPlace* open = layer()->getTowerPlaceInLocation(kOpenPlace);
    struct Case
    {
        float travel;
        bool selects;
    };
    const Case cases[] = {{49.f, true}, {50.f, false}, {10.f, true}, {120.f, false}};
    for (const Case& c : cases)
    {
        layer()->resetSelectedPlace();
        layer()->closeMenuCreateTower();
        const eng::Vec2 from = screenOf(kOpenPlace - eng::Vec2(c.travel / 2.f, 0.f));
        drag(from, from + eng::Vec2(c.travel, 0.f));
        EXPECT_EQ(layer()->getSelectedTowerPlaces() == open, c.selects) << c.travel;
        EXPECT_EQ(ui()->getActiveTouchCount(), 0) << c.travel;
    }
}

TEST_F(InterfaceTest, ATapFromOnePlaceToAnotherIsNoClickOnEither)
{
    ASSERT_TRUE(startScene());
    TowerPlaseDef def;
    def.position = {300.f, 520.f};
    TowerPlace* a = layer()->getGameBoard()->addTowerPlace(def);
    def.position = {352.f, 520.f};
    TowerPlace* b = layer()->getGameBoard()->addTowerPlace(def);
    ASSERT_TRUE(a && b);
    tutorials.clear();
    // Starts nearest to a, ends nearest to b, 35 apart: a tap, but the place under its end is not the one it
    // began on.
    drag(screenOf({310.f, 520.f}), screenOf({345.f, 520.f}));
    EXPECT_FALSE(ui()->isLastTapHit());
    EXPECT_FALSE(tutorialSeen("level0_selectplace"));
}

TEST_F(InterfaceTest, TouchesAreCountedPerEventAndNeverBelowZero)
{
    ASSERT_TRUE(startScene());
    eng::InputInjector::touchBegan(0, {200.f, 500.f});
    eng::InputInjector::touchBegan(1, {260.f, 500.f});
    EXPECT_EQ(ui()->getActiveTouchCount(), 2);
    eng::InputInjector::touchEnded(0, {200.f, 500.f});
    EXPECT_EQ(ui()->getActiveTouchCount(), 1);
    eng::InputInjector::touchEnded(1, {260.f, 500.f});
    EXPECT_EQ(ui()->getActiveTouchCount(), 0);
    // An end the interface never saw begin leaves the count at 0.
    std::vector<eng::Touch*> none;
    ui()->onTouchesEnded(none, nullptr);
    EXPECT_EQ(ui()->getActiveTouchCount(), 0);
}

TEST_F(InterfaceTest, TappingATowerOpensItsMenuAndASecondTapClosesIt)
{
    ASSERT_TRUE(startScene());
    setCounter(ScoreId::battleMoney, 1000);
    layer()->setSelectedTowerPlaces(layer()->getTowerPlaceInLocation(kOpenPlace));
    IntrusivePtr<Unit> tower = board()->createTower("tesla", true);
    ASSERT_TRUE(tower);
    step(1);
    MenuTower* menu = layer()->getMenuTower();
    ASSERT_NE(menu, nullptr);
    tapMap(tower->getPosition());
    EXPECT_EQ(layer()->getSelectedUnit(), tower.ptr());
    EXPECT_FALSE(menu->isHidden());
    EXPECT_EQ(menu->getUnit(), tower.ptr());
    tapMap(tower->getPosition());
    EXPECT_EQ(layer()->getSelectedUnit(), nullptr);
    EXPECT_TRUE(menu->isHidden());
}

// ---- Skills
// -------------------------------------------------------------------------------------------------

TEST_F(InterfaceTest, ParatroopersLandOnlyOnTheRoad)
{
    ASSERT_TRUE(startScene());
    MenuItemCooldown* desant = skillButton("desant");
    ASSERT_NE(desant, nullptr);
    EXPECT_FLOAT_EQ(desant->getDuration(), 5.f);
    // Off until the battle starts, then a first cooldown.
    EXPECT_FALSE(desant->isEnabled());
    EXPECT_FALSE(desant->isRunning());
    startFirstWave();
    EXPECT_TRUE(desant->isRunning());
    coolDown("desant");

    tapNode(desant);
    EXPECT_EQ(state(), GameInterface::touchDesant);
    EXPECT_TRUE(ui()->isSkillTargeting());
    EXPECT_TRUE(desant->isActive());
    EXPECT_EQ(ui()->getTag(), 2);
    EXPECT_TRUE(tutorialSeen("clickskillbutton"));

    // Off the road: refused with the forbidden mark; still aiming.
    tapMap(kOffRoad);
    EXPECT_TRUE(markShown("forbidden_touch"));
    EXPECT_TRUE(unitsOfType(UnitType::desant).empty());
    EXPECT_EQ(state(), GameInterface::touchDesant);

    // On the road: the troop lands (the skill table gives two), the button cools down, aiming ends.
    tapMap(kOnRoad);
    EXPECT_EQ(unitsOfType(UnitType::desant).size(), 2u);
    EXPECT_EQ(state(), GameInterface::touchNormal);
    EXPECT_FALSE(ui()->isSkillTargeting());
    EXPECT_TRUE(desant->isRunning());
    EXPECT_FALSE(desant->isEnabled());
    EXPECT_FALSE(desant->isActive());
    EXPECT_TRUE(tutorialSeen("usedesant"));
}

TEST_F(InterfaceTest, ASecondPressCancelsAndAnotherButtonSwitches)
{
    ASSERT_TRUE(startScene());
    startFirstWave();
    coolDown("desant");
    coolDown("bomb");
    MenuItemCooldown* desant = skillButton("desant");
    MenuItemCooldown* bomb = skillButton("bomb");

    tapNode(desant);
    EXPECT_EQ(state(), GameInterface::touchDesant);
    tapNode(desant);
    EXPECT_EQ(state(), GameInterface::touchNormal);
    EXPECT_FALSE(desant->isActive());
    EXPECT_EQ(ui()->getSelectedSkillButton(), nullptr);
    EXPECT_EQ(ui()->getTag(), 1);

    tapNode(desant);
    tapNode(bomb);
    EXPECT_EQ(state(), GameInterface::touchAirBomb);
    EXPECT_FALSE(desant->isActive());
    EXPECT_TRUE(bomb->isActive());
    EXPECT_EQ(ui()->getSelectedSkillButton(), bomb);
    EXPECT_EQ(ui()->getTag(), 3);

    // The strike needs a road of its kind under the tap.
    tapMap(kOffRoad);
    EXPECT_TRUE(unitsOfType(UnitType::airbomb).empty());
    EXPECT_EQ(state(), GameInterface::touchAirBomb);
    tapMap(kOnRoad);
    ASSERT_EQ(unitsOfType(UnitType::airbomb).size(), 1u);
    EXPECT_EQ(unitsOfType(UnitType::airbomb).front()->getName(), "airplane_earth");
    EXPECT_TRUE(bomb->isRunning());
    EXPECT_EQ(state(), GameInterface::touchNormal);
    EXPECT_TRUE(tutorialSeen("useairbomb"));
}

TEST_F(InterfaceTest, SkillButtonsWaitForTheStartAndAnUnknownStateIsAProgrammingError)
{
    // A layer with an interface but no started game: the buttons are off and nothing listens.
    IntrusivePtr<GameBoard> board = GameBoard::create();
    IntrusivePtr<GameLayer> layer = GameLayer::create(nullptr, board);
    IntrusivePtr<GameInterface> gameInterface = GameInterface::create(layer, nullptr, false);
    ASSERT_TRUE(gameInterface);
    EXPECT_EQ(gameInterface->getTouchState(), GameInterface::touchDisabled);
    EXPECT_FALSE(gameInterface->getEnabled());
    auto* desant = dynamic_cast<MenuItemCooldown*>(gameInterface->getMenu()->getChildByName("desant"));
    ASSERT_NE(desant, nullptr);
    EXPECT_FALSE(desant->isEnabled());
    gameInterface->onStartGame();
    EXPECT_TRUE(desant->isRunning());
    gameInterface->updateTouchListeners();
    EXPECT_EQ(gameInterface->getTouchState(), GameInterface::touchNormal);
    gameInterface->setTouchDisabled();
    gameInterface->updateTouchListeners();
    EXPECT_EQ(gameInterface->getTouchState(), GameInterface::touchDisabled);

    // A scroll-only interface has no buttons at all.
    IntrusivePtr<GameInterface> opponent = GameInterface::create(layer, nullptr, true);
    ASSERT_TRUE(opponent);
    EXPECT_EQ(opponent->getMenu(), nullptr);
    EXPECT_EQ(opponent->getBoxMenu(), nullptr);
}

// ---- Heroes
// -------------------------------------------------------------------------------------------------

class HeroInterfaceTest : public InterfaceTest
{
protected:
    void SetUp() override
    {
        InterfaceTest::SetUp();
        if (IsSkipped()) return;
        Config::shared()->set("useHero", "yes");
        Config::shared()->set("heroesCount", "2");
        GameBoard::heroesOnLevel = {0};
        HeroExp::shared()->load();
        // The troopers (skill 2) and the war cry (skill 3) are bought; the troopers' button pictures are made
        // here (the shipped art has those of the shipped heroes only).
        HeroExp::shared()->setSkills("hero1", {0, 0, 1, 1, 0});
        for (const char* suffix : {"_1", "_2", "_3"})
            png("images/gamescene/button_events/trooper" + std::string(suffix) + ".png", 56, 56);
        ASSERT_TRUE(startScene(4));
        ASSERT_FALSE(board()->getHeroes().empty());
        hero = dynamic_cast<Hero*>(board()->getHeroes().front().ptr());
        ASSERT_NE(hero, nullptr);
        icon = ui()->getHeroIcon(hero);
        ASSERT_NE(icon, nullptr);
    }

    void selectHero()
    {
        tapNode(icon);
        ASSERT_EQ(state(), GameInterface::touchHero);
    }

    Hero* hero = nullptr;
    HeroIcon* icon = nullptr;
};

TEST_F(HeroInterfaceTest, ThePortraitSelectsTheHeroAndATapSendsIt)
{
    EXPECT_EQ(icon->getName(), "hero1");
    EXPECT_EQ(icon->getPosition(), eng::Vec2(60.f, 400.f));
    EXPECT_TRUE(tutorialSeen("level4_hero"));

    selectHero();
    EXPECT_EQ(layer()->getSelectedHero(), hero);
    const eng::Vec2 start = hero->getPosition();
    tapMap({700.f, 400.f});
    EXPECT_EQ(state(), GameInterface::touchHero);
    ASSERT_TRUE(stepUntil([&] { return hero->getPosition().x > start.x + 100.f; }, 60 * 5));

    // Pressing the portrait of the selected hero goes back to normal.
    tapNode(icon);
    EXPECT_EQ(state(), GameInterface::touchNormal);
    EXPECT_EQ(layer()->getSelectedHero(), nullptr);
}

TEST_F(HeroInterfaceTest, AShortDragStillSendsTheHeroALongOneOnlyScrolls)
{
    struct Case
    {
        float travel;
        bool moves;
    };
    const Case cases[] = {{80.f, true}, {150.f, false}};
    for (const Case& c : cases)
    {
        selectHero();
        const eng::Vec2 target{800.f, 400.f};
        const eng::Vec2 from = screenOf(target) - eng::Vec2(c.travel, 0.f);
        const eng::Vec2 before = hero->getPosition();
        drag(from, screenOf(target));
        step(60);
        EXPECT_EQ(hero->getPosition().x > before.x + 20.f, c.moves) << c.travel;
        tapNode(icon);
        // Back to where it began for the next case.
        hero->moveTo(before);
        step(120);
    }
}

TEST_F(HeroInterfaceTest, AMeleeSkillFiresAtOnceAndAnAimedOneWaitsForTheRoad)
{
    const auto& buttons = ui()->getHeroSkillButtons(hero);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->getName(), "heroskill0");
    EXPECT_EQ(buttons[1]->getName(), "heroskill1");
    EXPECT_EQ(buttons[1]->getPosition(), eng::Vec2(60.f, 250.f));
    EXPECT_FALSE(buttons[0]->isEnabled());
    startFirstWave();
    coolDown("heroskill0");
    coolDown("heroskill1");

    // The war cry is hand to hand: pressing the button uses it; its cooldown is that of its skill level.
    EXPECT_FLOAT_EQ(buttons[1]->getDuration(), 4.f);
    tapNode(buttons[1]);
    EXPECT_EQ(state(), GameInterface::touchNormal);
    EXPECT_TRUE(buttons[1]->isRunning());
    EXPECT_TRUE(tutorialSeen("usehero1_warcry"));

    // The troopers need a point on the road.
    tapNode(buttons[0]);
    EXPECT_EQ(state(), GameInterface::touchHeroSkill);
    tapMap(kOffRoad);
    EXPECT_EQ(state(), GameInterface::touchHeroSkill);
    EXPECT_TRUE(markShown("forbidden_touch"));
    // (Without an entry in the skill table the trooper gets no lifetime: it is there only until the next
    // tick.)
    const size_t before = board()->getUnits(1).size();
    eng::InputInjector::tap(screenOf(kOnRoad));
    EXPECT_EQ(board()->getUnits(1).size(), before + 1);
    step(1);
    EXPECT_EQ(state(), GameInterface::touchNormal);
    EXPECT_TRUE(tutorialSeen("useevents/trooper"));
}

TEST_F(HeroInterfaceTest, AHeroThatDiesWhileSelectedLeavesTheHeroState)
{
    startFirstWave();
    coolDown("heroskill0");
    selectHero();
    // A killing hit (regeneration cannot lift it back above 0).
    hero->setCurrentHealth(-10.f);
    ASSERT_TRUE(stepUntil([&] { return hero->current_state_tag() == MachineUnit::state_death; }, 60));
    step(2);
    EXPECT_EQ(layer()->getSelectedHero(), nullptr);
    EXPECT_EQ(state(), GameInterface::touchNormal);
    // Its skills stop with it.
    ASSERT_FALSE(ui()->getHeroSkillButtons(hero).empty());
    for (const auto& button : ui()->getHeroSkillButtons(hero))
        EXPECT_FALSE(button->isEnabled());
    // A tap on the ground now is an ordinary empty tap.
    tapMap({700.f, 400.f});
    EXPECT_EQ(state(), GameInterface::touchNormal);
}

// ---- Keys
// ---------------------------------------------------------------------------------------------------

TEST_F(InterfaceTest, DeveloperKeysExistOnlyInTestMode)
{
    ASSERT_TRUE(startScene());
    auto* scheduler = eng::Director::getInstance()->getScheduler();
    const int money = counter(ScoreId::battleMoney);
    key(eng::KeyCode::KEY_5);
    key(eng::KeyCode::F5);
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), 1.f);
    EXPECT_EQ(counter(ScoreId::battleMoney), money);
    EXPECT_EQ(ui()->getChildByName("devMenuLevelNumber"), nullptr);

    scene = nullptr;
    eng::Director::getInstance()->reset();
    Config::shared()->set("allowAllDevicesToTest", "yes");
    DebugIDs::shared()->setTestModeActive(true);
    ASSERT_TRUE(startScene());
    auto* label = dynamic_cast<eng::Label*>(ui()->getChildByName("devMenuLevelNumber"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "Level #1");
    key(eng::KeyCode::KEY_5);
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), 5.f);
    key(eng::KeyCode::F9);
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), 99.f);
    key(eng::KeyCode::KEY_1);
    const int before = counter(ScoreId::battleMoney);
    const int gold = counter(ScoreId::gold);
    key(eng::KeyCode::F5);
    key(eng::KeyCode::F6);
    EXPECT_EQ(counter(ScoreId::battleMoney), before + 1000);
    EXPECT_EQ(counter(ScoreId::gold), gold + 1000);
    // F2 takes every life and ends the battle: the second-chance offer comes first.
    key(eng::KeyCode::F2);
    EXPECT_EQ(counter(ScoreId::lives), 0);
    EXPECT_TRUE(layer()->isShowPopup());
}
