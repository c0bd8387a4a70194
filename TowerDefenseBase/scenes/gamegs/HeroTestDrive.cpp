/*
 * Runs a hero trial through two cooperating nodes: a window that makes the offer and a driver that
 * lends the hero its experience. didLaunched creates the window, tryHero adds a driver to the
 * scene, and then either the heroes are created at once or the level restarts. In both cases
 * setHero comes before the creation and restoreHero right after it, so the shared hero table holds
 * the borrowed value just for that step. The driver stays in the scene until onLevelFinished
 * removes it, and its presence blocks a second trial.
 */
#include "TowerDefenseBase/scenes/gamegs/HeroTestDrive.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/WaveGenerator.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Config.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/RenderTexture.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <pugixml.hpp>

#include <algorithm>

namespace
{

// Not an owning pointer: init sets it and the destructor clears it. The scene's child list keeps
// the driver alive.
HeroTestDriver* g_driver = nullptr;

// Returns null when the scene, its layer or the board is absent, so callers need a single check.
GameBoard* boardOf(GameScene* scene)
{
    GameLayer* layer = scene ? scene->getGameLayer() : nullptr;
    return layer ? layer->getGameBoard() : nullptr;
}

// Returns a zero-based index, or -1 for a name that does not fit. "hero3" gives 2, while "hero",
// "hero0" and "herox" give -1.
int heroIndex(const std::string& hero)
{
    // "hero" + number, numbered from 1.
    if (hero.size() <= 4 || hero.compare(0, 4, "hero") != 0) return -1;
    const int number = std::atoi(hero.c_str() + 4);
    return number > 0 ? number - 1 : -1;
}

} // namespace

// ---- HeroTestDriver
// -----------------------------------------------------------------------------------------

IntrusivePtr<HeroTestDriver> HeroTestDriver::create(const std::string& hero)
{
    auto driver = make_intrusive<HeroTestDriver>();
    return driver->init(hero) ? driver : nullptr;
}

HeroTestDriver* HeroTestDriver::instance()
{
    return g_driver;
}

HeroTestDriver::HeroTestDriver() = default;

HeroTestDriver::~HeroTestDriver()
{
    // Covers a driver destroyed between setHero and restoreHero. _restored starts out true, so a
    // driver that never lent experience writes nothing here.
    restoreHero();
    if (g_driver == this) g_driver = nullptr;
}

bool HeroTestDriver::init(const std::string& hero)
{
    if (!eng::Node::init()) return false;
    // The assert guards the single shared driver; tryHero checks instance() before it creates one.
    ENG_ASSERT_MSG(g_driver == nullptr, "HeroTestDriver_instance == nullptr");
    g_driver = this;
    _hero = hero;
    setName(kName);
    return true;
}

// The stored experience must be read before it is overwritten, since _savedExp is the sole copy
// during the loan. A name without a valid index returns early with _restored still true, so a
// later restoreHero does nothing.
void HeroTestDriver::setHero()
{
    const int index = heroIndex(_hero);
    if (index < 0) return;
    GameBoard::heroesOnLevel = {static_cast<unsigned>(index)};
    HeroExp* table = HeroExp::shared();
    _savedExp = table->getEXP(_hero);
    _restored = false;
    table->setEXP(_hero, table->getHeroLevelExtValue(kTrialThreshold), false);
}

// Acts once per setHero. The flag lets the window, onLevelFinished and the destructor all call it
// without writing the old experience over newer values.
void HeroTestDriver::restoreHero()
{
    if (_restored) return;
    _restored = true;
    GameBoard::heroesOnLevel.clear();
    HeroExp::shared()->setEXP(_hero, _savedExp, true);
    UserData::shared()->save();
}

void HeroTestDriver::showOfferOnVictory()
{
    _offerOnVictory = true;
}

void HeroTestDriver::onLevelFinished(GameScene*, bool victory)
{
    // removeFromParent may drop the last reference while this method is still running.
    IntrusivePtr<HeroTestDriver> keep(this);
    restoreHero();
    // The battle gave its experience to every hero on the board; a borrowed hero keeps none of it.
    if (!_wasOnBoard)
    {
        // restoreHero has normally run long before, right after the heroes were created, so it
        // returns early above and the experience gained since then is still in the table.
        // _savedExp keeps its value after a restore and can be written again here.
        HeroExp::shared()->setEXP(_hero, _savedExp, false);
        UserData::shared()->save();
    }
    if (victory && _offerOnVictory)
        eng::log("HeroTestDriver: [%s] was won with; no offer is built", _hero.c_str());
    removeFromParent();
}

// ---- HeroTestDriveLayer
// -------------------------------------------------------------------------------------

IntrusivePtr<HeroTestDriveLayer> HeroTestDriveLayer::create(GameScene* scene, const std::string& hero,
                                                            bool restart, bool offer)
{
    auto layer = make_intrusive<HeroTestDriveLayer>();
    return layer->init(scene, hero, restart, offer) ? layer : nullptr;
}

