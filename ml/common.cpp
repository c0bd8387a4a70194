/*
 * Converts content text into typed values and most of those values back into text. The parsers
 * build on one another: a rectangle is split into a point and a size, a size is read as a point,
 * and each coordinate goes through the float reader, so random ranges work inside all of them. The
 * strTo and toStr specialisations mostly forward to the named functions, which lets generic code
 * and direct calls agree on one format. Points with a screen prefix depend on the design size,
 * which comes from a replaceable provider kept in a function-local static.
 */
#include "ml/common.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "ml/ParamCollection.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>

namespace ml
{

namespace
{
// Being function-local, the provider is constructed on first use, even when a static initialiser
// in another file asks for it.
DesignResolutionProvider& provider()
{
    static DesignResolutionProvider instance;
    return instance;
}
} // namespace

eng::Size designResolutionSize()
{
    // An empty std::function tests false and would throw if called, so that case goes to the
    // director's own design size.
    const DesignResolutionProvider& p = provider();
    return p ? p() : eng::Director::getInstance()->getDesignResolutionSize();
}

// Handing back the old provider lets a caller install one for a while and then put the old one
// back.
DesignResolutionProvider setDesignResolutionProvider(DesignResolutionProvider newProvider)
{
    DesignResolutionProvider previous = std::move(provider());
    provider() = std::move(newProvider);
    return previous;
}

} // namespace ml

