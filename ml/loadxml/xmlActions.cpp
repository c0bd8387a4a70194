// The action language of layouts: Name[arg,arg,...], where an argument is a number (a..b is a random range)
// or a nested action. Blanks anywhere are ignored; macros are expanded before parsing.

#include "ml/loadxml/xmlLoader.h"

#include "ml/ActionText.h"
#include "ml/ImageManager.h"
#include "ml/common.h"
#include "ml/macroses.h"

#include "engine/Action.h"
#include "engine/Actions.h"
#include "engine/ActionsEase.h"
#include "engine/Animation.h"
#include "engine/Diagnostics.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <algorithm>
#include <map>

namespace xmlLoader
{

namespace
{

// Works on the whole text, so a blank inside a frame name is lost too.
std::string removeBlanks(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') result += c;
    return result;
}

// Splits at commas outside brackets.
std::vector<std::string> splitArguments(const std::string& text)
{
    // "1,MoveTo[2,3,4],5" gives "1", "MoveTo[2,3,4]" and "5"; a nested call stays whole and is
    // split when it is built itself.
    std::vector<std::string> args;
    if (text.empty()) return args;
    int depth = 0;
    std::string current;
    for (char c : text)
    {
        if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        if (c == ',' && depth == 0)
        {
            args.push_back(current);
            current.clear();
        }
        else
            current += c;
    }
    // The last piece has no comma after it and is added here. It may be empty, as after a trailing
    // comma, and then reads as 0.
    args.push_back(current);
    return args;
}

// Name and argument text of "Name[args]"; false when there is no bracket.
bool splitCall(const std::string& text, std::string& name, std::string& args)
{
    // "Sequence[DelayTime[1],Hide[]]" gives the name "Sequence" and the arguments
    // "DelayTime[1],Hide[]".
    const size_t open = text.find('[');
    if (open == std::string::npos) return false;
    name = text.substr(0, open);
    int depth = 0;
    size_t close = std::string::npos;
    for (size_t i = open; i < text.size(); ++i)
    {
        if (text[i] == '[')
            ++depth;
        else if (text[i] == ']' && --depth == 0)
        {
            // This bracket matches the first one, so nested pairs stay inside the arguments. Text
            // after it is dropped.
            close = i;
            break;
        }
    }
    // An unclosed bracket takes the rest of the text.
    args = text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    return true;
}

// The argument texts of one call, converted at the moment they are asked for. It also owns the
// nested actions it builds, so it must outlive the raw pointers it hands out and stay in place
// until the parent action has been created.
class Arguments
{
public:
    explicit Arguments(std::vector<std::string> args) : _args(std::move(args)) {}
    size_t size() const { return _args.size(); }
    // Missing numbers read as 0.
    const std::string& text(size_t i) const
    {
        // Static, so that the returned reference stays valid after the call.
        static const std::string empty;
        return i < _args.size() ? _args[i] : empty;
    }
    // A range is drawn anew at each call, so read an argument once and keep the value if it is
    // needed twice.
    float f(size_t i) const { return strToFloat(text(i)); }
    // Reads whole numbers without ranges: "3..7" gives 3.
    int i(size_t index) const { return strToInt(text(index)); }
    IntrusivePtr<eng::Action> action(size_t i) const;
    // Null when the argument is missing, builds nothing or is an action of another type. The
    // pointer belongs to this object, not to the caller.
    eng::ActionInterval* interval(size_t i) const;
    eng::FiniteTimeAction* finite(size_t i) const;

private:
    std::vector<std::string> _args;
    // Nested actions built so far, kept alive until the parent action has taken them.
    mutable std::vector<IntrusivePtr<eng::Action>> _built;
};

// Declared ahead because Arguments::action and buildAction call each other, going one bracket
// level deeper each time.
IntrusivePtr<eng::Action> buildAction(const std::string& text);

IntrusivePtr<eng::Action> Arguments::action(size_t i) const
{
    // Nothing is looked up in _built, so asking twice for the same argument builds two separate
    // actions.
    IntrusivePtr<eng::Action> built = buildAction(text(i));
    if (built) _built.push_back(built);
    return built;
}

eng::ActionInterval* Arguments::interval(size_t i) const
{
    // The pointer returned by action is a temporary that ends with this statement; the reference
    // kept in _built is what keeps the result valid. A null passes through dynamic_cast as null.
    return dynamic_cast<eng::ActionInterval*>(action(i).ptr());
}

eng::FiniteTimeAction* Arguments::finite(size_t i) const
{
    return dynamic_cast<eng::FiniteTimeAction*>(action(i).ptr());
}

// Gives the different action classes one common return type, which also lets both branches of a
// conditional expression agree, as for Sequence and Spawn.
template <class T> IntrusivePtr<eng::Action> wrap(T* action)
{
    return IntrusivePtr<eng::Action>(action);
}

// "Animate" frames ------------------------------------------------------------------------------------------

std::map<std::string, IntrusivePtr<eng::Animation>>& animationCache()
{
    // Keyed by the exact frames text, without the duration. Entries stay until
    // clearAnimationCache, and no lock guards the map, so calls have to come from one thread.
    static std::map<std::string, IntrusivePtr<eng::Animation>> cache;
    return cache;
}

// Recognises a marker at position 0 or 1 (after an opening bracket) and strips everything up to its end.
bool takeMarker(std::string& text, const std::string& marker)
{
    // "[folder:..." may carry the bracket of the argument list; an empty or one-character text has no marker.
    for (size_t at = 0; at <= 1 && at + marker.size() <= text.size(); ++at)
        if (text.compare(at, marker.size(), marker) == 0 && (at == 0 || text[0] == '['))
        {
            // An opening bracket before the marker goes too, while its closing partner stays at
            // the end of the text for buildFrames to remove. When no marker matches, the text is
            // left as it was, so callers can try one marker after another.
            text = text.substr(at + marker.size());
            return true;
        }
    return false;
}

constexpr size_t kMaxIndexedFrames = 10000;

// Builds names from a file name and its indexes, padded to the widest number written. "hero_.png"
// with "08:11" has width 2 and gives hero_08.png, hero_09.png, hero_10.png and hero_11.png; "1:10"
// likewise starts at 01.
std::vector<std::string> indexedFrameNames(const std::vector<std::string>& list, const std::string& directory)
{
    ENG_ASSERT_MSG(list.size() >= 2, "list.size() >= 2");
    const std::string& file = list.front();
    // The number goes before the last dot, so "a.b.png" splits into "a.b" and ".png". A name
    // without a dot gets the number at its end.
    const size_t dot = file.rfind('.');
    const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);

