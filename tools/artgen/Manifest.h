#pragma once
// The art manifest: one asset (or a run of assets) per line. The syntax is documented at the top of
// content/art/manifest.txt; this reader keeps to it and reports each bad line as "file:line: what is wrong".

#include "Canvas.h"
#include "Synth.h"

#include <map>
#include <string>
#include <vector>

namespace artgen
{

struct Diagnostics
{
    std::vector<std::string> errors;
    void error(const std::string& file, int line, const std::string& message);
};

// A further shape of a picture, in a box given as fractions of the picture (x, y from the top left), or
// another image of the manifest drawn into that box (`picture`: its path).
struct Part
{
    ShapeStyle style;
    float x = 0.f, y = 0.f, w = 1.f, h = 1.f;
    std::string picture;
};

// One picture: a shape with fill and outline, further parts, an optional label and marks.
struct Picture
{
    std::vector<Part> parts;
    int pips = 0; // level marks along the bottom edge
    int width = 0, height = 0;
    ShapeStyle style;
    std::string label;
    bool labelColourSet = false;
    Rgba labelColour;
    enum class Look
    {
        Normal,
        Selected,
        Disabled,
    } look = Look::Normal;
    bool cross = false;
    int grid = 0;
    int labelScale = 0; // largest font scale for the label; 0: as large as fits
    // Frame sequences: each flag changes frame k of n by one step.
    bool animScale = false, animFade = false, animHue = false, animSpin = false;
    int index = 0, count = 1; // position of this asset in its line's run
    // A shot effect drawing (EffectArt.h) in place of the shape; empty for none.
    std::string effect;
};

struct ImageItem
{
    std::string path;
    Picture art;
    int line = 0;
};

struct AtlasItem
{
    std::string path; // the .plist
    int padding = 2;
    std::vector<ImageItem> frames; // path = the frame name
    int line = 0;
};

struct FontItem
{
    std::string path; // the .fnt
    int scale = 2;
    std::string face = "artgen8x8";
    Rgba colour{1, 1, 1, 1};
    bool outlined = false;
    Rgba outline{0, 0, 0, 1};
    int line = 0;
};

struct SoundItem
{
    std::string path;
    bool music = false;
    ToneParams tone;
    TuneParams tune;
    unsigned seed = 0;
    int line = 0;
};

struct CopyItem
{
    std::string path;
    int line = 0;
};

// A battle background painted from a level file (content-relative path), or the campaign map picture from
// the map layout (the picture's name is the image of the layout's node "map").
struct PaintItem
{
    std::string path;   // the picture (backgrounds); empty for the campaign map until the layout is read
    std::string source; // the level or layout file, relative to the content folder
    int width = 0, height = 0;
    bool campaign = false;
    int line = 0;
};

struct Manifest
{
    std::vector<PaintItem> paintings;
    std::string file;
    std::vector<ImageItem> images;
    std::vector<AtlasItem> atlases;
    std::vector<FontItem> fonts;
    std::vector<SoundItem> sounds;
    std::vector<CopyItem> ttfCopies;
};

// Parses the text; bad lines are reported in `diag` and skipped.
Manifest parseManifest(const std::string& text, const std::string& fileName, Diagnostics& diag);

// Brace groups: "{a,b}" alternatives and "{1..6}" / "{0001..0011}" ranges. Every combination, first group
// slowest; `values` holds what each group took. False (with `error`) on a malformed group.
struct Expansion
{
    std::string text;
    std::vector<std::string> values;
};
bool expandBraces(const std::string& pattern, std::vector<Expansion>& out, std::string& error);

bool parseColour(const std::string& text, Rgba& out);

} // namespace artgen
