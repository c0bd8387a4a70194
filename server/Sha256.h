#pragma once
// SHA-256, for storing account ids as digests: the arena only ever compares them.

#include <string>
#include <string_view>

namespace arena
{

// Lower-case hex digest.
std::string sha256Hex(std::string_view data);

} // namespace arena
