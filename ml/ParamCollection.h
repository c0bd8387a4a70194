#pragma once
// Ordered key:value list, written as text "key:value,key:value". Inside values the byte 0x01 stands for a
// comma; a key without a value is written alone. Values are macro-expanded when they are stored.

#include <map>
#include <string>

class ParamCollection : public std::map<std::string, std::string>
{
public:
    ParamCollection() = default;
    explicit ParamCollection(const std::string& text);

    // Adds the entries of a text; a repeated key replaces the earlier value, entries with an empty key are
    // skipped.
    void parse(const std::string& text);
    std::string string() const;

    std::string get(const std::string& key, const std::string& defaultValue = std::string()) const;
    // Stores the macro-expanded value; an existing key is overwritten only when `replace` is set.
    void set(const std::string& key, const std::string& value, bool replace = true);
    bool isExist(const std::string& key) const;
};
