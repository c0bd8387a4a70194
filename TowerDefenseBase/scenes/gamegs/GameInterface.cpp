/*
 * Turns taps, keys and button presses into battle actions. At most one touch listener is active at
 * a time, picked by a touch state: most methods only request a state, and updateTouchListeners or
 * applyTouchState swaps the listener, cancels a scroll in progress and tidies the marks. A skill
 * button arms an aiming state; the next touch uses the skill where the finger lifts and calls run
 * on the button. init builds the listeners and fixed buttons before the layout loads, while
 * createHeroMenu adds the hero buttons once the board has heroes.
 */
#include "TowerDefenseBase/scenes/gamegs/GameInterface.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Hero.h"
#include "TowerDefenseBase/game/unit/Skills.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/scenes/gamegs/AutoPlayer.h"
#include "TowerDefenseBase/scenes/gamegs/BoxMenu.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/gamegs/HeroIcon.h"
#include "TowerDefenseBase/scenes/gamegs/MenuItemCooldown.h"
#include "TowerDefenseBase/scenes/gamegs/WaveIcon.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/ImageManager.h"
#include "ml/Language.h"
#include "ml/MenuItem.h"
#include "ml/Scroller.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"

#include "engine/Actions.h"
#include "engine/ActionsEase.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int kTapMarkZOrder = 9;
// Seconds for both the growing and the fading of a tap mark; sharing one value lets them end
// together.
constexpr float kTapMarkDuration = 0.5f;
constexpr int kDevMenuZOrder = 98;

// Every touch record carries a serial from one counter for the whole process.
int s_touchSerial = 0;

std::string imageFolder()
{
    return Config::shared()->get("resourceGameSceneFolder");
}

// A name counts as present when the image manager has a sprite frame for it or when it is a file.
// Callers use this to leave out a picture the game's resources do not have.
bool imageExists(const std::string& name)
{
    return !name.empty() &&
           (ImageManager::shared()->spriteFrame(name) || eng::FileUtils::getInstance()->isFileExist(name));
}

eng::EventDispatcher* dispatcher()
{
    return eng::Director::getInstance()->getEventDispatcher();
}

// The skill cooldown of a skill entry at a level (clamped to the list); 0 without an entry.
float skillCooldown(const SkillParams& table, const std::string& name, size_t level)
{
    const SkillParams::Params* params = table.get(name);
    if (!params || params->cooldowns.empty())
    {
        eng::log("GameInterface: [%s] lists no skill [%s]; its button has no cooldown", SkillParams::kFile,
                 name.c_str());
        return 0.f;
    }
    // With cooldowns 30, 25 and 20, level 1 gives 25 and level 7 gives 20. The subtraction cannot
    // wrap round, since an empty list has returned above.
    return params->cooldowns[std::min(level, params->cooldowns.size() - 1)];
}

} // namespace

// ---- BattleScrollInfo
// ----------------------------------------------------------------------------------------

IntrusivePtr<BattleScrollInfo> BattleScrollInfo::create()
{
    return make_intrusive<BattleScrollInfo>();
}

eng::Vec2 BattleScrollInfo::fitPosition(const eng::Vec2& position, const eng::Size& size) const
{
    // The size on screen depends on the scales of the node and of all its parents, so they are
    // multiplied together. Only the x scale is read and it stands for both axes; fabs keeps a
    // mirrored node from giving a negative size. Without a node the factor stays 1.
    float k = 1.f;
    for (const eng::Node* n = node.ptr(); n; n = n->getParent())
        k *= std::fabs(n->getScaleX());
    const eng::Size screen = eng::Director::getInstance()->getVisibleSize();
    const float dx = screen.width - size.width * k;
    const float dy = screen.height - size.height * k;
    eng::Vec2 result = position;
    // On a screen 1000 wide, a map 1600 wide gives dx = -600, so x may run from -600 (right edge
    // of the map at the edge of the screen) to 0. A map 800 wide gives dx = 200 and is centred at
    // 100, whatever position was asked for. The test also keeps clamp from getting a lower bound
    // above its upper one.
    result.x = dx >= 0.f ? dx / 2.f : std::clamp(position.x, dx, 0.f);
    result.y = dy >= 0.f ? dy / 2.f : std::clamp(position.y, dy, 0.f);
    return result;
}

// ---- GameInterface
// ------------------------------------------------------------------------------------------

IntrusivePtr<GameInterface> GameInterface::create(GameLayer* layer, GameScene* scene, bool scrollOnly)
{
    auto result = make_intrusive<GameInterface>();
    return result->init(layer, scene, scrollOnly) ? result : nullptr;
}

GameInterface::GameInterface() = default;

GameInterface::~GameInterface()
{
    // The callbacks of these listeners capture this, so the dispatcher must let go of them before
    // the object is gone.
    if (_activeListener) dispatcher()->removeEventListener(_activeListener);
    if (_keyboardListener) dispatcher()->removeEventListener(_keyboardListener);
}

bool GameInterface::init(GameLayer* layer, GameScene* scene, bool scrollOnly)
{
    if (!eng::Node::init() || !NodeExt::init()) return false;
    setName("interface");
    _layer = layer;
    _scene = scene;
    _scrollOnly = scrollOnly;
    // Without a layer there is nothing to scroll or tap. The listener pointers then stay null,
    // listenerForState returns null and a change of state registers nothing.
    if (_layer)
    {
        _scrollInfo = BattleScrollInfo::create();
        createListeners();
    }
    // A scroll-only interface ends here, with touch listeners but no menu, buttons, keyboard
    // listener or layout. This is why later code tests _menu and the button pointers before using
    // them.
    if (_scrollOnly) return true;

    _menu = eng::Menu::create();
    _menu->setName("menu");
    // The menu takes no presses until onStartGame or setEnabled(true) turns it on.
    _menu->setEnabled(false);
    _menu->setPosition(eng::Vec2(0.f, 0.f));
    addChild(_menu, kMenuZOrder);
    if (DebugIDs::shared()->isDeveloperMode()) createDevMenu();
    createStandardButtons();
    createSkillButtons();
    createBoxMenu();
    if (Config::shared()->get<bool>("useRateSpeedButton")) createFastForwardButtons();

    _keyboardListener = eng::EventListenerKeyboard::create();
    _keyboardListener->onKeyReleased = [this](eng::KeyCode key, eng::Event* event)
    { onKeyReleased(key, event); };
    dispatcher()->addEventListenerWithSceneGraphPriority(_keyboardListener, this);

    // The layout is loaded last, when the buttons above are already children with names, so that
    // it can reach them. Loaded earlier, it would find none of them.
    if (eng::FileUtils::getInstance()->isFileExist(kLayout))
        NodeExt::load(kLayout);
    else
        eng::log("GameInterface: layout [%s] is missing; the buttons keep their places", kLayout);
    return true;
}

