// The generated placeholder content (tools/artgen) seen through the overlay the game uses: everything the
// shipped content names resolves, the sizes the game logic depends on hold, atlases animate, fonts and sounds
// load. And the generator itself: bad manifest lines are reported by line, good ones still written, stale
// files removed.

#include "engine/FileUtils.h"
#include "engine/Font.h"
#include "engine/ImageData.h"
#include "engine/Label.h"
#include "engine/PropertyList.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"

#include "support/Sandbox.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if defined(TD_GENERATED_DIR) && defined(TD_ARTGEN_EXE)

namespace fs = std::filesystem;

namespace
{

// The size test comes first because the subtraction after it is unsigned and would wrap for a tail
// longer than s. The match is case-sensitive, so contentReferences() lowers its text before
// calling this.
bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lower(std::string s)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char holding a non-ASCII byte can have.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Content first, generated files after it, as tdgame sets them up.
class GeneratedContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Root order matters: a lookup meets the shipped content before the generated directory,
        // so these tests see the same overlay as the game.
        sandbox.resources(TD_CONTENT_DIR, {TD_GENERATED_DIR});
        sandbox.searchPaths({"en", ""});
    }
    static eng::FileUtils* files() { return eng::FileUtils::getInstance(); }

    testsupport::Sandbox sandbox;

    static eng::ImageData image(const std::string& name)
    {
        eng::ImageData img;
        // A failed decode is recorded without stopping the test, and img is still returned.
        // Callers that go on to index pixels should first assert the size they rely on.
        EXPECT_TRUE(eng::decodeImageFile(name, img)) << name << ": " << eng::lastImageError();
        return img;
    }
    static const unsigned char* pixel(const eng::ImageData& img, int x, int y)
    {
        // Pixels are four bytes each, row after row, with alpha at offset 3. In a 256 wide image,
        // (128, 1) starts at byte (1 * 256 + 128) * 4 = 1536. Nothing checks x and y here, so the
        // caller must keep them inside the image.
        return &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
    }
};

// Macros the start-up defines before layouts are read: the sound folders, ini/sounds.xml and ini/config.xml.
std::map<std::string, std::string> contentMacros()
{
    // These four are the base values. The two files read below assign into the same map, so a
    // repeated name takes the later value, with sounds.xml last.
    std::map<std::string, std::string> m = {{"sound_dir", "audio/sound/"},
                                            {"sound_ext", ".mp3"},
                                            {"music_dir", "audio/music/"},
                                            {"music_ext", ".mp3"}};
    pugi::xml_document config;
    // Only direct children of the root whose first child is plain text become macros, as element
    // name to text; nested groups are passed over. A file that does not load adds nothing, and
    // texts using its macros then fail in expand().
    if (config.load_file((std::string(TD_CONTENT_DIR) + "/ini/config.xml").c_str()))
        for (pugi::xml_node n : config.document_element().children())
            if (n.type() == pugi::node_element && n.first_child().type() == pugi::node_pcdata)
                m[n.name()] = n.text().get();
    pugi::xml_document sounds;
    // An entry counts when it has a value attribute, even an empty one. Its key is the name
    // attribute if present, otherwise the element's own name.
    if (sounds.load_file((std::string(TD_CONTENT_DIR) + "/ini/sounds.xml").c_str()))
        for (pugi::xml_node n : sounds.document_element().children())
            if (n.attribute("value"))
                m[n.attribute("name") ? n.attribute("name").value() : n.name()] =
                    n.attribute("value").value();
    return m;
}

// Replaces ##name## from `macros` (repeatedly, as values may hold macros). False when one is unknown.
bool expand(std::string& text, const std::map<std::string, std::string>& macros)
{
    // Each round replaces the leftmost macro only. "##sound_dir##x##sound_ext##" becomes
    // "audio/sound/x##sound_ext##", then "audio/sound/x.mp3", and the third round finds nothing
    // and returns true. The limit of eight stops a macro that contains itself from looping
    // forever. When the result is false, text may already be partly replaced, so callers must drop
    // it.
    for (int round = 0; round < 8; ++round)
    {
        size_t a = text.find("##");
        if (a == std::string::npos) return true;
        size_t b = text.find("##", a + 2);
        // An opening mark without a closing one can't be resolved.
        if (b == std::string::npos) return false;
        auto it = macros.find(text.substr(a + 2, b - a - 2));
        if (it == macros.end()) return false;
        // The length covers the name and both pairs of marks: for "##ab##", a is 0 and b is 4, so
        // 6 characters go.
        text.replace(a, b - a + 2, it->second);
    }
    // Reached after eight replacements; the text counts as resolved only if the last of them left
    // no mark behind.
    return text.find("##") == std::string::npos;
}

