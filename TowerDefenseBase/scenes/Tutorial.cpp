/*
 * Turns named game events into tutorial windows and back. dispatch() looks the event up in the run
 * table while no window is up, and in the close table while one is. open() checks the stored
 * counter, the prerequisite and the player's switch, then builds the window, whose layout
 * properties attach it to the running scene and may change player data. Taps or the confirm
 * buttons lead through closeSelf() to the manager's close(), which counts the closing and may open
 * the successor. The counters in the user data are the lasting state; the current window and the
 * tables live in the manager.
 */
#include "TowerDefenseBase/scenes/Tutorial.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/SmartScene.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/loadxml/xmlProperties.h"
#include "ml/macroses.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>

namespace
{

eng::Scene* runningScene()
{
    return eng::Director::getInstance()->getRunningScene();
}

// An empty path and a missing running scene both give null, so callers need only one test before
// they fall back.
eng::Node* nodeInRunningScene(const std::string& path)
{
    eng::Scene* scene = runningScene();
    return scene && !path.empty() ? getNodeByPath(scene, path) : nullptr;
}

// The node's position in the space of `parent` (the world without one). Below `parent` the transforms are
// walked up, so a window that is still scaled to nothing while it appears measures its target all the same.
eng::Vec2 positionIn(const eng::Node* node, const eng::Node* parent)
{
    // Starts in the space of the node's own parent and moves one level up per step. With a node at
    // (10, 5) under an unscaled parent at (100, 50), the first step gives (110, 55). Meeting
    // `parent` on the way ends the walk before its own transform is applied, so a zero scale there
    // does no harm.
    eng::Vec2 point = node->getPosition();
    for (const eng::Node* up = node->getParent(); up; up = up->getParent())
    {
        if (up == parent) return point;
        point = up->getNodeToParentTransform().apply(point);
    }
    // Reached when `parent` is not an ancestor of the node: the point is in world space by now and
    // is converted down into `parent`.
    return parent ? parent->convertToNodeSpace(point) : point;
}

} // namespace

// ---- Tutorial
// -----------------------------------------------------------------------------------------------

void Tutorial::bookProperties()
{
    static const std::pair<const char*, int> names[] = {
        {"autopos", kAutoPos},
        {"parent", kParent},
        {"asblockinglayer", kAsBlockingLayer},
        {"closebytap", kCloseByTap},
        {"nexttutorial", kNextTutorial},
        {"shopgift", kShopGift},
        {"setlevelsscore", kSetLevelsScore},
        {"selecthero", kSelectHero},
        {"resetheroskills", kResetHeroSkills},
        {"herominlevel", kHeroMinLevel},
        {"counttapforclose", kCountTapForClose},
    };
    // Both the manager's constructor and each window's init() come through here, so names that
    // already resolve to their id are left alone.
    for (const auto& [name, id] : names)
        if (xmlLoader::strToPropertyType(name) != id) xmlLoader::bookProperty(name, id);
}

// A failed init() gives null, which TutorialManager::open() handles as a showing that is used up.
IntrusivePtr<Tutorial> Tutorial::create(const std::string& filename, bool preview)
{
    auto window = make_intrusive<Tutorial>();
    if (!window->init(filename, preview)) window.reset(nullptr);
    return window;
}

bool Tutorial::init(const std::string& filename, bool preview)
{
    if (!LayerExt::init()) return false;
    if (!eng::FileUtils::getInstance()->isFileExist(filename))
    {
        eng::log("Tutorial: layout [%s] is missing; the tutorial is not shown", filename.c_str());
        return false;
    }
    // The preview flag and the property names must be in place before load(): setProperty()
    // consults the flag to decide whether a property may touch the game, and the names have to
    // resolve to the ids it switches on.
    _preview = preview;
    bookProperties();
    // A layer fills the screen by default; a tutorial window is placed by its layout.
    setContentSize(eng::Size::ZERO);
    NodeExt::load(filename);
    return true;
}

