#pragma once
// Layout macros: a global table from name to text. "##name##" in a text is replaced by the name's value,
// itself expanded; an undefined name stands for itself. Code passes values into layouts this way.

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace macros
{

std::string parse(const std::string& text);
void set(const std::string& name, const std::string& value);
void erase(const std::string& name);
void clear();
// The value as it was set (not expanded); empty for an undefined name.
std::string get(const std::string& name);
bool isExist(const std::string& name);

// A text from outside the game's own content (server answers, the platform account, other players' names)
// made safe to become a macro value or a label: macro marks ('#') are dropped, so it can neither expand nor
// reveal other macros, control characters are dropped, and it is cut to at most `maxBytes` without splitting
// a UTF-8 sequence.
constexpr size_t kOutsideTextMaxBytes = 24;
std::string outsideText(const std::string& text, size_t maxBytes = kOutsideTextMaxBytes);

// Defines macros for the lifetime of a scope. On destruction each name gets back the value it had before
// (or is erased when it had none), so a scope never wipes a macro defined elsewhere.
class Temporal
{
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    Temporal(std::initializer_list<std::pair<std::string, std::string>> pairs);
    explicit Temporal(const Pairs& pairs);
    explicit Temporal(const std::map<std::string, std::string>& pairs);
    ~Temporal();

    Temporal(const Temporal&) = delete;
    Temporal& operator=(const Temporal&) = delete;

private:
    template <class Range> void define(const Range& pairs);

    struct Saved
    {
        std::string name;
        bool existed;
        std::string value;
    };
    std::vector<Saved> _saved;
};

} // namespace macros