namespace
{

// Stream parse in the classic locale: "1.5" means the same whatever locale the process runs in.
template <class T> T readNumber(const std::string& text)
{
    // A missing number reads as 0, which the callers rely on for absent arguments and for ranges
    // with one side left out.
    if (text.empty()) return T(0);
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    // The starting zero is the result for text of blanks alone, where the extraction fails before
    // it stores anything.
    T value = T(0);
    stream >> value;
    return value;
}

template <class T> T readRandomOrNumber(const std::string& value)
{
    const size_t k = value.find("..");
    if (k == std::string::npos) return readNumber<T>(value);
    const T l = readNumber<T>(value.substr(0, k));
    const T r = readNumber<T>(value.substr(k + 2));
    ENG_ASSERT(l <= r);
    return l + static_cast<T>(drand48()) * (r - l);
}

// Stops at the first character that is not a digit and saturates on overflow. Ranges are not known
// here: "3..7" gives 3. Base 10 is explicit, so "010" is 10 rather than octal 8.
long long readInteger(const std::string& value)
{
    return std::strtoll(value.c_str(), nullptr, 10);
}

// Saturates instead of wrapping when T is narrower than long long. T must be a signed type, or one
// whose limits fit in long long; the unsigned readers therefore go through readUnsigned.
template <class T> T clampTo(long long v)
{
    return static_cast<T>(
        std::clamp<long long>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// strtoull wraps negative texts around; a negative number reads as 0 instead.
unsigned long long readUnsigned(const std::string& value)
{
    // Skips the same blanks that strtoull skips, so " -5" is caught as well; strtoull would turn
    // it into 18446744073709551611.
    const size_t first = value.find_first_not_of(" \t\n\r\f\v");
    if (first != std::string::npos && value[first] == '-') return 0;
    return std::strtoull(value.c_str(), nullptr, 10);
}

// Two hex digits starting at pos, "FF" giving 255. pos must not lie beyond the end of the text,
// where substr throws; the colour parsers assert the length first.
uint8_t hexByte(const std::string& value, size_t pos)
{
    const std::string pair = value.substr(pos, 2);
    return static_cast<uint8_t>(std::strtoul(pair.c_str(), nullptr, 16));
}

std::string format(const char* fmt, double v)
{
    // A float printed with "%.2f" needs at most 43 characters (sign, 39 digits, point, two
    // decimals), so it fits with its terminator.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), fmt, v);
    return buffer;
}

// Screen-relative point prefixes: "frame:" scales by the design size, the others add fractions of it.
struct PointPrefix
{
    const char* name;
    bool scale;
    float addW;
    float addH;
};

// Each name ends in a colon, so none is the beginning of another ("right:" does not match
// "righttop:") and the order of the rows does not matter. With a design size of 1024 by 768,
// "righttop:-10x-20" gives (1014, 748).
constexpr PointPrefix kPointPrefixes[] = {
    {"frame:", true, 0.f, 0.f},     {"right:", false, 1.f, 0.f},      {"top:", false, 0.f, 1.f},
    {"righttop:", false, 1.f, 1.f}, {"halfbottom:", false, .5f, 0.f}, {"halftop:", false, .5f, 1.f},
    {"lefthalf:", false, 0.f, .5f}, {"righthalf:", false, 1.f, .5f},
};

} // namespace

// Just these four spellings are true; "1", "TRUE" and the empty text are false.
bool strToBool(const std::string& value)
{
    return value == "yes" || value == "Yes" || value == "true" || value == "True";
}

int floatToInt(float value)
{
    // NaN has to be caught first: it fails both comparisons below and would reach the cast.
    if (std::isnan(value)) return 0;
    // This is the largest float below 2^31, where neighbouring floats are 128 apart. It already
    // saturates, so the result jumps from 2147483392 straight to 2147483647.
    if (value >= 2147483520.f) return std::numeric_limits<int>::max();
    if (value <= -2147483648.f) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Out-of-range numbers stop at the limits of int: "3000000000" gives 2147483647.
int strToInt(const std::string& value)
{
    return clampTo<int>(readInteger(value));
}

float strToFloat(const std::string& value)
{
    return readRandomOrNumber<float>(value);
}

// Reads "[prefix]XxY[add:point]". At 1024 by 768, "frame:0.5x1add:0x-40" scales to (512, 768) and
// then adds (0, -40), giving (512, 728).
eng::Vec2 strToPoint(const std::string& value)
{
    std::string text = value;
    eng::Vec2 add;
    const size_t addk = text.find("add:");
    if (addk != std::string::npos)
    {
        // The tail is an offset to a point, so some text has to stand before "add:".
        ENG_ASSERT(addk != 0);
        // The first "add:" is the one found and the whole rest is parsed as a point, so offsets
        // chain: "1x1add:2x2add:3x3" gives (6, 6).
        add = strToPoint(text.substr(addk + 4));
        text.resize(addk);
    }

    const PointPrefix* prefix = nullptr;
    for (const PointPrefix& p : kPointPrefixes)
    {
        if (text.starts_with(p.name))
        {
            prefix = &p;
            // The prefix must be gone before the coordinates are read, since the number reader
            // would fail on its letters. One prefix at most is taken.
            text.erase(0, std::char_traits<char>::length(p.name));
            break;
        }
    }

    const size_t xk = text.find('x');
    // Without an "x" there is no point, and what remains is the offset from the "add:" tail, if
    // there was one.
    if (xk == std::string::npos) return add;

    // Each coordinate may be a range with a draw of its own. C++ does not fix which argument is
    // evaluated first, so the two draws may happen in either order.
    eng::Vec2 point(strToFloat(text.substr(0, xk)), strToFloat(text.substr(xk + 1)));
    if (prefix)
    {
        // The design size is fetched just for prefixed points; plain ones need neither provider
        // nor director.
        const eng::Size design = ml::designResolutionSize();
        if (prefix->scale)
        {
            point.x *= design.width;
            point.y *= design.height;
        }
        point.x += prefix->addW * design.width;
        point.y += prefix->addH * design.height;
    }
    return point + add;
}

// Shares the point syntax, prefixes included, so "frame:1x1" is the whole design area.
eng::Size strToSize(const std::string& value)
{
    return eng::Size(strToPoint(value));
}

// "10x20,30x40" is origin (10, 20) and size 30 by 40. Parts after the second are ignored. Because
// the text is split at commas first, each part can carry its own prefix or "add:" tail.
eng::Rect strToRect(const std::string& value)
{
    const std::vector<std::string> parts = split(value, ',');
    const eng::Vec2 origin = parts.size() > 0 ? strToPoint(parts[0]) : eng::Vec2();
    const eng::Size size = parts.size() > 1 ? strToSize(parts[1]) : eng::Size();
    return eng::Rect(origin, size);
}

// Six hex digits, red first, without a leading "#"; "FF8000" is (255, 128, 0). Empty text means
// white, which leaves a tinted sprite's colours as they are.
eng::Color3B strToColor3B(const std::string& value)
{
    ENG_ASSERT_MSG(value.empty() || value.size() == 6, "value.empty( ) || value.size( ) == 6");
    if (value.empty()) return eng::Color3B::WHITE;
    return eng::Color3B(hexByte(value, 0), hexByte(value, 2), hexByte(value, 4));
}

// Like strToColor3B with a fourth pair at the end for alpha.
eng::Color4B strToColor4B(const std::string& value)
{
    ENG_ASSERT_MSG(value.empty() || value.size() == 8, "value.empty( ) || value.size( ) == 8");
    if (value.empty()) return eng::Color4B::WHITE;
    return eng::Color4B(hexByte(value, 0), hexByte(value, 2), hexByte(value, 4), hexByte(value, 6));
}

// Names must match exactly. Other text, the empty one included, is logged and falls back to
// DISABLE instead of stopping the load.
eng::BlendFunc strToBlendFunc(const std::string& value)
{
    if (value == "additive") return eng::BlendFunc::ADDITIVE;
    if (value == "disable") return eng::BlendFunc::DISABLE;
    if (value == "alphapremultiplied") return eng::BlendFunc::ALPHA_PREMULTIPLIED;
    if (value == "alphanonpremultiplied") return eng::BlendFunc::ALPHA_NON_PREMULTIPLIED;
    eng::log("Warning: strToBlendFunc not know blending by string [%s]", value.c_str());
    return eng::BlendFunc::DISABLE;
}

Strech::Mode strToStrechMode(const std::string& value)
{
    if (value == "min") return Strech::Mode::min;
    if (value == "max") return Strech::Mode::max;
    if (value == "x") return Strech::Mode::x;
    if (value == "y") return Strech::Mode::y;
    if (value == "xy") return Strech::Mode::xy;
    // An unknown or missing mode is fatal rather than defaulted. No return follows, so fatalAssert
    // must not come back.
    eng::fatalAssert("strech mode", __PRETTY_FUNCTION__, __FILE__, __LINE__);
}

// At 1024 by 768, "frame:0.5x0.5:min[maxx:1]" splits into params "maxx:1", size "frame:0.5x0.5"
// and mode "min", giving a box of 512 by 384 whose x scale is capped at 1.
Strech strToStrech(const std::string& value)
{
    Strech strech;
    std::string head = value;
    std::string params;
    const size_t open = value.find('[');
    if (open != std::string::npos)
    {
        head = value.substr(0, open);
        size_t close = value.rfind(']');
        // An unclosed bracket, or one closed before it opens, takes the rest of the text as
        // parameters.
        if (close == std::string::npos || close < open) close = value.size();
        params = value.substr(open + 1, close - open - 1);
    }

    // The last colon: the size itself may carry a prefix such as "frame:".
    const size_t colon = head.rfind(':');
    const std::string sizeText = colon == std::string::npos ? head : head.substr(0, colon);
    // Without a colon the mode text is empty, which strToStrechMode treats as fatal, so the mode
    // is a required part.
    const std::string modeText = colon == std::string::npos ? std::string() : head.substr(colon + 1);
    strech.boxsize = strToSize(sizeText);
    strech.mode = strToStrechMode(modeText);

    if (!params.empty())
    {
        const ParamCollection pc(params);
        // The two-sided bounds first, so that a bound of one axis given with them wins.
        if (pc.isExist("max")) strech.maxScaleX = strech.maxScaleY = strToFloat(pc.get("max"));
        if (pc.isExist("min")) strech.minScaleX = strech.minScaleY = strToFloat(pc.get("min"));
        if (pc.isExist("maxx")) strech.maxScaleX = strToFloat(pc.get("maxx"));
        if (pc.isExist("maxu")) strech.maxScaleY = strToFloat(pc.get("maxu"));
        if (pc.isExist("minx")) strech.minScaleX = strToFloat(pc.get("minx"));
        if (pc.isExist("miny")) strech.minScaleY = strToFloat(pc.get("miny"));
    }
    return strech;
}

// The scales are input as well as output: modes x and y set one axis and start the other from the
// value passed in. For a 100 by 50 box and 200 by 200 content the factors are 0.5 and 0.25, so min
// gives 0.25 on both axes and max gives 0.5.
bool strechScale(const Strech& strech, const eng::Size& contentSize, float& scaleX, float& scaleY)
{
    // Zero content would divide by zero, and a zero box would shrink the node to nothing.
    if (contentSize.width == 0.f || contentSize.height == 0.f || strech.boxsize.width == 0.f ||
        strech.boxsize.height == 0.f)
        return false;

    const float fx = strech.boxsize.width / contentSize.width;
    const float fy = strech.boxsize.height / contentSize.height;
    const bool mirrored = scaleX < 0.f;
    float sx = scaleX;
    float sy = scaleY;
    switch (strech.mode)
    {
    case Strech::Mode::min:
        sx = sy = std::min(fx, fy);
        break;
    case Strech::Mode::max:
        sx = sy = std::max(fx, fy);
        break;
    case Strech::Mode::x:
        sx = fx;
        break;
    case Strech::Mode::y:
        sy = fy;
        break;
    case Strech::Mode::xy:
        sx = fx;
        sy = fy;
        break;
    }
    if (mirrored) sy = -sy;
    // Bounds come after the fit and act on each axis alone, so they can break the equal scales of
    // min and max: a fit of 0.25 with minScaleX 0.5 ends as 0.5 by 0.25. The lower bound is
    // applied last and wins if the two conflict. A bound of exactly -1 counts as unset.
    if (strech.maxScaleX != -1.f) sx = std::min(sx, strech.maxScaleX);
    if (strech.minScaleX != -1.f) sx = std::max(sx, strech.minScaleX);
    if (strech.maxScaleY != -1.f) sy = std::min(sy, strech.maxScaleY);
    if (strech.minScaleY != -1.f) sy = std::max(sy, strech.minScaleY);
    scaleX = sx;
    scaleY = sy;
    return true;
}

// Gives a form strToPoint reads back, rounded to two decimals: (1.5, -2) becomes "1.50x-2.00".
std::string pointToStr(const eng::Vec2& value)
{
    return toStr(value.x) + "x" + toStr(value.y);
}

std::string sizeToStr(const eng::Size& value)
{
    return toStr(value.width) + "x" + toStr(value.height);
}

std::string rectToStr(const eng::Rect& value)
{
    return pointToStr(value.origin) + "," + sizeToStr(value.size);
}

std::string blendFuncToStr(const eng::BlendFunc& value)
{
    if (value == eng::BlendFunc::ADDITIVE) return "additive";
    if (value == eng::BlendFunc::DISABLE) return "disable";
    if (value == eng::BlendFunc::ALPHA_PREMULTIPLIED) return "alphapremultiplied";
    if (value == eng::BlendFunc::ALPHA_NON_PREMULTIPLIED) return "alphanonpremultiplied";
    return std::string();
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> result;
    if (text.empty()) return result;
    size_t start = 0;
    for (;;)
    {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos)
        {
            // After a trailing separator start equals the text's size, which substr still accepts,
            // so "a," gives "a" and an empty piece.
            result.push_back(text.substr(start));
            break;
        }
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

template <> bool strTo<bool>(const std::string& value)
{
    return strToBool(value);
}
template <> int strTo<int>(const std::string& value)
{
    return strToInt(value);
}
template <> long strTo<long>(const std::string& value)
{
    // The clamp matters where long has 32 bits; where it is as wide as long long it changes
    // nothing.
    return clampTo<long>(readInteger(value));
}
template <> long long strTo<long long>(const std::string& value)
{
    return readInteger(value);
}
// Saturates at both ends: "-1" gives 0 and "5000000000" gives 4294967295 where unsigned has 32
// bits.
template <> unsigned strTo<unsigned>(const std::string& value)
{
    const unsigned long long v = readUnsigned(value);
    return v > UINT_MAX ? UINT_MAX : static_cast<unsigned>(v);
}
template <> unsigned long strTo<unsigned long>(const std::string& value)
{
    return static_cast<unsigned long>(readUnsigned(value));
}
template <> unsigned long long strTo<unsigned long long>(const std::string& value)
{
    return readUnsigned(value);
}
template <> float strTo<float>(const std::string& value)
{
    return strToFloat(value);
}
template <> double strTo<double>(const std::string& value)
{
    // Parsed as double from the start, not through strToFloat, so the extra digits survive. Ranges
    // work here too.
    return readRandomOrNumber<double>(value);
}
template <> std::string strTo<std::string>(const std::string& value)
{
    return value;
}
template <> eng::Vec2 strTo<eng::Vec2>(const std::string& value)
{
    return strToPoint(value);
}
template <> eng::Size strTo<eng::Size>(const std::string& value)
{
    return strToSize(value);
}
template <> eng::Rect strTo<eng::Rect>(const std::string& value)
{
    return strToRect(value);
}
template <> eng::Color3B strTo<eng::Color3B>(const std::string& value)
{
    return strToColor3B(value);
}
template <> eng::Color4B strTo<eng::Color4B>(const std::string& value)
{
    return strToColor4B(value);
}
template <> eng::BlendFunc strTo<eng::BlendFunc>(const std::string& value)
{
    return strToBlendFunc(value);
}
template <> Strech strTo<Strech>(const std::string& value)
{
    return strToStrech(value);
}

template <> std::string toStr<bool>(const bool& value)
{
    // Both words suit strToBool, which reads "yes" as true and anything it does not know, such as
    // "no", as false.
    return value ? "yes" : "no";
}
template <> std::string toStr<int>(const int& value)
{
    return std::to_string(value);
}
template <> std::string toStr<unsigned>(const unsigned& value)
{
    return std::to_string(value);
}
template <> std::string toStr<long>(const long& value)
{
    return std::to_string(value);
}
template <> std::string toStr<long long>(const long long& value)
{
    return std::to_string(value);
}
template <> std::string toStr<unsigned long>(const unsigned long& value)
{
    return std::to_string(value);
}
template <> std::string toStr<unsigned long long>(const unsigned long long& value)
{
    return std::to_string(value);
}
template <> std::string toStr<float>(const float& value)
{
    // Two decimals are kept, so 0.126 is written as "0.13" and 0.004 as "0.00"; smaller
    // differences are lost when the text is read back.
    return format("%.2f", value);
}
template <> std::string toStr<double>(const double& value)
{
    return format("%.2f", value);
}
template <> std::string toStr<std::string>(const std::string& value)
{
    return value;
}
template <> std::string toStr<eng::Vec2>(const eng::Vec2& value)
{
    return pointToStr(value);
}
template <> std::string toStr<eng::Size>(const eng::Size& value)
{
    return sizeToStr(value);
}
template <> std::string toStr<eng::Rect>(const eng::Rect& value)
{
    return rectToStr(value);
}
template <> std::string toStr<eng::Color3B>(const eng::Color3B& value)
{
    // Six digits and the terminator take 7 of the 8 bytes. Padding with "%02X" keeps each channel
    // two digits wide, as strToColor3B expects.
    char buffer[8];
    std::snprintf(buffer, sizeof(buffer), "%02X%02X%02X", value.r, value.g, value.b);
    return buffer;
}
template <> std::string toStr<eng::Color4B>(const eng::Color4B& value)
{
    char buffer[12];
    std::snprintf(buffer, sizeof(buffer), "%02X%02X%02X%02X", value.r, value.g, value.b, value.a);
    return buffer;
}
template <> std::string toStr<eng::BlendFunc>(const eng::BlendFunc& value)
{
    return blendFuncToStr(value);
}

void appendJsonString(std::string& out, std::string_view text)
{
    static const char* const hex = "0123456789abcdef";
    out += '"';
    for (const char ch : text)
    {
        // Where char is signed, bytes of UTF-8 text are negative and would pass the test for
        // control characters below; as unsigned they are 0x80 and up.
        const auto c = static_cast<unsigned char>(ch);
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20)
            {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            }
            else
                out += ch;
        }
    }
    out += '"';
}
