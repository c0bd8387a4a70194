/*
 * Draws textured quads through OpenGL, gathering neighbours that share texture, blend and shader
 * into one batch. addQuad finds or creates the GL program and texture for a quad and appends its
 * vertices; flushBatch sends them as one draw call. Collected quads belong to the state they were
 * added under, so a change of target, scissor box or texture content flushes first. Impl mirrors
 * the GL bindings to skip repeated calls and forgets them at each frame start. Release hooks on
 * Texture2D and ShaderProgram remove the matching GL objects when their owners die.
 */
#include "engine/render/GLRenderer.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/ImageData.h"
#include "engine/RenderTexture.h"
#include "engine/ShaderProgram.h"
#include "engine/Texture2D.h"
#include "engine/render/GLFunctions.h"
#include "engine/render/PixelFont.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

namespace eng
{

using namespace gl;

namespace
{

// 16-bit indices: 65536 vertices, four per quad.
constexpr size_t kMaxQuadsPerBatch = 16384;

// One corner of a quad, copied to GL byte for byte, so the field types must agree with the
// pointers set in setupVertexArrays.
struct Vertex
{
    float x, y;
    float u, v;
    uint8_t r, g, b, a;
};
static_assert(sizeof(Vertex) == 20, "vertex layout is fed to GL as 20-byte records");

// linkProgram ties these slots to the shader's attribute names, so a single vertex setup serves
// each program.
enum Attribute : GLuint
{
    kAttribPosition = 0,
    kAttribTexCoord = 1,
    kAttribColor = 2,
};

// Column-major orthographic projection of (0, 0)-(w, h) onto clip space.
void orthographic(float w, float h, float* m)
{
    // Scales and shifts each axis to -1..1: with w = 800, m[0] is 0.0025, so x = 400 lands at 400
    // * 0.0025 - 1 = 0. Both sizes must be non-zero.
    std::fill(m, m + 16, 0.f);
    m[0] = 2.f / w;
    m[5] = 2.f / h;
    m[10] = -1.f;
    m[12] = -1.f;
    m[13] = -1.f;
    m[15] = 1.f;
}

GLint glFilter(Texture2D::Filter f)
{
    // Only level 0 of a texture is ever uploaded, so a mipmap filter must not be returned here:
    // the texture would be incomplete for GL.
    return f == Texture2D::Filter::Nearest ? GL_NEAREST : GL_LINEAR;
}

GLint glWrap(Texture2D::Wrap w)
{
    switch (w)
    {
    case Texture2D::Wrap::Repeat:
        return GL_REPEAT;
    case Texture2D::Wrap::MirroredRepeat:
        return GL_MIRRORED_REPEAT;
    case Texture2D::Wrap::ClampToEdge:
        break;
    }
    // Reached for ClampToEdge and also for a value outside the enum, since the switch has no
    // default.
    return GL_CLAMP_TO_EDGE;
}

bool isPowerOfTwo(int v)
{
    // v & (v - 1) clears the lowest set bit, so a single-bit value gives 0: 64 & 63 is 0, but 96 &
    // 95 is 64. Zero would pass that test as well, hence v > 0.
    return v > 0 && (v & (v - 1)) == 0;
}

uint8_t scaleByte(uint8_t value, uint8_t by)
{
    // Adding 127 rounds to the nearest value: 3 scaled by 128 gives (384 + 127) / 255 = 2, where
    // plain division would give 1. Scaling by 255 returns the value unchanged.
    return static_cast<uint8_t>((value * by + 127) / 255);
}

// On success the caller owns the shader. On failure the result is 0, error holds the reason and no
// shader object is left behind.
GLuint compileShader(GLenum type, const std::string& source, std::string& error)
{
    GLuint shader = glCreateShader(type);
    if (!shader)
    {
        error = "glCreateShader failed";
        return 0;
    }
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // At least one byte is reserved, because the reported length can be 0. The length counts
        // the terminator, which c_str() below cuts off.
        std::string info(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, length, nullptr, info.data());
        error =
            std::string(type == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + info.c_str();
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint linkProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string& error)
{
    GLuint vs = compileShader(GL_VERTEX_SHADER, vertexSource, error);
    if (!vs) return 0;
    GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!fs)
    {
        // The vertex shader already exists at this point and would leak if only 0 were returned.
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Attribute locations take effect at the next link, so they have to be bound before
    // glLinkProgram.
    glBindAttribLocation(program, kAttribPosition, "a_position");
    glBindAttribLocation(program, kAttribTexCoord, "a_texCoord");
    glBindAttribLocation(program, kAttribColor, "a_color");
    glLinkProgram(program);
    // GL only marks an attached shader for deletion and frees it along with the program, so from
    // here on the program id is all that needs tracking.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string info(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program, length, nullptr, info.data());
        error = std::string("link: ") + info.c_str();
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

} // namespace

// Holds the GL objects, the batch and the mirrored GL state. Both maps use raw pointers as keys,
// so the release hooks must erase an entry before its address can be used by a new object. Entries
// do not move when a map grows, which lets batchEntry point into programs while others are added.
struct GLRenderer::Impl
{
    struct TextureEntry
    {
        GLuint id = 0;
        int width = 0, height = 0;
        unsigned int paramsVersion = ~0u;
        unsigned int contentVersion = 0;
        GLuint fbo = 0;
        // Remembers a failed frame buffer, so bindTarget does not build and log it again on each
        // use.
        bool fboBroken = false;
    };
    struct ProgramEntry
    {
        GLuint id = 0;
        // A failed build stays in the map, so it is neither tried nor logged again for each quad.
        bool failed = false;
        GLint mvp = -1, texture = -1, textureSize = -1;
        // Holds -1 for names the program does not have, so those are looked up only once too.
        std::unordered_map<std::string, GLint> locations;
    };

    GLRenderer* self = nullptr;
    const GLView* view = nullptr;
    std::string description;
    int maxTextureSize = 2048;
    bool npotRepeat = true;

    GLuint vbo = 0, ibo = 0;
    std::unordered_map<const Texture2D*, TextureEntry> textures;
    std::unordered_map<const ShaderProgram*, ProgramEntry> programs;

    // The batch being collected.
    std::vector<Vertex> vertices;
    // The batch fields count only while vertices is not empty; addQuad sets them anew with the
    // first quad of each batch.
    GLuint batchTexture = 0;
    Size batchTextureSize;
    BlendFunc batchBlend;
    const ShaderProgram* batchProgram = nullptr;
    ProgramEntry* batchEntry = nullptr;

    // Where drawing goes now.
    GLuint screenFbo = 0; // the window's frame buffer, or the capture buffer of renderToImage
    const Texture2D* targetTexture = nullptr; // null: the screen
    bool dropQuads = false;                   // a render target that cannot be drawn into swallows its quads
    float mvp[16] = {};
    // A point p on the target lies at pixel origin + p * pixelsPerPoint. applyScissor needs this,
    // because glScissor takes pixels and ignores the projection.
    float originX = 0.f, originY = 0.f, pixelsPerPointX = 1.f, pixelsPerPointY = 1.f;
    int targetWidth = 0, targetHeight = 0;

    // Copy of the current target for quads that sample it.
    GLuint scratch = 0;
    int scratchWidth = 0, scratchHeight = 0;
    bool snapshotFresh = false;

    // GL state already set.
    GLuint boundProgram = ~0u;
    GLuint boundTexture = ~0u;
    int blendState = -1; // -1 unknown, 0 off, 1 on
    BlendFunc boundBlend;

    RenderStats stats, lastStats;
    bool overlay = false;
    std::set<std::string> reported;

    void reportOnce(const std::string& key, const std::string& line)
    {
        // insert reports whether the key is new, so a problem that returns on each frame is logged
        // once per renderer.
        if (reported.insert(key).second) log("%s", line.c_str());
    }

    const GLView* activeView() const { return view ? view : Director::getInstance()->getOpenGLView(); }

    void frameGeometry(Size& frame, Rect& viewport, Size& design) const
    {
        // Without a view, a fixed 1366 by 768 frame gives bindScreen non-zero sizes to divide by.
        const GLView* v = activeView();
        if (!v)
        {
            frame = design = Size(1366.f, 768.f);
            viewport = Rect(0.f, 0.f, 1366.f, 768.f);
            return;
        }
        frame = v->getFrameSize();
        viewport = v->getViewport();
        design = v->getDesignResolutionSize();
    }

    void bindTexture(GLuint id)
    {
        // Texture binds have to go through here. A direct glBindTexture would leave boundTexture
        // wrong, and a later bind that is needed would be skipped.
        if (boundTexture == id) return;
        glBindTexture(GL_TEXTURE_2D, id);
        boundTexture = id;
    }

    void useProgram(GLuint id)
    {
        if (boundProgram == id) return;
        glUseProgram(id);
        boundProgram = id;
    }

    void applyBlend(const BlendFunc& blend)
    {
        if (blend == BlendFunc::DISABLE)
        {
            // Turning blending off leaves boundBlend as it was. That is harmless, because the next
            // enabling finds blendState different from 1 and sends the blend function again.
            if (blendState != 0) glDisable(GL_BLEND);
            blendState = 0;
            return;
        }
        if (blendState != 1) glEnable(GL_BLEND);
        if (blendState != 1 || boundBlend != blend)
            // Alpha always accumulates coverage, so render targets keep a usable premultiplied alpha.
            glBlendFuncSeparate(static_cast<GLenum>(blend.src), static_cast<GLenum>(blend.dst), GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
        blendState = 1;
        boundBlend = blend;
    }

    void setupVertexArrays()
    {
        // glVertexAttribPointer remembers the buffer bound at the time of the call, so vbo comes
        // first. flushBatch binds neither buffer itself and relies on both staying bound.
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glEnableVertexAttribArray(kAttribPosition);
        glEnableVertexAttribArray(kAttribTexCoord);
        glEnableVertexAttribArray(kAttribColor);
        glVertexAttribPointer(kAttribPosition, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(offsetof(Vertex, x)));
        glVertexAttribPointer(kAttribTexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(offsetof(Vertex, u)));
        // GL_TRUE makes GL normalise the bytes, so 255 reaches the shader as 1.0.
        glVertexAttribPointer(kAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                              reinterpret_cast<const void*>(offsetof(Vertex, r)));
    }

    // --- programs ---

    ProgramEntry* programEntry(const ShaderProgram* program)
    {
        // Returns null for a program that failed to build, either now or on an earlier call. A
        // returned pointer stays valid until the entry is erased.
        auto found = programs.find(program);
        if (found != programs.end()) return found->second.failed ? nullptr : &found->second;
        ProgramEntry entry;
        std::string error;
        entry.id = linkProgram(program->getVertexSource(), program->getFragmentSource(), error);
        if (!entry.id)
        {
            log("GLRenderer: shader program [%s] does not build: %s", program->getName().c_str(),
                error.c_str());
            entry.failed = true;
            programs.emplace(program, std::move(entry));
            return nullptr;
        }
        entry.mvp = glGetUniformLocation(entry.id, "u_mvp");
        entry.texture = glGetUniformLocation(entry.id, "u_texture");
        entry.textureSize = glGetUniformLocation(entry.id, "u_textureSize");
        const_cast<ShaderProgram*>(program)->setBackendHandle(entry.id);
        return &programs.emplace(program, std::move(entry)).first->second;
    }

    void onProgramDestroyed(ShaderProgram* program)
    {
        auto found = programs.find(program);
        if (found == programs.end()) return;
        // Waiting quads still need this program and its uniforms, so they are drawn before it
        // goes.
        if (batchProgram == program) flushBatch();
        if (found->second.id)
        {
            if (boundProgram == found->second.id)
            {
                // GL keeps a deleted program alive while it is in use; unbinding it lets the
                // deletion take effect at once.
                glUseProgram(0);
                boundProgram = 0;
            }
            glDeleteProgram(found->second.id);
        }
        programs.erase(found);
    }

    // --- textures ---

    void uploadPixels(const Texture2D* texture, const std::vector<unsigned char>& rgba, int w, int h)
    {
        // Rows are packed without padding. Under GL's default alignment of 4, a 16-bit row three
        // pixels wide would be read as 8 bytes instead of 6.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        switch (texture->getPixelFormat())
        {
        // Both formats travel as four bits per channel, so RGB5A1 ends up with 4-bit colour and
        // 4-bit alpha.
        case Texture2D::PixelFormat::RGBA4444:
        case Texture2D::PixelFormat::RGB5A1:
        {
            ImageData image;
            image.width = w;
            image.height = h;
            image.pixels = rgba;
            std::vector<uint16_t> packed = packRGBA4444(image);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4,
                         packed.data());
            break;
        }
        case Texture2D::PixelFormat::RGB565:
        {
            ImageData image;
            image.width = w;
            image.height = h;
            image.pixels = rgba;
            std::vector<uint16_t> packed = packRGB565(image);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, packed.data());
            break;
        }
        // Any other format goes up as 8-bit RGBA, which needs w * h * 4 bytes in rgba.
        default:
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            break;
        }
    }

    // Creates the GL texture and fills it from the first source there is: the CPU pixels, the
    // image file decoded again, or zeros. It generates a new name on each call, so textureEntry
    // calls it only while the entry has no id.
    void upload(Texture2D* texture, TextureEntry& entry)
    {
        const int w = texture->getPixelsWide(), h = texture->getPixelsHigh();
        if (w > maxTextureSize || h > maxTextureSize)
            reportOnce("size:" + texture->getPath(), "GLRenderer: texture [" + texture->getPath() + "] of " +
                                                         std::to_string(w) + "x" + std::to_string(h) +
                                                         " exceeds this GPU's limit of " +
                                                         std::to_string(maxTextureSize));
        glGenTextures(1, &entry.id);
        // glTexImage2D works on the bound texture, so the bind must precede the uploads below.
        bindTexture(entry.id);
        entry.width = w;
        entry.height = h;
        ++stats.textureUploads;
        if (texture->hasPixels())
        {
            uploadPixels(texture, texture->getPixels(), w, h);
            // A file texture can be decoded again; keeping a CPU copy of every image would double the memory.
            if (!texture->getPath().empty()) texture->releasePixels();
        }
        else if (!texture->getPath().empty())
        {
            // Loaded before decoding was on, or uploaded to another renderer before: decode the file again.
            ImageData image;
            // The new image must have the size already stored in the entry, since the storage is
            // made with that width and height.
            if (decodeImageFile(texture->getPath(), image) && image.width == w && image.height == h)
            {
                // addQuad scales the tint by the texture's premultiplied flag, so the pixels
                // decoded again must be brought into the same form.
                if (texture->hasPremultipliedAlpha()) premultiplyAlpha(image);
                uploadPixels(texture, image.pixels, w, h);
            }
            else
            {
                reportOnce("decode:" + texture->getPath(), "GLRenderer: cannot decode [" +
                                                               texture->getPath() +
                                                               "] again; it is drawn transparent");
                // Casting w first makes the whole product size_t, so a large texture does not
                // overflow int.
                std::vector<unsigned char> blank(static_cast<size_t>(w) * h * 4, 0);
                uploadPixels(texture, blank, w, h);
            }
        }
        else
        {
            // A render target or a texture made without pixels: storage only, cleared to transparent.
            std::vector<unsigned char> blank(static_cast<size_t>(w) * h * 4, 0);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, blank.data());
        }
        texture->setBackendHandle(entry.id);
    }

