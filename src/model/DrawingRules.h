// How a model is put on the screen: its size and handedness in the drawing, the projections, the eye distances
// the camera may take, the material of a triangle without one, and the colour behind it. The list builder, the
// scene, the offscreen renderer with its centring, the window and the exporter all draw by these, so a picture
// from any of them is the same picture.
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

// The outside view's projection: a frustum through x = -aspect..aspect, y = -1..1 at the near plane, behind a
// translation of kOutsideBaseDepth along the view axis onto which the camera's own transform comes. A point at
// depth d before the eye is in the picture while |x| <= d * aspect / kOutsideNear and |y| <= d / kOutsideNear.
inline constexpr double kOutsideNear = 4.0;
inline constexpr double kOutsideFar = 50.0;
inline constexpr float kOutsideBaseDepth = 10.0f;
// The inside view's: a perspective of this vertical angle (degrees) from the middle of the model.
inline constexpr double kInsideFieldOfView = 60.0;
inline constexpr double kInsideNear = 0.1;
inline constexpr double kInsideFar = 35.0;

// The eye's distance from the look centre in the outside view: the mouse keeps it within this range, and a
// step that would leave it is refused whole. 20 at the start.
inline constexpr float kMinViewDistance = 1.0f;
inline constexpr float kMaxViewDistance = 25.0f;
inline constexpr float kDefaultViewDistance = 20.0f;
// A NaN is not in range either.
inline constexpr bool ViewDistanceInRange(float distance) {
    return distance >= kMinViewDistance && distance <= kMaxViewDistance;
}

// A triangle whose Material value names no material is drawn in a dull opaque grey: ambient, diffuse and
// specular all kFallbackGrey with alpha 1, no emission, and this shininess.
inline constexpr float kFallbackGrey = 0.3f;
inline constexpr float kFallbackShininess = 50.0f;

// The background colour of a first start, as the settings file keeps colours: 0x00BBGGRR, here red 128,
// green 128, blue 191.
inline constexpr int32_t kDefaultBackgroundColor = 0xBF8080;

}  // namespace vorlan
