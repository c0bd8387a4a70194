/*
 * Builds two versions of the window shown before a level is launched, with its prices, rewards and
 * the normal and hard modes. Both turn level data and the player's progress into macros, load a
 * layout that uses them and then adjust the loaded nodes. The first version adds a preview
 * picture, reward stars and a tap catcher; the second keeps a current mode and shows the matching
 * groups. Neither starts the level itself: the launch buttons get an empty callback here, which
 * leaves them to the map on the directory stack. Closing runs an event of the layout and removes
 * the window directly if that event does not run.
 */
#include "TowerDefenseBase/scenes/map/LaunchLevelLayer.h"

#include "TowerDefenseBase/support/LevelParams.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Config.h"
#include "ml/ImageManager.h"
#include "ml/Language.h"
#include "ml/MenuItem.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/FileUtils.h"
#include "engine/Menu.h"
#include "engine/RenderTexture.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <sstream>
#include <vector>

namespace
{

// The low order puts the catcher beneath the window's other children, so their buttons come first;
// the scale spreads a small square far past the screen edges.
constexpr int kTapCatcherZOrder = -9999;
constexpr float kTapCatcherScale = 10000.f;

std::string yesNo(bool value)
{
    return value ? "yes" : "no";
}

std::string number(int value)
{
    return std::to_string(value);
}

// Price text for a mode. A free level gives "0" whatever amount was filled in, and the starting
// values cover a lookup that writes nothing.
std::string costOf(int level, int mode)
{
    int type = LevelParams::kFree;
    int amount = 0;
    LevelParams::shared()->getPayForLevel(level, mode, type, amount);
    return number(type == LevelParams::kFree ? 0 : amount);
}

// Levels are counted from 0 in the code and from 1 on screen: level 4 is captioned with 5.
std::string caption(int level)
{
    return Language::shared()->string("gamechoose_level") + " " + number(level + 1);
}

// The common macros of both windows (prices, rewards and the caption).
macros::Temporal::Pairs commonMacros(int level)
{
    // The last argument of these lookups is the mode, 1 for normal and 2 for hard.
    LevelParams* params = LevelParams::shared();
    return {
        {"cost_normalmode", costOf(level, 1)},
        {"cost_hardmode", costOf(level, 2)},
        {"gold_normalmode", number(params->getAwardGold(level, 3, 1))},
        {"gold_hardmode", number(params->getAwardGold(level, 1, 2))},
        {"tickets_normalmode", number(params->getTickets(level, 1))},
        {"tickets_hardmode", number(params->getTickets(level, 2))},
        {"preview_caption", caption(level)},
    };
}

// Splits at commas and drops empty pieces, so "a,,b" gives two points. The text of a single point
// must therefore contain no comma.
std::vector<eng::Vec2> pointList(const std::string& text)
{
    std::vector<eng::Vec2> points;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ','))
        if (!item.empty()) points.push_back(strToPoint(item));
    return points;
}

// The actions passed in capture the window by raw pointer, so the listener is tied to that window
// in the scene graph instead of having a fixed priority of its own. It reacts to the release of
// the key, not to the press.
void onBackKey(eng::Node* owner, std::function<void()> action)
{
    auto* listener = eng::EventListenerKeyboard::create();
    listener->onKeyReleased = [action](eng::KeyCode key, eng::Event*)
    {
        if (key == eng::KeyCode::BACK) action();
    };
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                               owner);
}

} // namespace

namespace launchwindow
{

// Lays a barely visible button under the whole window, so that a tap beside the window's own
// controls closes it.
void addTapCatcher(LayerExt* window)
{
    IntrusivePtr<mlMenuItem> item =
        mlMenuItem::create("images/square.png", "images/square.png", MenuCallback());
    if (!item) return;
    // Opacity 1 out of 255 cannot be noticed, yet the images are not fully transparent.
    for (eng::Node* image : {item->getNormalImage(), item->getSelectedImage()})
        if (image) image->setOpacity(1);
    item->setScale(kTapCatcherScale);
    item->useScaleEffect(false);
    item->setSound("");
    LayerExt* raw = window;
    item->setCallback(
        [raw](eng::Ref*)
        {
            // Closing can remove the window that owns the menu whose callback is running; this
            // reference delays its destruction until the callback ends.
            IntrusivePtr<LayerExt> keep(raw);
            // The layout's "onexit" event gets the first chance to close the window, with an
            // animation for instance; direct removal is the fallback.
            if (!raw->runEvent("onexit")) raw->removeFromParent();
        });
    eng::Menu* menu = eng::Menu::create({item.ptr()});
    menu->setPosition(eng::Vec2::ZERO);
    menu->setName("tapcatcher");
    window->addChild(menu, kTapCatcherZOrder);
}

void applyLeaderboardsPath(NodeExt* ext)
{
    // A layout without the parameter gets a placeholder path, and if no node answers to it nothing
    // is changed.
    const std::string path = ext->getParamCollection().get("pathto_leaderboards", "unknowpath");
    if (eng::Node* node = ext->getChildByPath(path))
        node->setVisible(Config::shared()->get<bool>("useLeaderboards"));
}

} // namespace launchwindow

