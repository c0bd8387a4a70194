#pragma once
// Shader programs for textured quads: the two built-ins and programs made from files.
//
// Custom shader files: a name or path P stands for the pair "P.vsh" (vertex) and "P.fsh" (fragment), found
// through the file utilities; "shaders/bloor" is "shaders/bloor.vsh" + "shaders/bloor.fsh". GLSL ES 1.00
// text. What the back end feeds every program (built-in or custom):
//   attribute vec2 a_position;   world points
//   attribute vec2 a_texCoord;   0..1, (0, 0) at the image's top-left
//   attribute vec4 a_color;      displayed colour and opacity, premultiplied by alpha
//   uniform mat4 u_mvp;          world points to clip space
//   uniform sampler2D u_texture;
//   uniform vec2 u_textureSize;  the texture's size in pixels (for blur and similar kernels)
// plus any float uniforms set with setUniform.
//
// Headless, a program records its source text; the back end's compile hook builds it. Built-ins are created
// before any hook may exist, so the back end compiles those on first use.

#include "engine/Ref.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace eng
{

class ShaderProgram : public Ref
{
public:
    enum class Kind
    {
        Default,
        Grayscale,
        Custom,
    };

    static constexpr const char* kDefaultName = "default";
    static constexpr const char* kGrayscaleName = "grayscale";

    // The built-ins live for the whole run.
    static ShaderProgram* getDefault();
    static ShaderProgram* getGrayscale();
    // "default" or "grayscale"; null for any other name.
    static ShaderProgram* getByName(const std::string& name);

    // A new program from two files; null (logged) when either file is missing or empty, or when the compile
    // hook refuses the program.
    static ShaderProgram* createFromFiles(const std::string& vertexFile, const std::string& fragmentFile);
    // P -> "P.vsh" + "P.fsh" (a trailing ".vsh" or ".fsh" on P is dropped first).
    static ShaderProgram* createFromNameOrPath(const std::string& nameOrPath);
    static ShaderProgram* createWithSource(const std::string& name, const std::string& vertexSource,
                                           const std::string& fragmentSource);

    // The back end compiles and links; false means the program cannot be used and its creation answers null.
    using CompileHook = std::function<bool(ShaderProgram& program)>;
    static void setCompileHook(CompileHook hook);
    static void setReleaseHook(std::function<void(ShaderProgram*)> hook);

    const std::string& getName() const { return _name; }
    Kind getKind() const { return _kind; }
    bool isBuiltin() const { return _kind != Kind::Custom; }
    const std::string& getVertexSource() const { return _vertexSource; }
    const std::string& getFragmentSource() const { return _fragmentSource; }
    const std::string& getVertexFile() const { return _vertexFile; }
    const std::string& getFragmentFile() const { return _fragmentFile; }

    // Float uniforms (1 to 4 components, or 16 for a matrix) that the back end sets when it draws.
    void setUniform(const std::string& name, std::vector<float> values)
    {
        _uniforms[name] = std::move(values);
    }
    const std::map<std::string, std::vector<float>>& getUniforms() const { return _uniforms; }

    void setBackendHandle(uint64_t handle) { _backendHandle = handle; }
    uint64_t getBackendHandle() const { return _backendHandle; }

    ~ShaderProgram() override;

private:
    ShaderProgram() = default;
    static ShaderProgram* makeBuiltin(Kind kind, const char* name, const char* fragment);

    std::string _name;
    Kind _kind = Kind::Custom;
    std::string _vertexSource, _fragmentSource;
    std::string _vertexFile, _fragmentFile;
    std::map<std::string, std::vector<float>> _uniforms;
    uint64_t _backendHandle = 0;
};

} // namespace eng