bool Tutorial::setProperty(int id, const std::string& value)
{
    switch (id)
    {
    case xmlLoader::kPos:
        // Adds to the position instead of replacing it, so "pos" acts as an offset from the
        // "autopos" target. With pos (10, 20) and a target at (300, 200) the window ends at (310,
        // 220).
        setPosition(getPosition() + strToPoint(value));
        return true;
    case kAutoPos:
        _autoPos = value;
        _hasAutoPos = true;
        return true;
    case kParent:
        if (_preview) return true;
        if (eng::Node* parent = nodeInRunningScene(value))
        {
            // Detaching may drop the parent's reference, so this one keeps the window alive until
            // the new parent holds it. Removal without cleanup treats it as a move, not as the end
            // of the window.
            IntrusivePtr<Tutorial> keep(this);
            removeFromParentAndCleanup(false);
            parent->addChild(this);
        }
        else
            eng::log("Tutorial: parent [%s] is not in the running scene", value.c_str());
        return true;
    case kAsBlockingLayer:
        if (_preview || !strToBool(value)) return true;
        // The cast hook may be unset, and the running scene may not be a SmartScene; both end in
        // the log line with the window left where it is.
        if (SmartScene* scene =
                getSmartSceneHooks().cast ? getSmartSceneHooks().cast(runningScene()) : nullptr)
            getSmartSceneHooks().pushLayer(scene, this, true);
        else
            eng::log("Tutorial: the running scene has no layer stack; the window is not pushed");
        return true;
    case kCloseByTap:
        if (strToBool(value))
            listenTouches();
        else
            unlistenTouches();
        return true;
    case kNextTutorial:
        _nextTutorial = value;
        return true;
    case kShopGift:
        if (!_preview) UserData::shared()->write<std::string>(UserDataKey::shopGift, value);
        return true;
    case kSetLevelsScore:
        if (!_preview) ScoreCounter::shared()->setMoney(ScoreId::battleMoney, strTo<int>(value), false);
        return true;
    case kSelectHero:
        if (!_preview)
        {
            // The layout counts heroes from 0. Negative values are refused before the cast, which
            // would turn -1 into a huge unsigned index.
            const int index = strTo<int>(value);
            if (index >= 0)
                UserData::shared()->hero_select(static_cast<unsigned>(index));
            else
                eng::log("Tutorial: selecthero [%s] is not a hero index", value.c_str());
        }
        return true;
    case kResetHeroSkills:
        if (!_preview)
        {
            const int index = strTo<int>(value);
            // Hero keys count from 1 while the layout counts from 0, so value 0 clears the skills
            // of "hero1".
            if (index >= 0)
                HeroExp::shared()->setSkills("hero" + toStr(index + 1),
                                             std::vector<unsigned>(HeroExp::kDefaultSkillsCount, 0u));
        }
        return true;
    case kHeroMinLevel:
        if (!_preview)
        {
            // Only the first selected hero is raised, and only when its experience is below the
            // threshold, so a stronger hero loses nothing. The level is passed on plus one: value
            // 2 asks for the experience value of 3.
            const std::vector<unsigned> selected = UserData::shared()->hero_getSelected();
            const int level = strTo<int>(value);
            if (!selected.empty() && level >= 0)
            {
                const std::string hero = "hero" + toStr(selected.front() + 1);
                const float exp = HeroExp::shared()->getHeroLevelExtValue(static_cast<unsigned>(level) + 1);
                if (HeroExp::shared()->getEXP(hero) < exp) HeroExp::shared()->setEXP(hero, exp, false);
            }
        }
        return true;
    case kCountTapForClose:
        // The count also switches the listening: 0 turns taps off, any other value turns them on.
        // A negative count closes the window at the first tap, since the test is for zero or less.
        _tapsToClose = strTo<int>(value);
        if (_tapsToClose == 0)
            unlistenTouches();
        else
            listenTouches();
        return true;
    default:
        return LayerExt::setProperty(id, value);
    }
}

void Tutorial::onLoaded()
{
    LayerExt::onLoaded();
    if (!_hasAutoPos) return;
    // The target is found in the running scene and measured in the space the window stands in, so an arrow
    // points at it whichever parent the window took.
    if (eng::Node* target = nodeInRunningScene(_autoPos))
        setPosition(getPosition() + positionIn(target, getParent()));
    else
    {
        auto* director = eng::Director::getInstance();
        const eng::Vec2 centre =
            director->getVisibleOrigin() +
            eng::Vec2(director->getVisibleSize().width / 2.f, director->getVisibleSize().height / 2.f);
        // The fallback when the target is not found: the centre of the visible area replaces the
        // position, including any "pos" offset, where a found target is added to it.
        setPosition(getParent() ? getParent()->convertToNodeSpace(centre) : centre);
    }
}

void Tutorial::enter()
{
    runEvent("onenter");
}