// The checks that can refuse the trial come before anything is stored, so a missing layout does
// not use up the hero's one offer. The window then loads, and the offer is marked as made and
// saved.
bool HeroTestDriveLayer::init(GameScene* scene, const std::string& hero, bool restart, bool offer)
{
    if (!LayerExt::init()) return false;
    const int index = heroIndex(hero);
    if (index < 0 || index >= Config::shared()->get<int>("heroesCount"))
    {
        eng::log("HeroTestDriveLayer: [%s] is no hero of this game; no trial", hero.c_str());
        return false;
    }
    UserData* user = UserData::shared();
    // A trial is offered once per hero, and never during another one.
    if (user->get<bool>(UserDataKey::heroTestDrive(hero), false) || HeroTestDriver::instance()) return false;
    if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
    {
        eng::log("HeroTestDriveLayer: layout [%s] is missing; no trial", kLayout);
        return false;
    }
    _scene = scene;
    _hero = hero;
    _restart = restart;
    _offer = offer;
    {
        // The macros exist for the length of this block, so the load has to happen inside it. For
        // "hero3" index is 2 and "heroindex" becomes 3 again.
        macros::Temporal scope({{"heroname", hero}, {"heroindex", toStr(index + 1)}});
        NodeExt::load(kLayout);
    }
    setName("herotestdrive");
    setDisapparanceOnBackButton();
    user->write<bool>(UserDataKey::heroTestDrive(hero), true);
    HeroExp* table = HeroExp::shared();
    // The queue is popped just when its current entry is this hero; an offer made for another hero
    // leaves it alone.
    if (table->getHeroOnTestDrive() == hero) table->popHeroOnTestDrive();
    user->save();
    return true;
}

bool HeroTestDriveLayer::loadXmlEntity(const std::string& name, const pugi::xml_node& element)
{
    if (name == "params")
    {
        // Each child's element name becomes the key, which applyParams later looks up with the
        // hero's name.
        for (const pugi::xml_node& hero : element.children())
            xmlLoader::load_paramcollection(_params[hero.name()], hero);
        return true;
    }
    return LayerExt::loadXmlEntity(name, element);
}

MenuCallback HeroTestDriveLayer::get_callback_by_description(const std::string& description)
{
    if (description == "try") return [this](eng::Ref*) { tryHero(); };
    if (description == "close") return [this](eng::Ref*) { close(false); };
    return LayerExt::get_callback_by_description(description);
}

// Returns null without a board, without a queued hero or when create refuses. With "minLevelHero"
// at 5, level index 4 gets no offer and index 5 does.
IntrusivePtr<HeroTestDriveLayer> HeroTestDriveLayer::didLaunched(GameScene* scene)
{
    GameBoard* board = boardOf(scene);
    const std::string hero = HeroExp::shared()->getHeroOnTestDrive();
    if (!board || hero.empty() || board->getCurrentLevelIndex() < Config::shared()->get<int>("minLevelHero"))
        return nullptr;
    IntrusivePtr<HeroTestDriveLayer> layer = create(scene, hero);
    if (layer) scene->pushLayer(layer.ptr(), true);
    return layer;
}

void HeroTestDriveLayer::onLevelStatisticLayerDidShowed(GameScene* scene, bool victory)
{
    if (HeroTestDriver* driver = HeroTestDriver::instance()) driver->onLevelFinished(scene, victory);
}

// The parent test ties the trial to this scene; a driver that sits elsewhere or has no parent does
// not count.
bool HeroTestDriveLayer::isActive(GameScene* scene)
{
    HeroTestDriver* driver = HeroTestDriver::instance();
    return driver && scene && driver->getParent() == scene;
}

void HeroTestDriveLayer::tryHero()
{
    // _closed stops a second tap while the window is disappearing, and the instance check keeps
    // trials from overlapping.
    if (_closed || !_scene || HeroTestDriver::instance()) return;
    IntrusivePtr<HeroTestDriveLayer> keep(this);
    IntrusivePtr<HeroTestDriver> driver = HeroTestDriver::create(_hero);
    if (!driver) return;
    // The scene must own the driver before the next steps, which reach it through instance(); the
    // local pointer ends with this method.
    _scene->addChild(driver.ptr());
    close(true);
    if (_restart)
        restartLevel();
    else
        createHeroesNow();
}

void HeroTestDriveLayer::createHeroesNow()
{
    HeroTestDriver* driver = HeroTestDriver::instance();
    GameBoard* board = boardOf(_scene);
    if (!driver || !board) return;
    // Looked up before createHeroes, because afterwards the trial hero itself could be found.
    // onLevelFinished uses the answer to decide whether the gained experience stays.
    bool onBoard = false;
    for (const IntrusivePtr<Unit>& hero : board->getHeroes())
        if (hero && hero->getName() == _hero) onBoard = true;
    driver->setWasOnBoard(onBoard);
    driver->setHero();
    board->createHeroes();
    driver->restoreHero();
    applyParams();
}

void HeroTestDriveLayer::restartLevel()
{
    HeroTestDriver* driver = HeroTestDriver::instance();
    if (!driver || !_scene) return;
    ScoreCounter* scores = ScoreCounter::shared();
    // Fuel is read before the restart and written back after it, so the trial restart costs none:
    // 5 before is 5 afterwards.
    const int fuel = scores->getMoney(ScoreId::fuel);
    driver->setHero();
    _scene->restartLevel();
    driver->restoreHero();
    scores->setMoney(ScoreId::fuel, fuel, true);
    applyParams();
}

void HeroTestDriveLayer::close(bool)
{
    if (_closed) return;
    // Set before the disappearance starts, so a repeated close returns at once.
    _closed = true;
    IntrusivePtr<HeroTestDriveLayer> keep(this);
    disappearance();
}

// Scales the wave generator's current rate instead of replacing it: 1.5 with a "creeps_rate" of
// 0.5 becomes 0.75. A hero without parameters counts as 1, and a rate of 1, zero or below changes
// nothing. Each call multiplies again, so it must run once per trial.
void HeroTestDriveLayer::applyParams()
{
    GameBoard* board = boardOf(_scene);
    if (!board) return;
    auto it = _params.find(_hero);
    const float rate = it == _params.end() ? 1.f : strTo<float>(it->second.get("creeps_rate", "1"));
    if (rate > 0.f && rate != 1.f)
    {
        WaveGenerator& waves = board->getWaveGenerator();
        waves.setUnitsRate(waves.getUnitsRate() * rate);
    }
}