// One name found by contentReferences(). The first two fields only serve the failure trace; value
// and systemFont decide how the name is looked up.
struct Reference
{
    std::string file;  // the content file that names it
    std::string where; // element/attribute
    std::string value; // as it resolves
    // Set when a font attribute holds a name without a known file extension, which has to go
    // through eng::Label::systemFontFile() before it can be looked up as a file.
    bool systemFont = false;
};

// Every value in the shipped XML (layouts, tables, language and splash files) that names a file (by its
// extension) or a font.
std::vector<Reference> contentReferences()
{
    const auto macros = contentMacros();
    const char* exts[] = {".png", ".jpg", ".plist", ".fnt", ".ttf", ".mp3", ".wav"};
    std::vector<Reference> out;
    for (const auto& entry : fs::recursive_directory_iterator(TD_CONTENT_DIR))
    {
        if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
        pugi::xml_document doc;
        if (!doc.load_file(entry.path().c_str())) continue; // the loader tests cover unparsable files
        const std::string rel = fs::relative(entry.path(), TD_CONTENT_DIR).string();
        // Takes value by copy because expand() rewrites it. A value whose macros can't all be
        // resolved yields no reference, and neither does ordinary text, since only a known
        // extension or a font attribute makes a part count.
        auto consider = [&](const std::string& where, std::string value, bool fontAttribute)
        {
            if (!expand(value, macros)) return;
            std::stringstream ss(value);
            std::string part;
            // One value may list several files: "a.png, b.png" gives two references, the second
            // trimmed of its leading space.
            while (std::getline(ss, part, ','))
            {
                // For a part that is all blanks, find_first_not_of returns npos and this erases
                // everything. The next line then computes npos + 1, which wraps to 0 and is valid
                // on the empty string.
                part.erase(0, part.find_first_not_of(" \t\r\n"));
                part.erase(part.find_last_not_of(" \t\r\n") + 1);
                if (part.empty()) continue;
                // The lowered copy is for the extension test only; the reference keeps the
                // original spelling, because the file lookup may depend on case.
                const std::string l = lower(part);
                bool named = std::any_of(std::begin(exts), std::end(exts),
                                         [&](const char* e) { return endsWith(l, e); });
                if (named)
                    out.push_back({rel, where, part, false});
                else if (fontAttribute)
                    out.push_back({rel, where, part, true});
            }
        };
        // The query selects elements at every depth, so nested layouts need no recursion here.
        for (pugi::xpath_node xn : doc.select_nodes("//*"))
        {
            pugi::xml_node n = xn.node();
            for (pugi::xml_attribute a : n.attributes())
                consider(std::string(n.name()) + "@" + a.name(), a.value(), std::string(a.name()) == "font");
            // Element text is considered only when it is the first child, and never as a font
            // name, so it needs a known extension to count.
            if (n.first_child().type() == pugi::node_pcdata) consider(n.name(), n.text().get(), false);
        }
    }
    return out;
}

// Frames of every atlas in either root, by frame name.
std::set<std::string> allAtlasFrames()
{
    // Names from all atlases go into one set, so a frame name present in two atlases or both roots
    // is held once.
    std::set<std::string> frames;
    for (const std::string& root : eng::FileUtils::getInstance()->getResourceRoots())
    {
        // A root need not have an images folder, and the directory iterator would throw on a
        // missing one.
        if (!fs::is_directory(fs::path(root) / "images")) continue;
        for (const auto& e : fs::recursive_directory_iterator(fs::path(root) / "images"))
        {
            if (e.path().extension() != ".plist") continue;
            eng::PlistValue doc;
            // The atlas is read by its name relative to the root, the form in which content names
            // it, so the read goes through the overlay too.
            const std::string rel = fs::relative(e.path(), root).string();
            if (!eng::PropertyList::readDictionary(rel, doc)) continue;
            if (const eng::PlistValue* f = doc.find("frames"))
                for (const eng::PlistEntry& entry : f->entries())
                    frames.insert(entry.key);
        }
    }
    return frames;
}

} // namespace