void GameInterface::onLoaded()
{
    NodeExt::onLoaded();
    // Buttons that exist only in some battles are placed by parameters: a layout that patched them by name
    // would build a node without a type where they are missing.
    for (mlMenuItem* item : {_rateNormal.ptr(), _rateFast.ptr(), static_cast<mlMenuItem*>(_lootPicker.ptr())})
    {
        if (!item) continue;
        // The button named "ratefast" looks for the parameter "button_ratefast", whose value is a
        // point. Without that parameter the button stays where it is.
        const std::string place = "button_" + item->getName();
        if (getParamCollection().isExist(place))
            item->setPosition(strTo<eng::Vec2>(getParamCollection().get(place)));
    }
}

MenuCallback GameInterface::get_callback_by_description(const std::string& description)
{
    // Searching backwards from position 0 tests only the start of the text: "shop:gold" matches,
    // "openshop" does not.
    if (description.rfind("shop:", 0) == 0)
    {
        if (MenuCallback callback = services().shopQuery(description)) return callback;
        // The callback keeps its own copy of the text because it runs after the reference passed
        // in may have gone. Returning a callback that only logs gives the menu item something to
        // call even when no shop answers.
        const std::string text = description;
        return [text](eng::Ref*) { eng::log("GameInterface: no shop answers [%s]", text.c_str()); };
    }
    if (description == "openshop")
        return [this](eng::Ref* sender)
        {
            if (_scene) _scene->openShop2(sender, true);
        };
    return NodeExt::get_callback_by_description(description);
}

void GameInterface::onEnter()
{
    eng::Node::onEnter();
    // onEnter can run more than once in the life of a node. The flag limits the correction to the
    // first time, so that a later return does not move the map away from where the player left it.
    if (!_firstEnter || !_layer || !_scrollInfo) return;
    _firstEnter = false;
    // The map starts at a legal place, whatever the layouts did to it.
    Scroller* scroller = _layer->getScroller();
    if (!scroller) return;
    // Must be set before fitPosition is called, which walks up from this node to find the scale on
    // screen. It is done here and not in init because by now the scroller has its place in the
    // scene, and its parents' scales count too.
    _scrollInfo->node = scroller;
    scroller->setScrollPosition(
        _scrollInfo->fitPosition(scroller->getScrollPosition(), scroller->getContentSize()));
}

// ---- Building
// -----------------------------------------------------------------------------------------------

void GameInterface::createListeners()
{
    // The listeners are only created here; applyTouchState registers the one that is needed. This
    // one gets all touches of an event together, so the scroller sees several fingers in one call.
    _mapListener = eng::EventListenerTouchAllAtOnce::create();
    _mapListener->onTouchesBegan = [this](const std::vector<eng::Touch*>& t, eng::Event* e)
    { onTouchesBegan(t, e); };
    _mapListener->onTouchesMoved = [this](const std::vector<eng::Touch*>& t, eng::Event* e)
    { onTouchesMoved(t, e); };
    _mapListener->onTouchesEnded = [this](const std::vector<eng::Touch*>& t, eng::Event* e)
    { onTouchesEnded(t, e); };
    // A cancelled touch goes through the same method as an ended one, so that its record is erased
    // and the touch count goes down.
    _mapListener->onTouchesCancelled = [this](const std::vector<eng::Touch*>& t, eng::Event* e)
    { onTouchesEnded(t, e); };

    for (int i = 0; i < 4; ++i)
    {
        // The Skill value is the index in the array, and listenerForState reads it with the same
        // constants.
        const Skill skill = static_cast<Skill>(i);
        auto* listener = eng::EventListenerTouchOneByOne::create();
        // Swallowing keeps the touch that aims a skill from also reaching the listeners behind
        // this one. Each touch is claimed at its beginning, but the target is the point where the
        // finger lifts.
        listener->setSwallowTouches(true);
        listener->onTouchBegan = [](eng::Touch*, eng::Event*) { return true; };
        listener->onTouchEnded = [this, skill](eng::Touch* touch, eng::Event*)
        { onTouchSkillEnded(touch, skill); };
        // A cancelled touch gives up the aiming without using the skill, so the button's run is
        // not called.
        listener->onTouchCancelled = [this](eng::Touch*, eng::Event*) { setTouchNormal(); };
        _skillListeners[i] = listener;
    }

    // While a hero is selected the map can still be scrolled and tapped: each single touch is
    // wrapped in a list and handed to the methods of the map listener.
    _heroListener = eng::EventListenerTouchOneByOne::create();
    _heroListener->onTouchBegan = [this](eng::Touch* touch, eng::Event* event)
    {
        onTouchesBegan({touch}, event);
        return true;
    };
    _heroListener->onTouchMoved = [this](eng::Touch* touch, eng::Event* event)
    { onTouchesMoved({touch}, event); };
    _heroListener->onTouchEnded = [this](eng::Touch* touch, eng::Event* event)
    {
        // The order matters: onTouchesEnded sets _lastTapHit, and heroTouchEnded reads it to tell
        // a tap on a unit or tower place from a tap that sends the hero somewhere.
        onTouchesEnded({touch}, event);
        heroTouchEnded(touch);
    };
    _heroListener->onTouchCancelled = [this](eng::Touch* touch, eng::Event* event)
    {
        onTouchesEnded({touch}, event);
        setTouchNormal();
    };
}

void GameInterface::createStandardButtons()
{
    const std::string folder = imageFolder();
    _shopItem =
        mlMenuItem::create(folder + "button_shop.png", [this](eng::Ref* sender) { menuShop(sender); });
    _shopItem->setName("shop");
    _menu->addChild(_shopItem);
    _pauseItem =
        mlMenuItem::create(folder + "icon_pause.png", [this](eng::Ref* sender) { menuPause(sender); });
    _pauseItem->setName("pause");
    _menu->addChild(_pauseItem);
}

IntrusivePtr<MenuItemCooldown>
GameInterface::createSkillButton(const SkillParams& table, const std::string& normal,
                                 const std::string& selected, const std::string& cancel,
                                 const std::string& entry, const std::string& animation,
                                 const std::string& name, Skill skill)
{
    const std::string folder = imageFolder();
    // The cooldown is taken for level 0, the first in the skill's list. Hero skills, whose level
    // can differ, are built in createHeroMenu instead.
    IntrusivePtr<MenuItemCooldown> button = MenuItemCooldown::create(
        folder + normal, folder + selected, skillCooldown(table, entry, 0),
        [this, skill](eng::Ref* sender) { menuSkill(sender, skill); }, folder + cancel);
    if (!button)
    {
        eng::log("GameInterface: the skill button [%s] cannot be built", name.c_str());
        // The null ends up in _desant, _airBomb or _lootPicker, so each use of these has to test
        // it.
        return nullptr;
    }
    button->setAnimationOnFull(animation);
    button->setSound("##sound_button##");
    button->setName(name);
    // Not pressable yet: run is called on the button when the battle starts, in onStartGame.
    button->setEnabled(false);
    _menu->addChild(button);
    return button;
}

