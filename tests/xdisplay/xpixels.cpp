// xpixels: reads the pixels of an X display (the root window, so whatever window is shown) and counts those
// within a tolerance of a colour inside a rectangle.
//
//   xpixels X Y W H RRGGBB TOLERANCE     prints the count; exit 0, or 2 when the display cannot be read
//   xpixels --save FILE.ppm              writes the whole screen as a binary PPM (for a person to look at)

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        std::fprintf(stderr, "xpixels: cannot open the display [%s]\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attrs;
    XGetWindowAttributes(display, root, &attrs);
    const bool save = argc == 3 && std::string(argv[1]) == "--save";
    int x = 0, y = 0, w = attrs.width, h = attrs.height;
    unsigned colour = 0;
    int tolerance = 0;
    if (!save)
    {
        if (argc != 7)
        {
            std::fprintf(stderr, "usage: xpixels X Y W H RRGGBB TOLERANCE | xpixels --save FILE.ppm\n");
            return 2;
        }
        x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
        colour = static_cast<unsigned>(std::strtoul(argv[5], nullptr, 16));
        tolerance = std::atoi(argv[6]);
        if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > attrs.width || y + h > attrs.height)
        {
            std::fprintf(stderr, "xpixels: the rectangle is not on the %dx%d screen\n", attrs.width,
                         attrs.height);
            return 2;
        }
    }
    XImage* image = XGetImage(display, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    if (!image)
    {
        std::fprintf(stderr, "xpixels: XGetImage failed\n");
        return 2;
    }
    auto channel = [](unsigned long pixel, unsigned long mask)
    {
        int shift = 0;
        while (mask && !(mask & 1ul))
            mask >>= 1, ++shift;
        return static_cast<int>((pixel >> shift) & mask);
    };
    FILE* out = nullptr;
    if (save)
    {
        out = std::fopen(argv[2], "wb");
        if (!out) return 2;
        std::fprintf(out, "P6\n%d %d\n255\n", w, h);
    }
    long count = 0;
    const int cr = static_cast<int>((colour >> 16) & 0xFF), cg = static_cast<int>((colour >> 8) & 0xFF),
              cb = static_cast<int>(colour & 0xFF);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
        {
            const unsigned long p = XGetPixel(image, i, j);
            const int r = channel(p, image->red_mask), g = channel(p, image->green_mask),
                      b = channel(p, image->blue_mask);
            if (out)
            {
                const unsigned char rgb[3] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                              static_cast<unsigned char>(b)};
                std::fwrite(rgb, 1, 3, out);
            }
            else if (std::abs(r - cr) <= tolerance && std::abs(g - cg) <= tolerance &&
                     std::abs(b - cb) <= tolerance)
                ++count;
        }
    if (out)
        std::fclose(out);
    else
        std::printf("%ld\n", count);
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
