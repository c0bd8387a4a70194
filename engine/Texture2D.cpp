/*
 * Makes textures from encoded image bytes, raw RGBA8 pixels or a bare size, and tracks what a back
 * end has to upload again. The factories refuse bad input with null and hand their result to
 * autoreleased(), so whoever keeps a texture must retain it. A process-wide flag decides whether
 * image bytes are decoded or just measured. Pixel edits feed a changed rectangle and a version
 * counter, parameter edits a second counter, and destruction calls a process-wide hook.
 */
#include "engine/Texture2D.h"

#include <algorithm>

#include "engine/ImageData.h"

namespace eng
{

namespace
{
// A function-local static is set up on first use, so the flag can be read or set even during
// static initialisation elsewhere.
bool& decodePixelsFlag()
{
    static bool decode = false;
    return decode;
}
std::function<void(Texture2D*)>& releaseHook()
{
    static std::function<void(Texture2D*)> hook;
    return hook;
}
} // namespace

Texture2D* Texture2D::createWithImageData(const unsigned char* data, size_t size, PixelFormat format,
                                          const std::string& path)
{
    auto* texture = new Texture2D();
    if (decodePixelsFlag())
    {
        ImageData image;
        if (!decodeImage(data, size, image))
        {
            // The destructor runs here too, so an installed release hook also sees this half-built
            // texture, with handle 0.
            delete texture;
            return nullptr;
        }
        // Must happen before the pixels are stored, because _premultiplied is set to true below
        // for both branches.
        premultiplyAlpha(image);
        texture->_width = image.width;
        texture->_height = image.height;
        texture->_hasAlpha = image.hasAlpha;
        texture->_pixels = std::move(image.pixels);
    }
    else
    {
        // Only the size and alpha information are taken; _pixels stays empty, so updatePixels() on
        // such a texture returns false.
        ImageInfo info;
        if (!readImageInfo(data, size, info))
        {
            delete texture;
            return nullptr;
        }
        texture->_width = info.width;
        texture->_height = info.height;
        texture->_hasAlpha = info.hasAlpha();
    }
    texture->_format = format;
    texture->_premultiplied = true;
    texture->_path = path;
    return autoreleased(texture);
}

Texture2D* Texture2D::createWithPixels(int width, int height, std::vector<unsigned char> rgba,
                                       bool premultiplied, PixelFormat format)
{
    // The byte count is multiplied in size_t rather than int. A 2 x 3 image needs exactly 24
    // bytes.
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return nullptr;
    auto* texture = new Texture2D();
    texture->_width = width;
    texture->_height = height;
    texture->_pixels = std::move(rgba);
    texture->_premultiplied = premultiplied;
    texture->_format = format;
    return autoreleased(texture);
}

bool Texture2D::updatePixels(int x, int y, int w, int h, const unsigned char* rgba)
{
    // Blocks are refused, not clipped: on a texture 10 wide, x = 8 with w = 3 fails because 11 >
    // 10.
    if (_pixels.empty() || !rgba || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > _width || y + h > _height)
        return false;
    // Source rows are w pixels apart, destination rows _width apart. With _width 10 and a block at
    // (2, 3), row 1 starts at byte (4 * 10 + 2) * 4 = 168.
    for (int row = 0; row < h; ++row)
        std::copy(rgba + static_cast<size_t>(row) * w * 4, rgba + static_cast<size_t>(row + 1) * w * 4,
                  _pixels.begin() + (static_cast<std::ptrdiff_t>(y + row) * _width + x) * 4);
    // An empty rectangle is replaced, not merged: its zeros would stretch the union to the origin.
    if (_changedX1 <= _changedX0)
    {
        _changedX0 = x, _changedY0 = y, _changedX1 = x + w, _changedY1 = y + h;
    }
    else
    {
        // The union is one bounding box, so 2 x 2 edits at (0, 0) and (8, 8) give 10 x 10,
        // untouched pixels included.
        _changedX0 = std::min(_changedX0, x), _changedY0 = std::min(_changedY0, y);
        _changedX1 = std::max(_changedX1, x + w), _changedY1 = std::max(_changedY1, y + h);
    }
    ++_contentVersion;
    return true;
}

void Texture2D::takeChangedRect(int& x, int& y, int& w, int& h)
{
    x = _changedX0, y = _changedY0;
    w = std::max(0, _changedX1 - _changedX0), h = std::max(0, _changedY1 - _changedY0);
    // Reading consumes the rectangle; the next updatePixels() starts a new one. The content
    // version is left as it is.
    _changedX0 = _changedY0 = _changedX1 = _changedY1 = 0;
}

Texture2D* Texture2D::createEmpty(int width, int height, PixelFormat format)
{
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return nullptr;
    auto* texture = new Texture2D();
    texture->_width = width;
    texture->_height = height;
    texture->_format = format;
    return autoreleased(texture);
}

Texture2D* Texture2D::getWhiteTexture()
{
    // Held for the whole run: sprites compare against it and it must never be dropped by a cache.
    static Texture2D* white = []
    {
        auto* t = new Texture2D();
        t->_width = 2;
        t->_height = 2;
        // 16 bytes of 255 are opaque white, the same with or without premultiplying, and are
        // present even when decoding is off.
        t->_pixels.assign(2 * 2 * 4, 255);
        return t;
    }();
    return white;
}

bool Texture2D::isWhiteTexture() const
{
    return this == getWhiteTexture();
}

void Texture2D::setDecodePixels(bool decode)
{
    decodePixelsFlag() = decode;
}

bool Texture2D::isDecodePixels()
{
    return decodePixelsFlag();
}

void Texture2D::setTexParameters(const TexParams& params)
{
    // Setting equal parameters leaves the version alone, so a back end has nothing to apply again.
    if (params == _params) return;
    _params = params;
    ++_paramsVersion;
}

void Texture2D::setRepeatNearestTexParameters()
{
    setTexParameters({Filter::Nearest, Filter::Nearest, Wrap::Repeat, Wrap::Repeat});
}

void Texture2D::setAliasTexParameters()
{
    TexParams p = _params;
    p.minFilter = p.magFilter = Filter::Nearest;
    setTexParameters(p);
}

void Texture2D::setAntiAliasTexParameters()
{
    TexParams p = _params;
    p.minFilter = p.magFilter = Filter::Linear;
    setTexParameters(p);
}

void Texture2D::releasePixels()
{
    // Swapping with a temporary gives the memory back; clear() would keep the capacity.
    std::vector<unsigned char>().swap(_pixels);
}

void Texture2D::setReleaseHook(std::function<void(Texture2D*)> hook)
{
    releaseHook() = std::move(hook);
}

Texture2D::~Texture2D()
{
    // Members are still intact while the hook runs, so it can read the backend handle, but it must
    // not keep the pointer.
    if (releaseHook()) releaseHook()(this);
}

const char* pixelFormatName(Texture2D::PixelFormat format)
{
    switch (format)
    {
    case Texture2D::PixelFormat::RGBA8888:
        return "RGBA8888";
    case Texture2D::PixelFormat::RGB888:
        return "RGB888";
    case Texture2D::PixelFormat::RGBA4444:
        return "RGBA4444";
    case Texture2D::PixelFormat::RGB5A1:
        return "RGB5A1";
    case Texture2D::PixelFormat::RGB565:
        return "RGB565";
    case Texture2D::PixelFormat::A8:
        return "A8";
    case Texture2D::PixelFormat::AI88:
        return "AI88";
    }
    return "unknown";
}

} // namespace eng
