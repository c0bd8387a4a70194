#pragma once
// A keyed object coder with a JSON file form. An object writes its values under string keys (encode...),
// the coder renders them as one JSON text, and reading parses the text back into per-kind tables from which
// the object takes its values by key (decode...).
//
// File layout (kept byte for byte for existing files):
//   {"object_type_name":"NAME","key":"Root","ref":"-1","unique_objects":[],"properties":[ENTRIES]}
// ENTRIES, comma-separated, by kind in this order and within a kind by ascending key:
//   {"type":"int","key":"K","value":[1]}          {"type":"double","key":"K","value":[0.500000]}
//   {"type":"string","key":"K","value":["text"]}  {"type":"bool","key":"K","value":[0]}
//   {"type":"char_p","key":"K","value":["a","b"]} {"type":"int_p","key":"K","value":[1,2]}
//   {"type":"double_p","key":"K","value":[1.000000]} {"type":"std_string_p","key":"K","value":["a"]}
// Strings are JSON-escaped and non-finite doubles are written as 0, so the text is always valid JSON.
//
// Only these value kinds are read and written; nested objects, object lists and shared objects are not. A
// file that holds one, an entry whose value has another kind than its "type" names, an unknown type name or
// text that is no JSON makes the read fail with a log line; nothing in a file can stop the game. Files are
// replaced atomically and the previous one is kept as "<file>.bak", which a read falls back to when the file
// itself is damaged.

#include <map>
#include <string>
#include <vector>

class EncodableObject;

class StateCoder
{
public:
    // ---- Writing values (the first value encoded under a key of a kind stays).
    void encodeIntForKey(int value, const std::string& key);
    void encodeDoubleForKey(double value, const std::string& key);
    void encodeStringForKey(const std::string& value, const std::string& key);
    void encodeBoolForKey(bool value, const std::string& key);
    void encodeCharArrayForKey(const char* values, size_t count, const std::string& key);
    void encodeIntArrayForKey(const int* values, size_t count, const std::string& key);
    void encodeDoubleArrayForKey(const double* values, size_t count, const std::string& key);
    void encodeStringArrayForKey(const std::string* values, size_t count, const std::string& key);
    void encodeVectorOfCharsForKey(const std::vector<char>& values, const std::string& key);
    void encodeVectorOfIntsForKey(const std::vector<int>& values, const std::string& key);
    void encodeVectorOfDoublesForKey(const std::vector<double>& values, const std::string& key);
    void encodeVectorOfStringsForKey(const std::vector<std::string>& values, const std::string& key);

    // ---- Reading values: 0, false or empty when the key holds nothing of that kind.
    int decodeIntForKey(const std::string& key) const;
    double decodeDoubleForKey(const std::string& key) const;
    std::string decodeStringForKey(const std::string& key) const;
    bool decodeBoolForKey(const std::string& key) const;
    std::vector<char> decodeCharArrayForKey(const std::string& key) const;
    std::vector<int> decodeIntArrayForKey(const std::string& key) const;
    std::vector<double> decodeDoubleArrayForKey(const std::string& key) const;
    std::vector<std::string> decodeStringArrayForKey(const std::string& key) const;
    std::vector<std::string> decodeVectorOfStringsForKey(const std::string& key) const
    {
        return decodeStringArrayForKey(key);
    }
    // Elements of the array under the key (of any array kind); 0 when there is none.
    size_t getArrayLengthByKey(const std::string& key) const;
    // True when the key holds a value of any kind.
    bool containsValueForKey(const std::string& key) const;

    // ---- Files in the save directory (the engine's writable directory).
    static std::string getSaveDirectory();
    // Renders the object and replaces the file atomically; false (logged) when any step fails, and the
    // previous file then stays as it was.
    bool saveObjectToFile(const std::string& fileName, EncodableObject& object);
    // Reads the file (or, when it is damaged, its backup) into the tables and lets the object take its
    // values. False when there is no file or no readable one; the object is then untouched.
    bool readObjectFromFile(const std::string& fileName, EncodableObject& object);

    // The object's text; an empty key renders the outermost object (key "Root", with the shared-object list).
    std::string generateJSONContent(EncodableObject* object, const std::string& key = std::string());
    // Fills the tables from a text; false (logged) when it is not a file of the layout above.
    bool parseJSONContent(const std::string& text);
    const std::string& getJSONContent() const { return _json; }
    // The type name of the outermost object of the last text parsed.
    const std::string& getParsedTypeName() const { return _parsedTypeName; }

    void clear();

private:
    enum class ReadResult
    {
        Missing,
        Damaged,
        Read,
    };
    ReadResult readFile(const std::string& path, EncodableObject& object);

    std::map<std::string, int> _ints;
    std::map<std::string, double> _doubles;
    std::map<std::string, std::string> _strings;
    std::map<std::string, bool> _bools;
    std::map<std::string, std::vector<char>> _charArrays;
    std::map<std::string, std::vector<int>> _intArrays;
    std::map<std::string, std::vector<double>> _doubleArrays;
    std::map<std::string, std::vector<std::string>> _stringArrays;

    std::string _json;
    // Always empty in this program.
    std::string _key;
    std::string _parsedTypeName;
};
