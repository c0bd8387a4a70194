#pragma once
// A tiny built-in 3x5 pixel font for the frame statistics overlay, so the overlay needs no font file.

namespace eng::pixelfont
{

constexpr int kWidth = 3;
constexpr int kHeight = 5;

// Five rows of three cells, top row first ('#' lit); null for characters the font lacks (drawn as blanks).
const char* glyph(char c);

} // namespace eng::pixelfont
