/*
 * Turns manifest text, one entry per line, into a Manifest of pictures, atlases, fonts, sounds and
 * paintings. Each line is split into tokens and sent by its first word to a handler, which checks
 * the fields and appends finished items; one line with brace groups yields several items, and the
 * text each group took can be put back into labels and options. Two things carry over between
 * lines: the atlas that is open until 'end', and the pictures of the latest image or frame line,
 * which '+' lines extend. Problems are collected with file and line, and reading goes on, so one
 * run can report many.
 */
#include "Manifest.h"

#include "EffectArt.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace artgen
{

// Only records the problem as "file:line: message" and returns; nothing is thrown, so the calling
// code has to leave its own work afterwards.
void Diagnostics::error(const std::string& file, int line, const std::string& message)
{
    errors.push_back(file + ":" + std::to_string(line) + ": " + message);
}

namespace
{

// One field of a line. A quoted token has had its quotes and escapes removed, so the flag is the
// only trace of how it was written.
struct Token
{
    std::string text;
    // Tells a label from an option: the quoted text "a=b" must not be read as key a with value b.
    bool quoted = false;
};

// Splits on blanks; "..." is one token with \" \\ and \n escapes.
bool tokenize(const std::string& line, std::vector<Token>& out, std::string& error)
{
    // Quotes count only at the start of a token. In text="a b" the quote comes after other
    // characters, so it is kept as a plain character and the blank splits the field into two
    // tokens.
    size_t i = 0;
    while (i < line.size())
    {
        // The cast to unsigned char is needed because std::isspace has undefined behaviour for
        // negative values, which bytes above 127 can be where char is signed.
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i >= line.size()) break;
        Token t;
        if (line[i] == '"')
        {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size())
            {
                char c = line[i++];
                if (c == '"')
                {
                    closed = true;
                    break;
                }
                // A backslash as the last character of the line has nothing to escape, so it is
                // kept as text; the label is then still open and the line is refused below.
                if (c == '\\' && i < line.size())
                {
                    char e = line[i++];
                    // Only n has a special meaning; any other escaped character stands for itself,
                    // which covers the quote and the backslash.
                    t.text += e == 'n' ? '\n' : e;
                }
                else
                    t.text += c;
            }
            if (!closed)
            {
                error = "a quoted label is not closed";
                return false;
            }
        }
        else
        {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                t.text += line[i++];
        }
        out.push_back(std::move(t));
    }
    return true;
}

// A row of the palette that parseColour searches by exact name.
struct NamedColour
{
    const char* name;
    Rgba colour;
};

// Splits a 0xRRGGBB number into channels from 0 to 1: 0xFF8000 gives red 1, green 128/255 (about
// 0.5) and blue 0. Alpha is not part of the number and is passed separately, which is how the
// "none" entry becomes fully transparent.
constexpr Rgba hex(unsigned v, float a = 1.f)
{
    return {((v >> 16) & 0xFF) / 255.f, ((v >> 8) & 0xFF) / 255.f, (v & 0xFF) / 255.f, a};
}

// Colours by role, so that a person tells kinds of things apart at a glance.
const NamedColour kPalette[] = {
    {"tower", hex(0x3A6FD8)},   {"tower2", hex(0x2A4FA8)},   {"tower3", hex(0x6E9BF0)},
    {"tower4", hex(0x1F3A78)},  {"creep", hex(0xD8432B)},    {"creep2", hex(0xE8842A)},
    {"flyer", hex(0x8E4BC9)},   {"boat", hex(0x22B5C8)},     {"ally", hex(0x3FAF4F)},
    {"hero", hex(0x7BCB3A)},    {"bonus", hex(0xF2C230)},    {"ui", hex(0x8C9096)},
    {"ui_dark", hex(0x3A3D42)}, {"ui_light", hex(0xC9CDD2)}, {"outline", hex(0x202327)},
    {"white", hex(0xFFFFFF)},   {"black", hex(0x000000)},    {"grey", hex(0x808080)},
    {"red", hex(0xD83030)},     {"green", hex(0x3CB043)},    {"yellow", hex(0xF2D230)},
    {"gold", hex(0xE8B828)},    {"ground", hex(0x6F8F4A)},   {"road", hex(0x8B6A42)},
    {"water", hex(0x2F78B8)},   {"sky", hex(0x9CC8F0)},      {"fire", hex(0xF07A20)},
    {"ice", hex(0xA8E0F8)},     {"electro", hex(0xF8F070)},  {"none", hex(0, 0.f)},
};