    // Pixels changed in place (glyph pages): only the changed rectangle goes to the GPU.
    void uploadChanged(Texture2D* texture, TextureEntry& entry)
    {
        // Taken before the early return below, so one change is looked at once and not on each
        // later use.
        entry.contentVersion = texture->getContentVersion();
        int x, y, w, h;
        texture->takeChangedRect(x, y, w, h);
        if (w <= 0 || h <= 0 || !texture->hasPixels() ||
            texture->getPixelFormat() != Texture2D::PixelFormat::RGBA8888)
            return;
        // Quads already collected were added against the old pixels and must be drawn before those
        // are overwritten.
        if (!vertices.empty() && batchTexture == entry.id) flushBatch();
        const std::vector<unsigned char>& all = texture->getPixels();
        const int stride = texture->getPixelsWide();
        // Gathers the rectangle into tight rows, because OpenGL ES 2 cannot skip the rest of a
        // wider source row. With a stride of 512, x = 5 and y = 10, copying starts at byte (10 *
        // 512 + 5) * 4 = 20500.
        std::vector<unsigned char> block(static_cast<size_t>(w) * h * 4);
        for (int row = 0; row < h; ++row)
            std::copy(all.begin() + (static_cast<std::ptrdiff_t>(y + row) * stride + x) * 4,
                      all.begin() + (static_cast<std::ptrdiff_t>(y + row) * stride + x + w) * 4,
                      block.begin() + static_cast<std::ptrdiff_t>(row) * w * 4);
        bindTexture(entry.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, block.data());
        ++stats.textureSubUploads;
        stats.textureSubUploadPixels +=
            static_cast<unsigned long long>(w) * static_cast<unsigned long long>(h);
    }