void GameInterface::createSkillButtons()
{
    // The interface is built before the board reads its level; the board's table is then still empty.
    GameBoard* board = _layer ? _layer->getGameBoard() : nullptr;
    // Declared at this level and not inside the block below, because table may point to it until
    // the last button is built.
    SkillParams local;
    const SkillParams* table = board ? &board->getSkillParams() : nullptr;
    if (!table || table->params.empty())
    {
        local.load();
        table = &local;
    }
    _desant =
        createSkillButton(*table, "button_desant_2_1.png", "button_desant_2.png", "button_desant_2_3.png",
                          "desant", "airstike_animation1", "desant", skillDesant);
    _airBomb =
        createSkillButton(*table, "button_desant_1_1.png", "button_desant_1.png", "button_desant_1_3.png",
                          "airplane", "airstike_animation2", "bomb", skillAirBomb);
    // This button exists only when the layer already has its loot drop manager, so the manager
    // must be set before the interface is created.
    if (_layer && _layer->getLootDropManager())
        _lootPicker = createSkillButton(*table, "lootdrop/button_picker_d.png",
                                        "lootdrop/button_picker_n.png", "lootdrop/button_picker_n.png",
                                        "lootpicker", "airstike_animation2", "lootpicker", skillLootPicker);
}

void GameInterface::createBoxMenu()
{
    if (!_layer) return;
    // Without a scene the mode is not known and the offline layout is taken. If the layout is
    // missing or the box cannot be built, _boxMenu stays null and the battle goes on without it.
    const bool online = _scene && _scene->getLevelMode() == GameMode::online;
    const std::string layout = online ? kOnlineBoxMenuLayout : kBoxMenuLayout;
    if (!eng::FileUtils::getInstance()->isFileExist(layout))
    {
        eng::log("GameInterface: layout [%s] is missing; the battle has no bonus items", layout.c_str());
        return;
    }
    _boxMenu = BoxMenu::create(_layer, layout);
    if (_boxMenu)
        addChild(_boxMenu);
    else
        eng::log("GameInterface: the box of bonus items [%s] cannot be built", layout.c_str());
}

void GameInterface::createFastForwardButtons()
{
    const std::string folder = imageFolder();
    // Pressing x1 turns the fast mode on and pressing x2 turns it off. Both buttons stay in the
    // menu all the time; menuFastModeEnabled only swaps which one is visible.
    _rateNormal = mlMenuItem::create(folder + "speed_button_x1.png",
                                     [this](eng::Ref* sender) { menuFastModeEnabled(sender, true); });
    _rateNormal->setName("ratenormal");
    _menu->addChild(_rateNormal);
    _rateFast = mlMenuItem::create(folder + "speed_button_x2.png",
                                   [this](eng::Ref* sender) { menuFastModeEnabled(sender, false); });
    _rateFast->setName("ratefast");
    // Hidden at first because the buttons begin in the normal-speed arrangement.
    _rateFast->setVisible(false);
    _menu->addChild(_rateFast);
}

void GameInterface::createDevMenu()
{
    // A menu of its own and not part of _menu, so the developer's buttons still work before the
    // battle starts and while setEnabled(false) is in force.
    eng::Menu* menu = eng::Menu::create();
    menu->setName("devmenu");
    menu->setPosition(eng::Vec2(0.f, 0.f));
    addChild(menu, kDevMenuZOrder);

    eng::Label* level = eng::Label::createWithSystemFont("Level #00", "Arial", 18.f);
    level->setName("devMenuLevelNumber");
    level->setPosition(eng::Vec2(60.f, 200.f));
    addChild(level, kDevMenuZOrder);

    struct Button
    {
        const char* text;
        std::function<void()> action;
    };
    const Button buttons[] = {
        {"R 1", [this] { setTimeScale(1.f); }},
        {"R 5", [this] { setTimeScale(5.f); }},
        {"R 9", [this] { setTimeScale(9.f); }},
        {"R 0", [this] { setTimeScale(0.f); }},
        {"R 99", [this] { setTimeScale(99.f); }},
        {"WIN", [this] { finishGame(false); }},
        {"+GEARs", [this] { addCounter(ScoreId::battleMoney, 1000); }},
        {"+GEMs", [this] { addCounter(ScoreId::gold, 1000); }},
    };
    // The rows go down in steps of 24: the first button sits at y = 170, the second at 146 and the
    // eighth at 2. A ninth row would fall below 0.
    float y = 170.f;
    for (const Button& b : buttons)
    {
        eng::Label* label = eng::Label::createWithSystemFont(b.text, "Arial", 18.f);
        // The callback needs its own copy of the action, since the array of buttons is gone once
        // this method returns.
        auto action = b.action;
        eng::MenuItemLabel* item = eng::MenuItemLabel::create(label, [action](eng::Ref*) { action(); });
        item->setName(b.text);
        item->setPosition(eng::Vec2(60.f, y));
        menu->addChild(item);
        y -= 24.f;
    }
}

// ---- Enabled state and touch states
// -------------------------------------------------------------------------

void GameInterface::setEnabled(bool on)
{
    // The flag gates map touches, hero moves and the back key, while the two menus have switches
    // of their own. The touch state is not changed here, so aiming that was under way is still in
    // force afterwards.
    _enabled = on;
    if (_menu) _menu->setEnabled(on);
    if (_boxMenu) _boxMenu->setEnabled(on);
    // Done for true and false alike: the tower and dig menus close whenever the interface is
    // switched either way.
    if (_layer && !_scrollOnly)
    {
        _layer->closeMenuCreateTower();
        _layer->closeMenuTower();
        _layer->closeMenuDig();
    }
}

void GameInterface::setTouchNormal()
{
    // Only a request, like the other setTouch methods. It is often made from inside a touch
    // callback, when the listener that would have to be removed is the one still running; the swap
    // itself is left to applyTouchState.
    runEvent("select_none");
    _requestedTouchState = touchNormal;
}

void GameInterface::setTouchDisabled()
{
    // No listener belongs to this state, so once it is applied the map gets no touches through
    // this class.
    _requestedTouchState = touchDisabled;
}

void GameInterface::setTouchHero()
{
    _requestedTouchState = touchHero;
}

