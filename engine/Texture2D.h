#pragma once
// A texture: an image's size, pixel format and sampling parameters, with the decoded pixels when a drawing
// back end asked for them.
//
// Headless, only the file header is read (the size is what game logic needs); a windowed host calls
// Texture2D::setDecodePixels(true) before loading anything, and then every texture loaded from a file keeps
// its RGBA8 pixels until the back end uploads them and calls releasePixels().
//
// Premultiplied alpha: every texture made from an image file is premultiplied (its decoded pixels are
// multiplied by their alpha at load time; an image without alpha is trivially so), as are the white texture
// and render targets. hasPremultipliedAlpha() is therefore true for everything the engine makes; textures
// made from raw pixels say what they hold.
//
// Pixel format: the format asked for at load time (the texture cache's default) is stored; it says how the
// back end uploads the pixels. RGBA4444 is the "16-bit RGBA" format: 4 bits per channel. Decoded pixels stay
// RGBA8.
//
// The content scale is 1: the size in points equals the size in pixels.

#include "engine/Ref.h"
#include "engine/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace eng
{

class Texture2D : public Ref
{
public:
    enum class PixelFormat
    {
        RGBA8888,
        RGB888,
        RGBA4444,
        RGB5A1,
        RGB565,
        A8,
        AI88,
    };
    enum class Filter
    {
        Nearest,
        Linear,
    };
    enum class Wrap
    {
        ClampToEdge,
        Repeat,
        MirroredRepeat,
    };
    struct TexParams
    {
        Filter minFilter = Filter::Linear;
        Filter magFilter = Filter::Linear;
        Wrap wrapS = Wrap::ClampToEdge;
        Wrap wrapT = Wrap::ClampToEdge;
        bool operator==(const TexParams& o) const
        {
            return minFilter == o.minFilter && magFilter == o.magFilter && wrapS == o.wrapS &&
                   wrapT == o.wrapT;
        }
        bool operator!=(const TexParams& o) const { return !(*this == o); }
    };

    // From encoded image bytes (PNG, JPEG, BMP, TGA, GIF; sniffed from the data). Null when the data is not
    // an image; the caller logs, naming the file. `path` is recorded as the texture's origin.
    static Texture2D* createWithImageData(const unsigned char* data, size_t size, PixelFormat format,
                                          const std::string& path);
    // From RGBA8 pixels, top row first (width * height * 4 bytes). Null on a size mismatch.
    static Texture2D* createWithPixels(int width, int height, std::vector<unsigned char> rgba,
                                       bool premultiplied, PixelFormat format = PixelFormat::RGBA8888);
    // A texture of a size without pixels (render targets; the back end allocates the storage).
    static Texture2D* createEmpty(int width, int height, PixelFormat format = PixelFormat::RGBA8888);

    // The built-in 2x2 opaque white texture that untextured sprites draw with. Lives for the whole run.
    static Texture2D* getWhiteTexture();
    bool isWhiteTexture() const;

    // Whether textures loaded from files keep their decoded pixels (off by default; windowed hosts turn it
    // on).
    static void setDecodePixels(bool decode);
    static bool isDecodePixels();

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    Size getContentSize() const { return Size(static_cast<float>(_width), static_cast<float>(_height)); }
    Size getContentSizeInPixels() const { return getContentSize(); }
    PixelFormat getPixelFormat() const { return _format; }
    bool hasPremultipliedAlpha() const { return _premultiplied; }
    // Whether the source image had an alpha channel.
    bool hasAlpha() const { return _hasAlpha; }
    // Full path of the image file it came from; empty for textures made in code.
    const std::string& getPath() const { return _path; }

    void setTexParameters(const TexParams& params);
    const TexParams& getTexParameters() const { return _params; }
    // Nearest-neighbour filtering and repeat wrapping, for tiled images.
    void setRepeatNearestTexParameters();
    // Nearest filtering, wrapping unchanged.
    void setAliasTexParameters();
    // Linear filtering, wrapping unchanged.
    void setAntiAliasTexParameters();
    // Grows by one on every parameter change, so a back end knows when to apply them again.
    unsigned int getParamsVersion() const { return _paramsVersion; }

    // Decoded RGBA8 pixels (premultiplied when hasPremultipliedAlpha()), top row first; empty unless decoded.
    bool hasPixels() const { return !_pixels.empty(); }
    const std::vector<unsigned char>& getPixels() const { return _pixels; }
    void releasePixels();
    // Writes a w x h block of RGBA8 pixels (rows top first, tightly packed) at (x, y) of the kept pixels and
    // remembers the changed rectangle, so a back end uploads only that part instead of the whole texture.
    // False when the texture keeps no pixels or the block does not fit.
    bool updatePixels(int x, int y, int w, int h, const unsigned char* rgba);
    // Grows by one on every updatePixels; the back end compares it with what it uploaded last.
    unsigned int getContentVersion() const { return _contentVersion; }
    // The union of the rectangles changed since the last takeChangedRect (x, y, w, h in pixels; w = 0: none).
    void takeChangedRect(int& x, int& y, int& w, int& h);

    // Back-end storage: an id of the back end's choosing (0 = none). The release hook runs when a texture
    // dies, so the back end can free what it holds.
    void setBackendHandle(uint64_t handle) { _backendHandle = handle; }
    uint64_t getBackendHandle() const { return _backendHandle; }
    static void setReleaseHook(std::function<void(Texture2D*)> hook);

    ~Texture2D() override;

private:
    Texture2D() = default;

    int _width = 0;
    int _height = 0;
    PixelFormat _format = PixelFormat::RGBA8888;
    bool _premultiplied = true;
    bool _hasAlpha = true;
    std::string _path;
    TexParams _params;
    unsigned int _paramsVersion = 0;
    unsigned int _contentVersion = 0;
    int _changedX0 = 0, _changedY0 = 0, _changedX1 = 0, _changedY1 = 0; // empty when x1 <= x0
    std::vector<unsigned char> _pixels;
    uint64_t _backendHandle = 0;
};

const char* pixelFormatName(Texture2D::PixelFormat format);

} // namespace eng