// Gives 0 to 15 for a digit in either case, or -1 for any other character; parseHex relies on the
// negative value to refuse the text.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Sets no limit on length, so callers check the digit count first: two digits for an alpha, six or
// eight for a colour, which fits a 32-bit unsigned. v is overwritten even when a later character
// is refused.
bool parseHex(const std::string& s, unsigned& v)
{
    if (s.empty()) return false;
    v = 0;
    for (char c : s)
    {
        int d = hexDigit(c);
        if (d < 0) return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return true;
}

// Accepts the text only if the number reaches its end, so "12x" fails instead of reading as 12. On
// failure out keeps its old value; range checks are left to the caller.
bool parseInt(const std::string& s, int& out)
{
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0') return false;
    out = static_cast<int>(v);
    return true;
}

// Works like parseInt, but also refuses "inf", "nan" and values too large for a float, which
// strtof turns into infinity. Callers can therefore compare the result with plain range tests.
bool parseFloat(const std::string& s, float& out)
{
    if (s.empty()) return false;
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Splits at the first x: "64x32" gives 64 and 32, while "64x32x2" fails because "32x2" is not a
// whole number. Both sides must be from 1 to 4096. w may already be written when h is refused, so
// the results count only on true.
bool parseSize(const std::string& s, int& w, int& h)
{
    size_t x = s.find('x');
    if (x == std::string::npos) return false;
    return parseInt(s.substr(0, x), w) && parseInt(s.substr(x + 1), h) && w > 0 && h > 0 && w <= 4096 &&
           h <= 4096;
}

// Accepts relative paths whose parts are all real names, which keeps a path beneath the folder it
// is joined to.
bool validPath(const std::string& p)
{
    // The trailing slash needs its own test: getline yields no empty last part for "a/", so the
    // loop below would accept it.
    if (p.empty() || p[0] == '/' || p.back() == '/') return false;
    std::stringstream ss(p);
    std::string part;
    while (std::getline(ss, part, '/'))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

// The size test must come first, since the unsigned subtraction would wrap for a text shorter than
// the tail. The comparison is case-sensitive, so ".PNG" does not match ".png".
bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "$1".."$9" become the values the brace groups took; "$$" is a dollar sign.
std::string substitute(const std::string& text, const std::vector<std::string>& values)
{
    // With the values {"7"}, "lvl$1" becomes "lvl7" and "$$5" becomes "$5".
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '$' && i + 1 < text.size())
        {
            char n = text[i + 1];
            if (n == '$')
            {
                out += '$';
                ++i;
                continue;
            }
            if (n >= '1' && n <= '9')
            {
                size_t k = static_cast<size_t>(n - '1');
                // A number beyond the groups of the line adds nothing: with one group, "a$2b"
                // gives "ab". A dollar sign before any other character falls through and stays as
                // written.
                if (k < values.size()) out += values[k];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// An option value "{k1:v1,k2:v2,...}" picks the v whose k is what one of the line's brace groups took (the
// first group that took one of the keys), so one line can give each of its pictures its own value.
std::string pickChoice(const std::string& text, const std::vector<std::string>& values)
{
    // Text that does not have the form of a choice list goes back untouched, so callers can pass
    // every option value through here.
    if (text.size() < 2 || text.front() != '{' || text.back() != '}' || text.find(':') == std::string::npos)
        return text;
    std::vector<std::pair<std::string, std::string>> choices;
    std::stringstream ss(text.substr(1, text.size() - 2));
    std::string entry;
    while (std::getline(ss, entry, ','))
    {
        const size_t colon = entry.find(':');
        // One entry without a colon means the braces are not a choice list after all, and the
        // whole text is returned as it was.
        if (colon == std::string::npos) return text;
        choices.emplace_back(entry.substr(0, colon), entry.substr(colon + 1));
    }
    // The order of the groups decides before the order of the choices. For the values {"2","a"}
    // and "{a:red,2:gold}" the result is gold, because the first group took "2".
    for (const std::string& v : values)
        for (const auto& [key, value] : choices)
            if (key == v) return value;
    // Without a match the braces stay in the value, so a parser such as parseColour refuses it and
    // the user gets an error for the line.
    return text;
}

// Depends only on the bytes of the text, so a path gives the same number on every run and its
// derived sound defaults stay stable. The arithmetic is unsigned and wraps by design.
unsigned hashName(const std::string& s)
{
    unsigned h = 2166136261u;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

// A shape name has to be added to this table before a manifest can use it. out is changed only on
// a match.
bool parseShape(const std::string& s, Shape& out)
{
    static const std::pair<const char*, Shape> shapes[] = {
        {"rect", Shape::Rect},           {"roundrect", Shape::RoundRect}, {"circle", Shape::Circle},
        {"ring", Shape::Ring},           {"oval", Shape::Oval},           {"triangle", Shape::Triangle},
        {"arrow", Shape::Arrow},         {"star", Shape::Star},           {"flag", Shape::Flag},
        {"heart", Shape::Heart},         {"diamond", Shape::Diamond},     {"hexagon", Shape::Hexagon},
        {"trapezoid", Shape::Trapezoid}, {"plus", Shape::Plus},           {"none", Shape::None},
    };
    for (const auto& [name, shape] : shapes)
        if (s == name)
        {
            out = shape;
            return true;
        }
    return false;
}

// Leaves out unchanged for an unknown word, so a default set beforehand survives a failed call.
bool parseDirection(const std::string& s, Direction& out)
{
    if (s == "right")
        out = Direction::Right;
    else if (s == "left")
        out = Direction::Left;
    else if (s == "up")
        out = Direction::Up;
    else if (s == "down")
        out = Direction::Down;
    else
        return false;
    return true;
}

// Leaves out unchanged for an unknown word, as parseDirection does.
bool parseWave(const std::string& s, Wave& out)
{
    if (s == "sine")
        out = Wave::Sine;
    else if (s == "square")
        out = Wave::Square;
    else if (s == "triangle")
        out = Wave::Triangle;
    else if (s == "saw")
        out = Wave::Saw;
    else if (s == "noise")
        out = Wave::Noise;
    else
        return false;
    return true;
}

using Options = std::vector<std::pair<std::string, std::string>>;

// key=value tokens after the positional ones.
bool splitOptions(const std::vector<Token>& tokens, size_t from, Options& out, std::string& error)
{
    for (size_t i = from; i < tokens.size(); ++i)
    {
        const Token& t = tokens[i];
        // Splits at the first '=', so a value may contain further ones. Order and repeated keys
        // are kept; callers apply the list from front to back, so for an option that sets a single
        // value the last one wins.
        size_t eq = t.text.find('=');
        // A label in the wrong place is refused here even if it contains '='. An empty key is
        // refused too, but an empty value is left for the option's own parser to judge.
        if (t.quoted || eq == std::string::npos || eq == 0)
        {
            error = "expected key=value, found '" + t.text + "'";
            return false;
        }
        out.emplace_back(t.text.substr(0, eq), t.text.substr(eq + 1));
    }
    return true;
}

// Holds the state of one pass over one manifest. Use an object for a single run, because run moves
// the result out of it; the Diagnostics object is held by reference and must outlive the parser.
class Parser
{
public:
    Parser(const std::string& file, Diagnostics& diag) : _file(file), _diag(diag) { _m.file = file; }

    Manifest run(const std::string& text)
    {
        std::stringstream ss(text);
        std::string raw;
        int number = 0;
        while (std::getline(ss, raw))
        {
            ++number;
            _line = number;
            // getline leaves the carriage return of a CRLF line ending in place, and it is removed
            // before the line is examined.
            if (!raw.empty() && raw.back() == '\r') raw.pop_back();
            size_t first = raw.find_first_not_of(" \t");
            // '#' starts a comment only as the first visible character; further along it belongs
            // to the line, as in the colour "#FF0000".
            if (first == std::string::npos || raw[first] == '#') continue;
            std::vector<Token> tokens;
            std::string err;
            if (!tokenize(raw, tokens, err))
            {
                fail(err);
                continue;
            }
            line(tokens);
        }
        // At the end of the text an atlas may still be open. The error is placed on the line that
        // opened it, not on the last line read, and its frames are still stored.
        if (_atlas)
        {
            _line = _atlas->line;
            fail("atlas " + _atlas->path + " has no 'end' line");
            closeAtlas();
        }
        // The explicit move is needed because _m is a member: a plain return would copy it.
        return std::move(_m);
    }

private:
    // Reports against the line being handled, so _line must be right before a handler runs. It
    // only records, so each caller returns or goes on by itself.
    void fail(const std::string& message) { _diag.error(_file, _line, message); }

    void line(const std::vector<Token>& t)
    {
        const std::string& kind = t[0].text;
        if (kind == "image")
            image(t, false);
        else if (kind == "frame")
            image(t, true);
        else if (kind == "atlas")
            atlas(t);
        else if (kind == "end")
            end();
        else if (kind == "font")
            font(t);
        else if (kind == "ttf")
            ttf(t);
        else if (kind == "sound" || kind == "music")
            sound(t, kind == "music");
        else if (kind == "+")
            part(t);
        else if (kind == "background" || kind == "campaign")
            painting(t, kind == "campaign");
        else
            fail("unknown entry '" + kind +
                 "' (image, atlas, frame, end, +, font, ttf, sound, music, background, campaign)");
        // Other entries end the reach of '+' lines. This matters most for 'end' and 'atlas':
        // closing an atlas moves its frames away, and indices kept in _last would then refer to a
        // list that no longer holds them.
        if (kind != "+" && kind != "image" && kind != "frame") _last.clear();
    }

    // "+ SHAPE FILL OUTLINE X,Y,W,H [dir= rotate= scale=]": one more shape on every picture of the line
    // above.
    void part(const std::vector<Token>& t)
    {
        if (_last.empty())
        {
            fail("'+' must follow an image or frame line (or another '+')");
            return;
        }
        // A part is either another picture, with exactly a path and a box, or a shape with fill,
        // outline, box and options. The box therefore sits at token 3 or token 4.
        const bool picture = t.size() >= 2 && t[1].text == "picture";
        if (picture && t.size() != 4)
        {
            fail("+ picture needs: PATH X,Y,W,H (an image line of this manifest)");
            return;
        }
        if (!picture && t.size() < 5)
        {
            fail("+ needs: SHAPE FILL OUTLINE X,Y,W,H [dir=D] [rotate=DEG] [scale=S]");
            return;
        }
        // X and Y may be any finite number, so a part can start outside the picture; only width
        // and height must be above zero.
        float box[4];
        {
            std::stringstream ss(t[picture ? 3 : 4].text);
            std::string v;
            int n = 0;
            // A number that cannot be read sets n to 99, which both ends the loop and fails the
            // count test below. Too few numbers leave n under 4. The short-circuit in that test
            // means unset entries of box are never read.
            while (n < 4 && std::getline(ss, v, ','))
                if (!parseFloat(v, box[n++])) n = 99;
            if (n != 4 || box[2] <= 0.f || box[3] <= 0.f)
            {
                fail("bad part box '" + t[picture ? 3 : 4].text + "' (X,Y,W,H as fractions of the picture)");
                return;
            }
        }
        if (picture)
        {
            for (const LastItem& li : _last)
            {
                // The picture is looked up again by list and index for each entry, since a
                // reference kept from an earlier line could dangle once the vector has grown.
                Picture& target = li.atlas ? li.atlas->frames[li.index].art : _m.images[li.index].art;
                // Groups taken by the line above work in the path: after an image line with
                // {1..3}, "icons/$1.png" gives each of the three pictures its own part.
                Part part{target.style, box[0], box[1], box[2], box[3], substitute(t[2].text, li.values)};
                target.parts.push_back(std::move(part));
            }
            return;
        }
        Options opts;
        std::string err;
        if (!splitOptions(t, 5, opts, err))
        {
            fail(err);
            return;
        }
        // art() knows more options than these, but only the style of its result is kept, so an
        // option such as text= would be accepted and then have no effect. Refusing it here makes
        // the mistake visible.
        for (const auto& o : opts)
            if (o.first != "dir" && o.first != "rotate" && o.first != "scale")
            {
                fail("unknown part option '" + o.first + "' (dir, rotate, scale)");
                return;
            }
        for (const LastItem& li : _last)
        {
            Picture& target = li.atlas ? li.atlas->frames[li.index].art : _m.images[li.index].art;
            Picture tmp;
            // The part's size in pixels is needed for the default outline width. A box width of
            // 0.5 on a 64 pixel picture gives 32; the minimum of 1 keeps a tiny part from rounding
            // to a size that parseSize refuses.
            const int pw =
                std::max(1, static_cast<int>(std::lround(box[2] * static_cast<float>(target.width))));
            const int ph =
                std::max(1, static_cast<int>(std::lround(box[3] * static_cast<float>(target.height))));
            // In the places art() reads an image line's size, shape, fill and outline from.
            std::vector<Token> shaped = {t[0],
                                         t[0],
                                         Token{std::to_string(pw) + "x" + std::to_string(ph), false},
                                         Token{substitute(t[1].text, li.values), false},
                                         Token{substitute(t[2].text, li.values), false},
                                         Token{substitute(t[3].text, li.values), false}};
            // Each picture is parsed on its own because $1 and choice lists can give a different
            // style for each. The label is empty, as a part carries none.
            if (!art(shaped, li.values, "", opts, tmp)) return;
            target.parts.push_back(Part{tmp.style, box[0], box[1], box[2], box[3], {}});
        }
    }

    // "background PATH WxH LEVEL" and "campaign LAYOUT WxH".
    void painting(const std::vector<Token>& t, bool campaign)
    {
        const size_t need = campaign ? 3 : 4;
        if (t.size() != need)
        {
            fail(campaign ? "campaign needs: LAYOUT WxH" : "background needs: PATH WxH LEVEL");
            return;
        }
        PaintItem p;
        p.campaign = campaign;
        p.line = _line;
        // A campaign line names no output, since paintCampaign finds the picture's name in the
        // layout; path stays empty for it.
        if (!campaign) p.path = t[1].text;
        // The source is token 1 for a campaign and token 3 for a background, while the size is
        // token 2 in both.
        p.source = campaign ? t[1].text : t[3].text;
        if (!parseSize(t[2].text, p.width, p.height))
        {
            fail("bad size '" + t[2].text + "' (WxH, 1..4096 each)");
            return;
        }
        // Output and source must both stay relative. The output is checked only for a background,
        // because a campaign has none here.
        if ((!campaign && (!validPath(p.path) || (!endsWith(p.path, ".png") && !endsWith(p.path, ".jpg")))) ||
            !validPath(p.source) || !endsWith(p.source, ".xml"))
        {
            fail("bad path (pictures end in .png or .jpg, sources in .xml; relative, no '..')");
            return;
        }
        _m.paintings.push_back(std::move(p));
    }

    // Wraps expandBraces so that its error is reported against the current line; on false the
    // message is already recorded.
    bool expand(const std::string& pattern, std::vector<Expansion>& out)
    {
        std::string err;
        if (!expandBraces(pattern, out, err))
        {
            fail(err);
            return false;
        }
        return true;
    }

    // Handles both 'image' and 'frame', which share one syntax. Images go to the manifest and
    // frames to the open atlas; each expanded name becomes its own item, with its own result for
    // labels and options.
    void image(const std::vector<Token>& t, bool isFrame)
    {
        if (isFrame && !_atlas)
        {
            fail("'frame' outside an atlas");
            return;
        }
        if (!isFrame && _atlas)
        {
            fail("'image' inside atlas " + _atlas->path + " (close it with 'end' first)");
            return;
        }
        if (t.size() < 6)
        {
            fail(std::string(isFrame ? "frame" : "image") +
                 " needs: PATH WxH SHAPE FILL OUTLINE [\"LABEL\"] [key=value...]");
            return;
        }
        // Catches a left-out field. Without OUTLINE, for example, the label moves into token 5,
        // and this message is clearer than one about a bad colour.
        for (size_t i = 1; i < 6; ++i)
            if (t[i].quoted)
            {
                fail("'" + t[i].text + "' is quoted where PATH, WxH, SHAPE, FILL or OUTLINE belongs");
                return;
            }
        std::vector<Expansion> names;
        if (!expand(t[1].text, names)) return;
        // Options start at token 6, or one later when a quoted label comes first.
        size_t optFrom = 6;
        std::string labelPattern;
        if (t.size() > 6 && t[6].quoted)
        {
            labelPattern = t[6].text;
            optFrom = 7;
        }
        Options opts;
        std::string err;
        if (!splitOptions(t, optFrom, opts, err))
        {
            fail(err);
            return;
        }
        for (size_t k = 0; k < names.size(); ++k)
        {
            ImageItem item;
            item.path = names[k].text;
            item.line = _line;
            // Only an image's name is checked as a file path and for its ending; a frame's name is
            // taken as written.
            if (!isFrame && !validPath(item.path))
            {
                fail("bad path '" + item.path + "' (relative, no '..', no empty parts)");
                return;
            }
            if (!isFrame && !endsWith(item.path, ".png") && !endsWith(item.path, ".jpg"))
            {
                fail("image path '" + item.path +
                     "' must end in .png or .jpg (PNG data is written either way)");
                return;
            }
            Picture& a = item.art;
            // The place within the run: a path with {1..4} gives index 0 to 3 and count 4 for each
            // picture.
            a.index = static_cast<int>(k);
            a.count = static_cast<int>(names.size());
            if (!art(t, names[k].values, labelPattern, opts, a)) return;
            // Cleared once, at the first accepted name, and then filled by the rest, so a
            // following '+' line reaches all the pictures of this line and none of an earlier one.
            if (k == 0) _last.clear();
            if (isFrame)
            {
                // Applies only to a line that makes several frames and says nothing about
                // animation. The hasOption test is what lets anim=none work: it sets no flag, yet
                // still prevents this default.
                if (a.count > 1 && !a.animScale && !a.animFade && !a.animHue && !a.animSpin &&
                    !hasOption(opts, "anim"))
                    a.animScale = true; // a run of frames should visibly animate
                // The index is read before push_back, so it is the position the new frame is about
                // to take.
                _last.push_back({_atlas, _atlas->frames.size(), names[k].values});
                _atlas->frames.push_back(std::move(item));
            }
            else
            {
                _last.push_back({nullptr, _m.images.size(), names[k].values});
                _m.images.push_back(std::move(item));
            }
        }
    }

    // Asks whether the key was written at all, whatever its value.
    static bool hasOption(const Options& opts, const std::string& key)
    {
        for (const auto& o : opts)
            if (o.first == key) return true;
        return false;
    }

    // Fills a picture from tokens 2 to 5 and the options, and is shared by image lines and '+'
    // shapes. The order matters: size and shape come before the outline, whose default width
    // depends on both. Group values are put into the label and options only; part() substitutes
    // the shape and colour fields itself before calling. On false the error is already recorded
    // and the picture must be dropped.
    bool art(const std::vector<Token>& t, const std::vector<std::string>& values,
             const std::string& labelPattern, const Options& opts, Picture& a)
    {
        if (!parseSize(t[2].text, a.width, a.height))
        {
            fail("bad size '" + t[2].text + "' (WxH, 1..4096 each)");
            return false;
        }
        if (!parseShape(t[3].text, a.style.shape))
        {
            fail("unknown shape '" + t[3].text +
                 "' (rect, roundrect, circle, ring, oval, triangle, arrow, star, flag)");
            return false;
        }
        // Set before the options are read, so that dir= can still override it.
        if (a.style.shape == Shape::Triangle || a.style.shape == Shape::Trapezoid)
            a.style.dir = Direction::Up;
        if (!parseColour(t[4].text, a.style.fill))
        {
            fail("bad fill colour '" + t[4].text + "'");
            return false;
        }
        if (!outline(t[5].text, a)) return false;
        a.label = substitute(labelPattern, values);
        for (const auto& [key, rawValue] : opts)
        {
            // "$1" is replaced first, then a choice list is resolved. For a path with {1..2},
            // text={1:red,2:gold} gives the first picture red and the second gold.
            const std::string value = pickChoice(substitute(rawValue, values), values);
            bool ok = true;
            if (key == "style")
            {
                if (value == "selected")
                    a.look = Picture::Look::Selected;
                else if (value == "disabled")
                    a.look = Picture::Look::Disabled;
                else if (value == "normal")
                    a.look = Picture::Look::Normal;
                else
                    ok = false;
            }
            else if (key == "mark")
            {
                ok = value == "x" || value == "none";
                a.cross = value == "x";
            }
            else if (key == "dir")
                ok = parseDirection(value, a.style.dir);
            else if (key == "rotate")
                ok = parseFloat(value, a.style.rotation);
            else if (key == "scale")
                ok = parseFloat(value, a.style.scale) && a.style.scale > 0.f && a.style.scale <= 1.f;
            else if (key == "text")
            {
                ok = parseColour(value, a.labelColour);
                // Records that a colour was given, so an explicit choice can be told apart from
                // the default value.
                a.labelColourSet = ok;
            }
            else if (key == "grid")
                ok = parseInt(value, a.grid) && a.grid >= 2;
            else if (key == "textscale")
                ok = parseInt(value, a.labelScale) && a.labelScale >= 1;
            else if (key == "pips")
                ok = parseInt(value, a.pips) && a.pips >= 0 && a.pips <= 5;
            else if (key == "anim")
            {
                std::stringstream ss(value);
                std::string part;
                // Effects are joined with '+', as in anim=scale+fade. Flags are only switched on
                // here, so repeated anim options add up, and "none" adds nothing instead of
                // clearing what is set.
                while (ok && std::getline(ss, part, '+'))
                {
                    if (part == "scale")
                        a.animScale = true;
                    else if (part == "fade")
                        a.animFade = true;
                    else if (part == "hue")
                        a.animHue = true;
                    else if (part == "spin")
                        a.animSpin = true;
                    else if (part == "none")
                    {
                    }
                    else
                        ok = false;
                }
            }
            else if (key == "effect")
            {
                // Leaves with its own message instead of the general one below, so that the known
                // effect names can be listed.
                if (!isEffectKind(value))
                {
                    fail("unknown effect '" + value + "' (" + effectKinds() + ")");
                    return false;
                }
                a.effect = value;
            }
            else
            {
                fail("unknown option '" + key +
                     "' (style, mark, dir, rotate, scale, text, textscale, grid, anim, pips, effect)");
                return false;
            }
            if (!ok)
            {
                fail("bad value '" + value + "' for option '" + key + "'");
                return false;
            }
        }
        return true;
    }

    // Reads COLOUR, COLOUR/WIDTH or none. Size and shape of the picture must already be set,
    // because the default width is worked out from them.
    bool outline(const std::string& text, Picture& a)
    {
        // Tested before the colour is parsed, because the palette also has a "none": alone it
        // means no outline at all, while "none/3" goes on as a transparent colour with width 3.
        if (text == "none")
        {
            a.style.outlineWidth = 0.f;
            return true;
        }
        std::string colour = text;
        // A negative width means that none was written. An explicit "/0" is kept as zero and does
        // not get the default.
        float width = -1.f;
        size_t slash = text.find('/');
        if (slash != std::string::npos)
        {
            colour = text.substr(0, slash);
            if (!parseFloat(text.substr(slash + 1), width) || width < 0.f)
            {
                fail("bad outline width in '" + text + "'");
                return false;
            }
        }
        if (!parseColour(colour, a.style.outline))
        {
            fail("bad outline colour '" + text + "' (COLOUR, COLOUR/WIDTH or none)");
            return false;
        }
        if (width < 0.f)
        {
            // The default follows the shorter side. A 64x48 picture gets 48/24 = 2, or 48 * 0.08 =
            // 3.84 for a ring, whose outline is relatively wider. The lower limits are 1 and 2 for
            // small pictures.
            float m = static_cast<float>(std::min(a.width, a.height));
            width =
                a.style.shape == Shape::Ring ? std::max(2.f, m * 0.08f) : std::max(1.f, std::round(m / 24.f));
        }
        a.style.outlineWidth = width;
        return true;
    }

    // Opens an atlas that takes the 'frame' lines up to 'end'. Atlases do not nest.
    void atlas(const std::vector<Token>& t)
    {
        if (_atlas)
        {
            fail("atlas inside atlas " + _atlas->path + " (close it with 'end' first)");
            return;
        }
        if (t.size() < 2 || t[1].quoted)
        {
            fail("atlas needs: PATH.plist [padding=N]");
            return;
        }
        AtlasItem a;
        a.path = t[1].text;
        a.line = _line;
        if (!validPath(a.path) || !endsWith(a.path, ".plist"))
        {
            fail("atlas path '" + a.path + "' must be a relative path ending in .plist");
            return;
        }
        Options opts;
        std::string err;
        if (!splitOptions(t, 2, opts, err))
        {
            fail(err);
            return;
        }
        for (const auto& [k, v] : opts)
        {
            // A good option goes on to the next; an unknown key and a bad value both fall through
            // to the same error.
            if (k == "padding" && parseInt(v, a.padding) && a.padding >= 0 && a.padding <= 16) continue;
            fail("bad atlas option '" + k + "=" + v + "' (padding=0..16)");
            return;
        }
        // The atlas is opened only after every check has passed, so a refused line leaves none
        // open. Assigning the whole object also replaces whatever the previous atlas left in the
        // store.
        _atlasStore = std::move(a);
        _atlas = &_atlasStore;
    }

    void end()
    {
        if (!_atlas)
        {
            fail("'end' without an atlas");
            return;
        }
        // An empty atlas is reported here and then left out of the manifest by closeAtlas.
        if (_atlas->frames.empty()) fail("atlas " + _atlas->path + " has no frames");
        closeAtlas();
    }

    // Needs an open atlas: it uses _atlas without a test, and both callers check first. The frames
    // are moved into the manifest, after which _atlas is null again.
    void closeAtlas()
    {
        if (!_atlas->frames.empty()) _m.atlases.push_back(std::move(*_atlas));
        _atlas = nullptr;
    }

    void font(const std::vector<Token>& t)
    {
        if (t.size() < 2 || t[1].quoted)
        {
            fail("font needs: PATH.fnt [scale=N] [color=C] [outline=C] [face=NAME]");
            return;
        }
        FontItem f;
        f.path = t[1].text;
        f.line = _line;
        if (!validPath(f.path) || !endsWith(f.path, ".fnt"))
        {
            fail("font path '" + f.path + "' must be a relative path ending in .fnt");
            return;
        }
        Options opts;
        std::string err;
        if (!splitOptions(t, 2, opts, err))
        {
            fail(err);
            return;
        }
        // Options are used as written here: a font line has no brace groups, so nothing is
        // substituted.
        for (const auto& [k, v] : opts)
        {
            bool ok = true;
            if (k == "scale")
                ok = parseInt(v, f.scale) && f.scale >= 1 && f.scale <= 8;
            else if (k == "color")
                ok = parseColour(v, f.colour);
            else if (k == "outline")
            {
                ok = parseColour(v, f.outline);
                // Giving an outline colour is what turns the outline on; there is no separate
                // switch.
                f.outlined = ok;
            }
            else if (k == "face")
                f.face = v;
            else
            {
                fail("unknown font option '" + k + "' (scale, color, outline, face)");
                return;
            }
            if (!ok)
            {
                fail("bad value '" + v + "' for font option '" + k + "'");
                return;
            }
        }
        _m.fonts.push_back(std::move(f));
    }

    // Takes no options and no brace groups; only the path and the line are recorded.
    void ttf(const std::vector<Token>& t)
    {
        if (t.size() != 2 || t[1].quoted || !validPath(t[1].text) ||
            !(endsWith(t[1].text, ".ttf") || endsWith(t[1].text, ".otf")))
        {
            fail("ttf needs one relative PATH ending in .ttf or .otf");
            return;
        }
        _m.ttfCopies.push_back({t[1].text, _line});
    }

    // Handles sounds and music. Each name from the brace groups gets defaults derived from its
    // path, and then the line's options replace some of them.
    void sound(const std::vector<Token>& t, bool music)
    {
        if (t.size() < 2 || t[1].quoted)
        {
            fail(music ? "music needs: PATH [notes=C4,E4,...] [beat=S] [wave=W] [repeat=N] [vol=V]"
                       : "sound needs: PATH [wave=W] [freq=HZ] [to=HZ] [dur=S] [vol=V] [attack=S]");
            return;
        }
        std::vector<Expansion> names;
        if (!expand(t[1].text, names)) return;
        Options opts;
        std::string err;
        if (!splitOptions(t, 2, opts, err))
        {
            fail(err);
            return;
        }
        for (const Expansion& e : names)
        {
            SoundItem s;
            s.path = e.text;
            s.music = music;
            s.line = _line;
            if (!validPath(s.path))
            {
                fail("bad path '" + s.path + "'");
                return;
            }
            if (!endsWith(s.path, ".mp3") && !endsWith(s.path, ".wav"))
            {
                fail("a sound is written as MP3 or WAV: '" + s.path + "' must end in .mp3 or .wav");
                return;
            }
            // Defaults from the name, so that every sound is told apart without any option.
            unsigned h = hashName(s.path);
            s.seed = h;
            // The remainder picks one of 40 pitches, from 260 to 1040 Hz in steps of 20. The next
            // line divides by 40 first, so the wave does not simply follow the pitch. For h = 83
            // the pitch is 260 + 3 * 20 = 320 and the wave value is 2.
            s.tone.freq = 260.f + static_cast<float>(h % 40u) * 20.f;
            s.tone.wave = static_cast<Wave>((h / 40u) % 3u);
            s.tone.duration = 0.18f;
            if (music)
            {
                static const char* scale[] = {"C4", "D4", "E4", "G4", "A4", "C5", "D5", "E5"};
                for (int i = 0; i < 8; ++i)
                {
                    float hz = 0.f;
                    // Each note uses three bits of the hash, 24 bits for the eight notes. For h =
                    // 83 the first three indices are 3, 2 and 1, giving G4, E4 and D4, and the
                    // other five are 0, giving C4.
                    noteFrequency(scale[(h >> (i * 3)) % 8u], hz);
                    s.tune.notes.push_back(hz);
                }
            }
            for (const auto& [k, rawValue] : opts)
            {
                // Only "$1" and the like are replaced here; choice lists in braces are not
                // resolved for sounds.
                const std::string v = substitute(rawValue, e.values);
                bool ok = true;
                // wave and vol exist for both kinds and write to the tune or the tone. The other
                // keys are tied to one kind, so freq= on a music line is reported as unknown.
                if (k == "wave")
                    ok = parseWave(v, music ? s.tune.wave : s.tone.wave);
                else if (k == "vol")
                {
                    float& vol = music ? s.tune.volume : s.tone.volume;
                    ok = parseFloat(v, vol) && vol >= 0.f && vol <= 1.f;
                }
                else if (!music && k == "freq")
                    ok = parseFloat(v, s.tone.freq) && s.tone.freq >= 20.f && s.tone.freq <= 10000.f;
                else if (!music && k == "to")
                    ok = parseFloat(v, s.tone.freqEnd) && s.tone.freqEnd >= 20.f && s.tone.freqEnd <= 10000.f;
                else if (!music && k == "dur")
                    ok = parseFloat(v, s.tone.duration) && s.tone.duration > 0.f && s.tone.duration <= 10.f;
                else if (!music && k == "attack")
                    ok = parseFloat(v, s.tone.attack) && s.tone.attack >= 0.f;
                else if (music && k == "beat")
                    ok = parseFloat(v, s.tune.beat) && s.tune.beat > 0.01f && s.tune.beat <= 4.f;
                else if (music && k == "repeat")
                    ok = parseInt(v, s.tune.repeat) && s.tune.repeat >= 1 && s.tune.repeat <= 16;
                else if (music && k == "notes")
                {
                    // Given notes replace the default tune instead of extending it. The first
                    // unreadable note ends the loop, and an empty list is refused.
                    s.tune.notes.clear();
                    std::stringstream ss(v);
                    std::string note;
                    while (ok && std::getline(ss, note, ','))
                    {
                        float hz = 0.f;
                        ok = noteFrequency(note, hz);
                        s.tune.notes.push_back(hz);
                    }
                    ok = ok && !s.tune.notes.empty();
                }
                else
                {
                    fail("unknown " + std::string(music ? "music" : "sound") + " option '" + k + "'");
                    return;
                }
                if (!ok)
                {
                    fail("bad value '" + v + "' for option '" + k + "'");
                    return;
                }
            }
            _m.sounds.push_back(std::move(s));
        }
    }

    std::string _file;
    Diagnostics& _diag;
    Manifest _m;
    // Number of the line being handled, counted from 1 with blank and comment lines included.
    int _line = 0;
    // Holds the open atlas until it is closed, so that _atlas and the pointers in _last have a
    // fixed object to refer to.
    AtlasItem _atlasStore;
    // Points at _atlasStore while an atlas is open and is null otherwise; this is the test for
    // being inside an atlas.
    AtlasItem* _atlas = nullptr;
    // The pictures of the last image or frame line, which '+' lines add parts to.
    struct LastItem
    {
        AtlasItem* atlas; // null: an image
        // Position in the atlas's frames, or in the manifest's images when atlas is null.
        size_t index;
        // What the brace groups took for this picture, kept so that '+' lines can use $1 and
        // choice lists too.
        std::vector<std::string> values;
    };
    std::vector<LastItem> _last;
};

} // namespace

// Accepts a palette name, #RRGGBB or #RRGGBBAA, each with an optional @AA for the alpha. "red@80"
// is the palette red with alpha 128/255, about 0.5. out is written only when the whole text is
// valid.
bool parseColour(const std::string& text, Rgba& out)
{
    std::string base = text;
    // A negative value means that no '@' was given, so the colour keeps the alpha it already has.
    float alpha = -1.f;
    size_t at = text.find('@');
    if (at != std::string::npos)
    {
        unsigned a = 0;
        std::string as = text.substr(at + 1);
        if (as.size() != 2 || !parseHex(as, a)) return false;
        alpha = a / 255.f;
        base = text.substr(0, at);
    }
    if (!base.empty() && base[0] == '#')
    {
        unsigned v = 0;
        std::string digits = base.substr(1);
        // The digit count is tested before parseHex, both to tell the two forms apart and to keep
        // the value within 32 bits.
        if ((digits.size() != 6 && digits.size() != 8) || !parseHex(digits, v)) return false;
        if (digits.size() == 8)
            out = {((v >> 24) & 0xFF) / 255.f, ((v >> 16) & 0xFF) / 255.f, ((v >> 8) & 0xFF) / 255.f,
                   (v & 0xFF) / 255.f};
        else
            out = hex(v);
    }
    else
    {
        bool found = false;
        for (const NamedColour& n : kPalette)
            if (base == n.name)
            {
                out = n.colour;
                found = true;
                break;
            }
        if (!found) return false;
    }
    // Applied last, so '@' wins over the alpha of an eight-digit colour and over that of a palette
    // entry.
    if (alpha >= 0.f) out.a = alpha;
    return true;
}

// Writes out all the combinations of the groups: "a{1,2}_{x,y}" gives a1_x, a1_y, a2_x and a2_y,
// each with the values its groups took. A pattern without braces gives itself once, with no
// values. On failure out is left as it was.
bool expandBraces(const std::string& pattern, std::vector<Expansion>& out, std::string& error)
{
    // Literal pieces and groups, left to right.
    std::vector<std::string> literals{""};
    // There is always one more literal than there are groups, with empty ones where groups touch
    // or stand at an end; the joining loop depends on this when it reads literals[g + 1].
    std::vector<std::vector<std::string>> groups;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        char c = pattern[i];
        if (c == '}')
        {
            error = "'}' without '{' in '" + pattern + "'";
            return false;
        }
        if (c != '{')
        {
            literals.back() += c;
            continue;
        }
        size_t close = pattern.find('}', i);
        if (close == std::string::npos)
        {
            error = "'{' without '}' in '" + pattern + "'";
            return false;
        }
        std::string body = pattern.substr(i + 1, close - i - 1);
        if (body.find('{') != std::string::npos)
        {
            error = "nested braces in '" + pattern + "'";
            return false;
        }
        std::vector<std::string> values;
        size_t dots = body.find("..");
        if (dots != std::string::npos)
        {
            std::string a = body.substr(0, dots), b = body.substr(dots + 2);
            int lo = 0, hi = 0;
            // The tests run from left to right, so both ends are known not to be negative before
            // the subtraction, which therefore cannot overflow.
            if (!parseInt(a, lo) || !parseInt(b, hi) || lo < 0 || hi < lo || hi - lo > 999)
            {
                error = "bad range '{" + body + "}' (from..to, whole numbers, at most 1000 values)";
                return false;
            }
            size_t width = std::max(a.size(), b.size());
            // A leading zero on either end asks for padding to the longer end: {08..10} gives 08,
            // 09, 10, while {8..10} gives 8, 9, 10. A single "0" does not count as a leading zero.
            bool pad = (a.size() > 1 && a[0] == '0') || (b.size() > 1 && b[0] == '0');
            for (int v = lo; v <= hi; ++v)
            {
                std::string s = std::to_string(v);
                if (pad && s.size() < width) s = std::string(width - s.size(), '0') + s;
                values.push_back(s);
            }
        }
        else
        {
            std::stringstream ss(body);
            std::string part;
            while (std::getline(ss, part, ','))
                values.push_back(part);
            // getline yields nothing after a final comma, so the empty last choice is added by
            // hand: "{a,}" means "a" or nothing. An empty choice in front or in the middle comes
            // out of the loop by itself.
            if (!body.empty() && body.back() == ',') values.push_back("");
            if (values.size() < 2)
            {
                error = "a brace group needs two or more choices or a range: '{" + body + "}'";
                return false;
            }
        }
        groups.push_back(std::move(values));
        literals.push_back("");
        // Continues after the closing brace, since the loop adds one more; the brace would
        // otherwise be reported as unmatched.
        i = close;
    }
    out.clear();
    // Holds the current choice of each group, starting with the first of each.
    std::vector<size_t> pick(groups.size(), 0);
    for (bool more = true; more;)
    {
        Expansion e;
        e.text = literals[0];
        for (size_t g = 0; g < groups.size(); ++g)
        {
            e.text += groups[g][pick[g]];
            e.values.push_back(groups[g][pick[g]]);
            e.text += literals[g + 1];
        }
        out.push_back(std::move(e));
        // Odometer: the last group moves fastest; done when the first one wraps.
        more = false;
        // Counts down with an unsigned index by testing before the decrement. With no groups the
        // body does not run, more stays false and the outer loop ends after one result.
        for (size_t g = groups.size(); g-- > 0;)
        {
            if (++pick[g] < groups[g].size())
            {
                more = true;
                break;
            }
            // This group has run out, so it starts again and the group to its left moves on by
            // one.
            pick[g] = 0;
        }
    }
    return true;
}

// Uses a new Parser for each call, so nothing carries over between manifests. The result holds
// what could be read even when errors were found; whether there were any is seen only in diag.
Manifest parseManifest(const std::string& text, const std::string& fileName, Diagnostics& diag)
{
    return Parser(fileName, diag).run(text);
}

} // namespace artgen