void GameInterface::setTouchSkill(eng::Ref* sender, Skill skill)
{
    auto* button = dynamic_cast<MenuItemCooldown*>(sender);
    // The event carries the button's name, for example "select_desant" or "select_bomb";
    // setTouchNormal runs the opposite, "select_none".
    if (button) runEvent("select_" + button->getName());
    switch (skill)
    {
    case skillDesant:
        _requestedTouchState = touchDesant;
        break;
    case skillAirBomb:
        _requestedTouchState = touchAirBomb;
        break;
    case skillLootPicker:
        _requestedTouchState = touchLootPicker;
        break;
    case skillHero:
    {
        Unit* heroUnit = nullptr;
        size_t position = 0;
        // All hero skill buttons share one Skill value, so the button itself has to tell which
        // hero and which of its skills is meant.
        auto* hero =
            findHeroSkillButton(sender, heroUnit, position) ? dynamic_cast<Hero*>(heroUnit) : nullptr;
        UnitActiveSkill* active = nullptr;
        // A hero with one fixed skill may have no active skills at all, hence the bounds check.
        // active then stays null and the player is asked for a target.
        if (hero && position < hero->getActiveSkills().size()) active = hero->getActiveSkills()[position];
        if (active && active->isMelee())
        {
            // A hand-to-hand skill needs no target: the hero uses it where it stands.
            active->startExecution(eng::Vec2(0.f, 0.f));
            if (button) button->run();
            services().dispatchTutorial("usedesant");
            services().dispatchTutorial("use" + active->getName());
            // menuSkill has just marked this button as selected. No target will be asked for, so
            // the mark and the selection are taken back here.
            if (_selectedSkillButton) _selectedSkillButton->showCancel(false);
            _selectedSkillButton = nullptr;
            setTouchNormal();
        }
        else
            _requestedTouchState = touchHeroSkill;
        break;
    }
    }
}

// Gives null for touchDisabled and for an interface built without a layer; applyTouchState then
// leaves no listener registered.
eng::EventListener* GameInterface::listenerForState(int state) const
{
    switch (state)
    {
    case touchNormal:
        return _mapListener.ptr();
    case touchDesant:
        return _skillListeners[skillDesant].ptr();
    case touchAirBomb:
        return _skillListeners[skillAirBomb].ptr();
    case touchHero:
        return _heroListener.ptr();
    case touchHeroSkill:
        return _skillListeners[skillHero].ptr();
    case touchLootPicker:
        return _skillListeners[skillLootPicker].ptr();
    default:
        return nullptr;
    }
}

void GameInterface::updateTouchListeners()
{
    // Brings the registered listener in line with the latest request. Requests made in between are
    // lost: normal followed by desant is applied as desant alone. A request for the state already
    // in force does nothing and so does not break off a scroll.
    if (_requestedTouchState == _touchState) return;
    applyTouchState(_requestedTouchState);
}

void GameInterface::applyTouchState(int state)
{
    ENG_ASSERT_MSG(state >= touchNormal && state <= touchDisabled, "state >= 0 && state <= 6");
    // Holds the object until the method returns, since the calls below reach into the layer and
    // the dispatcher.
    IntrusivePtr<GameInterface> keep(this);
    // Comes before the swap: fingers still on the screen would report their end to a listener that
    // is no longer registered, so their scroll and records are dropped now.
    cancelScroll();
    if (_activeListener)
    {
        dispatcher()->removeEventListener(_activeListener);
        _activeListener = nullptr;
    }
    if (eng::EventListener* listener = listenerForState(state))
    {
        dispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
        _activeListener = listener;
    }
    // Both values are set before selectHero is called below. Should the layer answer with
    // onSelectHero(nullptr), that method finds no hero state and makes no new request.
    _touchState = state;
    _requestedTouchState = state;
    // Normal and hero states end the aiming and clear its marks, and the skill states begin it.
    // The disabled state touches neither the flag nor the marks.
    if (state == touchNormal || state == touchHero)
    {
        _skillTargeting = false;
        resetCancelMarks();
        if (state == touchNormal)
        {
            // Going back to normal is also what deselects a hero, so code that wants this only has
            // to call setTouchNormal.
            if (_layer && _layer->getSelectedHero()) _layer->selectHero(nullptr);
            for (auto& [hero, icon] : _heroIcons)
                icon->showCancel(false);
        }
        else if (_layer)
        {
            Unit* selected = _layer->getSelectedHero();
            for (auto& [hero, icon] : _heroIcons)
                icon->showCancel(selected && hero == selected);
        }
    }
    else if (state != touchDisabled)
        _skillTargeting = true;
}

void GameInterface::resetCancelMarks()
{
    for (MenuItemCooldown* button : {_desant.ptr(), _airBomb.ptr(), _lootPicker.ptr()})
        if (button) button->showCancel(false);
    for (auto& [hero, buttons] : _heroSkillButtons)
        for (auto& button : buttons)
            button->showCancel(false);
    // Forgetting the button matters as much as hiding its mark: menuSkill takes a press on the
    // remembered button as a wish to cancel, not as a new start.
    _selectedSkillButton = nullptr;
}

void GameInterface::cancelScroll()
{
    Scroller* scroller = _layer ? _layer->getScroller() : nullptr;
    if (scroller && !_touches.empty())
    {
        std::vector<eng::Touch*> touches;
        for (auto& [id, info] : _touches)
            touches.push_back(info.touch);
        scroller->touchesCancelled(touches);
    }
    _touches.clear();
    // With the count at 0, a late end of one of these touches is not taken for a tap, because
    // onTouchesEnded asks for a count above 0.
    _activeTouchCount = 0;
    _scrolling = false;
}

// ---- Told by the battle layer
// -------------------------------------------------------------------------------

void GameInterface::onClickByTower()
{
    // A tap on a tower ends the selection of a hero. Other states, such as aiming a skill, are
    // left alone.
    if (_touchState == touchHero) setTouchNormal();
}

void GameInterface::onClickByTowerPlace()
{
    if (_touchState == touchHero) setTouchNormal();
}

void GameInterface::onClickByHero()
{
    setTouchHero();
}

bool GameInterface::onSelectHero(Unit* hero)
{
    for (auto& [owner, icon] : _heroIcons)
        icon->showCancel(hero && owner == hero);
    if (!hero)
    {
        // The request is tested as well as the state in force. A hero state that was requested but
        // not yet applied would otherwise come into force after its hero was deselected.
        if (_touchState == touchHero || _requestedTouchState == touchHero) setTouchNormal();
        return false;
    }
    setTouchHero();
    return true;
}

