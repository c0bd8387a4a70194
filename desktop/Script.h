#pragma once
// tdgame --script FILE: input played into the running game, one command a line, for end-to-end runs
// without a person (two games against one arena, screenshots of a given screen). Commands run in order; a
// command that waits for something keeps the script there until it holds or its time-out passes, which fails
// the run.
//
//   # a comment
//   wait SECONDS             let the game run
//   waitfor PATH [SECONDS]   until the node at PATH is in the running scene and shown (default 30 s)
//   waitgone PATH [SECONDS]  until no node at PATH is shown (default 30 s)
//   press PATH [SECONDS]     waitfor, then a tap on the node's centre
//   tap X Y                  a tap at the design point (y up)
//   key NAME                 a key tap by its configuration name (escape, space, f ...)
//   screenshot FILE          the frame as it is now, as a PNG
//   say TEXT                 prints "tdgame: script: TEXT"
//   quit                     ends the run
//
// PATH is node names joined by '/': the first is looked for anywhere in the running scene (depth first, the
// last added first, as the topmost window is), the others are its children by name.

#include <string>
#include <vector>

namespace eng
{
class Node;
}

class InputScript
{
public:
    static constexpr float kDefaultTimeout = 30.f;

    // False (error set) when the file cannot be read or a line is not a command.
    bool load(const std::string& path, std::string& error);
    // Runs what is due after one frame of dt seconds.
    void step(float dt);
    bool finished() const { return _next >= _commands.size() || _quit; }
    bool failed() const { return _failed; }

    // The shown node at the path in the running scene; null when there is none.
    static eng::Node* find(const std::string& path);

private:
    struct Command
    {
        std::string verb;
        std::vector<std::string> args;
        int line = 0;
    };
    // Whether the command is done (false: it waits).
    bool run(const Command& command);

    std::vector<Command> _commands;
    size_t _next = 0;
    float _waited = 0.f;
    bool _failed = false;
    bool _quit = false;
};