TEST_F(GeneratedContentTest, EverythingTheShippedContentNamesResolves)
{
    const std::vector<Reference> refs = contentReferences();
    // With no references the loop below would pass without checking anything.
    ASSERT_FALSE(refs.empty()) << "the scan found no references at all";
    const std::set<std::string> frames = allAtlasFrames();
    size_t sounds = 0;
    for (const Reference& r : refs)
    {
        SCOPED_TRACE(r.file + " " + r.where + " = " + r.value);
        if (r.systemFont)
        {
            const std::string file = eng::Label::systemFontFile(r.value);
            EXPECT_TRUE(files()->isFileExist(file)) << "system font " << r.value << " -> " << file;
            continue;
        }
        // An "atlas::frame" value is checked by its frame part against the combined set of frames.
        // For "a.plist::b.png", sep is 7 and substr(9) gives "b.png".
        size_t sep = r.value.find("::");
        if (sep != std::string::npos)
        {
            EXPECT_TRUE(frames.count(r.value.substr(sep + 2))) << "no atlas has this frame";
            continue;
        }
        // A plain image name may also be an atlas frame; files come first.
        bool found = files()->isFileExist(r.value) || frames.count(r.value);
        EXPECT_TRUE(found);
        // Counts references rather than distinct files. The minimum after the loop catches a scan
        // that lost the sounds, for instance because their macros no longer expand.
        if (endsWith(r.value, ".mp3")) ++sounds;
    }
    EXPECT_GE(sounds, 10u) << "ini/sounds.xml names six music files and four effects";
}