void GameInterface::onHeroDead(Unit* hero)
{
    auto it = _heroSkillButtons.find(hero);
    if (it == _heroSkillButtons.end()) return;
    for (auto& button : it->second)
    {
        button->stop();
        // If the player was aiming with this hero's skill, the aiming ends with the hero, even
        // when its state is still only a request.
        if (button == _selectedSkillButton)
        {
            _selectedSkillButton = nullptr;
            if (_touchState == touchHeroSkill || _requestedTouchState == touchHeroSkill) setTouchNormal();
        }
    }
}

void GameInterface::onHeroResurrected(Unit* hero)
{
    auto it = _heroSkillButtons.find(hero);
    if (it == _heroSkillButtons.end()) return;
    for (auto& button : it->second)
        button->run();
}

void GameInterface::onStartGame()
{
    // Needed by the scroll-only interface too: the normal state is the one with the map listener,
    // and without it the map could not be scrolled.
    setTouchNormal();
    if (_scrollOnly) return;
    if (_menu) _menu->setEnabled(true);
    for (MenuItemCooldown* button : {_desant.ptr(), _airBomb.ptr(), _lootPicker.ptr()})
        if (button) button->run();
    // Finds nothing when the hero menu does not exist yet; createHeroMenu makes up for that by
    // calling run itself in a battle that has started.
    for (auto& [hero, buttons] : _heroSkillButtons)
        for (auto& button : buttons)
            button->run();
}

void GameInterface::createHeroMenu()
{
    GameBoard* board = _layer ? _layer->getGameBoard() : nullptr;
    if (!board || _scrollOnly || !_menu) return;
    const bool online = board->getGameMode() == GameMode::online;
    const std::string layout = online ? kOnlineHeroIconLayout : kHeroIconLayout;
    const std::string folder = imageFolder();
    bool created = false;
    int i = 0;
    for (const IntrusivePtr<Unit>& unit : board->getHeroes())
    {
        // Counts the places on the board, including empty ones and heroes that already have a
        // portrait. If the second place is empty, the third hero is still "hero3" and is placed by
        // "button_hero3".
        ++i;
        // Heroes with a portrait are passed over, so the method can be called again and adds only
        // the new ones.
        if (!unit || _heroIcons.count(unit.ptr())) continue;
        IntrusivePtr<HeroIcon> icon =
            HeroIcon::create(unit->getName(), layout, [this](eng::Ref* sender) { menuHero(sender); });
        if (!icon)
        {
            eng::log("GameInterface: no portrait for hero [%s]", unit->getName().c_str());
            continue;
        }
        created = true;
        icon->setName("hero" + toStr(i));
        icon->setHero(unit);
        _menu->addChild(icon);
        const std::string place = "button_hero" + toStr(i);
        if (getParamCollection().isExist(place))
            icon->setPosition(strTo<eng::Vec2>(getParamCollection().get(place)));
        _heroIcons[unit.ptr()] = icon;
        // Keeps the heroes in the order they were added, which the maps do not. onTouchSkillEnded
        // searches for a usable button in this order.
        _heroes.push_back(unit);

        // The skill buttons: the hero's one skill, else one per active skill.
        auto* hero = dynamic_cast<Hero*>(unit.ptr());
        std::vector<std::string> skills;
        // Tells, for each skill, which entry of the list filled by HeroExp holds its level. A
        // hero's one fixed skill uses entry 4. An active skill uses the number it names, so "2"
        // means entry 2; without a number, the second active skill uses entry 1.
        std::vector<size_t> levelSlots;
        if (hero && !hero->getSkill().empty())
        {
            skills.push_back(hero->getSkill());
            levelSlots.push_back(4);
        }
        else if (hero)
            for (size_t k = 0; k < hero->getActiveSkills().size(); ++k)
            {
                UnitActiveSkill* active = hero->getActiveSkills()[k];
                skills.push_back(active->getName());
                // The skill whose level the active skill follows; its place in the list without one.
                const std::string& own = active->getNeedUnitSkill();
                // Only digits are let through, because stoul throws when the text does not begin
                // with a number.
                const bool numbered = !own.empty() && std::all_of(own.begin(), own.end(), ::isdigit);
                levelSlots.push_back(numbered ? static_cast<size_t>(std::stoul(own)) : k);
            }
        std::vector<unsigned> levels;
        HeroExp::shared()->skills(unit->getName(), levels);
        // Creates the entry even if no button follows. Methods that look the hero up then walk an
        // empty list.
        std::vector<IntrusivePtr<MenuItemCooldown>>& buttons = _heroSkillButtons[unit.ptr()];
        for (size_t k = 0; k < skills.size(); ++k)
        {
            const std::string& name = skills[k];
            // A slot beyond the end of the list counts as level 0. With levels 1, 0, 2, slot 2
            // gives level 2 and slot 4 gives level 0; a level above the number of cooldowns is
            // clamped in skillCooldown.
            const size_t level = levelSlots[k] < levels.size() ? levels[levelSlots[k]] : 0;
            IntrusivePtr<MenuItemCooldown> button = MenuItemCooldown::create(
                folder + "button_" + name + "_2.png", folder + "button_" + name + "_1.png",
                skillCooldown(board->getSkillParams(), name, level),
                [this](eng::Ref* sender) { menuSkill(sender, skillHero); },
                folder + "button_" + name + "_3.png");
            if (!button)
            {
                eng::log("GameInterface: the skill button [%s] of hero [%s] cannot be built", name.c_str(),
                         unit->getName().c_str());
                continue;
            }
            // The number runs on over all heroes and over later calls, and rises only for buttons
            // that were really built. From 2, the next two buttons are "heroskill2" and
            // "heroskill3", whichever heroes own them.
            const std::string counter = toStr(_heroSkillButtonCounter++);
            button->setName("heroskill" + counter);
            button->setSound("##sound_button##");
            button->setEnabled(false);
            if (eng::FileUtils::getInstance()->isFileExist(kHeroSkillOverride))
                xmlLoader::load(button, kHeroSkillOverride);
            // Read after the shared override file, so a position given for this one button wins
            // over the file's.
            const std::string buttonPlace = "button_heroskill" + counter;
            if (getParamCollection().isExist(buttonPlace))
                button->setPosition(strTo<eng::Vec2>(getParamCollection().get(buttonPlace)));
            _menu->addChild(button);
            buttons.push_back(button);
        }
    }
    if (!created) return;
    if (_layer) _layer->runEvent("showheromenu");
    // In a battle that is already running, onStartGame has been and gone, and the new buttons
    // would stay disabled without this.
    if (board->isGameStarted())
        for (auto& [hero, buttons] : _heroSkillButtons)
            for (auto& button : buttons)
                button->run();
}

bool GameInterface::findHeroSkillButton(eng::Ref* button, Unit*& hero, size_t& position) const
{
    // The outputs are written only when the button is found. position is the index among the
    // hero's buttons, and on false both keep the caller's values.
    for (const auto& [owner, buttons] : _heroSkillButtons)
        for (size_t k = 0; k < buttons.size(); ++k)
            if (buttons[k].ptr() == button)
            {
                hero = owner;
                position = k;
                return true;
            }
    return false;
}