// ---- First version
// -----------------------------------------------------------------------------------------------

IntrusivePtr<LaunchLevelLayer> LaunchLevelLayer::create(int level)
{
    auto layer = make_intrusive<LaunchLevelLayer>();
    return layer->init(level) ? layer : nullptr;
}

bool LaunchLevelLayer::init(int level)
{
    if (!LayerExt::init()) return false;
    _level = level;
    LevelParams* params = LevelParams::shared();
    macros::Temporal::Pairs pairs = commonMacros(level);
    // Values that just this version's layout uses. The exclusion text is fixed to empty for the
    // normal mode and read from the level parameters for the hard one.
    pairs.insert(pairs.end(), {
                                  {"gear_normalmode", number(params->getStartGear(level, 1))},
                                  {"gear_hardmode", number(params->getStartGear(level, 2))},
                                  {"waves_normalmode", number(params->getWaveCount(level, 1))},
                                  {"waves_hardmode", number(params->getWaveCount(level, 2))},
                                  {"lives_normalmode", number(params->getLives(level, 1))},
                                  {"lives_hardmode", number(params->getLives(level, 2))},
                                  {"exclude_normalmode", ""},
                                  {"exclude_hardmode", params->getExclude(level, 2)},
                              });
    {
        // The scope must stay open during the load, when the layout uses the macros. The steps
        // after it need the loaded nodes and parameters instead.
        macros::Temporal scope(pairs);
        if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
            eng::log("LaunchLevelLayer: layout [%s] is missing", kLayout);
        NodeExt::load(kLayout);
    }
    launchwindow::applyLeaderboardsPath(this);
    launchwindow::addTapCatcher(this);

    // The layout may set the size of the picture; otherwise it is 280 by 270.
    const eng::Vec2 previewSize = getParamCollection().isExist("previewSize")
                                      ? strToPoint(getParamCollection().get("previewSize"))
                                      : eng::Vec2(280.f, 270.f);
    // File numbers start at 1: level 0 uses map1.jpg.
    const std::string preview = "images/maps/map" + number(level + 1) + ".jpg";
    for (const char* path : {"preview", "preview2"})
        if (eng::Node* holder = getChildByPath(path))
        {
            IntrusivePtr<eng::Sprite> image = ImageManager::sprite(preview);
            const eng::Size size = image->getContentSize();
            // Guards the divisions below against an empty picture. The axes are scaled separately,
            // so the picture fills the area exactly but may be stretched: 560 by 270 gets the
            // scales 0.5 and 1 at the default size.
            if (size.width > 0.f && size.height > 0.f)
            {
                image->setScaleX(previewSize.x / size.width);
                image->setScaleY(previewSize.y / size.height);
            }
            holder->addChild(image.ptr(), -1);
        }

    buildStars();

    // Compares an index from 0 with a count: with 3 levels passed, levels 0 to 2 offer the hard
    // mode and level 3 shows the lock.
    const bool passed = level < UserData::shared()->level_getCountPassed();
    if (eng::Node* hard = getChildByPath("hard")) hard->setVisible(passed);
    if (eng::Node* lock = getChildByPath("hard_lock")) lock->setVisible(!passed);

    IntrusivePtr<LaunchLevelLayer> self(this);
    onBackKey(this,
              [this]()
              {
                  IntrusivePtr<LaunchLevelLayer> keep(this);
                  if (!runEvent("onexit")) removeFromParent();
              });
    // Run last, so that the event finds the preview, the stars and the lock already in place.
    runEvent("onenter");
    return true;
}

// Places the reward stars of both modes: three for normal, and as many as the level parameters
// give for hard. If either group is missing, neither gets stars.
void LaunchLevelLayer::buildStars()
{
    auto* normal = dynamic_cast<NodeExt*>(getChildByPath("normal"));
    auto* hard = dynamic_cast<NodeExt*>(getChildByPath("hard"));
    if (!normal || !hard)
    {
        eng::log("LaunchLevelLayer: [%s] lacks the groups [normal] and [hard]; no reward stars", kLayout);
        return;
    }
    const std::string image = normal->getParamCollection().get("starimage");
    const int starsN = 3;
    const int starsH = LevelParams::shared()->getMaxStars(_level, 2);
    // The parameter name contains the number of stars, and its list must hold exactly that many
    // points. With 2 hard stars the group "hard" needs a "star2" of two points, or the assertion
    // below fails.
    const std::vector<eng::Vec2> normalPoints = pointList(normal->getParamCollection().get("star3"));
    const std::vector<eng::Vec2> hardPoints =
        pointList(hard->getParamCollection().get("star" + number(starsH)));
    ENG_ASSERT_MSG(static_cast<int>(normalPoints.size()) == starsN, "normal.size() == starsN");
    ENG_ASSERT_MSG(static_cast<int>(hardPoints.size()) == starsH, "hard.size() == starsH");
    auto place = [&image](NodeExt* group, const std::vector<eng::Vec2>& points)
    {
        eng::Node* stars = group->getChildByPath("stars");
        // A group without a "stars" node is left as it is.
        if (!stars) return;
        for (const eng::Vec2& point : points)
        {
            IntrusivePtr<eng::Sprite> star = ImageManager::sprite(image);
            ENG_ASSERT_MSG(star, "star");
            star->setPosition(point);
            stars->addChild(star.ptr());
        }
    };
    place(normal, normalPoints);
    place(hard, hardPoints);
}

