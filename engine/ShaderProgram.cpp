/*
 * Keeps shader programs as records of source text and leaves the building of them to two hooks
 * that the back end installs. Files and names lead to createWithSource, which rejects empty text,
 * runs the compile hook and hands out an autoreleased program. The built-ins skip that route: each
 * is made on its first request and kept in a static pointer. The hooks are shared by all programs,
 * so the compile hook has to be set before the first custom program is created, or that program is
 * returned unbuilt.
 */
#include "engine/ShaderProgram.h"

#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"

namespace eng
{

namespace
{

// The static inside the function is constructed on the first call, so static initialisers
// elsewhere may already use it. It stays empty until setCompileHook assigns through the reference.
ShaderProgram::CompileHook& compileHook()
{
    static ShaderProgram::CompileHook hook;
    return hook;
}

std::function<void(ShaderProgram*)>& releaseHook()
{
    static std::function<void(ShaderProgram*)> hook;
    return hook;
}

const char* const kVertexSource = R"(attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 u_mvp;
varying vec2 v_texCoord;
varying vec4 v_color;
void main()
{
    gl_Position = u_mvp * vec4(a_position, 0.0, 1.0);
    v_texCoord = a_texCoord;
    v_color = a_color;
}
)";

const char* const kDefaultFragment = R"(#ifdef GL_ES
precision mediump float;
#endif
varying vec2 v_texCoord;
varying vec4 v_color;
uniform sampler2D u_texture;
void main()
{
    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);
}
)";

// Luminance of the (premultiplied) colour; alpha untouched, so premultiplication still holds.
const char* const kGrayscaleFragment = R"(#ifdef GL_ES
precision mediump float;
#endif
varying vec2 v_texCoord;
varying vec4 v_color;
uniform sampler2D u_texture;
void main()
{
    vec4 c = v_color * texture2D(u_texture, v_texCoord);
    float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = vec4(grey, grey, grey, c.a);
}
)";

// Drops one extension at most, with case respected: "shaders/bloor.fsh" gives "shaders/bloor",
// "a.vsh.fsh" gives "a.vsh". The size test leaves a bare ".vsh" whole.
std::string stripShaderExtension(const std::string& p)
{
    auto endsWith = [&](const char* ext) { return p.size() > 4 && p.compare(p.size() - 4, 4, ext) == 0; };
    if (endsWith(".vsh") || endsWith(".fsh")) return p.substr(0, p.size() - 4);
    return p;
}

} // namespace

// Neither calls the compile hook nor autoreleases the result, since the callers hold it in a
// static pointer for good.
ShaderProgram* ShaderProgram::makeBuiltin(Kind kind, const char* name, const char* fragment)
{
    auto* program = new ShaderProgram();
    program->_kind = kind;
    program->_name = name;
    program->_vertexSource = kVertexSource;
    program->_fragmentSource = fragment;
    return program;
}

ShaderProgram* ShaderProgram::getDefault()
{
    static ShaderProgram* program = makeBuiltin(Kind::Default, kDefaultName, kDefaultFragment);
    return program;
}

ShaderProgram* ShaderProgram::getGrayscale()
{
    static ShaderProgram* program = makeBuiltin(Kind::Grayscale, kGrayscaleName, kGrayscaleFragment);
    return program;
}

ShaderProgram* ShaderProgram::getByName(const std::string& name)
{
    if (name == kDefaultName) return getDefault();
    if (name == kGrayscaleName) return getGrayscale();
    return nullptr;
}

ShaderProgram* ShaderProgram::createWithSource(const std::string& name, const std::string& vertexSource,
                                               const std::string& fragmentSource)
{
    if (vertexSource.empty() || fragmentSource.empty())
    {
        log("ShaderProgram: [%s] has no %s source", name.c_str(),
            vertexSource.empty() ? "vertex" : "fragment");
        return nullptr;
    }
    auto* program = new ShaderProgram();
    program->_name = name;
    program->_vertexSource = vertexSource;
    program->_fragmentSource = fragmentSource;
    // With no hook installed the program is accepted as plain text.
    if (compileHook() && !compileHook()(*program))
    {
        log("ShaderProgram: [%s] does not compile", name.c_str());
        // Not yet autoreleased, so it is deleted directly. The destructor still runs the release
        // hook, which must therefore cope with a program that failed to compile.
        delete program;
        return nullptr;
    }
    return autoreleased(program);
}

ShaderProgram* ShaderProgram::createFromFiles(const std::string& vertexFile, const std::string& fragmentFile)
{
    FileUtils* files = FileUtils::getInstance();
    // Both files are looked up before either is read, so the log can tell a missing file from an
    // empty one.
    for (const std::string* file : {&vertexFile, &fragmentFile})
    {
        if (file->empty() || files->fullPathForFilename(*file).empty())
        {
            log("ShaderProgram: missing shader file [%s]", file->c_str());
            return nullptr;
        }
    }
    const std::string vertex = files->getStringFromFile(vertexFile);
    const std::string fragment = files->getStringFromFile(fragmentFile);
    if (vertex.empty() || fragment.empty())
    {
        log("ShaderProgram: empty shader file [%s]", (vertex.empty() ? vertexFile : fragmentFile).c_str());
        return nullptr;
    }
    // The name is the common stem when the files follow the pair convention.
    std::string name = stripShaderExtension(vertexFile);
    // "a.vsh" with "a.fsh" is named "a"; "a.vsh" with "b.fsh" is named "a.vsh+b.fsh".
    if (name != stripShaderExtension(fragmentFile)) name = vertexFile + "+" + fragmentFile;
    ShaderProgram* program = createWithSource(name, vertex, fragment);
    // The paths are filled in after createWithSource returns, so the compile hook sees them empty.
    if (program)
    {
        program->_vertexFile = vertexFile;
        program->_fragmentFile = fragmentFile;
    }
    return program;
}

ShaderProgram* ShaderProgram::createFromNameOrPath(const std::string& nameOrPath)
{
    const std::string stem = stripShaderExtension(nameOrPath);
    if (stem.empty()) return nullptr;
    return createFromFiles(stem + ".vsh", stem + ".fsh");
}

void ShaderProgram::setCompileHook(CompileHook hook)
{
    compileHook() = std::move(hook);
}

void ShaderProgram::setReleaseHook(std::function<void(ShaderProgram*)> hook)
{
    releaseHook() = std::move(hook);
}

// The members are still intact here, so the hook can read the name and the back-end handle. It
// must not keep the pointer.
ShaderProgram::~ShaderProgram()
{
    if (releaseHook()) releaseHook()(this);
}

} // namespace eng