MenuItemCooldown* GameInterface::getSkillButton(Skill skill) const
{
    switch (skill)
    {
    case skillDesant:
        return _desant.ptr();
    case skillAirBomb:
        return _airBomb.ptr();
    case skillLootPicker:
        return _lootPicker.ptr();
    // Hero skills have no single button and give null here; getHeroSkillButtons and
    // findHeroSkillButton serve them.
    default:
        return nullptr;
    }
}

const std::vector<IntrusivePtr<MenuItemCooldown>>& GameInterface::getHeroSkillButtons(Unit* hero) const
{
    // The method returns a reference, so the empty answer needs an object that outlives the call.
    // Looking up with find also keeps a question about an unknown hero from adding an entry.
    static const std::vector<IntrusivePtr<MenuItemCooldown>> none;
    auto it = _heroSkillButtons.find(hero);
    return it == _heroSkillButtons.end() ? none : it->second;
}

HeroIcon* GameInterface::getHeroIcon(Unit* hero) const
{
    auto it = _heroIcons.find(hero);
    return it == _heroIcons.end() ? nullptr : it->second.ptr();
}

// ---- Wave icons
// ---------------------------------------------------------------------------------------------

void GameInterface::createIconForWave(const std::vector<eng::Vec2>& route, const WaveInfo& wave,
                                      int routeType, float duration)
{
    // An empty route has no first point to put the icon on, and reading its front would be
    // undefined.
    if (!_layer || route.empty()) return;
    // The callback holds a plain pointer to the layer, so the layer has to live at least as long
    // as the icon.
    GameLayer* layer = _layer;
    IntrusivePtr<WaveIcon> icon = WaveIcon::create(
        _layer, route.front(), duration, _waveCooldown,
        [layer](WaveIcon* pressed, float elapsed, float total) { layer->startWave(pressed, elapsed, total); },
        routeType);
    if (!icon)
    {
        eng::log("GameInterface: the wave icon of wave %d cannot be built; the wave waits", wave.index);
        return;
    }
    icon->setName("waveicon");
    _waveIcons.push_back(icon);
    addChild(icon, kWaveIconZOrder);
    if (GameBoard* board = _layer->getGameBoard())
        services().dispatchTutorial("level" + toStr(board->getCurrentLevelIndex()) + "_waveicon");
}

void GameInterface::removeIconsForWave()
{
    // The list is emptied before the icons leave the scene, so a call that comes back into this
    // class during the removal does not meet half-removed icons. The local pointers keep each icon
    // alive until the loop is done.
    std::vector<IntrusivePtr<WaveIcon>> icons;
    icons.swap(_waveIcons);
    for (auto& icon : icons)
        icon->removeFromParentAndCleanup(true);
}

void GameInterface::showWaveIcons()
{
    for (auto& icon : _waveIcons)
        icon->setActive(true);
}

void GameInterface::pauseWaveIcons()
{
    for (auto& icon : _waveIcons)
        icon->pauseWaveIcon();
}

void GameInterface::resumeWaveIcons()
{
    for (auto& icon : _waveIcons)
        icon->resumeWaveIcon();
}

// ---- Online
// -------------------------------------------------------------------------------------------------

void GameInterface::connectStatus(bool connected)
{
    // Only a change counts: a second report of a lost connection shows no second message, and a
    // restored one is noted without a message.
    if (connected == _connected) return;
    _connected = connected;
    if (connected) return;
    Language* language = Language::shared();
    // If the game's own services are still connected, the other side must have dropped out, and
    // the message names the opponent. Otherwise the player's own connection is the one reported.
    const bool connectorOnline = services().isConnected();
    if (connectorOnline)
        eng::messageBox(language->string("online_noconnection_opponent_text"),
                        language->string("online_noconnection_opponent_caption"));
    else
        eng::messageBox(language->string("online_noconnection_text"),
                        language->string("online_noconnection_caption"));
}

// ---- Buttons
// ------------------------------------------------------------------------------------------------

void GameInterface::menuSkill(eng::Ref* sender, Skill skill)
{
    IntrusivePtr<GameInterface> keep(this);
    auto* button = dynamic_cast<MenuItemCooldown*>(sender);
    // Whatever else could be open or selected on the map is closed first, so the next tap belongs
    // to the skill alone.
    if (_boxMenu) _boxMenu->close();
    if (_layer)
    {
        _layer->closeMenuDig();
        _layer->closeMenuCreateTower();
        _layer->closeMenuTower();
        _layer->resetSelectedPlace();
        _layer->selectUnit(nullptr);
    }
    if (button && button == _selectedSkillButton.ptr())
    {
        // A second press cancels the targeting.
        button->showCancel(false);
        _selectedSkillButton = nullptr;
        setTouchNormal();
    }
    else
    {
        setTouchNormal();
        // Applied at once, because the request above is overwritten by setTouchSkill below. Going
        // straight from desant to air bomb would skip the normal state, and the desant button
        // would keep its cancel mark. It also has to come before the two lines below, as applying
        // normal clears both the mark and the remembered button.
        applyTouchState(touchNormal);
        if (button) button->showCancel(true);
        _selectedSkillButton = button;
        // Has to come last: a hand-to-hand hero skill is used inside this call and takes back the
        // mark and the selection just set.
        setTouchSkill(sender, skill);
    }
    services().dispatchTutorial("clickskillbutton");
}

void GameInterface::menuHero(eng::Ref* sender)
{
    auto* icon = dynamic_cast<HeroIcon*>(sender);
    Unit* hero = icon ? icon->getHero() : nullptr;
    if (!hero || !_layer) return;
    if (_boxMenu) _boxMenu->close();
    // A second press on the portrait gives the hero up. The layer still has it selected until the
    // normal state is applied, and applyTouchState then deselects it.
    if (hero == _layer->getSelectedHero())
    {
        setTouchNormal();
        return;
    }
    _layer->selectHero(hero);
}

void GameInterface::menuFastModeEnabled(eng::Ref* sender, bool on)
{
    (void)sender;
    // The button shown is the one that switches: x1 while at normal speed, x2 while fast.
    if (_rateNormal) _rateNormal->setVisible(!on);
    if (_rateFast) _rateFast->setVisible(on);
    if (_layer) _layer->setFastMode(on);
}

void GameInterface::menuShop(eng::Ref* sender)
{
    if (_scene) _scene->openShop(sender, true);
}

void GameInterface::menuPause(eng::Ref* sender)
{
    if (_scene) _scene->openPause(sender);
}

