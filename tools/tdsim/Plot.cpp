/*
 * Draws the results of the runs as one picture: a bar chart of stars or waves reached on the left
 * and the lives per wave on the right. The chart code speaks only to the Painter interface, and
 * writePlot chooses between a pixel buffer saved as PNG and a text document saved as SVG.
 * Coordinates are picture pixels with y growing downwards in both. Nothing is blended or sorted,
 * so later shapes cover earlier ones and the order of the drawing calls is part of the result.
 */
#include "Plot.h"

#include "Report.h"

#include "../artgen/Glyphs.h"
#include "engine/ImageData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

namespace tdsim
{

namespace
{

struct Color
{
    unsigned char r, g, b;
};

constexpr Color kInk{40, 40, 48};
constexpr Color kGrid{222, 224, 230};
constexpr Color kBar{70, 120, 200};
constexpr Color kLine{200, 70, 40};
constexpr Color kHalf{240, 170, 140};
// The band's name, darker than the band for contrast on white.
constexpr Color kHalfText{180, 100, 70};
// The lightest of the band colours: it lies under the kHalf band and has to stay distinct from it.
constexpr Color kSpread{250, 222, 208};
constexpr Color kPaper{255, 255, 255};

// Text is the tool's 8x8 font at a whole scale; one font pixel is `scale` picture pixels.
constexpr int kTextScale = 2;

enum class Align
{
    left,
    center,
    right,
};

// What both outputs draw with.
class Painter
{
public:
    virtual ~Painter() = default;
    virtual void rect(double x, double y, double w, double h, Color c) = 0;
    virtual void line(double x0, double y0, double x1, double y1, double width, Color c) = 0;
    // The region between two polylines over the same xs.
    virtual void band(const std::vector<double>& xs, const std::vector<double>& top,
                      const std::vector<double>& bottom, Color c) = 0;
    // `y` is the baseline in both painters; `align` says whether `x` is the left end, the middle
    // or the right end of the text.
    virtual void text(double x, double y, const std::string& text, Align align, Color c) = 0;
};

// In picture pixels: the font's own advance times the scale. Raster needs it to align text, while
// Svg leaves that to the viewer.
double textWidth(const std::string& text)
{
    std::u32string wide(text.begin(), text.end());
    return artgen::textAdvance(wide) * kTextScale;
}

// Four bytes per pixel, rows from the top, starting as opaque white. Lines, bands and glyphs are
// all built from rect, which clips to the picture; put has no bounds check and depends on that.
class Raster : public Painter
{
public:
    Raster(int w, int h) : _w(w), _h(h), _pixels(static_cast<size_t>(w) * h * 4, 255) {}

    void rect(double x, double y, double w, double h, Color c) override
    {
        // The two edges are rounded, not the position and the size, so rectangles that share an
        // edge meet without a gap or an overlap. A shape of width 1 centred on x = 60 runs from
        // 59.5 to 60.5, which rounds to 60 and 61 and fills column 60 alone.
        const int x0 = std::max(0, static_cast<int>(std::lround(x)));
        const int y0 = std::max(0, static_cast<int>(std::lround(y)));
        const int x1 = std::min(_w, static_cast<int>(std::lround(x + w)));
        const int y1 = std::min(_h, static_cast<int>(std::lround(y + h)));
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px)
                put(px, py, c);
    }

    void line(double x0, double y0, double x1, double y1, double width, Color c) override
    {
        const double length = std::hypot(x1 - x0, y1 - y0);
        // Squares are stamped at most half a pixel apart, so a slanted line has no holes: 300
        // pixels of length take 600 steps. At least one step keeps the division below valid for a
        // line of no length.
        const int steps = std::max(1, static_cast<int>(std::ceil(length * 2)));
        const double half = width / 2.0;
        for (int i = 0; i <= steps; ++i)
        {
            const double t = static_cast<double>(i) / steps;
            const double x = x0 + (x1 - x0) * t;
            const double y = y0 + (y1 - y0) * t;
            rect(x - half, y - half, width, width, c);
        }
    }

