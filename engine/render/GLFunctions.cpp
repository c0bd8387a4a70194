/*
 * Defines the GL function pointers and fills them one by one through SDL. loadFunctions must
 * succeed before a call through any of them, since they start out null.
 */
#include "engine/render/GLFunctions.h"

#include <SDL.h>

namespace eng::gl
{

#define ENG_GL_DEFINE(type, name) type name = nullptr;
ENG_GL_FUNCTIONS(ENG_GL_DEFINE)
#undef ENG_GL_DEFINE

namespace
{
bool g_loaded = false;
}

bool loadFunctions(std::string* missing)
{
    // Cleared first, so a failure partway leaves it false even after an earlier success, though
    // the pointers before the missing one are already replaced.
    g_loaded = false;
#define ENG_GL_LOAD(type, name)                                                                              \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));                                             \
    if (!name)                                                                                               \
    {                                                                                                        \
        if (missing) *missing = #name;                                                                       \
        return false;                                                                                        \
    }
    ENG_GL_FUNCTIONS(ENG_GL_LOAD)
#undef ENG_GL_LOAD
    g_loaded = true;
    return true;
}

bool functionsLoaded()
{
    return g_loaded;
}

} // namespace eng::gl
