/*
 * Maps a character to a fixed 3x5 bitmap held as a string literal, so a lookup allocates nothing
 * and the returned pointer stays valid for the whole run.
 */
#include "engine/render/PixelFont.h"

namespace eng::pixelfont
{

// The cell at row r, column c is character r * 3 + c of the string. In '.', the lit cell is at
// index 13, which is row 4, column 1: the middle of the bottom row.
const char* glyph(char c)
{
    // Lower case shares the capitals' shapes: 'g' becomes 'G'. Other characters pass through
    // unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Cut a pattern into threes to read or edit it: '1' is ".#.", "##.", ".#.", ".#.", "###". A
    // new entry needs exactly 15 characters, since nothing in the string marks where a row ends.
    switch (c)
    {
    case '0':
        return "####.##.##.####";
    case '1':
        return ".#.##..#..#.###";
    case '2':
        return "###..#####..###";
    case '3':
        return "###..#.##..####";
    case '4':
        return "#.##.####..#..#";
    case '5':
        return "####..###..####";
    case '6':
        return "####..####.####";
    case '7':
        return "###..#.#..#..#.";
    case '8':
        return "####.#####.####";
    case '9':
        return "####.####..####";
    case 'A':
        return ".#.#.#####.##.#";
    case 'B':
        return "##.#.###.#.###.";
    case 'C':
        return ".###..#..#...##";
    case 'D':
        return "##.#.##.##.###.";
    case 'E':
        return "####..##.#..###";
    case 'F':
        return "####..##.#..#..";
    case 'G':
        return ".###..#.##.#.##";
    case 'H':
        return "#.##.#####.##.#";
    case 'I':
        return "###.#..#..#.###";
    case 'J':
        return "..#..#..##.#.#.";
    case 'K':
        return "#.##.###.#.##.#";
    case 'L':
        return "#..#..#..#..###";
    case 'M':
        return "#.########.##.#";
    case 'N':
        return "##.#.##.##.##.#";
    case 'O':
        return ".#.#.##.##.#.#.";
    case 'P':
        return "##.#.###.#..#..";
    case 'Q':
        return ".#.#.##.###..##";
    case 'R':
        return "##.#.###.#.##.#";
    case 'S':
        return ".###...#...###.";
    case 'T':
        return "###.#..#..#..#.";
    case 'U':
        return "#.##.##.##.####";
    case 'V':
        return "#.##.##.##.#.#.";
    case 'W':
        return "#.##.########.#";
    case 'X':
        return "#.##.#.#.#.##.#";
    case 'Y':
        return "#.##.#.#..#..#.";
    case 'Z':
        return "###..#.#.#..###";
    case '.':
        return ".............#.";
    case ':':
        return "....#.....#....";
    case '/':
        return "..#..#.#.#..#..";
    case '-':
        return "......###......";
    // Space lands here too, so callers must test for null before reading cells.
    default:
        return nullptr;
    }
}

} // namespace eng::pixelfont