    void band(const std::vector<double>& xs, const std::vector<double>& top,
              const std::vector<double>& bottom, Color c) override
    {
        // Each pixel column between two points gets one vertical strip, with both edges
        // interpolated. Neighbouring segments both paint the column they share, which changes
        // nothing as the colour is opaque.
        for (size_t i = 0; i + 1 < xs.size(); ++i)
        {
            const int from = static_cast<int>(std::lround(xs[i]));
            const int to = static_cast<int>(std::lround(xs[i + 1]));
            for (int px = from; px <= to; ++px)
            {
                const double t = to == from ? 0.0 : static_cast<double>(px - from) / (to - from);
                const double a = top[i] + (top[i + 1] - top[i]) * t;
                const double b = bottom[i] + (bottom[i + 1] - bottom[i]) * t;
                // The edges may come in either order, and the extra pixel keeps a band visible
                // where they coincide, as when every run ended a wave with the same lives.
                rect(px, std::min(a, b), 1, std::fabs(b - a) + 1, c);
            }
        }
        // One point makes no segment, so a block 7 pixels wide stands in for the band, as wide as
        // the median's marker.
        if (xs.size() == 1)
            rect(xs[0] - 3, std::min(top[0], bottom[0]), 7, std::fabs(bottom[0] - top[0]) + 1, c);
    }

    void text(double x, double y, const std::string& text, Align align, Color c) override
    {
        // The pen starts at the left end of the text, so centred text moves back by half its width
        // and right-aligned text by all of it.
        double pen = x - (align == Align::center  ? textWidth(text) / 2
                          : align == Align::right ? textWidth(text)
                                                  : 0);
        // `y` is the baseline.
        const double top = y - artgen::kGlyphBaseline * kTextScale;
        for (const char ch : text)
        {
            // The cast keeps character codes above 127 from turning negative where char is signed.
            const artgen::Glyph& g = artgen::glyphFor(static_cast<unsigned char>(ch));
            for (int row = 0; row < artgen::kGlyphRows; ++row)
                for (int col = 0; col < artgen::kGlyphCols; ++col)
                    if (g.ink(row, col))
                        rect(pen + (col - g.inkLeft) * kTextScale, top + row * kTextScale, kTextScale,
                             kTextScale, c);
            pen += g.advance * kTextScale;
        }
    }

    bool write(const std::string& path) const { return eng::writePngFile(path, _w, _h, _pixels.data()); }

private:
    void put(int x, int y, Color c)
    {
        unsigned char* p = &_pixels[(static_cast<size_t>(y) * _w + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
    }

    int _w, _h;
    std::vector<unsigned char> _pixels;
};

// Two hex digits per channel: kBar (70, 120, 200) becomes "#4678c8".
std::string svgColor(Color c)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.r, c.g, c.b);
    return buffer;
}

// Escapes what would be read as markup inside an element. Quotes are left as they are, so the
// result is for element content and not for attribute values.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

// Collects the document as text, one element per call, in painting order. The constructor opens
// the svg element and write closes it in the file only, so `_out` itself stays open for more
// shapes.
class Svg : public Painter
{
public:
    Svg(int w, int h)
    {
        _out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
               std::to_string(h) + "\" viewBox=\"0 0 " + std::to_string(w) + " " + std::to_string(h) +
               "\" font-family=\"monospace\" font-size=\"14\">\n";
    }

    void rect(double x, double y, double w, double h, Color c) override
    {
        _out += "<rect x=\"" + n(x) + "\" y=\"" + n(y) + "\" width=\"" + n(w) + "\" height=\"" + n(h) +
                "\" fill=\"" + svgColor(c) + "\"/>\n";
    }

    void line(double x0, double y0, double x1, double y1, double width, Color c) override
    {
        _out += "<line x1=\"" + n(x0) + "\" y1=\"" + n(y0) + "\" x2=\"" + n(x1) + "\" y2=\"" + n(y1) +
                "\" stroke=\"" + svgColor(c) + "\" stroke-width=\"" + n(width) + "\"/>\n";
    }

