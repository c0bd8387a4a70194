#pragma once
// The heads-up layer over one battle layer: the touch handling of the battle, the HUD buttons (shop, pause,
// fast forward, the desant / air bomb / loot picker skill buttons, hero portraits and their skill buttons,
// the box of bonus items), the wave-start icons and the connection warnings of an online match.
//
// Touches go through a small state machine. In the normal state taps select tower places, towers and heroes
// and drags scroll the map; after a skill button is pressed the next tap aims that skill; while a hero is
// selected a tap on the ground sends the hero there. A scroll-only interface (the opponent's board of an
// online match) only scrolls and has no buttons.

#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"

#include "engine/KeyCode.h"
#include "engine/Node.h"
#include "engine/Touch.h"

#include <map>
#include <string>
#include <vector>

namespace eng
{
class Event;
class EventListener;
class EventListenerKeyboard;
class EventListenerTouchAllAtOnce;
class EventListenerTouchOneByOne;
class Menu;
class Ref;
} // namespace eng
struct WaveInfo;
class BoxMenu;
class SkillParams;
class GameLayer;
class GameServices;
class GameScene;
class HeroIcon;
class MenuItemCooldown;
class mlMenuItem;
class Unit;
class WaveIcon;

// Keeps a dragged node on screen.
class BattleScrollInfo : public eng::Ref
{
public:
    static IntrusivePtr<BattleScrollInfo> create();
    // The position at which the node, of `size` at scale 1 and scaled by its own and its ancestors' x scales,
    // covers as much of the screen as it can: a node smaller than the screen is centred, a larger one never
    // shows past its edges.
    eng::Vec2 fitPosition(const eng::Vec2& position, const eng::Size& size) const;

    eng::Vec2 a;
    eng::Vec2 b;
    eng::Vec2 c;
    IntrusivePtr<eng::Node> node;
};

class GameInterface : public eng::Node, public NodeExt
{
public:
    static constexpr const char* kLayout = "ini/gamescene/interface.xml";
    static constexpr const char* kOnlineLayout = "ini/gamescene/online_interface.xml";
    static constexpr const char* kHeroIconLayout = "ini/gamescene/heroicon.xml";
    static constexpr const char* kOnlineHeroIconLayout = "ini/gamescene/online_heroicon.xml";
    static constexpr const char* kHeroSkillOverride = "ini/gamescene/heroskillbutton_override.xml";
    static constexpr const char* kBoxMenuLayout = "ini/gamescene/boxmenu.xml";
    static constexpr const char* kOnlineBoxMenuLayout = "ini/gamescene/online_boxmenu.xml";
    // A touch that ends within this distance (map space) of where it began is a tap.
    static constexpr float kTapDistance = 50.f;
    // With a hero selected, a drag of up to this many screen points still sends the hero.
    static constexpr float kHeroMoveDistance = 100.f;
    static constexpr int kMenuZOrder = 99;
    static constexpr int kWaveIconZOrder = 100;

    enum TouchState
    {
        touchNormal = 0,
        touchDesant = 1,
        touchAirBomb = 2,
        touchHero = 3,
        touchHeroSkill = 4,
        touchLootPicker = 5,
        touchDisabled = 6,
    };

    // The HUD skill kinds.
    enum Skill
    {
        skillDesant = 0,
        skillAirBomb = 1,
        skillHero = 2,
        skillLootPicker = 3,
    };

    // Null when init fails. A null layer makes an interface without listeners (nothing to touch).
    static IntrusivePtr<GameInterface> create(GameLayer* layer, GameScene* scene, bool scrollOnly);
    GameInterface();
    ~GameInterface() override;
    bool init(GameLayer* layer, GameScene* scene, bool scrollOnly);
    // The services of the battle scene (of the layer's scene without one).
    GameServices& services() const;
    using eng::Node::init;
    eng::Node* as_node_pointer() override { return this; }
    MenuCallback get_callback_by_description(const std::string& description) override;
    // Places the optional buttons by the parameters "button_ratenormal", "button_ratefast",
    // "button_lootpicker".
    void onLoaded() override;
    void onEnter() override;

    // ---- Enabled state and touch states.
    void setEnabled(bool on);
    bool getEnabled() const { return _enabled; }
    void setTouchNormal();
    void setTouchDisabled();
    void setTouchHero();
    void setTouchSkill(eng::Ref* sender, Skill skill);
    // Applies the requested state (the layer calls it every frame).
    void updateTouchListeners();
    int getTouchState() const { return _touchState; }
    int getRequestedTouchState() const { return _requestedTouchState; }
    bool isSkillTargeting() const { return _skillTargeting; }
    bool isLastTapHit() const { return _lastTapHit; }
    int getActiveTouchCount() const { return _activeTouchCount; }
    bool isScrolling() const { return _scrolling; }

    // ---- Told by the battle layer.
    void onClickByTower();
    void onClickByTowerPlace();
    void onClickByHero();
    // Marks the hero's portrait; a null hero leaves the hero state. The result: whether a hero is selected.
    bool onSelectHero(Unit* hero);
    void onHeroDead(Unit* hero);
    void onHeroResurrected(Unit* hero);
    void onStartGame();
    // The portraits and skill buttons of the board's heroes that have none yet.
    void createHeroMenu();

    // ---- Wave icons.
    // One icon for the wave at the first point of the route (map space); pressing it starts the wave.
    void createIconForWave(const std::vector<eng::Vec2>& route, const WaveInfo& wave, int routeType,
                           float duration);
    void removeIconsForWave();
    void showWaveIcons();
    void pauseWaveIcons();
    void resumeWaveIcons();
    const std::vector<IntrusivePtr<WaveIcon>>& getWaveIcons() const { return _waveIcons; }