    std::vector<int> numbers;
    size_t width = 0;
    for (size_t k = 1; k < list.size(); ++k)
    {
        const std::string& item = list[k];
        const size_t colon = item.find(':');
        if (colon == std::string::npos)
        {
            width = std::max(width, item.size());
            numbers.push_back(strToInt(item));
            continue;
        }
        const std::string from = item.substr(0, colon);
        const std::string to = item.substr(colon + 1);
        // The width is shared by all items, so one long index pads the names from the other items
        // as well.
        width = std::max({width, from.size(), to.size()});
        const int a = strToInt(from);
        const int b = strToInt(to);
        // A range may run backwards: "3:1" gives 3, 2, 1.
        const int step = a <= b ? 1 : -1;
        for (int n = a;; n += step)
        {
            // No animation has this many frames; a typo in a range would otherwise fill the memory.
            if (numbers.size() >= kMaxIndexedFrames)
            {
                eng::contentError(eng::ContentScope::current(), 0, 0,
                                  "Animate: indexes [" + item + "] name more than " +
                                      toStr(int(kMaxIndexedFrames)) + " frames; the rest are left out");
                break;
            }
            numbers.push_back(n);
            // Testing after the number is stored includes both ends and makes "5:5" one frame.
            // Leaving before the step also keeps n from passing the limit of int.
            if (n == b) break;
        }
        // The break above leaves just the current range; this one skips the remaining items too.
        if (numbers.size() >= kMaxIndexedFrames) break;
    }