    void band(const std::vector<double>& xs, const std::vector<double>& top,
              const std::vector<double>& bottom, Color c) override
    {
        // A polygon over a single point has no area and would not show, so this draws the same
        // block as Raster.
        if (xs.size() == 1)
        {
            rect(xs[0] - 3, std::min(top[0], bottom[0]), 7, std::fabs(bottom[0] - top[0]) + 1, c);
            return;
        }
        std::string points;
        for (size_t i = 0; i < xs.size(); ++i)
            points += n(xs[i]) + "," + n(top[i]) + " ";
        // Goes back along the lower edge from right to left, so the outline closes without
        // crossing itself. The decrement sits in the condition because an unsigned index cannot go
        // below zero to end the loop.
        for (size_t i = xs.size(); i-- > 0;)
            points += n(xs[i]) + "," + n(bottom[i]) + " ";
        _out += "<polygon points=\"" + points + "\" fill=\"" + svgColor(c) + "\"/>\n";
    }

    void text(double x, double y, const std::string& text, Align align, Color c) override
    {
        const char* anchor = align == Align::center ? "middle" : align == Align::right ? "end" : "start";
        _out += "<text x=\"" + n(x) + "\" y=\"" + n(y) + "\" text-anchor=\"" + anchor + "\" fill=\"" +
                svgColor(c) + "\">" + escaped(text) + "</text>\n";
    }

    bool write(const std::string& path)
    {
        std::ofstream file(path, std::ios::trunc);
        file << _out << "</svg>\n";
        return static_cast<bool>(file);
    }

private:
    // One decimal is a tenth of a pixel, which keeps the file short without a visible shift.
    static std::string n(double v)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.1f", v);
        return buffer;
    }
    std::string _out;
};

// A round step for an axis that covers `range` in about `ticks` steps.
double niceStep(double range, int ticks)
{
    // Taking the range as at least 1 keeps log10 away from zero.
    const double raw = std::max(range, 1.0) / ticks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // Picks the first of 1, 2, 5 and 10 times the power of ten that is not below the raw step. A
    // range of 120 in 5 ticks gives raw 24 and magnitude 10; 20 is too small, so the step is 50.
    // Steps stay at 1 or more because lives and waves are whole numbers.
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * magnitude) return std::max(1.0, m * magnitude);
    return std::max(1.0, 10.0 * magnitude);
}

std::string whole(double v)
{
    return std::to_string(static_cast<long long>(std::llround(v)));
}

// The value below which a share `q` of the sorted values lie (linear between neighbours).
double quantile(const std::vector<int>& sorted, double q)
{
    // The position is counted over the gaps between values: for 3, 5, 9, 20 and q = 0.25 it is
    // 0.75, so the result is 3 + 2 * 0.75 = 4.5. At q = 1 there is no upper neighbour, hence the
    // clamp of `hi`.
    if (sorted.empty()) return 0.0;
    const double at = q * static_cast<double>(sorted.size() - 1);
    const size_t lo = static_cast<size_t>(std::floor(at));
    const size_t hi = std::min(sorted.size() - 1, lo + 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - static_cast<double>(lo));
}

// The area inside the axes. Headings and axis labels are drawn outside it, from 34 above to 44
// below, so the caller has to leave margins.
struct Box
{
    double x, y, w, h;
};

