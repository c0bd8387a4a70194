/*
 * Plays a list of text commands into the running game as taps and key presses. Loading turns the
 * lines of a file into commands and checks their argument counts; after that, each frame hands its
 * seconds to the step, which runs commands until one has to wait. Waiting is polling: the same
 * command is tried again next frame with the time gathered for it, so the game is never blocked.
 * Nodes are looked up afresh on each try, and no node pointer is kept between frames. A time-out
 * marks the script as failed and stops it for good.
 */
#include "Script.h"

#include "engine/Director.h"
#include "engine/InputInjector.h"
#include "engine/KeyCode.h"
#include "engine/Node.h"
#include "engine/Scene.h"

#ifdef TD_HAVE_WINDOW
#include "engine/render/WindowHost.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{

// A node counts as shown only if it and all its ancestors are visible. A null node passes, so
// callers test the pointer first.
bool shown(const eng::Node* node)
{
    for (; node; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

// Only descendants are compared, not the starting node itself, which is why find checks the
// scene's own name separately.
eng::Node* findByName(eng::Node* node, const std::string& name)
{
    if (!node) return nullptr;
    const std::vector<eng::Node*>& children = node->getChildren();
    // The last added child first: the topmost window holds what the player sees.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        if ((*it)->getName() == name && shown(*it)) return *it;
        if (eng::Node* found = findByName(*it, name)) return found;
    }
    return nullptr;
}

std::vector<std::string> split(const std::string& path)
{
    std::vector<std::string> parts;
    std::stringstream in(path);
    std::string part;
    // Empty parts are dropped, so "/a//b/" gives the same path as "a/b".
    while (std::getline(in, part, '/'))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

float number(const std::string& text, float fallback)
{
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    // The whole text must be a number: "2.5" is accepted, while "5s" and an empty text give the
    // fallback.
    return end && *end == '\0' && end != text.c_str() ? v : fallback;
}

eng::Vec2 worldOf(const eng::Node* node)
{
    // A node's position is expressed in its parent's space, so the parent does the conversion.
    return node->getParent() ? node->getParent()->convertToWorldSpace(node->getPosition())
                             : node->getPosition();
}

} // namespace

eng::Node* InputScript::find(const std::string& path)
{
    const std::vector<std::string> parts = split(path);
    if (parts.empty()) return nullptr;
    eng::Node* scene = eng::Director::getInstance()->getRunningScene();
    eng::Node* node = scene && scene->getName() == parts[0] ? scene : findByName(scene, parts[0]);
    // Only the first name is searched for in depth. Once it has settled on a node, the rest must
    // be direct children step by step, with no second try from another node of the same name.
    for (size_t i = 1; node && i < parts.size(); ++i)
        node = node->getChildByName(parts[i]);
    return node && shown(node) ? node : nullptr;
}

bool InputScript::load(const std::string& path, std::string& error)
{
    std::ifstream in(path);
    if (!in)
    {
        error = "cannot read " + path;
        return false;
    }
    std::string text;
    int line = 0;
    while (std::getline(in, text))
    {
        ++line;
        std::stringstream words(text);
        Command c;
        c.line = line;
        // Blank lines and comments are skipped after the counter has moved on, so messages still
        // give the line number in the file.
        if (!(words >> c.verb) || c.verb[0] == '#') continue;
        if (c.verb == "say")
        {
            std::string rest;
            std::getline(words, rest);
            // The rest of the line begins with the blank after the verb, and one character is cut
            // to remove it. A bare "say" stores an empty text, which satisfies its count of one
            // argument.
            c.args.push_back(rest.empty() ? rest : rest.substr(1));
        }
        else
            for (std::string w; words >> w;)
                c.args.push_back(w);
        static const std::pair<const char*, size_t> kArity[] = {
            {"wait", 1}, {"waitfor", 1},    {"waitgone", 1}, {"press", 1}, {"tap", 2},
            {"key", 1},  {"screenshot", 1}, {"say", 1},      {"quit", 0}};
        bool known = false;
        for (const auto& [verb, arity] : kArity)
            if (c.verb == verb)
            {
                // The counts are minimums, which lets the optional seconds through. A known verb
                // with too few arguments, such as "tap 10", is refused like an unknown one.
                known = c.args.size() >= arity;
                break;
            }
        if (!known)
        {
            error = path + ":" + std::to_string(line) + ": not a command: " + text;
            return false;
        }
        _commands.push_back(std::move(c));
    }
    return true;
}

void InputScript::step(float dt)
{
    while (!finished() && !_failed)
    {
        const Command& c = _commands[_next];
        _waited += dt;
        // Frame time is credited once, to the command that was waiting. With frames of 0.25 s,
        // "wait 1" ends on the fourth frame; a following "wait 0.5" starts in that same frame at
        // zero and ends two frames later.
        dt = 0.f;
        if (!run(c)) return;
        ++_next;
        _waited = 0.f;
    }
}

bool InputScript::run(const Command& c)
{
    if (c.verb == "wait") return _waited >= number(c.args[0], 0.f);
    if (c.verb == "waitgone")
    {
        if (!find(c.args[0])) return true;
        const float limit = c.args.size() > 1 ? number(c.args[1], kDefaultTimeout) : kDefaultTimeout;
        if (_waited < limit) return false;
        std::fprintf(stderr, "tdgame: script line %d: %s was still shown after %.0f s\n", c.line,
                     c.args[0].c_str(), static_cast<double>(limit));
        _failed = true;
        return false;
    }
    if (c.verb == "waitfor" || c.verb == "press")
    {
        // The node is looked for before the clock is checked, so a limit of 0 still allows one
        // try.
        eng::Node* node = find(c.args[0]);
        if (!node)
        {
            const float limit = c.args.size() > 1 ? number(c.args[1], kDefaultTimeout) : kDefaultTimeout;
            if (_waited < limit) return false;
            std::fprintf(stderr, "tdgame: script line %d: %s did not appear within %.0f s\n", c.line,
                         c.args[0].c_str(), static_cast<double>(limit));
            _failed = true;
            return false;
        }
        if (c.verb == "press")
        {
            eng::InputInjector::tap(worldOf(node));
            std::printf("tdgame: script: pressed %s\n", c.args[0].c_str());
        }
        return true;
    }
    if (c.verb == "tap")
    {
        eng::InputInjector::tap(eng::Vec2(number(c.args[0], 0.f), number(c.args[1], 0.f)));
        return true;
    }
    if (c.verb == "key")
    {
        // An unknown key name sends nothing, yet the command counts as done and the script goes
        // on.
        const eng::KeyCode key = eng::keyCodeFromName(c.args[0]);
        if (key != eng::KeyCode::NONE) eng::InputInjector::keyTap(key);
        return true;
    }
    if (c.verb == "screenshot")
    {
#ifdef TD_HAVE_WINDOW
        std::string error;
        // A failed screenshot is reported but does not fail the script.
        if (eng::captureSceneOffscreen(c.args[0], &error))
            std::printf("tdgame: script: screenshot written to %s\n", c.args[0].c_str());
        else
            std::fprintf(stderr, "tdgame: script: the screenshot %s could not be made: %s\n",
                         c.args[0].c_str(), error.c_str());
#else
        std::fprintf(stderr, "tdgame: script: this build has no drawing back end; no screenshot\n");
#endif
        return true;
    }
    if (c.verb == "say")
    {
        std::printf("tdgame: script: %s\n", c.args[0].c_str());
        // Output to a pipe is usually held in a buffer; flushing lets a program that reads it see
        // the message at once.
        std::fflush(stdout);
        return true;
    }
    // The flag makes finished() true, so commands after this one are not run.
    if (c.verb == "quit") _quit = true;
    return true;
}
