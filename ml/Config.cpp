/*
 * Loads named settings from an XML document into one flat table of text and converts a value only
 * when it is read. onCreate() fills the table from the file, and setDefaultValue() adds just the
 * keys that are still absent. Each typed get() goes through the text get(), so a missing key is
 * converted as an empty string.
 */
#include "ml/Config.h"

#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/XmlFile.h"
#include "ml/common.h"

#include <pugixml.hpp>

#include <cstdlib>

namespace
{
const std::string kEmpty;

void readEntries(const pugi::xml_node& parent, ParamCollection& values)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element) continue;
        // Stored as given: configuration values are not macro-expanded here.
        values.set(child.name(), child.text().as_string(), true);
    }
}
} // namespace

void Config::onCreate()
{
    loadFile(kFile);
}

bool Config::loadFile(const std::string& path)
{
    // A broken file is named with its line; every setting then takes its built-in default.
    pugi::xml_document doc;
    if (eng::readXmlFile(doc, path) != eng::XmlRead::ok)
    {
        eng::contentWarning(path, 0, 0, "the built-in defaults are used for every setting");
        return false;
    }
    pugi::xml_node root = doc.document_element();
    // The android entries are read second under the same keys: 3 at the root and 5 under android
    // leave 5. Values already stored that the document does not name stay.
    readEntries(root, _values);
    if (pugi::xml_node android = root.child("platforms").child("android")) readEntries(android, _values);
    return true;
}

// The reference points into the table or to kEmpty, so do not keep it across clear().
const std::string& Config::get(const std::string& key) const
{
    auto it = _values.find(key);
    return it != _values.end() ? it->second : kEmpty;
}

void Config::setDefaultValue(const std::string& key, const std::string& value)
{
    if (!_values.isExist(key)) _values.set(key, value, true);
}

void Config::set(const std::string& key, const std::string& value)
{
    _values.set(key, value, true);
}

void Config::clear()
{
    _values = ParamCollection();
}

template <> bool Config::get<bool>(const std::string& key) const
{
    return strToBool(get(key));
}

template <> int Config::get<int>(const std::string& key) const
{
    // atoi reads leading digits: "12px" gives 12, and a missing key gives 0, just like a stored 0.
    return std::atoi(get(key).c_str());
}

template <> float Config::get<float>(const std::string& key) const
{
    return strToFloat(get(key));
}

template <> eng::Size Config::get<eng::Size>(const std::string& key) const
{
    return strToSize(get(key));
}

template <> std::string Config::get<std::string>(const std::string& key) const
{
    return get(key);
}
