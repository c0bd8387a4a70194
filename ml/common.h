#pragma once
// Text forms of the values that content files use: booleans, numbers with random ranges, points relative to
// the design resolution, sizes, rectangles, colours, blend functions and stretch boxes. Included everywhere:
// keep it light.

#include "engine/Types.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ml
{

// The design resolution (W, H) that screen-relative points refer to. Until a provider is installed it is
// 1024 by 768.
eng::Size designResolutionSize();
using DesignResolutionProvider = std::function<eng::Size()>;
// Installs a provider and returns the previous one; an empty provider restores the built-in size.
DesignResolutionProvider setDesignResolutionProvider(DesignResolutionProvider provider);

} // namespace ml

// Fit of a node into a box: "WxH:mode" optionally followed by
// "[maxx:..,maxu:..,minx:..,miny:..,max:..,min:..]".
struct Strech
{
    enum class Mode
    {
        min, // both scales the smaller factor
        max, // both scales the larger factor
        x,   // only the x scale
        y,   // only the y scale
        xy,  // both, independently
    };

    eng::Size boxsize;
    Mode mode = Mode::min;
    // -1: no bound.
    float maxScaleX = -1.f;
    float maxScaleY = -1.f;
    float minScaleX = -1.f;
    float minScaleY = -1.f;
};

// Applies a stretch to the scales of a node of the given content size. Returns false (scales untouched) when
// the content or the box has a zero width or height.
bool strechScale(const Strech& strech, const eng::Size& contentSize, float& scaleX, float& scaleY);

bool strToBool(const std::string& value);
int strToInt(const std::string& value);
// A float as an int, saturated at the int range; NaN gives 0 (a plain cast of those is undefined).
int floatToInt(float value);
// "a..b" is a uniform random value between a and b (a must not exceed b).
float strToFloat(const std::string& value);
eng::Vec2 strToPoint(const std::string& value);
eng::Size strToSize(const std::string& value);
eng::Rect strToRect(const std::string& value);
eng::Color3B strToColor3B(const std::string& value);
eng::Color4B strToColor4B(const std::string& value);
eng::BlendFunc strToBlendFunc(const std::string& value);
Strech strToStrech(const std::string& value);
Strech::Mode strToStrechMode(const std::string& value);

// Appends the text as a JSON string: quoted, with quotes, backslashes and control characters escaped (the
// short escapes where JSON has them, \u00xx otherwise); other bytes pass as they are.
void appendJsonString(std::string& out, std::string_view text);
inline std::string jsonString(std::string_view text)
{
    std::string out;
    appendJsonString(out, text);
    return out;
}

std::string pointToStr(const eng::Vec2& value);
std::string sizeToStr(const eng::Size& value);
std::string rectToStr(const eng::Rect& value);
// Empty for a blend function that has none of the four names.
std::string blendFuncToStr(const eng::BlendFunc& value);

// Pieces between separators, empty ones included; an empty text gives an empty list.
std::vector<std::string> split(const std::string& text, char separator);

template <class T> T strTo(const std::string& value);
template <> bool strTo<bool>(const std::string& value);
template <> int strTo<int>(const std::string& value);
template <> unsigned strTo<unsigned>(const std::string& value);
template <> long strTo<long>(const std::string& value);
template <> long long strTo<long long>(const std::string& value);
template <> unsigned long strTo<unsigned long>(const std::string& value);
template <> unsigned long long strTo<unsigned long long>(const std::string& value);
template <> float strTo<float>(const std::string& value);
template <> double strTo<double>(const std::string& value);
template <> std::string strTo<std::string>(const std::string& value);
template <> eng::Vec2 strTo<eng::Vec2>(const std::string& value);
template <> eng::Size strTo<eng::Size>(const std::string& value);
template <> eng::Rect strTo<eng::Rect>(const std::string& value);
template <> eng::Color3B strTo<eng::Color3B>(const std::string& value);
template <> eng::Color4B strTo<eng::Color4B>(const std::string& value);
template <> eng::BlendFunc strTo<eng::BlendFunc>(const std::string& value);
template <> Strech strTo<Strech>(const std::string& value);

template <class T> std::string toStr(const T& value);
template <> std::string toStr<bool>(const bool& value);
template <> std::string toStr<int>(const int& value);
template <> std::string toStr<unsigned>(const unsigned& value);
template <> std::string toStr<long>(const long& value);
template <> std::string toStr<long long>(const long long& value);
template <> std::string toStr<unsigned long>(const unsigned long& value);
template <> std::string toStr<unsigned long long>(const unsigned long long& value);
template <> std::string toStr<float>(const float& value);
template <> std::string toStr<double>(const double& value);
template <> std::string toStr<std::string>(const std::string& value);
template <> std::string toStr<eng::Vec2>(const eng::Vec2& value);
template <> std::string toStr<eng::Size>(const eng::Size& value);
template <> std::string toStr<eng::Rect>(const eng::Rect& value);
template <> std::string toStr<eng::Color3B>(const eng::Color3B& value);
template <> std::string toStr<eng::Color4B>(const eng::Color4B& value);
template <> std::string toStr<eng::BlendFunc>(const eng::BlendFunc& value);
inline std::string toStr(const char* value)
{
    return value ? std::string(value) : std::string();
}
