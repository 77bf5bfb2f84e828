// Vector operations and mouse navigation. Everything here is float arithmetic on purpose: the turn rates,
// the distance limits and the way EyeDir settles to unit length are those of single precision, and the
// window and the command-line renderer must agree to the last bit. The build must not widen or contract
// these expressions (no x87, no -ffast-math, no FMA contraction; C++20 without GNU extensions gives GCC
// -ffp-contract=off).
#include "Scene.h"

#include <cmath>

namespace vorlan {

namespace {

float Length(const TVector3& v) { return std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z); }

TVector3 Cross(const TVector3& a, const TVector3& b) {
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

// Pixel differences from the window are small, but a stray extreme value must not overflow int32.
float PixelDelta(int32_t from, int32_t to) {
    return static_cast<float>(static_cast<int64_t>(from) - static_cast<int64_t>(to));
}

}  // namespace

TVector3 VectorNormal(const TVector3& A, const TVector3& B) {
    // The normal of the triangle (origin, A, B) from its edges origin - A and A - B, divided by minus its
    // length: the unit vector of B x A. Parallel or zero inputs give a zero length, which is replaced so
    // that the result is the zero vector rather than NaN.
    const TVector3 edge1{-A.X, -A.Y, -A.Z};
    const TVector3 edge2{A.X - B.X, A.Y - B.Y, A.Z - B.Z};
    const TVector3 c = Cross(edge1, edge2);
    float len = -Length(c);
    if (len == 0.0f) len = -1.0f;
    return {c.X / len, c.Y / len, c.Z / len};
}

TVector3 VectorNormalize(const TVector3& V) {
    float len = Length(V);
    if (len == 0.0f) len = 1.0f;
    return {V.X / len, V.Y / len, V.Z / len};
}

TVector3 VectorAdd(const TVector3& A, const TVector3& B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z}; }

TVector3 VectorScale(const TVector3& V, float s) { return {s * V.X, s * V.Y, s * V.Z}; }

bool NavigateMouseMove(CameraState& camera, const ViewOptions& options, unsigned buttons, int32_t x, int32_t y) {
    const bool left = (buttons & kMouseLeft) != 0;
    const bool right = (buttons & kMouseRight) != 0;

    if (!left && !right) {
        // Tracking only, so that a drag measures from where the button went down.
        camera.LastMouseX = x;
        camera.LastMouseY = y;
        return false;
    }

    if (right) {
        // Distance has no meaning in the inside view; the position is not taken either, so the next
        // move measures from the last position that was.
        if (!options.ViewPosition) return false;
        const float step = PixelDelta(camera.LastMouseY, y) / 10.0f;
        const float candidate = camera.ViewDistance - step;
        // A step that would leave the range is refused whole, not clamped (and a NaN is never taken).
        if (vorlan::ViewDistanceInRange(candidate)) camera.ViewDistance = candidate;
        camera.LastMouseY = y;
        return true;
    }

    camera.TurnX = 0.0f;
    camera.TurnY = 0.0f;
    if (options.RotateY) camera.TurnY = PixelDelta(y, camera.LastMouseY) / 100.0f;
    if (options.RotateX) camera.TurnX = PixelDelta(camera.LastMouseX, x) / 100.0f;
    if (!options.ViewPosition) {
        // Inside, the eye turns instead of orbiting: opposite sense, a fifth of the rate.
        camera.TurnX = -camera.TurnX / 5.0f;
        camera.TurnY = -camera.TurnY / 5.0f;
    }

    // All four steps work from EyeDir as it was before the move; UpDir ends at right angles to that old
    // EyeDir and is straightened again by the next move.
    const TVector3 side = VectorNormal(camera.EyeDir, camera.UpDir);
    const TVector3 v = VectorAdd(camera.EyeDir, VectorScale(camera.UpDir, camera.TurnY));
    camera.UpDir = VectorNormal(side, camera.EyeDir);
    camera.EyeDir = VectorNormalize(VectorAdd(v, VectorScale(side, camera.TurnX)));

    camera.LastMouseX = x;
    camera.LastMouseY = y;
    return true;
}

}  // namespace vorlan