    void applyParams(const Texture2D* texture, TextureEntry& entry)
    {
        Texture2D::TexParams p = texture->getTexParameters();
        const bool npot = !isPowerOfTwo(entry.width) || !isPowerOfTwo(entry.height);
        if (npot && !npotRepeat &&
            (p.wrapS != Texture2D::Wrap::ClampToEdge || p.wrapT != Texture2D::Wrap::ClampToEdge))
        {
            reportOnce("npot:" + texture->getPath(),
                       "GLRenderer: texture [" + texture->getPath() +
                           "] is not a power of two in size; this GPU cannot repeat it, so it is clamped");
            // Changes only the local copy; the texture object keeps the wrap modes it was given.
            p.wrapS = p.wrapT = Texture2D::Wrap::ClampToEdge;
        }
        bindTexture(entry.id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, glFilter(p.minFilter));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, glFilter(p.magFilter));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, glWrap(p.wrapS));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, glWrap(p.wrapT));
        // Stored after clamping too, so the work is repeated only when the texture's parameters
        // change.
        entry.paramsVersion = texture->getParamsVersion();
    }

    TextureEntry* textureEntry(Texture2D* texture)
    {
        // A texture not seen before gets a fresh entry whose id is 0, which leads to a full
        // upload. The pointer returned stays valid until onTextureDestroyed or releaseAll removes
        // the entry.
        TextureEntry& entry = textures[texture];
        if (!entry.id)
        {
            upload(texture, entry);
            int x, y, w, h;
            texture->takeChangedRect(x, y, w, h); // all of it went up already
            entry.contentVersion = texture->getContentVersion();
        }
        else if (entry.contentVersion != texture->getContentVersion())
            uploadChanged(texture, entry);
        if (entry.paramsVersion != texture->getParamsVersion()) applyParams(texture, entry);
        return &entry;
    }

    void onTextureDestroyed(Texture2D* texture)
    {
        auto found = textures.find(texture);
        if (found == textures.end()) return;
        TextureEntry& entry = found->second;
        // The waiting quads sample this texture, so they have to be drawn while its id still
        // exists.
        if (!vertices.empty() && batchTexture == entry.id) flushBatch();
        if (targetTexture == texture)
        {
            // The target died while bound: nothing more can go into it.
            targetTexture = nullptr;
            // Stays set until the next bindTarget or bindScreen chooses a target again.
            dropQuads = true;
        }
        if (entry.fbo) glDeleteFramebuffers(1, &entry.fbo);
        if (entry.id)
        {
            // GL may give the freed name to the next texture; with the old value kept here,
            // bindTexture would skip binding that one.
            if (boundTexture == entry.id) boundTexture = ~0u;
            glDeleteTextures(1, &entry.id);
        }
        textures.erase(found);
    }

    // --- targets ---

    void bindScreen()
    {
        // Points drawing at screenFbo. The projection spans the design size and the viewport
        // places it inside the frame, so the two together do the scaling and the letterboxing.
        Size frame, design;
        Rect vp;
        frameGeometry(frame, vp, design);
        glBindFramebuffer(GL_FRAMEBUFFER, screenFbo);
        const long x = std::lround(vp.origin.x), y = std::lround(vp.origin.y);
        // At least one pixel each way keeps the scale factors below from becoming zero.
        const long w = std::max(1L, std::lround(vp.size.width)),
                   h = std::max(1L, std::lround(vp.size.height));
        glViewport(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w),
                   static_cast<GLsizei>(h));
        orthographic(design.width, design.height, mvp);
        originX = static_cast<float>(x);
        originY = static_cast<float>(y);
        // A viewport 2049 pixels wide over a design width of 1366 gives 1.5 pixels per point.
        pixelsPerPointX = static_cast<float>(w) / design.width;
        pixelsPerPointY = static_cast<float>(h) / design.height;
        // This is the whole frame and not just the viewport, so snapshotTarget copies the bars as
        // well and the copy lines up with frame pixels.
        targetWidth = static_cast<int>(frame.width);
        targetHeight = static_cast<int>(frame.height);
        targetTexture = nullptr;
        dropQuads = false;
        snapshotFresh = false;
    }

    void bindTarget(RenderTexture* target)
    {
        Texture2D* texture = target->getTexture();
        targetTexture = texture;
        snapshotFresh = false;
        // Creates or refreshes the texture first, because its storage must exist before it can be
        // attached to a frame buffer.
        TextureEntry* entry = texture ? textureEntry(texture) : nullptr;
        if (entry && !entry->fbo && !entry->fboBroken)
        {
            glGenFramebuffers(1, &entry->fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, entry->fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, entry->id, 0);
            const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
            if (status != GL_FRAMEBUFFER_COMPLETE)
            {
                char line[160];
                std::snprintf(
                    line, sizeof line,
                    "GLRenderer: a %dx%d render target cannot be drawn into (frame buffer status 0x%x)",
                    entry->width, entry->height, status);
                log("%s", line);
                // Deleting the bound frame buffer makes GL fall back to buffer 0; dropQuads, set
                // below, keeps the quads from landing there.
                glDeleteFramebuffers(1, &entry->fbo);
                entry->fbo = 0;
                entry->fboBroken = true;
            }
        }
        if (!entry || !entry->fbo)
        {
            dropQuads = true;
            return;
        }
        dropQuads = false;
        // Needed for a frame buffer made on an earlier call, since the branch above binds only a
        // new one.
        glBindFramebuffer(GL_FRAMEBUFFER, entry->fbo);
        glViewport(0, 0, entry->width, entry->height);
        orthographic(static_cast<float>(entry->width), static_cast<float>(entry->height), mvp);
        // The projection here spans the texture's own pixels, so one unit is one pixel and there
        // is no offset.
        originX = originY = 0.f;
        pixelsPerPointX = pixelsPerPointY = 1.f;
        targetWidth = entry->width;
        targetHeight = entry->height;
    }

    void applyScissor()
    {
        if (!self->isScissorEnabled())
        {
            glDisable(GL_SCISSOR_TEST);
            return;
        }
        const Rect& box = self->getScissorBox();
        // Rounds the edges rather than the width, so boxes that touch share a pixel edge. At 1.5
        // pixels per point and origin 0, the box 0-1 covers pixels 0 to 2 and the box 1-2 covers 2
        // to 3, with neither gap nor overlap.
        const long x0 = std::lround(originX + box.getMinX() * pixelsPerPointX);
        const long x1 = std::lround(originX + box.getMaxX() * pixelsPerPointX);
        const long y0 = std::lround(originY + box.getMinY() * pixelsPerPointY);
        const long y1 = std::lround(originY + box.getMaxY() * pixelsPerPointY);
        glEnable(GL_SCISSOR_TEST);
        // An inverted box becomes empty here, because glScissor rejects a negative size.
        glScissor(static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(std::max(0L, x1 - x0)),
                  static_cast<GLsizei>(std::max(0L, y1 - y0)));
    }

    // The current target copied into the scratch texture, for quads that sample it.
    void snapshotTarget()
    {
        if (!scratch) glGenTextures(1, &scratch);
        bindTexture(scratch);
        // New storage is needed only when the target size differs from the last copy. Its content
        // is undefined until the copy below fills it.
        if (scratchWidth != targetWidth || scratchHeight != targetHeight)
        {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, targetWidth, targetHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            scratchWidth = targetWidth;
            scratchHeight = targetHeight;
        }
        // Reads from the frame buffer bound now, so the target must still be bound and its waiting
        // quads already flushed.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, targetWidth, targetHeight);
        snapshotFresh = true;
    }

    // --- drawing ---

    void flushBatch()
    {
        // Also guards batchEntry, which is null until the first quad has been added.
        if (vertices.empty()) return;
        const size_t quads = vertices.size() / 4;
        ProgramEntry& program = *batchEntry;
        // glUniform calls act on the program in use, so this has to precede them.
        useProgram(program.id);
        if (program.mvp >= 0) glUniformMatrix4fv(program.mvp, 1, GL_FALSE, mvp);
        // Sampler value 0 means texture unit 0, the one create and onBeginFrame make active.
        if (program.texture >= 0) glUniform1i(program.texture, 0);
        if (program.textureSize >= 0)
        {
            const float size[2] = {batchTextureSize.width, batchTextureSize.height};
            glUniform2fv(program.textureSize, 1, size);
        }
        // Uniform values are read at this moment and not when a quad was added, so all quads of
        // the batch are drawn with what the program holds now.
        for (const auto& [name, values] : batchProgram->getUniforms())
        {
            auto loc = program.locations.find(name);
            if (loc == program.locations.end())
                loc = program.locations.emplace(name, glGetUniformLocation(program.id, name.c_str())).first;
            if (loc->second < 0) continue;
            // The number of values alone picks the uniform type: 1 to 4 set a float or vector, 16
            // a column-major 4x4 matrix.
            switch (values.size())
            {
            case 1:
                glUniform1fv(loc->second, 1, values.data());
                break;
            case 2:
                glUniform2fv(loc->second, 1, values.data());
                break;
            case 3:
                glUniform3fv(loc->second, 1, values.data());
                break;
            case 4:
                glUniform4fv(loc->second, 1, values.data());
                break;
            case 16:
                glUniformMatrix4fv(loc->second, 1, GL_FALSE, values.data());
                break;
            default:
                reportOnce("uniform:" + batchProgram->getName() + ":" + name,
                           "GLRenderer: uniform [" + name + "] of [" + batchProgram->getName() + "] has " +
                               std::to_string(values.size()) + " values; only 1-4 and 16 are set");
            }
        }
        bindTexture(batchTexture);
        applyBlend(batchBlend);
        // Replacing the whole buffer on each flush lets the driver hand out new storage instead of
        // waiting for draws that still read the old data.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                     vertices.data(), GL_STREAM_DRAW);
        // The fixed index buffer supplies six indices per quad, so 3 quads turn 12 vertices into
        // 18 indices. The null pointer is an offset of 0 into that buffer.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_SHORT, nullptr);
        if (!overlay) ++stats.drawCalls;
        // Keeps the capacity for the next batch; being empty is also what tells addQuad to set the
        // batch fields again.
        vertices.clear();
    }

    void addQuad(const Quad& quad)
    {
        if (dropQuads) return;
        Texture2D* texture = quad.texture ? quad.texture : Texture2D::getWhiteTexture();
        const ShaderProgram* program = quad.shader ? quad.shader : ShaderProgram::getDefault();
        // Invisible under every standard blend; custom shaders may not use the colour, so they always draw.
        if (quad.color.a == 0 && quad.blend != BlendFunc::DISABLE && program->isBuiltin()) return;
        // Comes before the texture work, so a quad that has no usable program returns without
        // touching the batch.
        ProgramEntry* entry = programEntry(program);
        if (!entry)
        {
            reportOnce("fallback:" + program->getName(),
                       "GLRenderer: drawing with the default shader instead of [" + program->getName() + "]");
            // program is replaced along with entry, because the batch test and the uniforms in
            // flushBatch go by it.
            program = ShaderProgram::getDefault();
            entry = programEntry(program);
            if (!entry) return;
        }

        GLuint textureId = 0;
        BlendFunc blend = quad.blend;
        const bool selfSample = targetTexture && texture == targetTexture;
        if (selfSample)
        {
            // The filtered copy is the target's new image: blending it over the image it was made from would
            // add the two up (a blur drawn back that way grows brighter and wider instead of softer).
            blend = BlendFunc::DISABLE;
            // Self-sampling quads that follow each other share one copy. Otherwise the waiting
            // quads must reach the target first, or the copy would lack them.
            if (!(!vertices.empty() && batchTexture == scratch && snapshotFresh))
            {
                flushBatch();
                snapshotTarget();
            }
            textureId = scratch;
        }
        else
        {
            // This may flush the batch when the texture's pixels have changed, so it has to run
            // before the batch is compared below.
            textureId = textureEntry(texture)->id;
            // This quad will alter the target, so an earlier copy no longer shows its content.
            snapshotFresh = false;
        }

        // The last test keeps the batch within 16384 * 4 = 65536 vertices, the most that 16-bit
        // indices can reach.
        if (!vertices.empty() && (textureId != batchTexture || blend != batchBlend ||
                                  program != batchProgram || vertices.size() >= kMaxQuadsPerBatch * 4))
            flushBatch();
        if (vertices.empty())
        {
            batchTexture = textureId;
            // For a self-sampling quad this is the size of the texture itself, not that of the
            // scratch copy.
            batchTextureSize = texture->getContentSize();
            batchBlend = blend;
            batchProgram = program;
            batchEntry = entry;
        }

        Color4B c = quad.color;
        // Texels of such a texture already carry their alpha, so the tint must carry its own as
        // well: red 255 at alpha 128 becomes 128.
        if (texture->hasPremultipliedAlpha())
        {
            c.r = scaleByte(c.r, c.a);
            c.g = scaleByte(c.g, c.a);
            c.b = scaleByte(c.b, c.a);
        }
        // The corners keep the order of quad.positions, which must match the index pattern built
        // in create.
        for (int i = 0; i < 4; ++i)
            vertices.push_back({quad.positions[i].x, quad.positions[i].y, quad.texCoords[i].x,
                                quad.texCoords[i].y, c.r, c.g, c.b, c.a});
        if (!overlay) ++stats.quads;
    }

    // Deletes the GL objects and sets the handles of textures and programs that are still alive to
    // 0, so none of them keeps a dead id. It needs the GL context to be current.
    void releaseAll()
    {
        for (auto& [texture, entry] : textures)
        {
            if (entry.fbo) glDeleteFramebuffers(1, &entry.fbo);
            if (entry.id) glDeleteTextures(1, &entry.id);
            const_cast<Texture2D*>(texture)->setBackendHandle(0);
        }
        textures.clear();
        for (auto& [program, entry] : programs)
        {
            if (entry.id) glDeleteProgram(entry.id);
            const_cast<ShaderProgram*>(program)->setBackendHandle(0);
        }
        programs.clear();
        if (scratch) glDeleteTextures(1, &scratch);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (ibo) glDeleteBuffers(1, &ibo);
        scratch = vbo = ibo = 0;
    }
};

