// Time to build a screen-sized layout: a few hundred nodes with properties, templates, named actions and
// event lists, parsed from file on every load as the game does.

#include "ml/NodeExt.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Node.h"
#include "engine/Ref.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

// A scratch resource root holding the generated layouts; removed at exit.
class LayoutFiles
{
public:
    LayoutFiles()
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/bench_loader_XXXXXX";
        const char* made = mkdtemp(pattern);
        _root = made ? made : ".";
        // Written once here, because the rows of each generated screen refer to this one template.
        write("bench/row_template.xml",
              R"(<row type="node" cascadeopacity="yes" center="0.5x0.5">
                   <children><node type="node" name="shadow" opacity="64" pos="2x-2"/></children>
                 </row>)");
    }
    ~LayoutFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(_root, ignored);
    }

    void write(const std::string& name, const std::string& text)
    {
        // The name may contain folders, as in bench/row_template.xml, so the parent directories
        // are created before the file is opened.
        const std::filesystem::path path = std::filesystem::path(_root) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    // `groups` node extensions, each with its own actions and events and `leaves` plain children.
    std::string screen(int groups, int leaves)
    {
        // The two macros are defined on the root and used further down: bench_speed in the show
        // action, bench_color in the start event of each group.
        std::string xml =
            R"(<screen type="layerext" name="screen" macroses="bench_speed:0.5,bench_color:FF8800">
  <actions>
    <show name="show" value="Sequence[DelayTime[0.1],FadeIn[##bench_speed##]]"/>
    <pulse name="pulse" value="RepeatForever[Sequence[ScaleTo[0.5,1.1,1.1],ScaleTo[0.5,1,1]]]"/>
  </actions>
  <events>
    <appearance name="appearance"><runaction action="show"/><runevent event="start" target="group0"/></appearance>
  </events>
  <children>
)";
        for (int g = 0; g < groups; ++g)
        {
            const std::string id = std::to_string(g);
            // Only the last digit of the group number goes into the position, so group 13 sits at
            // 0.1x0.3 just as group 3 does. Name, z and tag use the full number and stay unique.
            xml += "    <node type=\"nodeext\" name=\"group" + id + "\" pos=\"frame:0.1x0." +
                   std::to_string(g % 10) + "\" z=\"" + id + "\" tag=\"" + id + "\">\n";
            xml += "      <actions><a name=\"move\" value=\"EaseInOut[MoveBy[0.3,10,0],2]\"/>"
                   "<a name=\"blink\" value=\"Blink[1,3]\"/></actions>\n";
            xml += "      <events><e name=\"start\"><runaction action=\"move\"/>"
                   "<setproperty property=\"color\" value=\"##bench_color##\" target=\"item0\"/></e>"
                   "<e name=\"stop\"><stopallaction/></e></events>\n";
            xml += "      <paramcollection><p name=\"index\" value=\"" + id + "\"/></paramcollection>\n";
            xml += "      <children>\n";
            for (int l = 0; l < leaves; ++l)
            {
                const std::string leaf = std::to_string(l);
                // Every fourth leaf comes from the template, beginning with item0: ten leaves give
                // three such rows (0, 4, 8), fifteen give four. The others spell out their
                // properties, so both ways of building a node are measured.
                if (l % 4 == 0)
                    xml += "        <node template=\"bench/row_template.xml\" name=\"item" + leaf +
                           "\" pos=\"" + leaf + "x" + id + "\"/>\n";
                else
                    xml += "        <node type=\"node\" name=\"item" + leaf + "\" pos=\"right:-" + leaf +
                           "x" + id + "\" scale=\"1.5x0.5\" rotation=\"" + leaf +
                           "\" color=\"00FF00\" visible=\"yes\"/>\n";
            }
            xml += "      </children>\n    </node>\n";
        }
        xml += "  </children>\n</screen>\n";
        // The size is part of the name, so cases do not overwrite each other, and a repeated call
        // rewrites its file with the same text.
        const std::string name =
            "bench/screen_" + std::to_string(groups) + "x" + std::to_string(leaves) + ".xml";
        write(name, xml);
        return name;
    }

    const std::string& root() const { return _root; }

private:
    std::string _root;
};

LayoutFiles& files()
{
    // Built on first use and destroyed at normal exit, so the benchmarks share one scratch
    // directory.
    static LayoutFiles instance;
    return instance;
}

void BM_LoadLayout(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    const int leaves = static_cast<int>(state.range(1));
    auto* fileUtils = eng::FileUtils::getInstance();
    fileUtils->setResourceRoot(files().root() + "/");
    // The text is generated and written before the timed loop, which leaves only loading and
    // teardown in the measurement.
    const std::string layout = files().screen(groups, leaves);

    size_t nodes = 0;
    for (auto _ : state)
    {
        IntrusivePtr<eng::Node> screen = xmlLoader::load_node(layout);
        if (!screen)
        {
            // After SkipWithError the loop has to be left by hand, hence the break.
            state.SkipWithError("the layout did not build");
            break;
        }
        // Restarted on each pass, so the count is that of one layout. It covers the root, the
        // groups and their direct children: 10 groups of 10 leaves give 1 + 10 * 11 = 111. The
        // shadow nodes inside template rows lie one level deeper and are not included.
        nodes = 1;
        for (eng::Node* group : screen->getChildren())
            nodes += 1 + group->getChildrenCount();
        benchmark::DoNotOptimize(screen.ptr());
        screen.reset(nullptr);
        // No main loop runs here, so the pool is drained by hand; otherwise autoreleased objects
        // would pile up from pass to pass. Releasing the tree is therefore part of the measured
        // time.
        eng::PoolManager::drain();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    // The library divides a rate counter by the elapsed time, so the value handed over is the
    // total for all passes, not for one.
    state.counters["nodes/s"] = benchmark::Counter(
        static_cast<double>(nodes) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadLayout)->Args({10, 10})->Args({20, 15})->Args({40, 10})->Unit(benchmark::kMicrosecond);

void BM_LoadAction(benchmark::State& state)
{
    // The adjacent literals join into one expression. It nests sequences, a spawn, an ease and a
    // repeat, so the parser has to recurse several levels.
    const std::string text = "Sequence[DelayTime[0.1],Spawn[EaseIn[MoveBy[0.5,10,20],2],FadeTo[0.5,128]],"
                             "Repeat[Sequence[ScaleTo[0.2,1.2,1.2],ScaleTo[0.2,1,1]],3],Hide[]]";
    for (auto _ : state)
    {
        IntrusivePtr<eng::Action> action = xmlLoader::load_action(text);
        benchmark::DoNotOptimize(action.ptr());
        action.reset(nullptr);
        // As with the layouts, each pass frees what it made, and the action is never run on a
        // node.
        eng::PoolManager::drain();
    }
}
BENCHMARK(BM_LoadAction)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