    // ---- Online.
    void connectStatus(bool connected);
    bool getConnectStatus() const { return _connected; }

    // ---- Button handlers.
    void menuSkill(eng::Ref* sender, Skill skill);
    void menuHero(eng::Ref* sender);
    void menuFastModeEnabled(eng::Ref* sender, bool on);
    void menuShop(eng::Ref* sender);
    void menuPause(eng::Ref* sender);
    void onKeyReleased(eng::KeyCode key, eng::Event* event);

    // ---- Tap feedback (point in the interface's space).
    void onEmptyTouch(const eng::Vec2& point);
    void onForbiddenTouch(const eng::Vec2& point);

    // ---- Parts.
    BoxMenu* getBoxMenu() const { return _boxMenu.ptr(); }
    eng::Menu* getMenu() const { return _menu.ptr(); }
    bool getIsOnlyScroll() const { return _scrollOnly; }
    void setIsOnlyScroll(bool on) { _scrollOnly = on; }
    float getWaveCooldown() const { return _waveCooldown; }
    void setWaveCooldown(float seconds) { _waveCooldown = seconds; }
    GameLayer* getGameLayer() const { return _layer; }
    MenuItemCooldown* getSkillButton(Skill skill) const;
    MenuItemCooldown* getSelectedSkillButton() const { return _selectedSkillButton.ptr(); }
    const std::vector<IntrusivePtr<MenuItemCooldown>>& getHeroSkillButtons(Unit* hero) const;
    HeroIcon* getHeroIcon(Unit* hero) const;

    // ---- Map touches (the listeners call these; tests may too).
    void onTouchesBegan(const std::vector<eng::Touch*>& touches, eng::Event* event);
    void onTouchesMoved(const std::vector<eng::Touch*>& touches, eng::Event* event);
    void onTouchesEnded(const std::vector<eng::Touch*>& touches, eng::Event* event);
    void onTouchSkillEnded(eng::Touch* touch, Skill skill);

private:
    struct TouchInfo
    {
        IntrusivePtr<eng::Node> node;
        IntrusivePtr<eng::Touch> touch;
        int serial = 0;
    };

    void createListeners();
    void createStandardButtons();
    void createSkillButtons();
    void createBoxMenu();
    void createFastForwardButtons();
    void createDevMenu();
    IntrusivePtr<MenuItemCooldown> createSkillButton(const SkillParams& table, const std::string& normal,
                                                     const std::string& selected, const std::string& cancel,
                                                     const std::string& paramsEntry,
                                                     const std::string& animation, const std::string& name,
                                                     Skill skill);
    eng::EventListener* listenerForState(int state) const;
    void applyTouchState(int state);
    void resetCancelMarks();
    void cancelScroll();
    void heroTouchEnded(eng::Touch* touch);
    // The mark is named, so screens and tests can tell the two apart.
    void showTapMark(const eng::Vec2& point, const std::string& image, const std::string& name, bool bounce);
    void setTimeScale(float scale);
    void finishGame(bool lose);
    void addCounter(unsigned counter, int amount);
    // The hero and position of a hero skill button; false when it is none.
    bool findHeroSkillButton(eng::Ref* button, Unit*& hero, size_t& position) const;

    std::vector<IntrusivePtr<WaveIcon>> _waveIcons;
    GameLayer* _layer = nullptr;
    GameScene* _scene = nullptr;
    IntrusivePtr<BoxMenu> _boxMenu;
    IntrusivePtr<mlMenuItem> _rateNormal;
    IntrusivePtr<mlMenuItem> _rateFast;
    IntrusivePtr<mlMenuItem> _shopItem;
    IntrusivePtr<mlMenuItem> _pauseItem;
    IntrusivePtr<MenuItemCooldown> _desant;
    IntrusivePtr<MenuItemCooldown> _airBomb;
    IntrusivePtr<MenuItemCooldown> _lootPicker;
    std::map<Unit*, std::vector<IntrusivePtr<MenuItemCooldown>>> _heroSkillButtons;
    // Hero order of the board, for the scan of skill buttons in map order.
    std::vector<IntrusivePtr<Unit>> _heroes;
    std::map<Unit*, IntrusivePtr<HeroIcon>> _heroIcons;
    IntrusivePtr<MenuItemCooldown> _selectedSkillButton;
    IntrusivePtr<eng::Menu> _menu;
    int _heroSkillButtonCounter = 0;
    bool _firstEnter = true;
    bool _skillTargeting = false;
    bool _lastTapHit = false;
    bool _scrollOnly = false;
    int _requestedTouchState = touchDisabled;
    int _touchState = touchDisabled;
    int _activeTouchCount = 0;
    bool _enabled = false;
    std::map<int, TouchInfo> _touches;
    IntrusivePtr<BattleScrollInfo> _scrollInfo;
    bool _scrolling = false;
    float _waveCooldown = 0.f;
    bool _connected = true;
    int _lastIconWave = -1;

    IntrusivePtr<eng::EventListenerTouchAllAtOnce> _mapListener;
    IntrusivePtr<eng::EventListenerTouchOneByOne> _skillListeners[4];
    IntrusivePtr<eng::EventListenerTouchOneByOne> _heroListener;
    IntrusivePtr<eng::EventListenerKeyboard> _keyboardListener;
    eng::EventListener* _activeListener = nullptr;
};