TEST_F(GeneratedContentTest, FixedNamesHaveTheSizesTheLogicDependsOn)
{
    struct Case
    {
        const char* name;
        int width, height;
    };
    const Case cases[] = {
        {"images/square.png", 1, 1},
        {"images/gamescene/circle.png", 256, 256},
        {"images/gamescene/pause/pause_window.png", 600, 400},
        {"images/gamescene/pause/button_quit.png", 200, 80},
        {"images/maps/map1.jpg", 1024, 768},
        {"images/maps/map6.jpg", 1024, 768},
        {"images/maings/progbar1.png", 400, 28},
        {"images/maings/progbar2.png", 400, 28},
        {"images/gamescene/unactive_slot.png", 90, 50},
        {"images/gamescene/active_slot/active_slot_15.png", 90, 50},
        {"images/gamescene/opponent_slot/10015.png", 90, 50},
        {"images/map/point.png", 10, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        eng::ImageData img = image(c.name);
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
    }

    // One white opaque pixel.
    eng::ImageData square = image("images/square.png");
    // Asserted so that the comparison below sees exactly one pixel: 1 * 1 * 4 bytes.
    ASSERT_EQ(square.pixels.size(), 4u);
    EXPECT_EQ(std::vector<unsigned char>(square.pixels.begin(), square.pixels.end()),
              (std::vector<unsigned char>{255, 255, 255, 255}));

    // The range circle is a ring touching all four edges, see-through inside and outside.
    eng::ImageData ring = image("images/gamescene/circle.png");
    // The fixed coordinates below assume this width, so a wrong one must stop the test before
    // pixels are read.
    ASSERT_EQ(ring.width, 256);
    EXPECT_EQ(pixel(ring, 0, 0)[3], 0) << "corner";
    // Each point is the middle of one side, one pixel in from the edge, and must be more than half
    // opaque.
    for (auto [x, y] : {std::pair{128, 1}, {128, 254}, {1, 128}, {254, 128}})
        EXPECT_GT(pixel(ring, x, y)[3], 128) << "edge " << x << "," << y;
    EXPECT_LT(pixel(ring, 128, 128)[3], 128) << "centre";

    // Normal, disabled and selected images of one button are the same size but look different.
    const std::string hero[] = {"images/gamescene/hero2_1.png", "images/gamescene/hero2_2.png",
                                "images/gamescene/hero2_3.png"};
    eng::ImageData normal = image(hero[1]);
    for (const std::string& name : {hero[0], hero[2]})
    {
        eng::ImageData other = image(name);
        EXPECT_EQ(other.width, normal.width) << name;
        EXPECT_EQ(other.height, normal.height) << name;
        EXPECT_NE(other.pixels, normal.pixels) << name;
    }
    // Disabled is grey: the centre pixel has no colour cast.
    const eng::ImageData disabled = image(hero[0]);
    const unsigned char* d = pixel(disabled, 32, 20);
    // Grey has nearly equal channels. (120, 122, 121) gives 2 + 1 = 3 and passes, while pure red
    // gives 255 + 0 and fails. The margin of 6 leaves room for rounding.
    EXPECT_LE(std::abs(d[0] - d[1]) + std::abs(d[1] - d[2]), 6);
}

TEST_F(GeneratedContentTest, AtlasFramesTheCodeNamesExistAndAnimate)
{
    struct Case
    {
        const char* atlas;
        const char* pattern; // printf pattern of the frame name, numbered from 1
        int count;
    };
    const Case cases[] = {
        {"images/effects/splash.plist", "splash1_%04d.png", 11},
        {"images/effects/lighting.plist", "lighting%04d.png", 6},
        {"images/effects/electro.plist", "electro_tank_%04d.png", 4},
        {"images/effects/electro.plist", "electro_man_%04d.png", 4},
        {"images/effects/fire2.plist", "fire2_%04d.png", 10},
        {"images/effects/healing_blue.plist", "hill_blue_%04d.png", 19},
        {"images/effects/healing_red.plist", "hill_red%04d.png", 19},
        {"images/gamescene/buttoln_skills.plist", "button_airstike_animation1_%04d.png", 17},
        {"images/gamescene/buttoln_skills.plist", "button_airstike_animation2_%04d.png", 17},
        {"images/heroroom/heroroom2.plist", "desc_icon_skills/hero3/%d.png", 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.atlas) + " " + c.pattern);
        eng::AtlasFrames atlas;
        ASSERT_TRUE(eng::SpriteFrameCache::readAtlas(c.atlas, atlas));
        // The texture page is decoded once for each case, and the frames are then cut out of it by
        // their rectangles.
        eng::ImageData page = image(atlas.texturePath());
        std::vector<unsigned char> previous;
        for (int k = 1; k <= c.count; ++k)
        {
            char name[128];
            // The pattern decides the padding: k = 3 gives "splash1_0003.png" with %04d, but
            // "desc_icon_skills/hero3/3.png" with %d.
            std::snprintf(name, sizeof(name), c.pattern, k);
            eng::SpriteFrame* frame = atlas.find(name);
            ASSERT_NE(frame, nullptr) << name;
            const eng::Rect r = frame->getRect();
            // These bounds are asserted because the copy below reads the page through pixel(),
            // which would run past the buffer for a frame reaching outside it.
            ASSERT_LE(r.getMaxX(), page.width);
            ASSERT_LE(r.getMaxY(), page.height);
            std::vector<unsigned char> pixels;
            // Maximum edges are exclusive, so a 16 wide frame at x = 0 covers columns 0 to 15. The
            // frame's RGBA bytes are gathered row by row into one vector for a direct comparison
            // with the previous frame.
            for (int y = static_cast<int>(r.getMinY()); y < static_cast<int>(r.getMaxY()); ++y)
                for (int x = static_cast<int>(r.getMinX()); x < static_cast<int>(r.getMaxX()); ++x)
                    pixels.insert(pixels.end(), pixel(page, x, y), pixel(page, x, y) + 4);
            // The first frame has nothing before it. The last frame is not compared with the
            // first, so a cycle may end on the image it starts with.
            if (k > 1)
            {
                EXPECT_NE(pixels, previous) << name << " looks like the frame before it";
            }
            previous = std::move(pixels);
        }
    }
    eng::AtlasFrames logo;
    // No frame of this atlas is named here; it only has to be readable and hold at least one
    // frame.
    ASSERT_TRUE(eng::SpriteFrameCache::readAtlas("images/logo.plist", logo));
    EXPECT_FALSE(logo.empty());
}

