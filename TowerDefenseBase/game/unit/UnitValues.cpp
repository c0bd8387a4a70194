/*
 * Turns text into numbers in two layers: the parse functions report failure and leave the output
 * untouched, and the attr functions turn that failure into a log line and the fallback. Both
 * parsers rest on parsePlain, which accepts a text only as a whole.
 */
#include "TowerDefenseBase/game/unit/UnitValues.h"

#include "engine/Diagnostics.h"
#include "ml/common.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace unitvalues
{

namespace
{

std::string trim(const std::string& text)
{
    const char* blanks = " \t\n\r\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool parsePlain(const std::string& text, double& out)
{
    const std::string t = trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not reset it, so an older error would otherwise
    // count against this text.
    errno = 0;
    const double v = std::strtod(t.c_str(), &end);
    // The end check refuses trailing text such as "12px"; the finite check refuses "inf" and
    // "nan", which strtod itself accepts.
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

} // namespace

bool parseFloat(const std::string& text, float& out)
{
    const size_t k = text.find("..");
    if (k == std::string::npos)
    {
        double v = 0;
        // A float cannot hold what lies past its range.
        if (!parsePlain(text, v) || std::fabs(v) > static_cast<double>(FLT_MAX)) return false;
        out = static_cast<float>(v);
        return true;
    }
    // Both ends are checked before strToFloat gets the whole text: "1..3" passes, "3..1" is
    // reversed, and "2.." has an empty right end.
    double l = 0, r = 0;
    if (!parsePlain(text.substr(0, k), l) || !parsePlain(text.substr(k + 2), r) || l > r ||
        std::fabs(l) > static_cast<double>(FLT_MAX) || std::fabs(r) > static_cast<double>(FLT_MAX))
        return false;
    out = strToFloat(text);
    return true;
}

bool parseInt(const std::string& text, int& out)
{
    double v = 0;
    // The limits are tested before the cast, because converting a double outside the range of int
    // is undefined. A range such as "1..3" fails here, since strtod stops at the second dot.
    if (!parsePlain(text, v) || v < -2147483648.0 || v > 2147483647.0) return false;
    // "2.5" reads as 2, as the integer reader of the layout language does.
    out = static_cast<int>(v);
    return true;
}

void logBadValue(const std::string& source, const std::string& key, const std::string& value)
{
    eng::log("%s: bad value [%s] for [%s], the default is kept", source.c_str(), value.c_str(), key.c_str());
}

float attrFloat(const pugi::xml_node& node, const char* name, float fallback, const std::string& source)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    // An absent attribute gives the fallback silently; one that is present but empty fails to
    // parse and is logged.
    if (!attribute) return fallback;
    float v = fallback;
    if (!parseFloat(attribute.as_string(), v))
    {
        logBadValue(source, name, attribute.as_string());
        return fallback;
    }
    return v;
}

int attrInt(const pugi::xml_node& node, const char* name, int fallback, const std::string& source)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) return fallback;
    int v = fallback;
    if (!parseInt(attribute.as_string(), v))
    {
        logBadValue(source, name, attribute.as_string());
        return fallback;
    }
    return v;
}

} // namespace unitvalues
