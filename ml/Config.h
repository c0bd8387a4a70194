#pragma once
// The configuration store: values by name, as text, from "ini/config.xml" over built-in defaults.

#include "engine/Types.h"
#include "ml/ParamCollection.h"
#include "ml/Singlton.h"

#include <string>

class Config : public Singlton<Config>
{
public:
    static constexpr const char* kFile = "ini/config.xml";

    void onCreate() override;

    // The text, or empty when the key is missing.
    const std::string& get(const std::string& key) const;
    template <class T> T get(const std::string& key) const;

    // Stores the value only when the key is not present yet, so file values win over defaults.
    void setDefaultValue(const std::string& key, const std::string& value);
    // Sets a value whatever is stored (tests and tools).
    void set(const std::string& key, const std::string& value);
    bool isExist(const std::string& key) const { return _values.isExist(key); }
    const ParamCollection& values() const { return _values; }

    // Reads a configuration document: the root's children are entries, then the entries of
    // "platforms"/"android" replace them. Returns false when the file is missing or unparsable.
    bool loadFile(const std::string& path);
    // Drops every value (tests).
    void clear();

private:
    ParamCollection _values;
};

template <> bool Config::get<bool>(const std::string& key) const;
template <> int Config::get<int>(const std::string& key) const;
template <> float Config::get<float>(const std::string& key) const;
template <> eng::Size Config::get<eng::Size>(const std::string& key) const;
template <> std::string Config::get<std::string>(const std::string& key) const;