void GameInterface::onKeyReleased(eng::KeyCode key, eng::Event* event)
{
    (void)event;
    if (key == eng::KeyCode::BACK)
    {
        // While the interface is disabled the back key is taken but does nothing.
        if (_scene && _enabled) _scene->openPause(nullptr);
        return;
    }
    if (!DebugIDs::shared()->isDeveloperMode()) return;
    const int code = static_cast<int>(key);
    // The digit is the distance from KEY_0, so key 3 sets the scale to 3 and key 0 stops scaled
    // time. This relies on the ten key codes following one another.
    if (code >= static_cast<int>(eng::KeyCode::KEY_0) && code <= static_cast<int>(eng::KeyCode::KEY_9))
        setTimeScale(static_cast<float>(code - static_cast<int>(eng::KeyCode::KEY_0)));
    else if (key == eng::KeyCode::F9)
        setTimeScale(99.f);
    else if (key == eng::KeyCode::F1)
        finishGame(false);
    else if (key == eng::KeyCode::F2)
        finishGame(true);
    else if (key == eng::KeyCode::F5)
        addCounter(ScoreId::battleMoney, 1000);
    else if (key == eng::KeyCode::F6)
        addCounter(ScoreId::gold, 1000);
}

void GameInterface::setTimeScale(float scale)
{
    // This is the director's scheduler, so the scale reaches everything it drives, not only the
    // battle, and stays until it is set again.
    eng::Director::getInstance()->getScheduler()->setTimeScale(scale);
    // The auto player plays on at the developer's speed.
    if (AutoPlayer* player = AutoPlayer::getInstance()) player->setRate(scale);
}

void GameInterface::finishGame(bool lose)
{
    GameBoard* board = _layer ? _layer->getGameBoard() : nullptr;
    if (!board || board->isGameFinished()) return;
    // The lives are set to zero before the board is told to finish; a forced win leaves them as
    // they are.
    if (lose) ScoreCounter::shared()->setMoney(ScoreId::lives, 0, false);
    board->finishGame();
}

void GameInterface::addCounter(unsigned counter, int amount)
{
    ScoreCounter::shared()->addMoney(counter, amount, counter != ScoreId::battleMoney);
}

// ---- Map touches
// --------------------------------------------------------------------------------------------

void GameInterface::onTouchesBegan(const std::vector<eng::Touch*>& touches, eng::Event* event)
{
    if (!_enabled || !_layer) return;
    // One per call, however many touches it brings; onTouchesEnded takes one off per call.
    ++_activeTouchCount;
    Scroller* scroller = _layer->getScroller();
    // The scroller is asked first. When it takes the touch, no object is recorded for it, so its
    // end cannot count as a tap on a unit or tower place.
    _scrolling = scroller && scroller->touchesBegan(touches, event);
    if (_scrolling || _scrollOnly) return;
    for (eng::Touch* touch : touches)
    {
        const eng::Vec2 point = _layer->convertToGameSpase(touch->getStartLocation());
        // A unit standing on a tower place is preferred to the place. onTouchesEnded compares with
        // this record, so such a tap goes to the unit.
        eng::Node* node = _layer->getObjectInLocation(point);
        if (!node) node = _layer->getTowerPlaceInLocation(point);
        // Touch ids are used again for later fingers; a record left under the same id is
        // overwritten here.
        TouchInfo& info = _touches[touch->getId()];
        info.node = node;
        info.touch = touch;
        info.serial = s_touchSerial++;
    }
}

void GameInterface::onTouchesMoved(const std::vector<eng::Touch*>& touches, eng::Event* event)
{
    if (!_enabled || !_layer) return;
    // The scroller's call stands first in the "or" on purpose. With _scrolling in front, the first
    // true would cut the expression short and the scroller would get no further moves.
    if (Scroller* scroller = _layer->getScroller())
        _scrolling = scroller->touchesMoved(touches, event) || _scrolling;
}

void GameInterface::onTouchesEnded(const std::vector<eng::Touch*>& touches, eng::Event* event)
{
    IntrusivePtr<GameInterface> keep(this);
    // Cleared for each call, so that heroTouchEnded sees the outcome of this touch and not of an
    // earlier one.
    _lastTapHit = false;
    if (_enabled && _layer && _activeTouchCount > 0)
    {
        // A click handler can set off changes in the battle, so the layer is held, like this
        // object, until the loop is done.
        IntrusivePtr<GameLayer> layer(_layer);
        Scroller* scroller = _layer->getScroller();
        // A true answer means the touch was used for scrolling, and then none of its touches
        // counts as a tap.
        const bool moved = scroller && scroller->touchesEnded(touches, event);
        if (!moved && !_scrollOnly)
            for (eng::Touch* touch : touches)
            {
                const eng::Vec2 end = layer->convertToGameSpase(touch->getLocation());
                const eng::Vec2 start = layer->convertToGameSpase(touch->getStartLocation());
                IntrusivePtr<Unit> unit = layer->getObjectInLocation(end);
                auto record = _touches.find(touch->getId());
                // A tap counts for an object only if the finger went down and came up on the same
                // one. Pressing one unit and lifting over its neighbour, even within the tap
                // distance, ends in the branch for an empty tap.
                IntrusivePtr<eng::Node> recorded = record != _touches.end() ? record->second.node : nullptr;
                if (end.distance(start) < kTapDistance)
                {
                    IntrusivePtr<TowerPlace> place = layer->getTowerPlaceInLocation(end);
                    if (place && recorded == place.ptr())
                    {
                        _lastTapHit = true;
                        layer->onClickByTowerPlace(place);
                    }
                    else if (unit && recorded == unit.ptr())
                    {
                        _lastTapHit = true;
                        layer->onClickByObject(unit);
                    }
                    else
                    {
                        layer->closeMenuTower();
                        // The point is converted to this node's space because the mark becomes a
                        // child of the interface, while the hit tests above work in the space of
                        // the game.
                        onEmptyTouch(convertToNodeSpace(touch->getLocation()));
                    }
                    layer->closeMenuDig();
                    layer->markTowerPlaceOnLocation(end);
                }
                // Outside the distance test, so a finger dragged without scrolling and lifted
                // where no unit stands also drops the selected unit.
                if (!unit) layer->selectUnit(nullptr);
                _touches.erase(touch->getId());
            }
    }
    // Needed when the block above was skipped, as after a scroll or when the interface was
    // disabled with a finger down. Erasing an id that is already gone does nothing.
    for (eng::Touch* touch : touches)
        _touches.erase(touch->getId());
    // cancelScroll can have reset the count while fingers were still down, so their end must not
    // take it below 0.
    _activeTouchCount = std::max(0, _activeTouchCount - 1);
    if (_activeTouchCount == 0) _scrolling = false;
}