// Listening stops before "onexit" runs, so a tap during the closing events cannot count again.
// Calling it after closeSelf() has already stopped the listener is harmless.
void Tutorial::exit()
{
    unlistenTouches();
    runEvent("onexit");
}

void Tutorial::listenTouches()
{
    // Both "closebytap" and "counttapforclose" may ask for listening. A second listener would
    // overwrite the pointer to the first, which could then no longer be removed.
    if (_touchListener) return;
    _touchListener = eng::EventListenerTouchAllAtOnce::create();
    _touchListener->onTouchesBegan = [this](const std::vector<eng::Touch*>& touches, eng::Event* event)
    { touchesBegan(touches, event); };
    _touchListener->onTouchesEnded = [this](const std::vector<eng::Touch*>& touches, eng::Event* event)
    { touchesEnded(touches, event); };
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(_touchListener,
                                                                                               this);
}

void Tutorial::unlistenTouches()
{
    if (!_touchListener) return;
    eng::Director::getInstance()->getEventDispatcher()->removeEventListener(_touchListener);
    // The null pointer is what isListeningTouches() reports and what lets listenTouches() register
    // again.
    _touchListener = nullptr;
}

void Tutorial::touchesBegan(const std::vector<eng::Touch*>&, eng::Event*) {}

void Tutorial::touchesEnded(const std::vector<eng::Touch*>&, eng::Event*)
{
    eng::log("Tutorial::touchesEnded");
    // Counts calls, not fingers: several touches ending in one call are one tap. With a count of 3
    // the calls leave 2, 1 and 0, and the third closes the window; the default of 1 closes at the
    // first.
    if (--_tapsToClose <= 0) closeSelf();
}

MenuCallback Tutorial::get_callback_by_description(const std::string& description)
{
    if (description == "confirm_tutorial_yes")
        return [this](eng::Ref* sender) { cb_confirmTutorial(sender, true); };
    if (description == "confirm_tutorial_no")
        return [this](eng::Ref* sender) { cb_confirmTutorial(sender, false); };
    return LayerExt::get_callback_by_description(description);
}

void Tutorial::cb_confirmTutorial(eng::Ref*, bool use)
{
    // The answer is stored before closing, because closing may open the next tutorial and
    // isAllowed() reads this value. After a "no", a next tutorial that is not forced stays shut.
    UserData::shared()->write<bool>(UserDataKey::useTutorial, use);
    UserData::shared()->save();
    closeSelf();
}

void Tutorial::closeSelf()
{
    // Closing drops the parent's and the manager's references; without this one the window could
    // be destroyed while its own method still runs.
    IntrusivePtr<Tutorial> keep(this);
    unlistenTouches();
    const auto manager = _manager.lock();
    // Two tests: the weak pointer may have expired, or the manager may have nulled the shared
    // value in its destructor while someone still held it. Without a manager the window closes
    // itself, with no counter moved and no successor opened.
    if (manager && *manager)
        (*manager)->close(this);
    else
    {
        exit();
        removeFromParent();
    }
}

// ---- TutorialManager
// ----------------------------------------------------------------------------------------

TutorialManager::TutorialManager() : _self(std::make_shared<TutorialManager*>(this))
{
    Tutorial::bookProperties();
}

TutorialManager::~TutorialManager()
{
    *_self = nullptr;
    // The pending delayed opening captures this manager, so it must not outlive it. The director
    // and scheduler are tested because the manager may be destroyed after them.
    if (auto* director = eng::Director::getInstance())
        if (eng::Scheduler* scheduler = director->getScheduler()) scheduler->unscheduleAllForTarget(this);
}

// A tutorial that was not opened yet has no entry and counts as 0.
int TutorialManager::counter(const std::string& name)
{
    return UserData::shared()->get<int>(UserDataKey::tutorial(name), 0);
}

void TutorialManager::ensureLoaded()
{
    if (!_loaded) load();
}

const std::map<std::string, TutorialManager::TutorialInfo>& TutorialManager::getTutorials()
{
    ensureLoaded();
    return _tutorials;
}

const TutorialManager::EventTable& TutorialManager::getRunTable()
{
    ensureLoaded();
    return _run;
}

const TutorialManager::EventTable& TutorialManager::getCloseTable()
{
    ensureLoaded();
    return _close;
}