    std::vector<std::string> names;
    for (int n : numbers)
    {
        std::string digits = toStr(n);
        // Shorter numbers are filled with zeros; longer ones are left whole.
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        names.push_back(directory + base + digits + extension);
    }
    return names;
}

// The frames of an "Animate" text, in order.
std::vector<IntrusivePtr<eng::SpriteFrame>> buildFrames(const std::string& framesText)
{
    // Traced for "[folder:hero/,frames:a.png,b.png]": the folder marker and its bracket go, the
    // directory becomes "hero/", the closing bracket is dropped, the frames marker goes, and the
    // names are hero/a.png and hero/b.png. The directory is joined as written, so it needs its own
    // slash.
    std::string text = framesText;
    std::string directory;
    if (takeMarker(text, "folder:"))
    {
        const size_t comma = text.find(',');
        directory = text.substr(0, comma);
        text = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    }
    // Has to happen before the split, or the last frame name or index would keep the bracket.
    if (!text.empty() && text.back() == ']') text.pop_back();

    std::vector<IntrusivePtr<eng::SpriteFrame>> frames;
    if (takeMarker(text, "indexes:"))
    {
        // Only registered frames: an index range may name more frames than an atlas holds.
        for (const std::string& name : indexedFrameNames(split(text, ','), directory))
            if (eng::SpriteFrame* frame = ImageManager::shared()->spriteFrame(name)) frames.push_back(frame);
    }
    else if (takeMarker(text, "frames:"))
    {
        for (const std::string& item : split(text, ','))
        {
            const std::string name = directory + item;
            // A registered frame wins over an image file of the same name; the file is tried when
            // nothing is registered. A name that gives neither is logged and left out, so the
            // animation is shorter but still plays.
            IntrusivePtr<eng::SpriteFrame> frame(ImageManager::shared()->spriteFrame(name));
            if (!frame) frame = eng::SpriteFrame::create(name);
            if (frame)
                frames.push_back(frame);
            else
                eng::log("xmlLoader: Animate: no sprite frame or image [%s]", name.c_str());
        }
    }
    else
        ENG_ASSERT_MSG(false, "0");
    return frames;
}

IntrusivePtr<eng::Action> buildAnimate(float duration, const std::string& framesText)
{
    auto& cache = animationCache();
    IntrusivePtr<eng::Animation> animation;
    auto it = cache.find(framesText);
    if (it != cache.end())
        animation = it->second;
    else
    {
        std::vector<eng::SpriteFrame*> raw;
        // This list holds the references while raw carries bare pointers to the same frames, so it
        // must live until the animation has been created.
        const std::vector<IntrusivePtr<eng::SpriteFrame>> frames = buildFrames(framesText);
        for (const auto& frame : frames)
            raw.push_back(frame.ptr());
        animation = eng::Animation::create(raw, 0.f, 1);
        // An empty result is not cached, so the same text is tried again next time, when its
        // frames may have been registered.
        if (animation && !animation->getFrames().empty()) cache[framesText] = animation;
    }
    if (!animation) return nullptr;
    // Each use gets its own copy, timed by its own duration: the cache holds the frames, not a timing.
    const std::vector<eng::SpriteFrame*>& frames = animation->getFrames();
    // The duration covers the whole run: 1 second over 4 frames is 0.25 each. The test for an
    // empty list avoids dividing by zero.
    const float delay = frames.empty() ? 0.f : duration / static_cast<float>(frames.size());
    IntrusivePtr<eng::Animation> copy(eng::Animation::create(frames, delay, 1));
    return wrap(eng::Animate::create(copy.ptr()));
}

// Actions ---------------------------------------------------------------------------------------------------

std::vector<eng::FiniteTimeAction*> finiteArguments(const Arguments& args)
{
    // Keeps the order of the arguments and skips those that build no finite action. The pointers
    // belong to args and are valid no longer than it is.
    std::vector<eng::FiniteTimeAction*> actions;
    for (size_t k = 0; k < args.size(); ++k)
        if (eng::FiniteTimeAction* action = args.finite(k)) actions.push_back(action);
    return actions;
}

// Builds one call and, through args, the calls nested in it. A failure gives null and goes
// upwards: Sequence and Spawn leave the failed child out, while repeats and eases become null
// themselves. So "Sequence[DelayTime[1],Foo[2],FadeOut[0.5]]" is a delay and a fade.
IntrusivePtr<eng::Action> buildAction(const std::string& text)
{
    std::string name;
    std::string argsText;
    // Brackets are required even where an action takes no arguments: "Hide[]" builds an action,
    // "Hide" gives null.
    if (!splitCall(text, name, argsText)) return nullptr;
    const Arguments args(splitArguments(argsText));

    if (name == "Sequence" || name == "Spawn")
    {
        const std::vector<eng::FiniteTimeAction*> actions = finiteArguments(args);
        // An empty group counts as a failed action, so a parent group leaves it out in turn.
        if (actions.empty()) return nullptr;
        return name == "Sequence" ? wrap(eng::Sequence::create(actions)) : wrap(eng::Spawn::create(actions));
    }
    if (name == "DelayTime") return wrap(eng::DelayTime::create(args.f(0)));
    // Both scales have to be given: in "ScaleTo[1,2]" the missing third argument reads as 0 and is
    // not copied from the second.
    if (name == "ScaleTo") return wrap(eng::ScaleTo::create(args.f(0), args.f(1), args.f(2)));
    if (name == "ScaleBy") return wrap(eng::ScaleBy::create(args.f(0), args.f(1), args.f(2)));
    if (name == "SkewTo") return wrap(eng::SkewTo::create(args.f(0), args.f(1), args.f(2)));
    if (name == "SkewBy") return wrap(eng::SkewBy::create(args.f(0), args.f(1), args.f(2)));
    if (name == "MoveTo") return wrap(eng::MoveTo::create(args.f(0), eng::Vec2(args.f(1), args.f(2))));
    // Ranges are drawn while the action is built. "MoveBy[1,-5..5,0]" inside RepeatForever thus
    // repeats one drawn offset instead of drawing again on each round.
    if (name == "MoveBy") return wrap(eng::MoveBy::create(args.f(0), eng::Vec2(args.f(1), args.f(2))));
    if (name == "RotateTo") return wrap(eng::RotateTo::create(args.f(0), args.f(1)));
    if (name == "RotateBy") return wrap(eng::RotateBy::create(args.f(0), args.f(1)));
    if (name == "JumpTo")
        return wrap(eng::JumpTo::create(args.f(0), eng::Vec2(args.f(1), args.f(2)), args.f(3), args.i(4)));
    if (name == "JumpBy")
        return wrap(eng::JumpBy::create(args.f(0), eng::Vec2(args.f(1), args.f(2)), args.f(3), args.i(4)));
    if (name == "Blink") return wrap(eng::Blink::create(args.f(0), args.i(1)));
    // Limited before the cast, because narrowing 300 to a byte would wrap it to 44.
    if (name == "FadeTo")
        return wrap(eng::FadeTo::create(args.f(0), static_cast<uint8_t>(std::clamp(args.i(1), 0, 255))));
    if (name == "FadeIn") return wrap(eng::FadeIn::create(args.f(0)));
    if (name == "FadeOut") return wrap(eng::FadeOut::create(args.f(0)));
    if (name == "TintTo")
        return wrap(eng::TintTo::create(args.f(0), static_cast<uint8_t>(std::clamp(args.i(1), 0, 255)),
                                        static_cast<uint8_t>(std::clamp(args.i(2), 0, 255)),
                                        static_cast<uint8_t>(std::clamp(args.i(3), 0, 255))));
    // These are signed changes rather than colours, so negative values are allowed and the limit
    // of 0 to 255 does not apply.
    if (name == "TintBy")
        return wrap(eng::TintBy::create(args.f(0), static_cast<int16_t>(args.i(1)),
                                        static_cast<int16_t>(args.i(2)), static_cast<int16_t>(args.i(3))));
    // The last two arguments are passed on as text. They have been through the same splitting as
    // the others, so a comma in them outside brackets starts a new argument.
    if (name == "Text")
        return wrap(ActionText::create(args.f(0), args.f(1), true, args.text(2), args.text(3)));
    if (name == "RepeatForever")
    {
        eng::FiniteTimeAction* inner = args.finite(0);
        return inner ? wrap(eng::RepeatForever::create(inner)) : nullptr;
    }
    if (name == "Repeat")
    {
        // A negative count becomes 0; cast directly, -1 would turn into the largest unsigned
        // number.
        eng::FiniteTimeAction* inner = args.finite(0);
        return inner ? wrap(eng::Repeat::create(inner, static_cast<unsigned int>(std::max(0, args.i(1)))))
                     : nullptr;
    }
    if (name == "EaseIn" || name == "EaseOut" || name == "EaseInOut")
    {
        eng::ActionInterval* inner = args.interval(0);
        if (!inner) return nullptr;
        // A rate left out reads as 0, not as some neutral default.
        const float rate = args.f(1);
        if (name == "EaseIn") return wrap(eng::EaseIn::create(inner, rate));
        if (name == "EaseOut") return wrap(eng::EaseOut::create(inner, rate));
        return wrap(eng::EaseInOut::create(inner, rate));
    }
    // Testing the nine names together lets the inner action be built and checked in one place, and
    // keeps unknown names from building it at all.
    if (name == "BounceIn" || name == "BounceOut" || name == "BounceInOut" || name == "BackIn" ||
        name == "BackOut" || name == "BackInOut" || name == "SineIn" || name == "SineOut" ||
        name == "SineInOut")
    {
        eng::ActionInterval* inner = args.interval(0);
        if (!inner) return nullptr;
        if (name == "BounceIn") return wrap(eng::EaseBounceIn::create(inner));
        if (name == "BounceOut") return wrap(eng::EaseBounceOut::create(inner));
        if (name == "BounceInOut") return wrap(eng::EaseBounceInOut::create(inner));
        if (name == "BackIn") return wrap(eng::EaseBackIn::create(inner));
        if (name == "BackOut") return wrap(eng::EaseBackOut::create(inner));
        if (name == "BackInOut") return wrap(eng::EaseBackInOut::create(inner));
        if (name == "SineIn") return wrap(eng::EaseSineIn::create(inner));
        if (name == "SineOut") return wrap(eng::EaseSineOut::create(inner));
        // Reached for SineInOut, the one name left. A name added to the condition above needs its
        // own line before this one, or it would get this ease.
        return wrap(eng::EaseSineInOut::create(inner));
    }
    if (name == "Bezier")
    {
        eng::ActionInterval* inner = args.interval(0);
        if (!inner) return nullptr;
        return wrap(eng::EaseBezier::create(inner, args.f(1), args.f(2), args.f(3), args.f(4)));
    }
    if (name == "Animate")
    {
        // The frames are one argument when bracketed; unbracketed, the rest of the list is the frames text.
        std::string frames = args.text(1);
        // Puts back the commas that splitArguments removed: "Animate[1,frames:a.png,b.png]"
        // arrives as three arguments and is joined again to "frames:a.png,b.png". Argument 1 is
        // already in the string, so the loop starts at 2.
        for (size_t k = 2; k < args.size(); ++k)
            frames += "," + args.text(k);
        return buildAnimate(args.f(0), frames);
    }
    if (name == "RemoveSelf") return wrap(eng::RemoveSelf::create());
    if (name == "Show") return wrap(eng::Show::create());
    if (name == "Hide") return wrap(eng::Hide::create());
    // Unknown names, which are compared with case, end here without a message.
    return nullptr;
}

} // namespace

// The result is null when the text has no bracket, an unknown name or nothing usable inside.
// Macros are expanded before any splitting, so one may supply a number, several arguments or a
// whole nested action. Blanks are removed before that, so this step does not touch blanks that
// come from a macro's value.
IntrusivePtr<eng::Action> load_action(const std::string& text)
{
    return buildAction(macros::parse(removeBlanks(text)));
}

// A cached text does not ask ImageManager again, so this has to run before frames registered anew
// under the same names are picked up. Animate actions were given their own Animation copies, not
// the cached objects.
void clearAnimationCache()
{
    animationCache().clear();
}

// Counts distinct frames texts that produced at least one frame; the same frames with another
// duration add nothing.
size_t animationCacheSize()
{
    return animationCache().size();
}

} // namespace xmlLoader
