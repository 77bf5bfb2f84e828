// Reading PNG files back, and comparing pictures within a tolerance, for the image tests.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ModelRender.h"

namespace imagetest {

using vorlan::RenderedImage;

// Any PNG as 8-bit RGBA, top row first. False when the file cannot be read as a PNG.
inline bool ReadPNG(const std::string& path, RenderedImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    image.Width = static_cast<int>(png.width);
    image.Height = static_cast<int>(png.height);
    image.Rgba.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image.Rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

// The smallest box around the pixels that are not fully transparent; Right < Left when there are none.
struct Box {
    int Left = 0, Right = -1, Top = 0, Bottom = -1;
    bool empty() const { return Right < Left; }
    double centreX() const { return (Left + Right) / 2.0; }
    double centreY() const { return (Top + Bottom) / 2.0; }
};

inline Box DrawnBox(const RenderedImage& image) {
    Box box{image.Width, -1, image.Height, -1};
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            const size_t pixel = static_cast<size_t>(y) * static_cast<size_t>(image.Width) + static_cast<size_t>(x);
            if (image.Rgba[pixel * 4 + 3] != 0) {
                box.Left = std::min(box.Left, x), box.Right = std::max(box.Right, x);
                box.Top = std::min(box.Top, y), box.Bottom = std::max(box.Bottom, y);
            }
        }
    return box;
}

struct Difference {
    int MaxChannelDifference = 0;
    size_t PixelsBeyondTolerance = 0;
    size_t Pixels = 0;
};

// Compares red, green and blue (the window shows no alpha). A pixel is beyond the tolerance when any of its
// channels differs by more than `tolerance` levels.
inline Difference Compare(const RenderedImage& actual, const RenderedImage& expected, int tolerance,
                          RenderedImage* differenceImage = nullptr) {
    Difference d;
    d.Pixels = static_cast<size_t>(actual.Width) * static_cast<size_t>(actual.Height);
    if (differenceImage) *differenceImage = actual;
    for (size_t i = 0; i < d.Pixels; ++i) {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(actual.Rgba[i * 4 + c]) - int(expected.Rgba[i * 4 + c])));
        d.MaxChannelDifference = std::max(d.MaxChannelDifference, worst);
        if (worst > tolerance) ++d.PixelsBeyondTolerance;
        if (differenceImage) {
            // Red beyond the tolerance, yellow within it, the picture itself dimmed where equal.
            uint8_t* p = &differenceImage->Rgba[i * 4];
            const uint8_t grey = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 9);
            if (worst > tolerance) {
                p[0] = 255, p[1] = 0, p[2] = 0;
            } else if (worst > 0) {
                p[0] = 255, p[1] = 220, p[2] = 0;
            } else {
                p[0] = p[1] = p[2] = grey;
            }
            p[3] = 255;
        }
    }
    return d;
}

}  // namespace imagetest
