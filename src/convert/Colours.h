// Colours between the viewer and other formats. The viewer's 0-255 numbers are display values, handed to
// OpenGL as they are; glTF's colour factors are linear. The viewer adds 40/255 of emission to every material
// (the line's emission number is the excess over it): that constant is the viewer's share of the light a client
// gives from its own surroundings, so glTF holds only the excess as glow. OBJ and COLLADA keep the whole emission.
#pragma once

#include <algorithm>
#include <cmath>

namespace vorlan::convert {

inline constexpr float kViewerBaseEmission = 40.0f / 255.0f;

// The sRGB transfer functions of IEC 61966-2-1, on values clamped to 0..1.
inline float LinearFromDisplay(float display) {
    const float c = std::clamp(display, 0.0f, 1.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
inline float DisplayFromLinear(float linear) {
    const float c = std::clamp(linear, 0.0f, 1.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

}  // namespace vorlan::convert