namespace
{
// The hooks are static and serve one Impl at a time, so create refuses to make a second renderer
// while this is set.
GLRenderer* g_live = nullptr;
}

GLRenderer::GLRenderer() : _impl(std::make_unique<Impl>())
{
    // Impl reads the scissor state through this pointer.
    _impl->self = this;
}

std::unique_ptr<GLRenderer> GLRenderer::create(std::string* error)
{
    auto fail = [&](const std::string& why) -> std::unique_ptr<GLRenderer>
    {
        if (error) *error = why;
        return nullptr;
    };
    // Has to come first, since everything below calls GL.
    if (!gl::functionsLoaded()) return fail("the GL entry points are not loaded (no GL context was made)");
    if (g_live) return fail("another GLRenderer is alive");

    std::unique_ptr<GLRenderer> renderer(new GLRenderer());
    Impl& impl = *renderer->_impl;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString can return null, and building a string from null is undefined, hence the "?"
    // fallbacks.
    impl.description = std::string(version ? version : "?") + " / " + (name ? name : "?");
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize > 0) impl.maxTextureSize = maxSize;
    // OpenGL ES 2 repeats only power-of-two textures; ES 3 and desktop GL repeat any size.
    if (version && std::strncmp(version, "OpenGL ES ", 10) == 0)
        impl.npotRepeat = std::atoi(version + 10) >= 3;

    glGenBuffers(1, &impl.vbo);
    glGenBuffers(1, &impl.ibo);
    // The index pattern is the same for each batch, so it is built once for the largest one. The
    // last quad, 16383, starts at vertex 65532 and ends at 65535, which just fits 16 bits.
    std::vector<uint16_t> indices(kMaxQuadsPerBatch * 6);
    for (size_t q = 0; q < kMaxQuadsPerBatch; ++q)
    {
        // Corners: bottom-left, bottom-right, top-left, top-right.
        const auto base = static_cast<uint16_t>(q * 4);
        // Two triangles share the diagonal between corners 1 and 2; quad 1, for example, gets 4,
        // 5, 6 and 6, 5, 7.
        const uint16_t quad[6] = {base,
                                  static_cast<uint16_t>(base + 1),
                                  static_cast<uint16_t>(base + 2),
                                  static_cast<uint16_t>(base + 2),
                                  static_cast<uint16_t>(base + 1),
                                  static_cast<uint16_t>(base + 3)};
        std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(q * 6));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
                 indices.data(), GL_STATIC_DRAW);
    impl.vertices.reserve(1024 * 4);

    // Building these now makes a broken context fail in create, and addQuad needs the default
    // shader as its fallback. On failure the local renderer is destroyed; g_live is still null
    // then, so its destructor leaves the hooks alone.
    for (ShaderProgram* builtin : {ShaderProgram::getDefault(), ShaderProgram::getGrayscale()})
        if (!impl.programEntry(builtin))
            return fail("the built-in shader [" + builtin->getName() + "] does not build");

    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    Impl* p = renderer->_impl.get();
    // The hooks hold a bare pointer to Impl, so the destructor must remove them before Impl is
    // freed.
    Texture2D::setReleaseHook([p](Texture2D* texture) { p->onTextureDestroyed(texture); });
    ShaderProgram::setReleaseHook([p](ShaderProgram* program) { p->onProgramDestroyed(program); });
    // Builds the program at once and keeps the entry, so the first quad that uses it finds it
    // ready.
    ShaderProgram::setCompileHook([p](ShaderProgram& program)
                                  { return p->programEntry(&program) != nullptr; });
    g_live = renderer.get();
    return renderer;
}

