/*
 * Decodes image bytes into 8-bit RGBA, converts such pixels for drawing and encodes them as PNG.
 * Decoding first checks the input and the dimensions in the header, then lets stb produce the
 * pixels; a failed step leaves its reason in a per-thread text that lastImageError() returns. The
 * conversions work on tightly packed rows of four bytes per pixel and rely on the buffer matching
 * the stated size. Files are read and written through FileUtils.
 */
#include "engine/ImageData.h"

#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"

#include <algorithm>
#include <climits>
#include <cstring>

// The one translation unit holding the stb image reader and writer. Files come through FileUtils, so stb's
// own stdio helpers are left out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_GIF
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace eng
{

namespace
{

// Kept per thread, so decodes on different threads do not overwrite each other's reason. Success
// does not clear it, so it is meaningful only right after a failure.
std::string& lastError()
{
    static thread_local std::string error;
    return error;
}

bool checkSize(const unsigned char* data, size_t size)
{
    if (!data || size == 0)
    {
        lastError() = "no data";
        return false;
    }
    // stb takes the length as an int, so a larger size would not survive the cast.
    if (size > static_cast<size_t>(INT_MAX))
    {
        lastError() = "file too large";
        return false;
    }
    return true;
}

bool checkDimensions(int w, int h)
{
    if (w <= 0 || h <= 0)
    {
        lastError() = "empty image";
        return false;
    }
    // A side of exactly kMaxImageSide is accepted.
    if (w > kMaxImageSide || h > kMaxImageSide)
    {
        lastError() = "image larger than " + std::to_string(kMaxImageSide) + " pixels on a side (" +
                      std::to_string(w) + "x" + std::to_string(h) + ")";
        return false;
    }
    return true;
}

void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    auto* bytes = static_cast<unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

// Reads only the header. On failure `out` stays at its defaults, since its fields are filled after
// the last check.
bool readImageInfo(const unsigned char* data, size_t size, ImageInfo& out)
{
    out = ImageInfo();
    if (!checkSize(data, size)) return false;
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp))
    {
        const char* reason = stbi_failure_reason();
        lastError() = reason ? reason : "unknown image format";
        return false;
    }
    if (!checkDimensions(w, h)) return false;
    out.width = w;
    out.height = h;
    out.channels = comp;
    return true;
}

bool decodeImage(const unsigned char* data, size_t size, ImageData& out)
{
    out = ImageData();
    ImageInfo info;
    // Rejects oversized images before stb allocates memory for their pixels.
    if (!readImageInfo(data, size, info)) return false;
    int w = 0, h = 0, comp = 0;
    // The 4 asks for RGBA output whatever the file holds, while comp still reports the file's own
    // channel count.
    unsigned char* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, 4);
    if (!pixels)
    {
        const char* reason = stbi_failure_reason();
        lastError() = reason ? reason : "cannot decode";
        return false;
    }
    out.width = w;
    out.height = h;
    // Two channels are grey with alpha and four are RGBA; one and three have no alpha, and stb
    // fills it with 255.
    out.hasAlpha = comp == 2 || comp == 4;
    // Widened before multiplying, so the byte count is not computed in int.
    out.pixels.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(pixels);
    return true;
}

bool decodeImageFile(const std::string& filename, ImageData& out)
{
    std::vector<unsigned char> bytes = FileUtils::getInstance()->getDataFromFile(filename);
    // A missing file and an empty one look the same here. `out` is reset because decodeImage() is
    // not reached.
    if (bytes.empty())
    {
        out = ImageData();
        lastError() = "cannot read the file";
        return false;
    }
    return decodeImage(bytes.data(), bytes.size(), out);
}

std::string lastImageError()
{
    return lastError();
}

// Changes the pixels in place and must run once per image, as a second run would multiply by alpha
// again.
void premultiplyAlpha(ImageData& image)
{
    unsigned char* p = image.pixels.data();
    const size_t n = image.pixels.size() / 4;
    for (size_t i = 0; i < n; ++i, p += 4)
    {
        const unsigned a = p[3];
        if (a == 255) continue;
        // Rounded product: 255 * 255 / 255 stays 255, x * 0 is 0.
        p[0] = static_cast<unsigned char>((p[0] * a + 127) / 255);
        // Adding 127 rounds to nearest: 100 at alpha 130 gives 13127 / 255 = 51, where plain
        // division would give 50.
        p[1] = static_cast<unsigned char>((p[1] * a + 127) / 255);
        p[2] = static_cast<unsigned char>((p[2] * a + 127) / 255);
    }
}

void flipRows(ImageData& image)
{
    if (image.height < 2) return;
    const size_t row = static_cast<size_t>(image.width) * 4;
    std::vector<unsigned char> tmp(row);
    // Swaps rows from the outside in. With height 3, rows 0 and 2 change places and the middle row
    // stays.
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
    {
        unsigned char* a = image.pixels.data() + row * static_cast<size_t>(top);
        unsigned char* b = image.pixels.data() + row * static_cast<size_t>(bottom);
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

// Keeps the top four bits of each channel, red highest: (255, 128, 0, 255) becomes 0xF80F.
std::vector<uint16_t> packRGBA4444(const ImageData& image)
{
    std::vector<uint16_t> out(image.pixels.size() / 4);
    const unsigned char* p = image.pixels.data();
    for (size_t i = 0; i < out.size(); ++i, p += 4)
        out[i] = static_cast<uint16_t>(((p[0] >> 4) << 12) | ((p[1] >> 4) << 8) | ((p[2] >> 4) << 4) |
                                       (p[3] >> 4));
    return out;
}

// Drops alpha and gives green six bits, red and blue five: (255, 128, 0) becomes 0xFC00.
std::vector<uint16_t> packRGB565(const ImageData& image)
{
    std::vector<uint16_t> out(image.pixels.size() / 4);
    const unsigned char* p = image.pixels.data();
    for (size_t i = 0; i < out.size(); ++i, p += 4)
        out[i] = static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
    return out;
}

bool encodePng(int width, int height, const unsigned char* rgba, std::vector<unsigned char>& out)
{
    // appendBytes() adds to the end, so old contents would otherwise precede the PNG.
    out.clear();
    if (width <= 0 || height <= 0 || !rgba) return false;
    return stbi_write_png_to_func(appendBytes, &out, width, height, 4, rgba, width * 4) != 0 && !out.empty();
}

bool writePngFile(const std::string& path, int width, int height, const unsigned char* rgba)
{
    std::vector<unsigned char> bytes;
    // The whole PNG is built in memory first, so a failed encode never touches the file.
    if (!encodePng(width, height, rgba, bytes))
    {
        log("ImageData: cannot encode a %dx%d PNG for [%s]", width, height, path.c_str());
        return false;
    }
    return FileUtils::getInstance()->writeFileAtomically(path, bytes);
}

bool writePngFile(const std::string& path, const ImageData& image)
{
    // Guards the encoder, which trusts width and height and would read past a shorter buffer. A
    // 0x0 image without pixels passes here and is refused by encodePng().
    if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
    {
        log("ImageData: cannot write [%s]: the pixel buffer does not match %dx%d", path.c_str(), image.width,
            image.height);
        return false;
    }
    return writePngFile(path, image.width, image.height, image.pixels.data());
}

} // namespace eng
