#pragma once
// Reading numbers from unit and table files. A value that is not a number is a content error: it is logged
// with the file and the key, and the caller keeps its default.

#include <string>

namespace pugi
{
class xml_node;
}

namespace unitvalues
{

// A decimal number, or a random range "a..b" (drawn from the game's generator); surrounding blanks allowed.
// False for anything else, for a reversed range and for values that are not finite.
bool parseFloat(const std::string& text, float& out);
bool parseInt(const std::string& text, int& out);

// The attribute of the element as a number; `fallback` when it is absent. A value that is not a number is
// logged ("<source>: bad value [..] for [..]") and gives `fallback`.
float attrFloat(const pugi::xml_node& node, const char* name, float fallback, const std::string& source);
int attrInt(const pugi::xml_node& node, const char* name, int fallback, const std::string& source);

// The log line for a bad value.
void logBadValue(const std::string& source, const std::string& key, const std::string& value);

} // namespace unitvalues
