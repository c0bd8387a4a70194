/*
 * Keeps a process-wide table of named texts and replaces the marked names in a string by their
 * values. Expansion recurses into each value before inserting it and carries the chain of names
 * being expanded, which is how cycles and excessive depth are noticed. Temporal scopes overwrite
 * entries in the same table and put the old ones back when they end.
 */
#include "ml/macroses.h"

#include "engine/Diagnostics.h"

#include <algorithm>
#include <set>

namespace macros
{

namespace
{

std::map<std::string, std::string>& table()
{
    static std::map<std::string, std::string> instance;
    return instance;
}

// A value that names itself, directly or through others, would expand forever; so would a very deep or
// explosively growing chain. Past these limits the name stands for itself.
constexpr size_t kMaxDepth = 32;
// Counted per call of expand, so each nested value starts again from zero.
constexpr size_t kMaxReplacements = 100000;
constexpr size_t kMaxLength = 1 << 16;

// Names already reported; forgotten with the table.
std::set<std::string>& reported()
{
    static std::set<std::string> instance;
    return instance;
}

// Keyed by name alone: a name already reported for one reason stays silent for another.
void reportOnce(const std::string& name, const char* what)
{
    if (reported().insert(name).second) eng::log("macros: [%s] %s, left unexpanded", name.c_str(), what);
}

// With a = "1##b##" and b = "2", "<##a##>" becomes "<12>". With a = "##a##!", the inner a is found
// in the chain and stands for itself, giving "a!".
std::string expand(const std::string& text, std::vector<std::string>& chain)
{
    if (text.find("##") == std::string::npos) return text;

    std::string result = text;
    size_t replacements = 0;
    for (;;)
    {
        const size_t begin = result.find("##");
        if (begin == std::string::npos) break;
        const size_t end = result.find("##", begin + 2);
        if (end == std::string::npos) break;

        const std::string name = result.substr(begin + 2, end - begin - 2);
        std::string value = name;
        auto it = table().find(name);
        if (it != table().end())
        {
            if (std::find(chain.begin(), chain.end(), name) != chain.end())
                reportOnce(name, "refers to itself");
            else if (chain.size() >= kMaxDepth)
                reportOnce(name, "is nested too deep");
            else
            {
                chain.push_back(name);
                value = expand(it->second, chain);
                chain.pop_back();
            }
        }
        // Covers the name and both marks: for "##ab##" begin is 0 and end is 4, so 6 characters
        // go. The next search restarts at the front, so marks completed by inserted text are seen
        // too.
        result.replace(begin, end - begin + 2, value);

        if (++replacements >= kMaxReplacements || result.size() > kMaxLength)
        {
            reportOnce(chain.empty() ? text : chain.back(), "grows without end");
            break;
        }
    }
    return result;
}

} // namespace

std::string parse(const std::string& text)
{
    if (text.find("##") == std::string::npos) return text;
    std::vector<std::string> chain;
    return expand(text, chain);
}

void set(const std::string& name, const std::string& value)
{
    table()[name] = value;
}

void erase(const std::string& name)
{
    table().erase(name);
}

// A Temporal still alive at this point writes its saved values back when it ends.
void clear()
{
    table().clear();
    reported().clear();
}

std::string get(const std::string& name)
{
    auto it = table().find(name);
    return it == table().end() ? std::string() : it->second;
}

bool isExist(const std::string& name)
{
    return table().count(name) != 0;
}

std::string outsideText(const std::string& text, size_t maxBytes)
{
    std::string result;
    result.reserve(text.size());
    // The unsigned cast keeps UTF-8 bytes from 0x80 up, which a signed char would make negative
    // and so below 0x20.
    for (char c : text)
        if (c != '#' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) result += c;
    if (result.size() > maxBytes)
    {
        // For "abc" plus a two-byte letter and a limit of 4, index 4 is a continuation byte, so
        // the cut moves to 3 and leaves "abc".
        size_t cut = maxBytes;
        // Back off over continuation bytes so that the cut falls on the start of a character.
        while (cut > 0 && (static_cast<unsigned char>(result[cut]) & 0xC0) == 0x80)
            --cut;
        result.resize(cut);
    }
    return result;
}

// Saves each old value just before overwriting it. With a = "0" and a listed as "1" then "2", the
// saved values are "0" and "1".
template <class Range> void Temporal::define(const Range& pairs)
{
    for (const auto& [name, value] : pairs)
    {
        auto it = table().find(name);
        if (it == table().end())
            _saved.push_back({name, false, std::string()});
        else
            _saved.push_back({name, true, it->second});
        table()[name] = value;
    }
}

Temporal::Temporal(std::initializer_list<std::pair<std::string, std::string>> pairs)
{
    define(pairs);
}

Temporal::Temporal(const Pairs& pairs)
{
    define(pairs);
}

Temporal::Temporal(const std::map<std::string, std::string>& pairs)
{
    define(pairs);
}

Temporal::~Temporal()
{
    // Backwards, so that a name listed twice ends with the value it had before the scope.
    for (auto it = _saved.rbegin(); it != _saved.rend(); ++it)
    {
        if (it->existed)
            table()[it->name] = it->value;
        else
            table().erase(it->name);
    }
}

} // namespace macros
