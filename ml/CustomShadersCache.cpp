/*
 * Looks a program up among the engine's built-ins, then among those already made, and builds one
 * only when both lookups fail.
 */
#include "ml/CustomShadersCache.h"

#include "engine/ShaderProgram.h"

eng::ShaderProgram* CustomShadersCache::program(const std::string& nameOrPath)
{
    if (nameOrPath.empty()) return nullptr;
    if (eng::ShaderProgram* builtin = eng::ShaderProgram::getByName(nameOrPath)) return builtin;
    auto it = _programs.find(nameOrPath);
    if (it != _programs.end()) return it->second.ptr();
    eng::ShaderProgram* created = eng::ShaderProgram::createFromNameOrPath(nameOrPath);
    if (!created) return nullptr;
    // The map's pointer holds a reference, so the program outlives this call.
    _programs[nameOrPath] = created;
    return created;
}

void CustomShadersCache::clear()
{
    _programs.clear();
}