MenuCallback LaunchLevelLayer::get_callback_by_description(const std::string& description)
{
    if (description == "close")
        return [this](eng::Ref*)
        {
            IntrusivePtr<LaunchLevelLayer> keep(this);
            if (!runEvent("onexit")) removeFromParent();
        };
    // The map on the directory stack answers the rest.
    return MenuCallback();
}

// ---- Second version
// ----------------------------------------------------------------------------------------------

IntrusivePtr<LaunchLevelLayer2> LaunchLevelLayer2::create(int level, bool survival)
{
    auto layer = make_intrusive<LaunchLevelLayer2>();
    return layer->init(level, survival) ? layer : nullptr;
}

bool LaunchLevelLayer2::init(int level, bool survival)
{
    if (!LayerExt::init()) return false;
    // The mode is 1 for normal, 2 for hard and 3 for survival.
    _mode = survival ? 3 : 1;
    _level = level;
    Config* config = Config::shared();
    // Set directly rather than in a temporary scope, so these values stay defined after the load.
    for (const auto& [name, value] : commonMacros(level))
        macros::set(name, value);
    macros::set("levelindex", number(level + 1));
    macros::set("use_fuel", yesNo(config->get<bool>("useFuel")));
    macros::set("unuse_fuel", yesNo(!config->get<bool>("useFuel")));
    // Heroes need both the option and a level index that has reached the minimum: with a minimum
    // of 5, index 5 is the first to have them.
    macros::set("with_heroes",
                yesNo(config->get<int>("minLevelHero") <= level && config->get<bool>("useHero")));
    UserData* user = UserData::shared();
    const int won = user->level_getScoresByIndex(level);
    const int starsN = LevelParams::shared()->getMaxStars(level, 1);
    // Writes "no" as well as "yes", because values left by a window opened earlier would otherwise
    // show through. With 2 of 3 stars won, the macros for stars 1 to 3 become yes, yes, no.
    for (int k = 1; k <= starsN; ++k)
        macros::set("star" + number(k) + "_visible", yesNo(k <= won));
    // Needs a stored star count of 3 or more.
    macros::set("starhard_visible", yesNo(user->get<int>(UserDataKey::levelStars(level), 0) > 2));

    const char* layout = survival ? kSurvivalLayout : kLayout;
    if (!eng::FileUtils::getInstance()->isFileExist(layout))
        eng::log("LaunchLevelLayer2: layout [%s] is missing", layout);
    NodeExt::load(layout);
    fetch();
    onBackKey(this, [this]() { disappearance(); });
    runEvent("appearance");
    return true;
}

void LaunchLevelLayer2::onEnter()
{
    LayerExt::onEnter();
    fetch();
}

// Brings the visible groups in line with _mode and must follow every change of it. In survival
// mode neither comparison holds, so the normal and hard nodes are hidden; nodes the layout lacks
// are skipped.
void LaunchLevelLayer2::fetch()
{
    auto show = [this](const char* path, bool visible)
    {
        if (eng::Node* node = getChildByPath(path)) node->setVisible(visible);
    };
    show("normal", _mode == 1);
    show("caption/normal", _mode == 1);
    show("hard", _mode == 2);
    show("caption/hard", _mode == 2);
}

// Switches the window between normal and hard without loading it again; the macros already carry
// the values of both modes.
void LaunchLevelLayer2::cb_gamemode(bool hard)
{
    _mode = hard ? 2 : 1;
    fetch();
}

void LaunchLevelLayer2::disappearance()
{
    // The event or the removal may release the last other reference to the window, so it is held
    // until the method returns.
    IntrusivePtr<LaunchLevelLayer2> keep(this);
    if (!runEvent("disappearance")) removeFromParent();
}

MenuCallback LaunchLevelLayer2::get_callback_by_description(const std::string& description)
{
    if (description == "normal") return [this](eng::Ref*) { cb_gamemode(false); };
    if (description == "hard") return [this](eng::Ref*) { cb_gamemode(true); };
    if (description == "close") return [this](eng::Ref*) { disappearance(); };
    // Names the window does not know go to the map below it on the directory stack.
    if (description == "pushgame_normalmode" || description == "pushgame_hardmode" ||
        description == "pushgame_survivalmode")
        return MenuCallback();
    return LayerExt::get_callback_by_description(description);
}

// The drawing pass without the blur choice; going through visit() here would select the blur
// branch again.
void LaunchLevelLayer2::visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform,
                                     uint32_t flags)
{
    LayerExt::visit(renderer, transform, flags);
}

void LaunchLevelLayer2::visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
                              uint32_t parentFlags)
{
    if (getIsUseBlur())
        visitWithBlur(renderer, parentTransform, parentFlags);
    else
        LayerExt::visit(renderer, parentTransform, parentFlags);
}
