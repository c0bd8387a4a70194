#pragma once
// Layout properties: names map to numeric ids shared with the node extensions (which see every property
// first), and the loader's own table applies the framework ids to engine nodes. Game classes book their own
// names with ids from kUserProperties upwards.

#include <functional>
#include <string>

namespace eng
{
class Node;
}

namespace xmlLoader
{

enum PropertyId
{
    kUnknownProperty = 0,
    kType = 20,
    kPos = 21,
    kPosX = 22,
    kPosY = 23,
    kScale = 24,
    kRotation = 25,
    kStrech = 26,
    kSize = 27,
    kVisible = 28,
    kLocalZ = 29,
    kGlobalZ = 30,
    kCenter = 31,
    kTag = 32,
    kCascadeColor = 33,
    kCascadeOpacity = 34,
    kName = 35,
    kImage = 36,
    kBlending = 37,
    kTextureParameter = 38,
    kTextureRect = 39,
    kOpacity = 40,
    kColor = 41,
    kAnimation = 42,
    kImageNormal = 43,
    kImageSelected = 44,
    kImageDisabled = 45,
    kText = 46,
    kFont = 47,
    kFontTTF = 49,
    kFontSize = 50,
    kTextWidth = 51,
    kTextAlign = 52,
    kEnableShadow = 53,
    kDisableShadow = 54,
    kEnableOutline = 55,
    kDisableOutline = 56,
    kEnableGlow = 57,
    kDisableGlow = 58,
    kMenuCallBack = 59,
    kEnabled = 60,
    kScaleEffect = 61,
    kSound = 62,
    kPath = 63,
    kTemplate = 64,
    kAlignCols = 65,
    kAlignStartPosition = 66,
    kGridSize = 67,
    kScissorRect = 68,
    kScissorEnabled = 69,
    kScrollEnabled = 70,
    kAllowScrollByX = 71,
    kAllowScrollByY = 72,
    kMouseScrollEnabled = 73,
    kMouseScrollSpeed = 74,
    kProgressType = 76,
    kPercent = 77,
    kMidPoint = 78,
    kBarChangeRate = 79,
    kUseBlur = 80,
    kProgressImage = 82,
    kShaderProgram = 83,
    // First id free for game classes.
    kUserProperties = 87,
};

// Applies a property by name: "template" is skipped; otherwise by id, and when nobody handled it a node
// extension gets a last chance by name. Returns whether the property was handled.
bool setProperty(eng::Node* node, const std::string& name, const std::string& value);
// The value is macro-expanded; a node extension is asked first, then the table below applies. A property the
// table does not handle is logged once and reported as not handled.
bool setProperty(eng::Node* node, int id, const std::string& value);

// Adds a name (game classes book their own ids); booking a known name again re-binds it.
void bookProperty(const std::string& name, int id);
// The id of a name, or 0.
int strToPropertyType(const std::string& name);
// The name of an id, or empty.
std::string propertyTypeToStr(int id);

// Handlers for node kinds defined above the framework's core widgets (the framework's own menu item, scroll
// menu and slider register theirs at start-up). A registered handler is asked before the built-in table for
// its id and answers whether it handled the property; the value reaches it macro-expanded.
using PropertyHandler = std::function<bool(eng::Node* node, int id, const std::string& value)>;
void registerPropertyHandler(int id, PropertyHandler handler);
void unregisterPropertyHandlers(int id);

} // namespace xmlLoader
