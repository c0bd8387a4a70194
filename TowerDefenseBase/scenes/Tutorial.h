#pragma once
// The data-driven tutorial. Screens report what happens as named events ("level0_selectplace",
// "map_onenter" ...); the table "ini/tutorial/tutorials.xml" says which window an event opens and which event
// closes it. Each window (Tutorial) is a layout with a few properties of its own: where it attaches itself,
// how many taps close it, the tutorial that follows it. A window is shown a limited number of times
// (counted in the user data under "tutorial" + name), possibly only after another one was seen, possibly
// after a delay. The player's switch "usetutorial" silences every tutorial that is not forced.
//
// The manager belongs to the game's services (app/), which the screens reach; it reads its table when it is
// first used.

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"
#include "ml/ParamCollection.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pugi
{
class xml_node;
}
namespace eng
{
class EventListenerTouchAllAtOnce;
class Touch;
class Event;
} // namespace eng
class TutorialManager;

class Tutorial : public LayerExt
{
public:
    // Property ids of the tutorial layouts (booked when a manager is made).
    enum Property
    {
        kAutoPos = 87,
        kParent = 88,
        kAsBlockingLayer = 89,
        kCloseByTap = 90,
        kNextTutorial = 91,
        kShopGift = 92,
        kSetLevelsScore = 93,
        kSelectHero = 94,
        kResetHeroSkills = 95,
        kHeroMinLevel = 96,
        kCountTapForClose = 97,
    };
    static void bookProperties();

    // Null when the layout cannot be read. A preview window (a developer's look at a layout) changes nothing
    // in the game: it neither attaches itself nor touches the player's data.
    static IntrusivePtr<Tutorial> create(const std::string& filename, bool preview = false);
    bool init(const std::string& filename, bool preview);
    using LayerExt::init;

    // The manager that closes the window when its taps are done (the window outlives no manager's use of it).
    void setManager(std::weak_ptr<TutorialManager*> manager) { _manager = std::move(manager); }

    // The layout's "onenter" and "onexit" events; exit also stops listening for taps.
    void enter();
    void exit();
    const std::string& next() const { return _nextTutorial; }
    int getTapsToClose() const { return _tapsToClose; }
    bool isListeningTouches() const { return _touchListener != nullptr; }
    void listenTouches();
    void unlistenTouches();

    bool setProperty(int id, const std::string& value) override;
    using LayerExt::setProperty;
    void onLoaded() override;
    MenuCallback get_callback_by_description(const std::string& description) override;

protected:
    void touchesBegan(const std::vector<eng::Touch*>& touches, eng::Event* event);
    void touchesEnded(const std::vector<eng::Touch*>& touches, eng::Event* event);
    void cb_confirmTutorial(eng::Ref* sender, bool use);
    void closeSelf();

    int _tapsToClose = 1;
    std::string _nextTutorial;
    bool _preview = false;
    // "autopos" is applied once the window knows its parent.
    std::string _autoPos;
    bool _hasAutoPos = false;
    eng::EventListenerTouchAllAtOnce* _touchListener = nullptr;
    std::weak_ptr<TutorialManager*> _manager;
};

class TutorialManager
{
public:
    static constexpr const char* kFile = "ini/tutorial/tutorials.xml";
    static constexpr const char* kDelayedOpenKey = "TutorialManagerDelayedOpen";
    // Re-dispatches of one event (a closed window lets the event open the next one) stop this deep.
    static constexpr int kMaxDispatchDepth = 8;

    struct TutorialInfo
    {
        std::string filename;
        std::string after;
        // The counter limit: one showing moves the counter by two (opened, closed).
        int count = 2;
        bool forced = false;
        float predelay = 0.f;
    };
    using EventTable = std::multimap<std::string, std::string>;

    TutorialManager();
    ~TutorialManager();
    TutorialManager(const TutorialManager&) = delete;
    TutorialManager& operator=(const TutorialManager&) = delete;

    // Whether a tutorial reacted to the event. The parameters are for the screens' records only.
    bool dispatch(const std::string& event, const ParamCollection* params = nullptr);
    bool open(const std::string& name, bool immediately);
    // True when the closed window had a next tutorial.
    bool close(Tutorial* tutorial);
    bool checkOpening(const std::string& name) const;
    void delayedOpen(float delay, const std::string& name);
    void delayedOpenTimer(float dt, const std::string& name);

    // Reads the table (again): tutorials and both event tables.
    void load();
    void loadList(const pugi::xml_node& node);
    void loadEvents(const pugi::xml_node& node, EventTable& table);

    // Off during an online match: no event reaches a tutorial.
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    Tutorial* getCurrent() const { return _current.ptr(); }
    const std::map<std::string, TutorialInfo>& getTutorials();
    const EventTable& getRunTable();
    const EventTable& getCloseTable();
    // The counter of a tutorial in the user data.
    static int counter(const std::string& name);

private:
    void ensureLoaded();
    bool isAllowed(const TutorialInfo& info) const;
    bool dispatchAt(const std::string& event, int depth);

    IntrusivePtr<Tutorial> _current;
    std::map<std::string, TutorialInfo> _tutorials;
    EventTable _run;
    EventTable _close;
    bool _enabled = true;
    bool _loaded = false;
    std::string _delayedName;
    // Windows reach the manager through this; it expires with the manager.
    std::shared_ptr<TutorialManager*> _self;
};