void drawDistribution(Painter& p, const Box& box, const std::vector<RunResult>& runs, bool endless)
{
    // Ordered by key, so the bars come out from left to right in rising order.
    std::map<int, int> counts;
    if (endless)
        for (const RunResult& r : runs)
            counts[r.wavesReached] += 1;
    else
    {
        // All four results get an entry first, so a result that no run had still shows as an empty
        // slot with a 0.
        for (int s = 0; s <= 3; ++s)
            counts[s] = 0;
        for (const RunResult& r : runs)
            counts[std::clamp(r.stars, 0, 3)] += 1;
    }
    // Survival: every wave from the lowest to the highest reached has its bar, empty or not.
    if (endless && !counts.empty())
        for (int w = counts.begin()->first; w <= counts.rbegin()->first; ++w)
            counts.try_emplace(w, 0);
    // Starts at 1 because the bar height is divided by it, and without runs all counts are 0.
    int most = 1;
    for (const auto& [key, count] : counts)
        most = std::max(most, count);

    p.text(box.x, box.y - 34, endless ? "Wave reached (runs per wave)" : "Stars (runs per result)",
           Align::left, kInk);
    const double base = box.y + box.h;
    p.line(box.x, base, box.x + box.w, base, 2, kInk);
    // `counts` has an entry here in either mode: draw sets `endless` only from an existing run,
    // and otherwise the four star keys are present.
    const double slot = box.w / static_cast<double>(counts.size());
    size_t i = 0;
    for (const auto& [key, count] : counts)
    {
        // The tallest bar stops 24 below the top of the box to leave room for its count. In a box
        // 360 high it is 336, and a bar with half as many runs is 168.
        const double h = (box.h - 24) * count / most;
        const double x = box.x + slot * static_cast<double>(i) + slot * 0.15;
        p.rect(x, base - h, slot * 0.7, h, kBar);
        p.text(x + slot * 0.35, base - h - 6, std::to_string(count), Align::center, kInk);
        p.text(x + slot * 0.35, base + 22, std::to_string(key), Align::center, kInk);
        ++i;
    }
    p.text(box.x + box.w / 2, base + 44, endless ? "wave reached" : "stars", Align::center, kInk);
}

// Needs the summaries in rising wave order, since the first and last set the scale of the x axis,
// and at least one entry in each livesEnd, since the lowest and highest are read from the sorted
// list.
void drawLives(Painter& p, const Box& box, const std::vector<RunResult>& runs)
{
    const std::vector<WaveSummary> waves = summarizeWaves(runs);
    p.text(box.x, box.y - 34, "Lives at the end of each wave", Align::left, kInk);
    if (waves.empty())
    {
        p.text(box.x + box.w / 2, box.y + box.h / 2, "no wave began", Align::center, kInk);
        return;
    }
    // Starting at 1 keeps the scale above zero even when every life was lost. The starting lives
    // count too, so the axis also covers the level from which the runs set out.
    int top = 1;
    for (const RunResult& r : runs)
        top = std::max(top, r.livesStart);
    for (const WaveSummary& w : waves)
        for (const int lives : w.livesEnd)
            top = std::max(top, lives);
    const double step = niceStep(top, 5);
    // Rounds the axis up to a whole number of steps, so the top grid line lies on the edge of the
    // box: 120 lives with a step of 50 give an axis to 150.
    const double yMax = std::ceil(top / step) * step;
    const int firstWave = waves.front().wave;
    const int lastWave = waves.back().wave;
    auto xOf = [&](int wave)
    {
        // A single wave stands in the middle; the formula for several would divide by zero.
        return lastWave == firstWave
                   ? box.x + box.w / 2
                   : box.x + box.w * (wave - firstWave) / static_cast<double>(lastWave - firstWave);
    };
    auto yOf = [&](double lives) { return box.y + box.h - box.h * lives / yMax; };

    // The half is slack for the repeated addition. It is smaller than the smallest step of 1, so
    // it cannot add a line above yMax.
    for (double v = 0; v <= yMax + 0.5; v += step)
    {
        p.line(box.x, yOf(v), box.x + box.w, yOf(v), 1, kGrid);
        p.text(box.x - 8, yOf(v) + 6, whole(v), Align::right, kInk);
    }
    // The step is a whole number of at least 1, so the cast loses nothing and the modulo is valid.
    // Waves 1 to 30 give a step of 5 and the labels 1, 6, 11, 16, 21, 26 and also 30, as the last
    // wave is labelled in any case.
    const int waveStep = static_cast<int>(niceStep(lastWave - firstWave + 1, 10));
    for (const WaveSummary& w : waves)
        if ((w.wave - firstWave) % waveStep == 0 || w.wave == lastWave)
            p.text(xOf(w.wave), box.y + box.h + 22, std::to_string(w.wave), Align::center, kInk);
    p.text(box.x + box.w / 2, box.y + box.h + 44, "wave", Align::center, kInk);

    // Parallel lists with one entry per wave, already in picture coordinates, so more lives mean a
    // smaller y.
    std::vector<double> xs, lo, hi, q1, q3, median;
    for (const WaveSummary& w : waves)
    {
        std::vector<int> sorted = w.livesEnd;
        std::sort(sorted.begin(), sorted.end());
        xs.push_back(xOf(w.wave));
        lo.push_back(yOf(sorted.front()));
        hi.push_back(yOf(sorted.back()));
        q1.push_back(yOf(quantile(sorted, 0.25)));
        q3.push_back(yOf(quantile(sorted, 0.75)));
        median.push_back(yOf(quantile(sorted, 0.5)));
    }
    // The wide band goes first, then the middle half over it, then the median; in another order
    // the wide band would hide the rest.
    p.band(xs, hi, lo, kSpread);
    p.band(xs, q3, q1, kHalf);
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        p.line(xs[i], median[i], xs[i + 1], median[i + 1], 3, kLine);
    // The markers also show the median when there is only one wave and so no line to draw.
    for (size_t i = 0; i < xs.size(); ++i)
        p.rect(xs[i] - 3, median[i] - 3, 7, 7, kLine);
    // Drawn after the bands, which would otherwise paint over the axes.
    p.line(box.x, box.y + box.h, box.x + box.w, box.y + box.h, 2, kInk);
    p.line(box.x, box.y, box.x, box.y + box.h, 2, kInk);

    // The names stand beside the last wave, where the three shapes are told apart.
    const double labelX = xs.back() + 12;
    // The labels keep a minimum distance from the median's. If all runs ended the last wave alike,
    // the four heights are equal and the names go to 44 above, 22 above, level and 22 below.
    const double mid = median.back();
    p.text(labelX, mid + 6, "median", Align::left, kLine);
    p.text(labelX, std::min(q3.back(), mid - 22) + 6, "middle half", Align::left, kHalfText);
    p.text(labelX, std::min(hi.back(), mid - 44) + 6, "best run", Align::left, kInk);
    p.text(labelX, std::max(lo.back(), mid + 22) + 6, "worst run", Align::left, kInk);
}