void GameInterface::heroTouchEnded(eng::Touch* touch)
{
    if (!_layer || !_enabled || _lastTapHit) return;
    // A finger that wandered further than this was moving the map, not choosing a destination.
    // Unlike the tap test in onTouchesEnded, this one compares the touch locations without
    // converting them.
    if (touch->getLocation().distance(touch->getStartLocation()) > kHeroMoveDistance) return;
    Unit* hero = _layer->getSelectedHero();
    if (!hero)
    {
        // The hero went away (it died) while selected: nothing to send.
        setTouchNormal();
        return;
    }
    if (GameBoard* board = _layer->getGameBoard())
    {
        // The hero state is not ended here, so the next tap can send the same hero on.
        board->moveHero(hero, _layer->convertToGameSpase(touch->getLocation()));
        services().dispatchTutorial("level" + toStr(board->getCurrentLevelIndex()) + "_movehero");
    }
}

void GameInterface::onTouchSkillEnded(eng::Touch* touch, Skill skill)
{
    if (!_layer || !touch) return;
    IntrusivePtr<GameInterface> keep(this);
    GameBoard* board = _layer->getGameBoard();
    if (!board) return;
    const eng::Vec2 point = _layer->convertToGameSpase(touch->getLocation());
    std::string name;
    // -1 means still to be tried on the board, 0 refused and 1 done. The switch settles only the
    // cases that need no attempt on the board or that must not make one.
    int outcome = -1;
    IntrusivePtr<MenuItemCooldown> usedButton;
    IntrusivePtr<UnitActiveSkill> activeSkill;

    switch (skill)
    {
    case skillDesant:
        name = "desant";
        break;
    case skillAirBomb:
    {
        const float distance = board->getSkillParams().distance_to_road;
        float best = 9999.f;
        // Land routes are tried before sea routes, so a point near both gives the land plane.
        if (checkPointOnRoute(board->getCreepsRoutes(), point, distance, kUnitLayerEarth, &best))
            name = "airplane_earth";
        else
        {
            // Passed by address to the first check, which may have changed it; the second check
            // starts from the same limit.
            best = 9999.f;
            if (checkPointOnRoute(board->getCreepsRoutes(), point, distance, kUnitLayerSea, &best))
                name = "airplane_water";
        }
        // Too far from both kinds of route: refused here, before the board could be asked for a
        // unit without a name.
        if (name.empty()) outcome = 0;
        break;
    }
    case skillHero:
    {
        // The button being aimed; else the first one that has cooled down, in the heroes' order.
        for (const IntrusivePtr<Unit>& unit : _heroes)
        {
            const auto& buttons = getHeroSkillButtons(unit);
            for (size_t k = 0; k < buttons.size() && !usedButton; ++k)
            {
                const bool aimed = buttons[k] == _selectedSkillButton;
                const bool ready = buttons[k]->isEnabled() && !buttons[k]->isRunning();
                // While a button is being aimed, only that one passes, even if another is ready. A
                // ready button is accepted only when none is selected.
                if (!aimed && !(ready && !_selectedSkillButton)) continue;
                usedButton = buttons[k];
                auto* hero = dynamic_cast<Hero*>(unit.ptr());
                if (hero && k < hero->getActiveSkills().size()) activeSkill = hero->getActiveSkills()[k];
                if (hero && !hero->getSkill().empty())
                    name = hero->getSkill();
                else if (activeSkill)
                    name = activeSkill->getName();
            }
            if (usedButton) break;
        }
        if (!usedButton || name.empty()) outcome = 0;
        break;
    }
    case skillLootPicker:
    {
        eng::Ref* manager = _layer->getLootDropManager();
        outcome = manager && services().createLootPicker(manager, point) ? 1 : 0;
        break;
    }
    }

    if (outcome < 0)
    {
        // The board goes first even for an active skill, whose startExecution is tried only when
        // the board creates nothing. activeSkill is set only for hero skills, so for the others a
        // refusal by the board is final.
        if (board->createActiveSkillUnit(name, point, 0.f, 1))
            outcome = 1;
        else if (activeSkill)
            outcome = activeSkill->startExecution(point) ? 1 : 0;
        else
            outcome = 0;
    }

    if (outcome == 0)
    {
        // Returns before run is called and without leaving the aiming state. The skill is not
        // spent, and the player can try another point at once.
        onForbiddenTouch(convertToNodeSpace(touch->getLocation()));
        return;
    }
    switch (skill)
    {
    case skillDesant:
        if (_desant) _desant->run();
        services().dispatchTutorial("usedesant");
        break;
    case skillAirBomb:
        if (_airBomb) _airBomb->run();
        services().dispatchTutorial("useairbomb");
        break;
    case skillLootPicker:
        if (_lootPicker) _lootPicker->run();
        services().dispatchTutorial("uselootpicker");
        break;
    case skillHero:
        if (usedButton) usedButton->run();
        services().dispatchTutorial("use" + name);
        break;
    }
    // The mark and the selection go now, although the listener changes only when the requested
    // state is applied.
    if (_selectedSkillButton) _selectedSkillButton->showCancel(false);
    _selectedSkillButton = nullptr;
    setTouchNormal();
}

// ---- Tap feedback
// -------------------------------------------------------------------------------------------

void GameInterface::onEmptyTouch(const eng::Vec2& point)
{
    showTapMark(point, imageFolder() + "empty_touch.png", "empty_touch", false);
}

void GameInterface::onForbiddenTouch(const eng::Vec2& point)
{
    showTapMark(point, imageFolder() + "icon_x.png", "forbidden_touch", true);
}

void GameInterface::showTapMark(const eng::Vec2& point, const std::string& image, const std::string& name,
                                bool bounce)
{
    if (!imageExists(image)) return;
    IntrusivePtr<eng::Sprite> mark = ImageManager::sprite(image);
    if (!mark) return;
    mark->setName(name);
    mark->setPosition(point);
    mark->setScale(0.f);
    addChild(mark, kTapMarkZOrder);
    eng::ActionInterval* grow = eng::ScaleTo::create(kTapMarkDuration, 1.f);
    if (bounce) grow = eng::EaseBounceOut::create(grow);
    // The sprite removes itself once it has grown to full size, so nobody has to keep track of it.
    // The fade below runs beside this over the same time, down to about half opacity (128 of 255).
    mark->runAction(eng::Sequence::create(grow, eng::RemoveSelf::create()));
    mark->runAction(eng::FadeTo::create(kTapMarkDuration, 128));
}

GameServices& GameInterface::services() const
{
    // The scene's services win when there is a scene, then the layer's; an interface with neither
    // falls back on servicesOf.
    if (_scene) return _scene->services();
    return _layer ? _layer->services() : servicesOf(this);
}