GLRenderer::~GLRenderer()
{
    // True only for a renderer that create finished, which is the one that installed the hooks.
    if (g_live == this)
    {
        Texture2D::setReleaseHook(nullptr);
        ShaderProgram::setReleaseHook(nullptr);
        ShaderProgram::setCompileHook(nullptr);
        g_live = nullptr;
    }
    // Quads still waiting are discarded, not drawn.
    _impl->vertices.clear();
    _impl->releaseAll();
}

void GLRenderer::setView(const GLView* view)
{
    _impl->view = view;
}

void GLRenderer::drawQuad(const Quad& quad)
{
    _impl->addQuad(quad);
}

void GLRenderer::flush()
{
    _impl->flushBatch();
}

void GLRenderer::finish()
{
    _impl->flushBatch();
    // Blocks until GL has carried out all commands, including the batch just sent.
    glFinish();
}

const RenderStats& GLRenderer::getFrameStats() const
{
    return _impl->stats;
}

const RenderStats& GLRenderer::getLastFrameStats() const
{
    // Copied in onEndFrame, so these numbers hold still while the next frame is being counted.
    return _impl->lastStats;
}

const std::string& GLRenderer::getContextDescription() const
{
    return _impl->description;
}

int GLRenderer::getMaxTextureSize() const
{
    return _impl->maxTextureSize;
}

