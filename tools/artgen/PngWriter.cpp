// PNG encoding for the tool. The same encoder as the engine's, compiled here with the tool's optimisation:
// the engine library may be a debug build, and compressing large backgrounds there takes seconds.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "PngWriter.h"

namespace artgen
{

namespace
{

void append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

std::vector<unsigned char> encodePng(int width, int height, const unsigned char* rgba)
{
    std::vector<unsigned char> out;
    if (width <= 0 || height <= 0 || !rgba) return out;
    if (!stbi_write_png_to_func(append, &out, width, height, 4, rgba, width * 4)) out.clear();
    return out;
}

} // namespace artgen
