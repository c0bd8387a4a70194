#pragma once
// Whole-image decoding to RGBA8 and PNG writing, for the texture loader, the drawing back end and
// screenshots.
//
// The format is sniffed from the data, not taken from the file name: PNG data stored under a ".jpg" name
// loads as the PNG it is. Pixels are RGBA8, the top row first, straight (not premultiplied) alpha unless the
// caller premultiplies them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace eng
{

// Textures larger than this on either side are refused (no GPU the game targets takes more).
constexpr int kMaxImageSide = 16384;

struct ImageInfo
{
    int width = 0;
    int height = 0;
    // Channels stored in the file: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA.
    int channels = 0;
    bool hasAlpha() const { return channels == 2 || channels == 4; }
};

struct ImageData
{
    int width = 0;
    int height = 0;
    bool hasAlpha = false;             // the file carried an alpha channel
    std::vector<unsigned char> pixels; // width * height * 4 bytes

    bool empty() const { return pixels.empty(); }
};

// Reads the size and channel count from the file header only. False when the data is not an image this
// loader knows (the reason is then in lastImageError()).
bool readImageInfo(const unsigned char* data, size_t size, ImageInfo& out);
// Decodes the whole image to RGBA8. False on any failure (see lastImageError()).
bool decodeImage(const unsigned char* data, size_t size, ImageData& out);
// Decodes a file found through the file utilities; a missing file is logged by them.
bool decodeImageFile(const std::string& filename, ImageData& out);
// Why the last readImageInfo/decodeImage failed, for log lines.
std::string lastImageError();

// Multiplies every colour channel by its alpha, as textures are kept premultiplied.
void premultiplyAlpha(ImageData& image);
// Turns the image upside down (frame-buffer reads come bottom row first).
void flipRows(ImageData& image);

// 16-bit packings for uploads in the 16-bit pixel formats (one value per pixel, in row order).
std::vector<uint16_t> packRGBA4444(const ImageData& image);
std::vector<uint16_t> packRGB565(const ImageData& image);

// PNG encoding of RGBA8 pixels (top row first).
bool encodePng(int width, int height, const unsigned char* rgba, std::vector<unsigned char>& out);
inline bool encodePng(const ImageData& image, std::vector<unsigned char>& out)
{
    return encodePng(image.width, image.height, image.pixels.data(), out);
}
// Writes a PNG file atomically; `path` is absolute or relative to the writable directory. A failure is
// logged.
bool writePngFile(const std::string& path, const ImageData& image);
bool writePngFile(const std::string& path, int width, int height, const unsigned char* rgba);

} // namespace eng