TEST_F(GeneratedContentTest, FontsLoad)
{
    for (const char* name : {"fonts/font.fnt", "fonts/font_stroke.fnt"})
    {
        SCOPED_TRACE(name);
        eng::Font* font = eng::FontCache::getBitmap(name);
        ASSERT_NE(font, nullptr);
        const eng::BitmapFontData* data = font->getBitmapData();
        ASSERT_NE(data, nullptr);
        // A line must be taller than its baseline offset, which leaves room for descenders.
        EXPECT_GT(data->lineHeight, data->base);
        // Asserted because pages[0] is read next.
        ASSERT_EQ(data->pages.size(), 1u);
        EXPECT_TRUE(files()->isFileExist(data->pages[0]));
        for (char32_t c : std::u32string(U"AZaz09?!:/ "))
            EXPECT_TRUE(data->glyphs.count(c)) << static_cast<unsigned>(c);
        // Digits share one width so that counters do not jitter.
        EXPECT_EQ(font->glyph(U'1').advance, font->glyph(U'8').advance);
        // Shows that letters are proportional, so the equal digit widths above don't come from a
        // fixed-width font.
        EXPECT_LT(font->glyph(U'i').advance, font->glyph(U'W').advance);
    }
    // System font names map to the copied TrueType font.
    for (const char* name : {"fonts/default.ttf", "fonts/cartonsixns.ttf"})
    {
        SCOPED_TRACE(name);
        eng::Font* ttf = eng::FontCache::getTTF(name, 20.f);
        // The kind is checked as well as the load, so a font of another kind handed back under
        // this name fails the test.
        EXPECT_EQ(ttf->getKind(), eng::Font::Kind::TTF) << "is fonts-dejavu-core installed?";
    }
    EXPECT_TRUE(files()->isFileExist(eng::Label::systemFontFile("Arial")));
}

// Real MP3 streams (decoded and measured in tests/render/test_audio_sdl.cpp, which links the decoder).
TEST_F(GeneratedContentTest, SoundsAreMp3DataUnderTheirMp3Names)
{
    const auto macros = contentMacros();
    size_t checked = 0;
    for (const auto& [key, value] : macros)
    {
        // rfind with position 0 is a prefix test. sound_dir, sound_ext and their music
        // counterparts also pass it, but the next condition drops them: "audio/sound/" lacks the
        // extension and ".mp3" lacks the folder.
        if (key.rfind("music_", 0) != 0 && key.rfind("sound_", 0) != 0) continue;
        std::string name = value;
        if (!expand(name, macros) || name.rfind("audio/", 0) != 0 || !endsWith(name, ".mp3")) continue;
        SCOPED_TRACE(name);
        std::vector<unsigned char> bytes = files()->getDataFromFile(name);
        // Must stop the test on failure, because the code below reads the first 200 bytes.
        ASSERT_GT(bytes.size(), 400u);
        // An MPEG audio frame header first (no ID3 tag is written), and LAME's "Info" tag in that frame,
        // which tells a gapless decoder the encoder delay and padding.
        EXPECT_EQ(bytes[0], 0xFF);
        // A frame header starts with eleven set bits: all of byte 0 and the top three of byte 1.
        // For example, 0xFB & 0xE0 is 0xE0.
        EXPECT_EQ(bytes[1] & 0xE0, 0xE0);
        const std::string first(bytes.begin(), bytes.begin() + 200);
        EXPECT_NE(first.find("Info"), std::string::npos);
        ++checked;
    }
    // Guards against the filters above skipping every macro, which would leave the loop with
    // nothing checked.
    EXPECT_GE(checked, 10u);
}

// ---- the generator program

namespace
{

struct ToolRun
{
    // Stays -1 unless the tool exits by itself, so a crash can't be taken for exit status 0 or 1.
    int status = -1;
    std::string output;
};

ToolRun runTool(const fs::path& manifest, const fs::path& out)
{
    // The log sits beside the output directory, not in it, so it stays apart from the files the
    // generator writes and removes. The parent directory must already exist for the shell to
    // create it.
    const fs::path log = out.parent_path() / "artgen.log";
    // Paths are quoted because they may contain spaces, and error output is merged into the log so
    // that r.output holds both streams.
    const std::string cmd = std::string("\"") + TD_ARTGEN_EXE + "\" --manifest \"" + manifest.string() +
                            "\" --out \"" + out.string() + "\" > \"" + log.string() + "\" 2>&1";
    ToolRun r;
    int raw = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code, so it has to be unpacked. Ending by a
    // signal gives -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.output = testsupport::readFile(log);
    return r;
}

} // namespace

