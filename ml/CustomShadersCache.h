#pragma once
// Shader programs made from files, by name or path ("shaders/bloor" stands for "shaders/bloor.vsh" and
// "shaders/bloor.fsh"), built once and kept for the whole run. The engine's built-ins ("default",
// "grayscale") are answered as well.

#include "ml/IntrusivePtr.h"
#include "ml/Singlton.h"

#include <map>
#include <string>

namespace eng
{
class ShaderProgram;
}

class CustomShadersCache : public Singlton<CustomShadersCache>
{
    friend class Singlton<CustomShadersCache>;

public:
    // Null when no program can be made (the engine logs why); a failed name is tried again on the next call.
    eng::ShaderProgram* program(const std::string& nameOrPath);
    void clear();
    size_t size() const { return _programs.size(); }

protected:
    CustomShadersCache() = default;

private:
    std::map<std::string, IntrusivePtr<eng::ShaderProgram>> _programs;
};