void GLRenderer::onBeginFrame()
{
    Impl& impl = *_impl;
    impl.stats = RenderStats();
    // Quads added since the last flush outside a frame are dropped here.
    impl.vertices.clear();
    // Another GL user may have touched the state between frames; set what the batches rely on.
    impl.boundProgram = impl.boundTexture = ~0u;
    impl.blendState = -1;
    glActiveTexture(GL_TEXTURE0);
    // Must run before any quad is flushed, because flushBatch expects the buffers and vertex
    // pointers to be in place.
    impl.setupVertexArrays();
    impl.bindScreen();
    // The whole frame, letterbox bars included, starts opaque black.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GLRenderer::onEndFrame()
{
    Impl& impl = *_impl;
    // Comes before the counters are copied, so the last batch is part of them.
    impl.flushBatch();
    glDisable(GL_SCISSOR_TEST);
    impl.lastStats = impl.stats;
    const GLenum err = glGetError();
    if (err != GL_NO_ERROR)
    {
        char line[96];
        std::snprintf(line, sizeof line, "GLRenderer: GL error 0x%x during a frame", err);
        // The text is its own key, so each GL error code is logged once and not on every frame.
        impl.reportOnce(line, line);
    }
}

void GLRenderer::onScissorChanged()
{
    // The waiting quads are drawn while GL still has the old box; only then is the new one set.
    _impl->flushBatch();
    _impl->applyScissor();
}

void GLRenderer::onRenderTargetChanged(RenderTexture* target)
{
    Impl& impl = *_impl;
    // Must happen while the old frame buffer and projection are still in place.
    impl.flushBatch();
    if (target)
        impl.bindTarget(target);
    else
        impl.bindScreen();
    // Depends on the origin and scale that the bind has just set, so it cannot move above it.
    impl.applyScissor();
}

void GLRenderer::onClear(float r, float g, float b, float a)
{
    Impl& impl = *_impl;
    // Keeps the drawing order: quads added before the clear would otherwise show up on top of it.
    impl.flushBatch();
    if (impl.dropQuads) return;
    impl.snapshotFresh = false;
    // glClear obeys the scissor box, so the test is off while the whole target is cleared;
    // applyScissor brings it back.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    impl.applyScissor();
}

void GLRenderer::drawOverlayText(const std::string& text)
{
    Impl& impl = *_impl;
    // Overlay text goes to the screen only, never into a render target.
    if (impl.targetTexture || text.empty()) return;
    impl.flushBatch();
    Size frame, design;
    Rect vp;
    impl.frameGeometry(frame, vp, design);
    const float fw = std::max(1.f, frame.width), fh = std::max(1.f, frame.height);
    // From here the overlay works in frame pixels instead of design points, so it can also cover
    // the letterbox bars.
    glViewport(0, 0, static_cast<GLsizei>(fw), static_cast<GLsizei>(fh));
    float savedMvp[16];
    std::copy(impl.mvp, impl.mvp + 16, savedMvp);
    orthographic(fw, fh, impl.mvp);
    glDisable(GL_SCISSOR_TEST);
    // Keeps the quads and draw calls of the text itself out of the statistics.
    impl.overlay = true;

    // One font dot is a 256th of the frame height, rounded, and at least 2 pixels: a height of 768
    // gives 3.
    const float cell = std::max(2.f, std::round(fh / 256.f));
    const float margin = cell * 2.f;
    Quad q;
    q.texture = Texture2D::getWhiteTexture();
    q.blend = BlendFunc::ALPHA_PREMULTIPLIED;
    // All four corners sample the middle of the white texture, so a rectangle takes just its
    // colour.
    for (Vec2& uv : q.texCoords)
        uv = Vec2(0.5f, 0.5f);
    auto rect = [&](float x, float y, float w, float h, const Color4B& color)
    {
        q.color = color;
        q.positions[0] = Vec2(x, y);
        q.positions[1] = Vec2(x + w, y);
        q.positions[2] = Vec2(x, y + h);
        q.positions[3] = Vec2(x + w, y + h);
        impl.addQuad(q);
    };
    const float advance = (pixelfont::kWidth + 1) * cell;
    // The backing comes first so that the dots land on top of it. Each character takes one dot of
    // spacing, and the last one is subtracted because nothing follows it.
    rect(0.f, 0.f, margin * 2.f + advance * static_cast<float>(text.size()) - cell,
         margin * 2.f + pixelfont::kHeight * cell, Color4B(0, 0, 0, 170));
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char* g = pixelfont::glyph(text[i]);
        // A character without a glyph leaves a blank, since the position comes from i and not from
        // the glyphs drawn.
        if (!g) continue;
        const float left = margin + advance * static_cast<float>(i);
        // Row 0 is the top of the glyph while y grows upward, so it is placed kHeight - 1 dots
        // above the margin.
        for (int row = 0; row < pixelfont::kHeight; ++row)
            for (int col = 0; col < pixelfont::kWidth; ++col)
                if (g[row * pixelfont::kWidth + col] == '#')
                    rect(left + col * cell, margin + (pixelfont::kHeight - 1 - row) * cell, cell, cell,
                         Color4B(255, 255, 255, 255));
    }
    // The text must be sent while the pixel projection and the overlay flag still apply.
    impl.flushBatch();
    impl.overlay = false;
    std::copy(savedMvp, savedMvp + 16, impl.mvp);
    // Brings back the letterboxed viewport changed above, which the saved matrix does not cover.
    impl.bindScreen();
    impl.applyScissor();
}