TEST(ArtGenerator, ReportsEachBadLineByNumberAndStillWritesTheGoodOnes)
{
    testsupport::TempDir dir;
    const fs::path manifest = dir.path() / "manifest.txt";
    testsupport::writeFile(manifest,
                           "# comment\n"
                           "image images/ok.png 8x4 rect #FF0000 none\n"      // 2
                           "image images/bad1.png 8 rect red none\n"          // 3 size
                           "image images/bad2.png 8x8 dodecagon red none\n"   // 4 shape
                           "image images/bad3.png 8x8 rect #12345 none\n"     // 5 colour
                           "image images/bad4.png 8x8 rect red none \"open\n" // 6 quote
                           "image images/bad5.png 8x8 rect red none size=3\n" // 7 option
                           "frame f.png 8x8 rect red none\n"                  // 8 outside atlas
                           "image images/{3..1}.png 8x8 rect red none\n"      // 9 range
                           "image ../escape.png 8x8 rect red none\n"          // 10 path
                           "image images/ok.png 8x8 rect red none\n"          // 11 twice
                           "sound audio/x.mp3 freq=5\n"                       // 12 value
                           "bogus line\n"                                     // 13 kind
                           "image images/run_{01..03}.png 4x4 circle ally none \"$1\"\n");
    const fs::path out = dir.path() / "out";
    ToolRun r = runTool(manifest, out);
    // One bad line is enough for status 1, even though the good lines still produce their files.
    EXPECT_EQ(r.status, 1) << r.output;
    for (int line = 3; line <= 13; ++line)
    {
        EXPECT_NE(r.output.find("manifest.txt:" + std::to_string(line) + ":"), std::string::npos)
            << "line " << line << " not reported:\n"
            << r.output;
    }
    // The valid lines on either side of the bad block must not be reported, which also shows that
    // the numbering isn't off by one.
    EXPECT_EQ(r.output.find("manifest.txt:2:"), std::string::npos);
    EXPECT_EQ(r.output.find("manifest.txt:14:"), std::string::npos);

    eng::ImageData ok;
    ASSERT_TRUE(eng::decodeImageFile((out / "images/ok.png").string(), ok));
    EXPECT_EQ(ok.width, 8); // the first line naming it wins
    EXPECT_EQ(ok.height, 4);
    EXPECT_EQ(ok.pixels[0], 255);
    EXPECT_EQ(ok.pixels[1], 0);
    // The range keeps the zero padding of its bounds, so {01..03} gives 01, 02 and 03 rather than
    // 1, 2 and 3.
    for (const char* name : {"images/run_01.png", "images/run_02.png", "images/run_03.png"})
        EXPECT_TRUE(fs::exists(out / name)) << name;
    EXPECT_FALSE(fs::exists(out / "images/bad2.png"));
    // Relative to the output directory, "../escape.png" would land here in its parent.
    EXPECT_FALSE(fs::exists(dir.path() / "escape.png"));
}

TEST(ArtGenerator, RewritesOnlyChangesAndRemovesWhatTheManifestDropped)
{
    testsupport::TempDir dir;
    const fs::path manifest = dir.path() / "manifest.txt";
    const fs::path out = dir.path() / "out";
    testsupport::writeFile(manifest, "image a.png 4x4 rect red none\n"
                                     "atlas fx/anim.plist\n"
                                     "frame spark_{1..3}.png 16x16 star yellow none\n"
                                     "end\n"
                                     "font fonts/f.fnt scale=1\n"
                                     "sound s.mp3\n");
    ToolRun first = runTool(manifest, out);
    ASSERT_EQ(first.status, 0) << first.output;
    // One manifest entry can write two files: the atlas and the font each come with a PNG page
    // beside their description.
    for (const char* name : {"a.png", "fx/anim.plist", "fx/anim.png", "fonts/f.fnt", "fonts/f.png", "s.mp3"})
        EXPECT_TRUE(fs::exists(out / name)) << name;
    // Taken between the two runs, so that a rewrite by the second one would show as a newer time.
    const auto stamp = fs::last_write_time(out / "a.png");

    // The a.png line is kept exactly as it was and everything else is dropped, so the second run
    // into the same directory has to leave one file alone and delete the others.
    testsupport::writeFile(manifest, "image a.png 4x4 rect red none\n");
    ToolRun second = runTool(manifest, out);
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(fs::last_write_time(out / "a.png"), stamp) << "unchanged bytes are not rewritten";
    // Both atlas files are listed, since removing an entry must take its page image along with the
    // plist.
    for (const char* name : {"fx/anim.plist", "fx/anim.png", "fonts/f.fnt", "s.mp3"})
        EXPECT_FALSE(fs::exists(out / name)) << name << " should be gone";
}

#endif
