#pragma once
// RGBA drawing for placeholder art: anti-aliased shapes with an outline, labels in the built-in font, marks.

#include <cstdint>
#include <string>
#include <vector>

namespace artgen
{

// Straight (not premultiplied) colour, each channel 0..1.
struct Rgba
{
    float r = 0.f, g = 0.f, b = 0.f, a = 0.f;
};

Rgba lighter(const Rgba& c, float amount); // towards white
Rgba darker(const Rgba& c, float amount);  // towards black
Rgba greyed(const Rgba& c);                // disabled look: the luminance, half way to mid grey
Rgba hueShifted(const Rgba& c, float degrees);
float luminance(const Rgba& c);

enum class Shape
{
    Rect,
    RoundRect,
    Circle,
    Ring,
    Oval,
    Triangle,
    Arrow,
    Star,
    Flag,
    Heart,
    Diamond,
    Hexagon,
    Trapezoid, // wider at the bottom (pointing up), like a tower's base
    Plus,
    None, // nothing: a picture made of parts only
};

enum class Direction
{
    Right,
    Down,
    Left,
    Up,
};

struct ShapeStyle
{
    Shape shape = Shape::Rect;
    Rgba fill;
    Rgba outline;
    float outlineWidth = 0.f; // pixels; 0 = no outline
    Direction dir = Direction::Right;
    float rotation = 0.f; // degrees, clockwise on screen
    float scale = 1.f;    // 1: the shape touches the box edges
};

class Canvas
{
public:
    Canvas(int width, int height);
    int width() const { return _w; }
    int height() const { return _h; }
    // Straight RGBA8, top row first.
    const std::vector<unsigned char>& pixels() const { return _px; }
    Rgba get(int x, int y) const;
    // Source-over blend of one pixel.
    void blend(int x, int y, const Rgba& c);
    void fill(const Rgba& c);

    // The shape inside the box (x, y, w, h in pixels).
    void drawShape(const ShapeStyle& style, float x, float y, float w, float h);
    // Faint lines every `step` pixels, for backgrounds.
    void drawGrid(int step, const Rgba& colour);
    // A thick "X" over the box (cancel images).
    void drawCross(const Rgba& colour, float x, float y, float w, float h);
    // UTF-8 text centred in the box at the largest whole font scale that fits 80 % of the width and 60 % of
    // the height (and at most maxScale when that is > 0), with a contrasting edge. Answers false when even
    // scale 1 does not fit (nothing is drawn).
    bool drawLabel(const std::string& text, const Rgba& colour, const Rgba& edge, float x, float y, float w,
                   float h, int maxScale = 0);
    // Blits another canvas at (x, y) without blending (atlas packing).
    void copyFrom(const Canvas& src, int x, int y);

private:
    void put(int x, int y, const Rgba& c);
    int _w, _h;
    std::vector<unsigned char> _px;
};

} // namespace artgen
