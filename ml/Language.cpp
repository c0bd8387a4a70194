#include "ml/Language.h"

#include "engine/Application.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/PropertyList.h"
#include "engine/XmlFile.h"
#include "ml/common.h"

#include <pugixml.hpp>

namespace
{

const char* const kLanguagesFile = "lang/lang.xml";
const char* const kFallbackId = "en";

// The fixed choices for device languages; any other language takes the file's default.
std::string idForDevice(eng::LanguageType language)
{
    // These ids are matched against the ids in the language file, so a case takes effect only when
    // the file spells the id the same way; otherwise set() falls back to "en".
    switch (language)
    {
    case eng::LanguageType::English:
        return "en";
    case eng::LanguageType::Chinese:
        return "zh";
    case eng::LanguageType::German:
        return "de";
    case eng::LanguageType::Russian:
        return "ru";
    case eng::LanguageType::Korean:
        return "kr";
    case eng::LanguageType::Japanese:
        return "ja";
    case eng::LanguageType::Arabic:
        return "ar";
    case eng::LanguageType::Polish:
        return "pl";
    default:
        return std::string();
    }
}

} // namespace

void Language::onCreate()
{
    load();
}

void Language::load()
{
    _packs.clear();
    _current.reset();
    _currentId.clear();

    eng::FileUtils* files = eng::FileUtils::getInstance();
    pugi::xml_document doc;
    eng::XmlOptions quietMissing;
    quietMissing.optional = true;
    if (eng::readXmlFile(doc, kLanguagesFile, nullptr, quietMissing) != eng::XmlRead::ok)
    {
        std::string fullPath = files->fullPathForFilename(kLanguagesFile);
        if (fullPath.empty()) fullPath = files->getResourceRoot() + kLanguagesFile;
        eng::log("WARNING!!! Language wasnt loaded. Cannot open laguages path [%s]", fullPath.c_str());
        set(kFallbackId);
        return;
    }

    const pugi::xml_node languages = doc.document_element().child("languages");
    if (!languages) eng::log("Language: [%s] has no element \"languages\"", kLanguagesFile);
    const std::string defaultId = languages.attribute("default").as_string();
    const std::string forcedId = languages.attribute("forced").as_string();

    for (const pugi::xml_node& entry : languages.children())
    {
        if (entry.type() != pugi::node_element) continue;
        const pugi::xml_attribute first = entry.first_attribute();
        if (!first)
        {
            eng::log("Language: [%s] declares a language without id (element <%s>)", kLanguagesFile,
                     entry.name());
            continue;
        }
        const std::string id = first.name();
        if (_packs.count(id)) continue;
        std::shared_ptr<Pack> pack = loadPack(first.value());
        if (!pack) continue;
        pack->onlySystemFont = strToBool(entry.attribute("onlysystemfont").as_string());
        pack->systemFont = entry.attribute("systemfont").as_string();
        _packs.emplace(id, std::move(pack));
    }

    std::string id = forcedId;
    if (id.empty()) id = idForDevice(eng::Application::getInstance()->getCurrentLanguage());
    if (id.empty()) id = defaultId;
    set(id);
}

std::shared_ptr<Language::Pack> Language::loadPack(const std::string& path) const
{
    eng::PlistValue root;
    if (path.empty() || !eng::PropertyList::readDictionary(path, root))
    {
        eng::log("Language: cannot load language pack [%s]", path.c_str());
        return nullptr;
    }
    auto pack = std::make_shared<Pack>();
    for (const eng::PlistEntry& entry : root.entries())
    {
        if (std::optional<std::string> value = entry.value.asText())
            pack->strings.emplace(entry.key, std::move(*value)); // the first of a repeated key stays
    }
    return pack;
}

void Language::set(const std::string& id)
{
    auto it = _packs.find(id);
    // Without an "en" pack either, _currentId still says "en" while _current is null.
    if (it == _packs.end())
    {
        _currentId = kFallbackId;
        it = _packs.find(_currentId);
    }
    else
        _currentId = id;
    _current = it != _packs.end() ? it->second : nullptr;
}

bool Language::useOnlySystemFont() const
{
    return _current && _current->onlySystemFont;
}

std::string Language::getUsingSystemFontDefault() const
{
    return _current ? _current->systemFont : std::string();
}

std::string Language::string(const std::string& key) const
{
    std::string result;
    std::string rest = key;
    // For "#yes# and #no#" the first pass appends the translation of "yes" and leaves " and #no#";
    // the second appends " and " and the translation of "no". A '#' without a partner ends the
    // loop and stays in the text.
    for (;;)
    {
        const size_t open = rest.find('#');
        if (open == std::string::npos) break;
        const size_t close = rest.find('#', open + 1);
        if (close == std::string::npos) break;
        result += rest.substr(0, open);
        // A name never contains '#', so this inner lookup goes no deeper.
        result += string(rest.substr(open + 1, close - open - 1));
        rest = rest.substr(close + 1);
    }
    if (_current)
    {
        auto it = _current->strings.find(rest);
        if (it != _current->strings.end()) return it->second;
    }
    return result + rest;
}
