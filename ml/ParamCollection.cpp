/*
 * Converts between the text form and the map; every value stored by these methods passes through
 * macros::parse, and string() writes the expanded values in key order.
 */
#include "ml/ParamCollection.h"

#include "ml/common.h"
#include "ml/macroses.h"

#include <algorithm>

namespace
{
constexpr char kComma = '\x01';
}

ParamCollection::ParamCollection(const std::string& text)
{
    parse(text);
}

void ParamCollection::parse(const std::string& text)
{
    for (const std::string& entry : split(text, ','))
    {
        // Only the first colon separates: "a:b:c" gives key a and value b:c. Without a colon the
        // whole entry is the key.
        const size_t colon = entry.find(':');
        std::string key = entry.substr(0, colon);
        if (key.empty()) continue;
        std::string value = colon == std::string::npos ? std::string() : entry.substr(colon + 1);
        // Done after the split, so an escaped comma cannot cut the entry in two.
        std::replace(value.begin(), value.end(), kComma, ',');
        (*this)[key] = macros::parse(value);
    }
}

std::string ParamCollection::string() const
{
    std::string result;
    bool first = true;
    for (const auto& [key, value] : *this)
    {
        if (!first) result += ',';
        first = false;
        result += key;
        // The colon is dropped as well; parse treats "a:" and "a" alike.
        if (!value.empty())
        {
            std::string escaped = value;
            std::replace(escaped.begin(), escaped.end(), ',', kComma);
            result += ':';
            result += escaped;
        }
    }
    return result;
}

std::string ParamCollection::get(const std::string& key, const std::string& defaultValue) const
{
    auto it = find(key);
    return it == end() ? defaultValue : it->second;
}

void ParamCollection::set(const std::string& key, const std::string& value, bool replace)
{
    // emplace leaves an existing entry untouched.
    if (replace)
        (*this)[key] = macros::parse(value);
    else
        emplace(key, macros::parse(value));
}

bool ParamCollection::isExist(const std::string& key) const
{
    return find(key) != end();
}