void draw(Painter& p, int w, int h, const Options& o, const std::vector<RunResult>& runs)
{
    // An SVG has no background of its own, so the paper is painted as a shape, and before
    // everything else.
    p.rect(0, 0, w, h, kPaper);
    // The first run decides the mode of the whole picture; the runs are expected to share it.
    const bool endless = !runs.empty() && runs.front().endless;
    int won = 0;
    for (const RunResult& r : runs)
        if (r.result == "victory") ++won;
    std::string title = "Level " + std::to_string(o.level) + ", " + gameModeName(o.mode) + ": " +
                        std::to_string(runs.size()) + " runs from seed " + std::to_string(o.seed);
    if (!endless) title += ", " + std::to_string(won) + " won";
    p.text(24, 34, title, Align::left, kInk);
    // For a picture of 1100 by 560 both boxes are 360 high, and the right one spans x from 460 to
    // 920, which leaves 180 for the names beside the last wave. The .0 makes the sizes doubles, as
    // the braces do not accept a computed int for a double.
    drawDistribution(p, {60, 110, 300, h - 200.0}, runs, endless);
    drawLives(p, {460, 110, w - 640.0, h - 200.0}, runs);
}

} // namespace

// A path that is not taken as SVG is written as PNG. `error` is set only when false is returned.
bool writePlot(const std::string& path, const Options& options, const std::vector<RunResult>& runs,
               std::string& error)
{
    constexpr int kWidth = 1100;
    constexpr int kHeight = 560;
    const bool svg = path.size() > 4 && path.compare(path.size() - 4, 4, ".svg") == 0;
    bool ok = false;
    if (svg)
    {
        Svg painter(kWidth, kHeight);
        draw(painter, kWidth, kHeight, options, runs);
        ok = painter.write(path);
    }
    else
    {
        auto painter = std::make_unique<Raster>(kWidth, kHeight);
        draw(*painter, kWidth, kHeight, options, runs);
        ok = painter->write(path);
    }
    if (!ok) error = "cannot write the picture " + path;
    return ok;
}

} // namespace tdsim