void TutorialManager::load()
{
    // Set before reading, so a missing or broken file is reported once and not again at every
    // event. The tables then stay empty and no event finds a tutorial; calling load() directly
    // tries again.
    _loaded = true;
    _tutorials.clear();
    _run.clear();
    _close.clear();
    pugi::xml_document doc;
    std::string error;
    if (!eng::FileUtils::getInstance()->isFileExist(kFile))
    {
        eng::log("TutorialManager: [%s] is missing; no tutorial is shown", kFile);
        return;
    }
    if (!xmlLoader::loadDocument(kFile, doc, nullptr, &error) || !doc.document_element())
    {
        eng::log("TutorialManager: [%s] cannot be read (%s); no tutorial is shown", kFile, error.c_str());
        return;
    }
    const pugi::xml_node root = doc.document_element();
    loadList(root.child("list"));
    const pugi::xml_node events = root.child("events");
    loadEvents(events.child("run"), _run);
    loadEvents(events.child("close"), _close);
}

void TutorialManager::loadList(const pugi::xml_node& node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element) continue;
        const pugi::xml_attribute dispatch = child.attribute("dispatch");
        // An entry without "dispatch" is kept. One whose value parses to false is left out of the
        // list, so open() refuses its name even if the event tables mention it.
        if (dispatch && !strToBool(macros::parse(dispatch.as_string()))) continue;
        TutorialInfo info;
        info.filename = child.attribute("filename").as_string();
        info.after = child.attribute("after").as_string();
        // Doubled because opening and closing each add one. For a window without delay, count 1
        // gives a limit of 2: opening moves the counter from 0 to 1, closing to 2, and the next
        // check refuses. A missing attribute means 1.
        info.count = child.attribute("count").as_int(1) * 2;
        info.forced = strToBool(child.attribute("forced").as_string("no"));
        info.predelay = child.attribute("predelay").as_float(0.f);
        if (!_tutorials.emplace(child.name(), info).second)
            eng::log("TutorialManager: tutorial [%s] is listed twice in [%s]; the first one counts",
                     child.name(), kFile);
    }
}

// The element name is the event and "value" the tutorial. Entries of the same event keep their
// file order in the multimap, which is the order dispatchAt() tries them in. A missing section is
// an empty node and adds nothing.
void TutorialManager::loadEvents(const pugi::xml_node& node, EventTable& table)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            table.emplace(child.name(), child.attribute("value").as_string());
}

bool TutorialManager::isAllowed(const TutorialInfo& info) const
{
    return info.forced ||
           UserData::shared()->get<bool>(UserDataKey::useTutorial, UserDataDefault::useTutorial);
}

// Does not load the table itself: before the first use it finds no entry and answers false.
bool TutorialManager::checkOpening(const std::string& name) const
{
    const auto it = _tutorials.find(name);
    if (it == _tutorials.end()) return false;
    const TutorialInfo& info = it->second;
    // Opening the prerequisite once is enough, as open() already moves its counter above 0; it
    // need not have been closed.
    if (!info.after.empty() && counter(info.after) <= 0) return false;
    if (counter(name) >= info.count) return false;
    return isAllowed(info);
}

// Answers whether the tutorial was accepted, which for a delayed one means scheduled and not yet
// visible. It replaces the current window without closing it, so dispatchAt(), close() and
// delayedOpenTimer() come here only when none is up.
bool TutorialManager::open(const std::string& name, bool immediately)
{
    ensureLoaded();
    const auto it = _tutorials.find(name);
    if (it == _tutorials.end() || !checkOpening(name)) return false;
    const TutorialInfo& info = it->second;
    UserData* user = UserData::shared();
    user->write<int>(UserDataKey::tutorial(name), counter(name) + 1);
    ENG_ASSERT_MSG(info.filename.empty() == false, "info.filename.empty() == false");

    if (immediately || info.predelay <= 0.001f)
    {
        // The window attaches itself while its layout loads, through "parent" or
        // "asblockinglayer"; nothing here adds it to a scene.
        IntrusivePtr<Tutorial> window = Tutorial::create(info.filename);
        if (!window)
        {
            // Counted as shown and closed: a window that cannot be made is not asked for again and again.
            user->write<int>(UserDataKey::tutorial(name), counter(name) + 1);
            user->save();
            return false;
        }
        // The manager, the name and _current are set before enter(), so that a close triggered by
        // the "onenter" events takes the manager's path and counts for the right tutorial.
        window->setManager(_self);
        window->setName(name);
        _current = window;
        window->enter();
    }
    else
        delayedOpen(info.predelay, name);
    user->save();
    return true;
}

