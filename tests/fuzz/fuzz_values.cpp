// The value syntax of layouts and tables (booleans, numbers, points, sizes, rects, colours, blending, stretch
// modes, random ranges), parameter collections and layout macros. Each input line is one value text.

#include "FuzzSupport.h"

#include "ml/ParamCollection.h"
#include "ml/common.h"
#include "ml/macroses.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The macro table is shared between inputs, so it is emptied and given the same three entries
    // each time; a result then depends on the input alone.
    macros::clear();
    macros::set("pos", "10x20");
    // This macro contains its own name, so a line holding ##self## tests that expansion comes to
    // an end.
    macros::set("self", "##self##");
    // One name in here is set and the other is not, so a line holding ##nested## brings both cases
    // into one text.
    macros::set("nested", "##pos##,##unknown##");
    size_t start = 0;
    // The comparison includes the end, so an empty input still gives one empty value, and "a\n"
    // gives "a" and then an empty value.
    while (start <= input.size())
    {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string value = input.substr(start, end - start);
        start = end + 1;
        fuzz::guarded(
            [&]
            {
                (void)strToBool(value);
                (void)strToInt(value);
                (void)strTo<unsigned>(value);
                (void)strTo<long long>(value);
                (void)strTo<unsigned long long>(value);
                (void)strTo<double>(value);
                (void)toStr(strToFloat(value));
                (void)toStr(strToPoint(value));
                (void)toStr(strToSize(value));
                (void)rectToStr(strToRect(value));
                (void)toStr(strToColor3B(value));
                (void)toStr(strToColor4B(value));
                (void)blendFuncToStr(strToBlendFunc(value));
                (void)strToStrechMode(value);
                // The parsed mode is put to use on a 100 by 50 size, so odd modes and sizes reach
                // the scale arithmetic too.
                const Strech strech = strToStrech(value);
                float sx = 0.f, sy = 0.f;
                (void)strechScale(strech, eng::Size(100.f, 50.f), sx, sy);
                (void)split(value, ',');
                // The same line is read once more as a whole parameter collection, whatever the
                // single value readers made of it.
                ParamCollection params(value);
                (void)params.size();
                (void)macros::parse(value);
                (void)macros::outsideText(value);
            });
        if (end == input.size()) break;
    }
    return 0;
}
