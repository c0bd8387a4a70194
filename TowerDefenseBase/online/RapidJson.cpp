/*
 * Wraps a RapidJSON document in small handles that read and build a JSON tree without throwing on
 * a missing or mistyped part. A handle pairs the shared document with a pointer to one value in
 * it, so a child stays usable after the handle it came from is gone. Looking up an absent name or
 * index gives a handle with no value, which tests false, reads as zero or empty text and refuses
 * writes. Parsing starts a fresh document, while the append and set calls change the tree in
 * place, visible through other handles to it.
 */
#include "TowerDefenseBase/online/RapidJson.h"

#include "engine/FileUtils.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace
{

// The parser is iterative, but copying, writing and destroying a tree recurse: nesting is limited first.
bool depthWithin(const std::string& text, int maxDepth)
{
    // With maxDepth 1, "[[1]]" fails at the second bracket, where depth becomes 2. Brackets inside
    // strings don't count. Stray closers may take depth below zero, but the parser rejects such
    // text at that point.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        char c = text[i];
        if (inString)
        {
            // Skips the escaped character, so the quote in \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth) return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

} // namespace

RapidJsonNode::RapidJsonNode() : _doc(std::make_shared<Document>())
{
    _doc->SetObject();
    _value = _doc.get();
}

RapidJsonNode::RapidJsonNode(const std::string& text) : RapidJsonNode()
{
    parse(text);
}

// Empty text and the bare word "null" count as success and leave an empty object, which tests
// true. Refused text leaves a null root, which tests false.
bool RapidJsonNode::parse(const std::string& text)
{
    // A new document rather than a cleared one: handles taken from the earlier tree still point
    // into it.
    _doc = std::make_shared<Document>();
    _doc->SetObject();
    _value = _doc.get();
    if (text.empty() || text == "null") return true;
    if (text.size() > kMaxBytes || !depthWithin(text, kMaxDepth))
    {
        _doc->SetNull();
        return false;
    }
    _doc->Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (_doc->HasParseError())
    {
        _doc->SetNull();
        return false;
    }
    return true;
}

// Leaves out untouched when there is no value or the writer fails.
void RapidJsonNode::toString(std::string& out) const
{
    if (!_value) return;
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buf);
    if (_value->Accept(writer)) out.assign(buf.GetString(), buf.GetSize());
}

std::string RapidJsonNode::toString() const
{
    std::string out;
    toString(out);
    return out;
}

bool RapidJsonNode::saveFile(const std::string& path) const
{
    std::string text;
    toString(text);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return true;
}

bool RapidJsonNode::loadFile(const std::string& path)
{
    parse(eng::FileUtils::getInstance()->getStringFromFile(path));
    return true;
}

// A value that is not an object answers with itself, whereas an object lacking the name gives a
// handle with no value.
RapidJsonNode RapidJsonNode::node(const std::string& name) const
{
    if (!_value || !_value->IsObject()) return *this;
    auto it =
        _value->FindMember(rapidjson::StringRef(name.data(), static_cast<rapidjson::SizeType>(name.size())));
    if (it == _value->MemberEnd()) return RapidJsonNode(_doc, nullptr);
    return RapidJsonNode(_doc, &it->value);
}

RapidJsonNode RapidJsonNode::node(size_t index) const
{
    if (!_value || !_value->IsArray()) return *this;
    if (index >= _value->Size()) return RapidJsonNode(_doc, nullptr);
    return RapidJsonNode(_doc, &(*_value)[static_cast<rapidjson::SizeType>(index)]);
}

RapidJsonNode RapidJsonNode::node(int index) const
{
    if (index < 0) return (_value && _value->IsArray()) ? RapidJsonNode(_doc, nullptr) : *this;
    return node(static_cast<size_t>(index));
}

// Unlike node(index), this also walks an object's members by position: at(1) of {"a":1,"b":2} is
// 2. A scalar gives a new, detached empty object instead of itself.
RapidJsonNode RapidJsonNode::at(size_t index) const
{
    if (_value && _value->IsArray()) return node(index);
    if (_value && _value->IsObject())
    {
        if (index >= _value->MemberCount()) return RapidJsonNode(_doc, nullptr);
        return RapidJsonNode(_doc, &(_value->MemberBegin() + static_cast<rapidjson::SizeType>(index))->value);
    }
    return RapidJsonNode();
}

size_t RapidJsonNode::size() const
{
    if (!_value) return 0;
    if (_value->IsArray()) return _value->Size();
    if (_value->IsObject()) return _value->MemberCount();
    return 0;
}

bool RapidJsonNode::contain(const std::string& name) const
{
    return _value && _value->IsObject() &&
           _value->FindMember(rapidjson::StringRef(
               name.data(), static_cast<rapidjson::SizeType>(name.size()))) != _value->MemberEnd();
}

RapidJsonNode::operator bool() const
{
    return _value && !_value->IsNull();
}

// No conversion or clamping: 3.0, "5" and 3000000000 all read as 0.
template <> int RapidJsonNode::as<int>() const
{
    return _value && _value->IsInt() ? _value->GetInt() : 0;
}

template <> unsigned RapidJsonNode::as<unsigned>() const
{
    return _value && _value->IsUint() ? _value->GetUint() : 0u;
}

// Accepts integers as well as fractions; 1e300 reads as FLT_MAX.
template <> float RapidJsonNode::as<float>() const
{
    if (!_value || !_value->IsNumber()) return 0.0f;
    const double d = _value->GetDouble();
    if (!std::isfinite(d)) return 0.0f;
    // A double outside float's range would not narrow to a float at all.
    return static_cast<float>(d > FLT_MAX ? FLT_MAX : d < -FLT_MAX ? -FLT_MAX : d);
}

template <> std::string RapidJsonNode::as<std::string>() const
{
    if (!_value || !_value->IsString()) return std::string();
    return std::string(_value->GetString(), _value->GetStringLength());
}

// Flags are held as text, matching what set<bool> writes, so a JSON literal true reads as false.
template <> bool RapidJsonNode::as<bool>() const
{
    const std::string text = as<std::string>();
    return text == "yes" || text == "Yes" || text == "true" || text == "True";
}

// The child starts as an empty object, and a later set replaces it: append_node("x") followed by
// set(5) gives {"x":5}. Existing names are not checked, and lookup finds the first of two equal
// ones. Growing the parent may move its members, so finish with a child before appending its next
// sibling.
RapidJsonNode RapidJsonNode::append_node(const std::string& name)
{
    if (!_value || !_value->IsObject()) return RapidJsonNode(_doc, nullptr);
    auto& alloc = _doc->GetAllocator();
    // The allocator copies the name, so the caller's string need not outlive the call.
    _value->AddMember(Value(name.data(), static_cast<rapidjson::SizeType>(name.size()), alloc),
                      Value(rapidjson::kObjectType), alloc);
    return RapidJsonNode(_doc, &(_value->MemberEnd() - 1)->value);
}

RapidJsonNode RapidJsonNode::append_array(const std::string& name)
{
    if (!_value || !_value->IsObject()) return RapidJsonNode(_doc, nullptr);
    auto& alloc = _doc->GetAllocator();
    _value->AddMember(Value(name.data(), static_cast<rapidjson::SizeType>(name.size()), alloc),
                      Value(rapidjson::kArrayType), alloc);
    return RapidJsonNode(_doc, &(_value->MemberEnd() - 1)->value);
}

// The same rule on moving holds here: another push_back on this array may relocate the element
// returned.
RapidJsonNode RapidJsonNode::push_back()
{
    if (!_value || !_value->IsArray()) return RapidJsonNode(_doc, nullptr);
    _value->PushBack(Value(rapidjson::kObjectType), _doc->GetAllocator());
    return RapidJsonNode(_doc, &(*_value)[_value->Size() - 1]);
}

template <> bool RapidJsonNode::set<int>(const int& value)
{
    if (!_value) return false;
    _value->SetInt(value);
    return true;
}

template <> bool RapidJsonNode::set<unsigned>(const unsigned& value)
{
    if (!_value) return false;
    _value->SetUint(value);
    return true;
}

template <> bool RapidJsonNode::set<float>(const float& value)
{
    if (!_value) return false;
    // The writer refuses NaN and infinity and would leave the text cut off.
    _value->SetDouble(std::isfinite(value) ? static_cast<double>(value) : 0.0);
    return true;
}

template <> bool RapidJsonNode::set<std::string>(const std::string& value)
{
    if (!_value) return false;
    // The text is copied into the document's own memory with its explicit length, so embedded zero
    // bytes survive.
    _value->SetString(value.data(), static_cast<rapidjson::SizeType>(value.size()), _doc->GetAllocator());
    return true;
}

bool RapidJsonNode::set(const char* value)
{
    return set<std::string>(std::string(value ? value : ""));
}

template <> bool RapidJsonNode::set<bool>(const bool& value)
{
    return set<std::string>(value ? "yes" : "no");
}

// Overload resolution prefers the plain set(const char*) to the template, so this forwards there,
// where null becomes empty text, instead of calling itself.
template <> bool RapidJsonNode::set<const char*>(const char* const& value)
{
    return set(value);
}
