/*
 * Applies textual layout properties to live engine nodes. A name is looked up to a numeric id, the
 * value is macro-expanded, and the id is offered in turn to the node's own extension, to the
 * handlers registered for it and to a built-in switch; the first to answer true ends the search.
 * What was not taken by id gets one more try, by name, at the node extension. The name and handler
 * tables are process-wide, so names and handlers must be booked before the layouts that rely on
 * them are applied. True means the property was taken, not that it changed anything.
 */
#include "ml/loadxml/xmlProperties.h"

#include "ml/CustomShadersCache.h"
#include "ml/ImageManager.h"
#include "ml/Language.h"
#include "ml/LayerExt.h"
#include "ml/NodeExt.h"
#include "ml/ParamCollection.h"
#include "ml/Text.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Action.h"
#include "engine/Diagnostics.h"
#include "engine/Label.h"
#include "engine/MenuItem.h"
#include "engine/ProgressTimer.h"
#include "engine/ShaderProgram.h"
#include "engine/Slider.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace xmlLoader
{

namespace
{

// Both directions are stored so that either lookup is a plain map search; whoever adds a pair has
// to write both maps. When two names share an id, byId keeps the one written last.
struct Names
{
    std::map<std::string, int> byName;
    std::map<int, std::string> byId;
};

// The lambda fills the table on the first call, whoever makes it. A bookProperty call during the
// static initialisation of another source file therefore finds the framework names already in
// place, and they cannot overwrite its entry later.
Names& names()
{
    static Names table = []
    {
        Names t;
        const std::pair<const char*, int> framework[] = {
            {"type", kType},
            {"pos", kPos},
            {"x", kPosX},
            {"y", kPosY},
            {"scale", kScale},
            {"rotation", kRotation},
            {"strech", kStrech},
            {"size", kSize},
            {"visible", kVisible},
            {"z", kLocalZ},
            {"globalzorder", kGlobalZ},
            {"center", kCenter},
            {"tag", kTag},
            {"cascadecolor", kCascadeColor},
            {"cascadeopacity", kCascadeOpacity},
            {"name", kName},
            {"image", kImage},
            {"blending", kBlending},
            {"textureparameter", kTextureParameter},
            {"texturerect", kTextureRect},
            {"opacity", kOpacity},
            {"color", kColor},
            {"animation", kAnimation},
            {"imageN", kImageNormal},
            {"imageS", kImageSelected},
            {"imageD", kImageDisabled},
            {"text", kText},
            {"font", kFont},
            {"fontttf", kFontTTF},
            {"fontsize", kFontSize},
            {"textwidth", kTextWidth},
            {"textalign", kTextAlign},
            {"enableshadow", kEnableShadow},
            {"disableshadow", kDisableShadow},
            {"enableoutline", kEnableOutline},
            {"disableoutline", kDisableOutline},
            {"enableglow", kEnableGlow},
            {"disableglow", kDisableGlow},
            {"callback", kMenuCallBack},
            {"enabled", kEnabled},
            {"scale_effect", kScaleEffect},
            {"sound", kSound},
            {"path", kPath},
            {"template", kTemplate},
            {"cols", kAlignCols},
            {"alignstartpos", kAlignStartPosition},
            {"gridsize", kGridSize},
            {"scissorrect", kScissorRect},
            {"scissorenabled", kScissorEnabled},
            {"scrollenabled", kScrollEnabled},
            {"allowscrollbyx", kAllowScrollByX},
            {"allowscrollbyy", kAllowScrollByY},
            {"mousescrollenabled", kMouseScrollEnabled},
            {"mousescrollspeed", kMouseScrollSpeed},
            {"progresstype", kProgressType},
            {"percent", kPercent},
            {"midpoint", kMidPoint},
            {"barchangerate", kBarChangeRate},
            {"useblur", kUseBlur},
            {"progressimage", kProgressImage},
            {"shaderprogram", kShaderProgram},
        };
        for (const auto& [name, id] : framework)
        {
            t.byName[name] = id;
            t.byId[id] = name;
        }
        return t;
    }();
    return table;
}

// Handlers per id in order of registration, which is also the order in which setProperty asks
// them. Built on first use, so registration works during static initialisation too.
std::map<int, std::vector<PropertyHandler>>& extraHandlers()
{
    static std::map<int, std::vector<PropertyHandler>> handlers;
    return handlers;
}

// Prints a line once per run, keyed by its whole text: the same message about a node of another
// name is a new line. A line dropped because its level is off is not remembered, so it can still
// appear once that level is switched on.
void logOnce(const std::string& line, eng::LogLevel level = eng::LogLevel::warning)
{
    static std::set<std::string> logged;
    if (!eng::logEnabled(level)) return;
    if (logged.insert(line).second) eng::logLine(line, level);
}

// Clamps before narrowing: 300 becomes 255 and -5 becomes 0, where a bare cast would wrap 300
// round to 44.
uint8_t toByte(int value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// The frame of that name when the image manager knows one, else null.
eng::SpriteFrame* registeredFrame(const std::string& name)
{
    return ImageManager::shared()->spriteFrame(name);
}

// A registered frame takes precedence over an image file of the same name; the name is treated as
// a texture path only when the image manager has no such frame.
void setSpriteImage(eng::Sprite* sprite, const std::string& name)
{
    if (eng::SpriteFrame* frame = registeredFrame(name))
        sprite->setSpriteFrame(frame);
    else
        sprite->setTexture(name);
}

// A sprite of a registered frame, else of the image file; null (logged by the texture cache) when neither.
eng::Sprite* partSprite(const std::string& name)
{
    if (eng::SpriteFrame* frame = registeredFrame(name)) return eng::Sprite::createWithSpriteFrame(frame);
    return eng::Sprite::create(name);
}

// The two reserved words are matched first, so a custom shader cannot be reached under the name
// "grayscale" or "default".
bool applyShader(eng::Node* node, const std::string& value)
{
    eng::ShaderProgram* program = nullptr;
    if (value == "grayscale")
        program = eng::ShaderProgram::getGrayscale();
    else if (value == "default")
        program = eng::ShaderProgram::getDefault();
    else
        program = CustomShadersCache::shared()->program(value);
    if (!program)
    {
        // The node keeps the program it had. The property still counts as handled, so this message
        // is not followed by a second one about an undispatched property.
        eng::log("cannot create GL shader program by name or path: [%s]", value.c_str());
        return true;
    }
    node->setShaderProgram(program);
    return true;
}

// The kind of font is chosen by finding the extension anywhere in the value, not just at its end,
// and ".fnt" is tested first. "fonts/main.ttf" is a TTF font, while plain "Arial" has neither
// extension and is passed on as a system font name.
bool setFont(Text* text, const std::string& value)
{
    if (value.find(".fnt") != std::string::npos)
        text->setBMFontFilePath(value);
    else if (value.find(".ttf") != std::string::npos)
        text->setTTFFontName(value);
    else
        text->setSystemFontName(value);
    return true;
}

// Expects a non-null node and a value that is already macro-expanded. True stops the caller from
// logging the property as not dispatched, so cases return it even when the value could not be
// used; false says that this kind of node has no use for the id.
bool applyBuiltin(eng::Node* node, int id, const std::string& value)
{
    // The common properties of every node need no cast; the rest cast only to the kinds they care about.
    switch (id)
    {
    // Taken without touching the node, which keeps the attribute out of the log of undispatched
    // properties.
    case kType:
        return true;
    case kPos:
        node->setPosition(strToPoint(value));
        return true;
    case kPosX:
        node->setPositionX(strToFloat(value));
        return true;
    case kPosY:
        node->setPositionY(strToFloat(value));
        return true;
    case kScale:
        // The letter x tells the two forms apart: "2x0.5" scales by 2 horizontally and 0.5
        // vertically, while "1.5" scales both axes alike.
        if (value.find('x') != std::string::npos)
        {
            const eng::Vec2 scale = strToPoint(value);
            node->setScale(scale.x, scale.y);
        }
        else
            node->setScale(strToFloat(value));
        return true;
    case kRotation:
        node->setRotation(strToFloat(value));
        return true;
    case kStrech:
        strechNode(node, strToStrech(value));
        return true;
    case kSize:
        node->setContentSize(strToSize(value));
        return true;
    case kVisible:
        node->setVisible(strToBool(value));
        return true;
    case kLocalZ:
        node->setLocalZOrder(strToInt(value));
        return true;
    case kGlobalZ:
        node->setGlobalZOrder(static_cast<float>(strToInt(value)));
        return true;
    case kCenter:
        node->setAnchorPoint(strToPoint(value));
        return true;
    case kTag:
        node->setTag(strToInt(value));
        return true;
    case kCascadeColor:
        node->setCascadeColorEnabled(strToBool(value));
        return true;
    case kCascadeOpacity:
        node->setCascadeOpacityEnabled(strToBool(value));
        return true;
    case kName:
        node->setName(value);
        return true;
    case kOpacity:
        node->setOpacity(toByte(strToInt(value)));
        return true;
    case kColor:
        node->setColor(strToColor3B(value));
        return true;
    case kAnimation:
        // The smart pointer keeps the new action alive across the runAction call. A value that
        // builds no action is logged but still counts as handled.
        if (IntrusivePtr<eng::Action> action = load_action(value))
            node->runAction(action.ptr());
        else
            logOnce("xmlLoader: cannot build the animation [" + value + "] of node [" + node->getName() +
                    "]");
        return true;
    case kShaderProgram:
        return applyShader(node, value);
    default:
        break;
    }

    // A cast gives null when the node is of another kind, and the cases below choose by testing
    // these pointers. Where a case tests several, the first match wins, so the order of the tests
    // matters.
    auto* sprite = dynamic_cast<eng::Sprite*>(node);
    auto* progress = dynamic_cast<eng::ProgressTimer*>(node);
    auto* slider = dynamic_cast<eng::Slider*>(node);
    auto* menuItem = dynamic_cast<eng::MenuItem*>(node);
    auto* menuItemSprite = dynamic_cast<eng::MenuItemSprite*>(node);
    auto* label = dynamic_cast<eng::Label*>(node);
    auto* text = dynamic_cast<Text*>(node);

    switch (id)
    {
    case kImage:
        if (sprite)
            setSpriteImage(sprite, value);
        else if (progress)
            progress->setSprite(ImageManager::sprite(value).ptr());
        else if (slider)
            slider->setBarSprite(partSprite(value));
        return true; // other nodes: ignored
    case kBlending:
        ENG_ASSERT_MSG(sprite || progress, "sprite || progress");
        // A progress timer passes the blending on to its inner sprite. The image therefore has to
        // be applied before the blending: with no sprite yet, the value is dropped and the
        // property still counts as handled.
        if (sprite)
            sprite->setBlendFunc(strToBlendFunc(value));
        else if (progress->getSprite())
            progress->getSprite()->setBlendFunc(strToBlendFunc(value));
        return true;
    case kTextureParameter:
        // The sprite must already have its texture, so the image comes first. The repeat mode is
        // set on the texture object itself, which means that other sprites drawing from the same
        // texture are affected too.
        ENG_ASSERT_MSG(sprite && sprite->getTexture(), "sprite && sprite->getTexture()");
        if (value == "repeat")
            sprite->getTexture()->setRepeatNearestTexParameters();
        else
            logOnce("xmlLoader: textureparameter [" + value + "] is not known (only \"repeat\" is)");
        return true;
    case kTextureRect:
        ENG_ASSERT_MSG(sprite && sprite->getTexture(), "sprite && sprite->getTexture()");
        sprite->setTextureRect(strToRect(value));
        return true;
    case kImageNormal:
    case kImageSelected:
    case kImageDisabled:
        ENG_ASSERT_MSG(menuItem || slider, "menuitem || slider");
        // On a slider the three images dress the ball: normal, pressed and disabled. On a menu
        // item they are the images of the item's states.
        if (slider)
        {
            if (id == kImageNormal)
                slider->setBallNormalSprite(partSprite(value));
            else if (id == kImageSelected)
                slider->setBallPressedSprite(partSprite(value));
            else
                slider->setBallDisabledSprite(partSprite(value));
            return true;
        }
        // A menu item that is not built from sprites has no place for state images, so the
        // property is reported as not handled.
        if (!menuItemSprite) return false;
        if (id == kImageNormal)
            menuItemSprite->setNormalImage(ImageManager::sprite(value).ptr());
        else if (id == kImageSelected)
            menuItemSprite->setSelectedImage(ImageManager::sprite(value).ptr());
        else
            menuItemSprite->setDisabledImage(ImageManager::sprite(value).ptr());
        return true;
    case kText:
    {
        ENG_ASSERT_MSG(menuItem || text, "menuitem || text");
        // Macros are expanded a second time here because the localised string may contain marks of
        // its own. The first pass, in setProperty, only resolved the value that serves as the
        // language key.
        const std::string localised = macros::parse(Language::shared()->string(value));
        if (text)
        {
            // The source string is the value before localisation, the shown string the result
            // after it; the two have to be set together to stay in step.
            text->setSourceString(value);
            text->setString(localised);
            return true;
        }
        if (auto* labelItem = dynamic_cast<eng::MenuItemLabel*>(node))
        {
            labelItem->setString(localised);
            return true;
        }
        return false;
    }
    case kFont:
        ENG_ASSERT_MSG(menuItem || text, "menuitem || text");
        // A menu item passes the assertion but has no font to set here, so it answers false.
        return text ? setFont(text, value) : false;
    case kFontTTF:
        if (text)
        {
            text->setTTFFontName(value);
            return true;
        }
        return false;
    case kFontSize:
        if (text)
        {
            text->setFontSize(strToInt(value));
            return true;
        }
        return false;
    case kTextWidth:
        ENG_ASSERT_MSG(text, "text");
        text->setWidth(strToFloat(value));
        return true;
    case kTextAlign:
        if (!label) return false;
        // Values other than "center" and "right", a misspelt or empty one included, give left
        // alignment.
        label->setHorizontalAlignment(value == "center"  ? eng::TextHAlignment::CENTER
                                      : value == "right" ? eng::TextHAlignment::RIGHT
                                                         : eng::TextHAlignment::LEFT);
        return true;
    case kEnableShadow:
    {
        if (!label) return false;
        // A parameter left out of the value takes the default given here: with only a colour
        // named, the shadow keeps the offset 2x-2 and a blur radius of 0.
        const ParamCollection params(value);
        label->enableShadow(strToColor4B(params.get("color", "000000FF")),
                            strToSize(params.get("offset", "2x-2")), strToInt(params.get("blurradius", "0")));
        return true;
    }
    case kDisableShadow:
        if (!label) return false;
        label->disableShadow();
        return true;
    case kEnableOutline:
    {
        if (!label) return false;
        // Read like the shadow's parameters: naming only a width of 3 gives an outline of 3 in the
        // default colour 000000FF.
        const ParamCollection params(value);
        label->enableOutline(strToColor4B(params.get("color", "000000FF")),
                             strToInt(params.get("width", "1")));
        return true;
    }
    case kDisableOutline:
        if (!label) return false;
        label->disableOutline();
        return true;
    case kEnableGlow:
        if (!label) return false;
        label->enableGlow(strToColor4B(value));
        return true;
    case kDisableGlow:
        if (!label) return false;
        label->disableGlow();
        return true;
    case kMenuCallBack:
    {
        ENG_ASSERT_MSG(menuItem || slider, "menuitem || slider");
        // Nobody knowing the description leaves the item without a callback.
        MenuCallback callback = resolveCallback(value);
        if (callback)
        {
            if (menuItem)
                menuItem->setCallback(callback);
            else
                slider->setChangeCallback(callback);
        }
        return true;
    }
    case kEnabled:
        if (menuItem)
            menuItem->setEnabled(strToBool(value));
        else if (slider)
            slider->setEnabled(strToBool(value));
        else
            return false;
        return true;
    case kScaleEffect:
    case kSound:
        // The engine's items have neither; the framework's menu item registers a handler for both.
        ENG_ASSERT_MSG(menuItem, "menuitem");
        return false;
    case kAlignCols:
    case kAlignStartPosition:
    case kGridSize:
    case kScissorRect:
    case kScissorEnabled:
    case kScrollEnabled:
    case kAllowScrollByX:
    case kAllowScrollByY:
    case kMouseScrollEnabled:
    case kMouseScrollSpeed:
    {
        // Reached only when no scroll menu handler took it.
        ScrollMenuAdapter* adapter = getScrollMenuAdapter();
        // Only checks that the layout put the property on a scroll menu. The answer is false even
        // then, because this table has no means of applying it.
        ENG_ASSERT_MSG(adapter && adapter->isScrollMenu(node), "scrollmenu");
        return false;
    }
    case kProgressType:
        if (!progress) return false;
        // Only the exact word "radial" selects the radial type; other text, an empty value
        // included, gives a bar.
        progress->setType(value == "radial" ? eng::ProgressTimer::Type::RADIAL
                                            : eng::ProgressTimer::Type::BAR);
        return true;
    case kPercent:
        // A progress timer keeps the fraction, while a slider takes a whole number, so the value
        // is converted for it.
        if (progress)
            progress->setPercentage(strToFloat(value));
        else if (slider)
            slider->setPercent(floatToInt(strToFloat(value)));
        else
            return false;
        return true;
    case kMidPoint:
        if (!progress) return false;
        progress->setMidpoint(strToPoint(value));
        return true;
    case kBarChangeRate:
        if (!progress) return false;
        progress->setBarChangeRate(strToPoint(value));
        return true;
    case kUseBlur:
    {
        auto* blur = dynamic_cast<LayerBlur*>(node);
        ENG_ASSERT_MSG(blur, "dynamic_cast<LayerBlur*>(node)");
        blur->setIsUseBlur(strToBool(value));
        return true;
    }
    case kProgressImage:
        ENG_ASSERT_MSG(slider, "slider");
        slider->setProgressBarSprite(partSprite(value));
        return true;
    // Ids that are named in the table but have no case, such as kPath, end here together with
    // kUnknownProperty and the ids booked by game classes.
    default:
        return false;
    }
}

} // namespace

// An unknown name becomes id 0 and still goes through the whole search by id, so a node extension
// may see id 0 first and the name afterwards.
bool setProperty(eng::Node* node, const std::string& name, const std::string& value)
{
    if (name == "template") return false;
    if (setProperty(node, strToPropertyType(name), value)) return true;
    // The other overload expands only its own copy of the value, so the raw text has to be
    // expanded again for this call.
    if (auto* ext = dynamic_cast<NodeExt*>(node)) return ext->setProperty(name, macros::parse(value));
    return false;
}

// The order of the three stages lets a node extension override a registered handler, and a handler
// override the built-in table. A stage that answers false passes the property on.
bool setProperty(eng::Node* node, int id, const std::string& rawValue)
{
    ENG_ASSERT_MSG(node, "node");
    const std::string value = macros::parse(rawValue);
    if (auto* ext = dynamic_cast<NodeExt*>(node))
        if (ext->setProperty(id, value)) return true;

    auto it = extraHandlers().find(id);
    if (it != extraHandlers().end())
    {
        // A copy: a handler may register others.
        const std::vector<PropertyHandler> handlers = it->second;
        // Asked in order of registration until one answers true. If all decline, the built-in
        // table still gets its turn.
        for (const PropertyHandler& handler : handlers)
            if (handler(node, id, value)) return true;
    }

    if (applyBuiltin(node, id, value)) return true;
    // Developer chatter: most of these are properties a node kind simply ignores.
    logOnce("property with name[" + toStr(id) + "] not dispathed node by name[" + node->getName() + "]",
            eng::LogLevel::debug);
    return false;
}

// Writes both maps, so the id resolves back to this name, replacing an earlier name booked under
// the same id.
void bookProperty(const std::string& name, int id)
{
    Names& t = names();
    t.byName[name] = id;
    t.byId[id] = name;
}

int strToPropertyType(const std::string& name)
{
    const Names& t = names();
    auto it = t.byName.find(name);
    return it == t.byName.end() ? kUnknownProperty : it->second;
}

std::string propertyTypeToStr(int id)
{
    const Names& t = names();
    auto it = t.byId.find(id);
    return it == t.byId.end() ? std::string() : it->second;
}

// Appends to the handlers the id already has instead of replacing them. An empty function is
// ignored, since calling it during dispatch would throw.
void registerPropertyHandler(int id, PropertyHandler handler)
{
    if (handler) extraHandlers()[id].push_back(std::move(handler));
}

// Drops the handlers of the id whoever registered them, after which the built-in table answers for
// it. A dispatch already under way works on its own copy and is not disturbed.
void unregisterPropertyHandlers(int id)
{
    extraHandlers().erase(id);
}

} // namespace xmlLoader
