#pragma once
// The tool's own 8x8 bitmap font: 5 columns of ink in an 8-row cell (rows 0-6 above the baseline, row 7 for
// descenders), printable ASCII only. Used for labels on placeholder art and for the generated bitmap fonts.

#include <array>
#include <cstdint>
#include <string>

namespace artgen
{

constexpr int kGlyphRows = 8;
constexpr int kGlyphCols = 5;
constexpr int kGlyphBaseline = 7; // rows above the baseline

struct Glyph
{
    std::array<uint8_t, kGlyphRows> rows{}; // bit 4 = leftmost column
    int inkLeft = 0;                        // first and last column with ink (inkRight < inkLeft: blank)
    int inkRight = -1;
    int advance = 0; // pen advance in font pixels
    bool ink(int row, int col) const { return (rows[row] >> (kGlyphCols - 1 - col)) & 1; }
};

// The glyph for a code point; characters outside printable ASCII get a hollow box.
const Glyph& glyphFor(char32_t c);
// Pen advance of a whole line of text, in font pixels (0 for an empty text).
int textAdvance(const std::u32string& text);

} // namespace artgen
