// How a model is put on the screen: its size and handedness in the drawing, the eye distances the camera may
// take, and the colour behind it. The list builder, the scene, the offscreen renderer with its centring and
// the window all draw by these, so a picture from any of them is the same picture.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vorlan {

// The model's extent (its largest absolute coordinate) is drawn this far from the origin, so that every model
// fills the same part of the view whatever units its file uses.
inline constexpr double kDrawnExtent = 7.0;

// Drawing units per model unit. A store that never completed a load (extent 0) is drawn at the scale of
// extent 1 rather than at infinity.
inline float DrawingScale(int32_t modelExtent) {
    return static_cast<float>(kDrawnExtent / std::max<int32_t>(modelExtent, 1));
}

// Model files keep their coordinates in a frame of the other handedness than GL's, so X is mirrored when drawn.
// The result is exact in 64 bits: -2147483648 is drawn at +2147483648, where 32 bits would have no room for it.
inline constexpr int64_t DrawnX(int32_t x) { return -static_cast<int64_t>(x); }

// The eye's distance from the look centre in the outside view: the mouse keeps it within this range, and a
// step that would leave it is refused whole. 20 at the start.
inline constexpr float kMinViewDistance = 1.0f;
inline constexpr float kMaxViewDistance = 25.0f;
inline constexpr float kDefaultViewDistance = 20.0f;
// A NaN is not in range either.
inline constexpr bool ViewDistanceInRange(float distance) {
    return distance >= kMinViewDistance && distance <= kMaxViewDistance;
}

// The background colour of a first start, as the settings file keeps colours: 0x00BBGGRR, here red 128,
// green 128, blue 191.
inline constexpr int32_t kDefaultBackgroundColor = 0xBF8080;

}  // namespace vorlan
