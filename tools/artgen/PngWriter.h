#pragma once

#include <vector>

namespace artgen
{

// RGBA8, top row first; empty on failure.
std::vector<unsigned char> encodePng(int width, int height, const unsigned char* rgba);

} // namespace artgen