bool GLRenderer::renderToImage(const std::function<void(Renderer*)>& drawContent, ImageData& out)
{
    Impl& impl = *_impl;
    Size frame, design;
    Rect vp;
    impl.frameGeometry(frame, vp, design);
    const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
    // The capture is a texture of the full frame size, so the GPU's texture limit applies to it.
    if (w <= 0 || h <= 0 || w > impl.maxTextureSize || h > impl.maxTextureSize)
    {
        log("GLRenderer: cannot capture a %dx%d frame", w, h);
        return false;
    }
    GLuint texture = 0, fbo = 0;
    glGenTextures(1, &texture);
    impl.bindTexture(texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete)
    {
        const GLuint saved = impl.screenFbo;
        // bindScreen binds whatever screenFbo names, so content drawn to the screen lands in the
        // capture buffer, even after drawContent has used a render target in between.
        impl.screenFbo = fbo;
        beginFrame();
        if (drawContent) drawContent(this);
        endFrame();
        // Drawing may have left another frame buffer bound, and glReadPixels reads from the bound
        // one.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        out.width = w;
        out.height = h;
        out.hasAlpha = false;
        out.pixels.assign(static_cast<size_t>(w) * h * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
        // glReadPixels delivers the bottom row first.
        flipRows(out);
        // A quad drawn with blending off writes its own alpha into the buffer, so the picture is
        // made opaque to agree with hasAlpha.
        for (size_t i = 3; i < out.pixels.size(); i += 4)
            out.pixels[i] = 255;
        impl.screenFbo = saved;
    }
    else
        log("GLRenderer: the %dx%d capture buffer cannot be made", w, h);
    // Both outcomes pass through here, so the temporary objects are freed and the previous screen
    // buffer is bound again even when the capture failed.
    glBindFramebuffer(GL_FRAMEBUFFER, impl.screenFbo);
    glDeleteFramebuffers(1, &fbo);
    if (impl.boundTexture == texture) impl.boundTexture = ~0u;
    glDeleteTextures(1, &texture);
    return complete;
}

} // namespace eng
