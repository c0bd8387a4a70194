#pragma once
// Localised strings. "lang/lang.xml" declares the language packs (property-list dictionaries of key → text)
// and how the language is chosen: a forced id, else the device language, else the default. The choice is made
// once, when the service is created.

#include "ml/Singlton.h"

#include <map>
#include <memory>
#include <string>

class Language : public Singlton<Language>
{
    friend class Singlton<Language>;

public:
    struct Pack
    {
        std::map<std::string, std::string> strings;
        std::string systemFont;
        bool onlySystemFont = false;
    };

    void onCreate() override;

    // The translation of a key; an unknown key gives itself. Names between two '#' marks are translated in
    // place ("#yes# and #no#"), and a remainder after the last mark that is a key replaces the whole result.
    std::string string(const std::string& key) const;
    // Makes the pack of `id` current; an id without a pack becomes "en".
    void set(const std::string& id);
    const std::string& current() const { return _currentId; }
    // Whether the current pack asks labels to use its system font instead of bitmap fonts.
    bool useOnlySystemFont() const;
    // The current pack's system font name (empty without a pack).
    std::string getUsingSystemFontDefault() const;

    // Reads "lang/lang.xml" and every pack it declares, then chooses the language. Replaces what was loaded.
    void load();
    // Reads one pack file: every entry whose value reads as text (the first of a key met twice). Null
    // (logged) when the file is missing or is not a dictionary; such a language counts as having no pack.
    std::shared_ptr<Pack> loadPack(const std::string& path) const;

    const std::map<std::string, std::shared_ptr<Pack>>& packs() const { return _packs; }

protected:
    Language() = default;

private:
    std::map<std::string, std::shared_ptr<Pack>> _packs;
    std::shared_ptr<Pack> _current;
    std::string _currentId;
};
