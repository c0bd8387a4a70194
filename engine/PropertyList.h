#pragma once
// Property-list documents: a tree of dictionaries, arrays and scalar values kept in XML.
//
// File format (our own, UTF-8 XML):
//   <plist version="1">
//     <dict>
//       <key>title</key>   <string>Tower defense</string>
//       <key>lives</key>   <integer>20</integer>
//       <key>speed</key>   <real>1.5</real>
//       <key>sound</key>   <true/>            (or <false/>)
//       <key>waves</key>   <array> <integer>1</integer> <integer>2</integer> </array>
//       <key>hero</key>    <dict> ... </dict>
//     </dict>
//   </plist>
// - The document holds one value (normally a dict) inside <plist>; a bare <dict> root is read too.
// - In a dict every <key> is followed by its value element. Keys keep the file order; a key met twice keeps
//   both entries and find() answers the first.
// - <string> keeps its text exactly (whitespace included; XML escapes and CDATA as usual). Numbers are
// trimmed
//   and must parse completely ("12", "-3", "1.5", "2e3"); a bad number, a key without a value or an unknown
//   element is logged with the file name and the key path, and that entry is left out.
// - Scalars (string, integer, real, true/false) can be read as text; dicts and arrays cannot.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace eng
{

struct PlistEntry;

class PlistValue
{
public:
    enum class Type
    {
        Null,
        String,
        Integer,
        Real,
        Boolean,
        Dict,
        Array,
    };

    PlistValue() = default;
    static PlistValue makeString(std::string text);
    // `written` keeps the text a number was read from (asText answers it); empty means the shortest form.
    static PlistValue makeInteger(long long value, std::string written = {});
    static PlistValue makeReal(double value, std::string written = {});
    // Whether a real's integer view holds it without clamping.
    static bool realFitsInteger(double value);
    static PlistValue makeBool(bool value);
    static PlistValue makeDict();
    static PlistValue makeArray();

    Type type() const { return _type; }
    bool isNull() const { return _type == Type::Null; }
    bool isString() const { return _type == Type::String; }
    bool isInteger() const { return _type == Type::Integer; }
    bool isReal() const { return _type == Type::Real; }
    bool isNumber() const { return _type == Type::Integer || _type == Type::Real; }
    bool isBool() const { return _type == Type::Boolean; }
    bool isDict() const { return _type == Type::Dict; }
    bool isArray() const { return _type == Type::Array; }

    // Scalars as text: a string as it is, a number as it was written (or in shortest form when made in code),
    // true/false as "true"/"false". Nothing for null, dicts and arrays.
    std::optional<std::string> asText() const;
    std::string textOr(const std::string& fallback) const { return asText().value_or(fallback); }
    // Numbers (a real truncates toward zero), booleans as 0/1 and strings that hold a whole number; otherwise
    // the fallback.
    long long asInteger(long long fallback = 0) const;
    double asReal(double fallback = 0.0) const;
    // true/false, numbers (non-zero is true) and the strings "true"/"false"/"yes"/"no"/"1"/"0".
    bool asBool(bool fallback = false) const;

    // Dict access (empty for other kinds).
    const std::vector<PlistEntry>& entries() const { return _entries; }
    const PlistValue* find(const std::string& key) const;
    // Array access (empty for other kinds).
    const std::vector<PlistValue>& items() const { return _items; }
    size_t size() const;

    // Building (dict/array only; ignored on other kinds).
    void add(const std::string& key, PlistValue value);
    void push(PlistValue value);

private:
    Type _type = Type::Null;
    std::string _text; // string value, or the number as written
    long long _integer = 0;
    double _real = 0.0;
    bool _bool = false;
    std::vector<PlistEntry> _entries;
    std::vector<PlistValue> _items;

    friend class PropertyList;
};

struct PlistEntry
{
    std::string key;
    PlistValue value;
};

class PropertyList
{
public:
    // Reads a file through the file utilities. False (logged) when the file is missing or is not a property
    // list.
    static bool readFile(const std::string& filename, PlistValue& out);
    // Like readFile, and the document's value must be a dict.
    static bool readDictionary(const std::string& filename, PlistValue& out);
    // Parses text; `sourceName` names it in log lines.
    static bool parse(const std::string& xml, PlistValue& out, const std::string& sourceName);
    // The document for a value, in the format above.
    static std::string write(const PlistValue& root);
};

} // namespace eng
