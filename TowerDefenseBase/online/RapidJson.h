#pragma once
// A small handle on a JSON tree over RapidJSON. Lookups never fail: a missing key, an index out of range or a
// value of another kind gives a node without value, whose typed getters give 0, 0.0, false or an empty text.
//
// Nodes are views: a copy refers to the same value. Every node shares ownership of its document, so a node
// never outlives the tree it reads. A node made by append_node, append_array or push_back stays valid until
// the next append to the same parent (RapidJSON may move the parent's members then): fill it at once.
//
// Text from outside (server answers, snapshots, bot scripts) is safe to parse: nesting past kMaxDepth or a
// text past kMaxBytes parses as JSON null, the parser never recurses, and every read checks the value's kind.

#include <rapidjson/document.h>

#include <cstddef>
#include <memory>
#include <string>

class RapidJsonNode
{
public:
    static constexpr int kMaxDepth = 64;
    static constexpr size_t kMaxBytes = 4 * 1024 * 1024;

    // A root holding an empty object.
    RapidJsonNode();
    explicit RapidJsonNode(const std::string& text);

    // Replaces the tree by the parsed text. An empty text or "null" leaves an empty object; text that is not
    // JSON (or too deep or too large) leaves JSON null. Returns whether the text was JSON.
    bool parse(const std::string& text);
    // Compact JSON of the value; `out` is left alone when the node has no value.
    void toString(std::string& out) const;
    std::string toString() const;
    bool saveFile(const std::string& path) const;
    // Reads the file through the engine's file access (unreadable: empty text) and parses it. Always true.
    bool loadFile(const std::string& path);

    // Navigation.
    RapidJsonNode node(const std::string& name) const;
    RapidJsonNode node(size_t index) const;
    RapidJsonNode node(int index) const;
    RapidJsonNode at(size_t index) const;
    size_t size() const;
    bool contain(const std::string& name) const;
    explicit operator bool() const;
    bool operator!() const { return !static_cast<bool>(*this); }
    bool operator==(const RapidJsonNode& other) const { return _value == other._value; }
    bool operator!=(const RapidJsonNode& other) const { return _value != other._value; }

    bool isObject() const { return _value && _value->IsObject(); }
    bool isArray() const { return _value && _value->IsArray(); }
    bool isString() const { return _value && _value->IsString(); }
    bool isInt() const { return _value && _value->IsInt(); }
    bool isNumber() const { return _value && _value->IsNumber(); }

    // Typed reads: of a member by name (on an object), of an element by index (on an array), or of this
    // node's own value. int, unsigned, float, std::string and bool ("yes", "Yes", "true", "True" as texts).
    template <class T> T get(const std::string& name) const;
    template <class T> T get(size_t index) const;
    template <class T> T get(int index) const { return index < 0 ? T() : get<T>(static_cast<size_t>(index)); }
    template <class T> T as() const;

    // Building.
    RapidJsonNode append_node(const std::string& name);
    RapidJsonNode append_array(const std::string& name);
    RapidJsonNode push_back();
    // Replaces this node's value; false (nothing written) when the node has none. Non-finite floats are
    // written as 0, booleans as "yes"/"no".
    template <class T> bool set(const T& value);
    bool set(const char* value);

private:
    using Document = rapidjson::Document;
    using Value = rapidjson::Value;
    RapidJsonNode(std::shared_ptr<Document> doc, Value* value) : _doc(std::move(doc)), _value(value) {}

    std::shared_ptr<Document> _doc;
    Value* _value = nullptr;
};

template <> int RapidJsonNode::as<int>() const;
template <> unsigned RapidJsonNode::as<unsigned>() const;
template <> float RapidJsonNode::as<float>() const;
template <> std::string RapidJsonNode::as<std::string>() const;
template <> bool RapidJsonNode::as<bool>() const;

template <> bool RapidJsonNode::set<int>(const int& value);
template <> bool RapidJsonNode::set<unsigned>(const unsigned& value);
template <> bool RapidJsonNode::set<float>(const float& value);
template <> bool RapidJsonNode::set<std::string>(const std::string& value);
template <> bool RapidJsonNode::set<bool>(const bool& value);
template <> bool RapidJsonNode::set<const char*>(const char* const& value);

template <class T> T RapidJsonNode::get(const std::string& name) const
{
    if (!_value || !_value->IsObject()) return T();
    auto it =
        _value->FindMember(rapidjson::StringRef(name.data(), static_cast<rapidjson::SizeType>(name.size())));
    if (it == _value->MemberEnd()) return T();
    return RapidJsonNode(_doc, &it->value).as<T>();
}

template <class T> T RapidJsonNode::get(size_t index) const
{
    if (!_value || !_value->IsArray() || index >= _value->Size()) return T();
    return RapidJsonNode(_doc, &(*_value)[static_cast<rapidjson::SizeType>(index)]).as<T>();
}
