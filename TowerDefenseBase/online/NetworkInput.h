#pragma once
// Readers for values that arrive from the network (opponent snapshots, bot scripts): they accept exactly what
// the game itself writes and nothing the framework's richer layout syntax would do with them.

#include "engine/Types.h"

#include <optional>
#include <string>
#include <vector>

namespace network
{

// "X.XXxY.YY" as the snapshot writer makes it: optional sign, digits, optional fraction, 'x', the same again;
// both finite and within +-1e7. No prefixes, no "add:", no ranges.
std::optional<eng::Vec2> parsePoint(const std::string& text);
// The writer's form: two decimals each ("%.2f"), non-finite values as 0, cut to +-1e7.
std::string writePoint(const eng::Vec2& point);

// Unit, tower, skill and item names: letters, digits and '_' only, 1 to 64 of them, so that a name can never
// become a path or a layout expression.
bool isName(const std::string& text);

// Route subtypes outside -1..2 become -1 (the framework's value for an unknown subtype).
int routeSubType(int value);

// Hero skill levels "1,2,0": at most 16 entries, each a plain decimal clamped to 0..3; empty for an empty or
// malformed text.
std::vector<unsigned> parseSkills(const std::string& text);

} // namespace network