void TutorialManager::delayedOpen(float delay, const std::string& name)
{
    eng::Scheduler* scheduler = eng::Director::getInstance()->getScheduler();
    // One pending window at a time: a later one takes the place of an earlier one.
    if (scheduler->isScheduled(kDelayedOpenKey, this)) scheduler->unschedule(kDelayedOpenKey, this);
    _delayedName = name;
    scheduler->schedule([this, name](float dt) { delayedOpenTimer(dt, name); }, this, delay, 0, delay, false,
                        kDelayedOpenKey);
}

void TutorialManager::delayedOpenTimer(float, const std::string& name)
{
    eng::Director::getInstance()->getScheduler()->unschedule(kDelayedOpenKey, this);
    _delayedName.clear();
    // A window that appears while another one is up would leave the first without a way to close it.
    if (_current) return;
    // Passing true skips the predelay, which would otherwise schedule the opening anew. The
    // conditions are checked again, so a tutorial switched off during the delay stays shut.
    open(name, true);
}

bool TutorialManager::close(Tutorial* tutorial)
{
    // The null test matters when no window is up: a null argument would otherwise equal the empty
    // _current.
    if (tutorial && tutorial == _current.ptr())
    {
        IntrusivePtr<Tutorial> keep(tutorial);
        const std::string name = tutorial->getName();
        UserData::shared()->write<int>(UserDataKey::tutorial(name), counter(name) + 1);
        UserData::shared()->save();
        tutorial->exit();
        tutorial->removeFromParent();
        // Cleared before the successor opens, since open() stores the new window here. The local
        // reference keeps the old one alive for reading its next name.
        _current = nullptr;
        const std::string next = tutorial->next();
        // False tells dispatchAt() that no successor was named, so the same event may open another
        // tutorial. True only says that one was named: open() may still have refused it.
        if (next.empty()) return false;
        // A window naming itself as its next one is not shown again at once.
        if (next != name) open(next, false);
        return true;
    }
    ENG_ASSERT_MSG(tutorial, "tutorial");
    // A window other than the current one is just taken down: no counter moves and no successor
    // opens.
    IntrusivePtr<Tutorial> keep(tutorial);
    tutorial->exit();
    tutorial->removeFromParent();
    return true;
}

bool TutorialManager::dispatch(const std::string& event, const ParamCollection*)
{
    return dispatchAt(event, 0);
}

bool TutorialManager::dispatchAt(const std::string& event, int depth)
{
    // While switched off, events do not close a window that is already up either.
    if (!_enabled) return false;
    ensureLoaded();
    if (depth >= kMaxDispatchDepth)
    {
        eng::log("TutorialManager: event [%s] reopened tutorials %d times in a row; it stops here",
                 event.c_str(), depth);
        return false;
    }
    bool reacted = false;
    if (_current)
    {
        eng::Scene* scene = runningScene();
        const auto info = _tutorials.find(_current->getName());
        // A window whose name is not in the table has no forced flag to consult and is left up.
        const bool allowed = info == _tutorials.end() || isAllowed(info->second);
        // A window that left the screen, or one the player has switched off since, goes.
        if (!_current->isRunning() || !scene || _current->getScene() != scene || !allowed)
        {
            // This may open the successor at once, so _current is tested again below, and the
            // event is then matched against the new window.
            close(_current.ptr());
            reacted = true;
        }
    }
    if (!_current)
    {
        const auto [first, last] = _run.equal_range(event);
        // The first tutorial that accepts wins; those that are used up, waiting for another or
        // switched off are passed over. A delayed one also ends the search, although _current
        // stays empty until its timer fires.
        for (auto it = first; it != last; ++it)
            if (open(it->second, false)) return true;
        return reacted;
    }
    const auto [first, last] = _close.equal_range(event);
    for (auto it = first; it != last; ++it)
    {
        if (it->second != _current->getName()) continue;
        // Lets one event close a window and open another. If it is listed to close A and to run B,
        // this pass closes A and the nested one finds no window and opens B. The nested answer is
        // not needed, as the closing already counts as a reaction. Returning right after also
        // leaves the loop before _current, now possibly null, is read again.
        if (!close(_current.ptr())) dispatchAt(event, depth + 1);
        return true;
    }
    return reacted;
}
