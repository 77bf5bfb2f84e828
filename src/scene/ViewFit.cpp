#include "ViewFit.h"

#include "BODLoader.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorlan {

namespace {

// Each half of the picture holds the model to within this share, and no corner comes nearer than this share
// of the near plane.
constexpr double kFitMargin = 1.05;

struct Vec {
    double x, y, z;
};
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Unit(Vec a) {
    const double length = std::sqrt(Dot(a, a));
    return length > 0 ? Vec{a.x / length, a.y / length, a.z / length} : Vec{0, 0, 0};
}

// A drawn corner in the camera's axes, from the look centre: across, up, and away from the eye.
struct Corner {
    double across, up, depth;
};

// The smallest eye distance from the look centre (moved by across, up) that keeps every corner inside the
// picture and beyond the near plane: a corner at depth D before the eye is inside while
// |x| <= D * aspect / near and |y| <= D / near.
double NeededDepth(const std::vector<Corner>& corners, double across, double up, double aspect) {
    double needed = -1e300;
    for (const Corner& c : corners) {
        const double sideways = std::abs(c.across - across) * kFitMargin * kOutsideNear / aspect;
        const double upright = std::abs(c.up - up) * kFitMargin * kOutsideNear;
        needed = std::max(needed, std::max({sideways, upright, kOutsideNear * kFitMargin}) - c.depth);
    }
    return needed;
}

}  // namespace

std::optional<ViewFit> FitModelInOutsideView(const ModelData& model, const CameraState& camera, double aspect,
                                             bool centre) {
    const size_t faceCount =
        static_cast<size_t>(std::clamp<int64_t>(model.FaceCount, 0, static_cast<int64_t>(model.Faces.size())));
    if (faceCount == 0 || !(aspect > 0)) return std::nullopt;

    // The camera's axes as gluLookAt builds them from the eye at EyeDir * ViewDistance looking at LookCenter.
    const Vec lookCentre{camera.LookCenter.X, camera.LookCenter.Y, camera.LookCenter.Z};
    const Vec eyeDir{camera.EyeDir.X, camera.EyeDir.Y, camera.EyeDir.Z};
    const double eyeDirLength = std::sqrt(Dot(eyeDir, eyeDir));
    if (eyeDirLength == 0) return std::nullopt;
    const Vec forward = Unit(Vec{-eyeDir.x, -eyeDir.y, -eyeDir.z});
    const Vec side = Unit(Cross(forward, Vec{camera.UpDir.X, camera.UpDir.Y, camera.UpDir.Z}));
    const Vec up = Cross(side, forward);

    // Every corner that is drawn, at the list's scale and with its mirrored X.
    const double scale = DrawingScale(model.ModelExtent);
    std::vector<Corner> corners;
    corners.reserve(faceCount * 3);
    for (size_t f = 0; f < faceCount; ++f)
        for (int32_t index : model.Faces[f].Vertex) {
            if (index < 0 || static_cast<size_t>(index) >= model.Vertices.size()) continue;
            const PointInfo& v = model.Vertices[static_cast<size_t>(index)];
            const Vec p = Sub(Vec{static_cast<double>(DrawnX(v.X)) * scale, v.Y * scale, v.Z * scale}, lookCentre);
            corners.push_back({Dot(side, p), Dot(up, p), Dot(forward, p)});
        }
    if (corners.empty()) return std::nullopt;

    ViewFit fit;
    if (centre) {
        // The middle of the corners' spread first; with perspective their picture is not quite in the middle
        // then, so the shift is refined from where they land on the screen.
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        for (const Corner& c : corners) {
            lo[0] = std::min(lo[0], c.across), hi[0] = std::max(hi[0], c.across);
            lo[1] = std::min(lo[1], c.up), hi[1] = std::max(hi[1], c.up);
        }
        fit.Across = (lo[0] + hi[0]) / 2;
        fit.Upward = (lo[1] + hi[1]) / 2;
        for (int round = 0; round < 6; ++round) {
            const double depth = NeededDepth(corners, fit.Across, fit.Upward, aspect);
            double left = 1e300, right = -1e300, bottom = 1e300, top = -1e300;
            for (const Corner& c : corners) {
                const double x = (c.across - fit.Across) * kOutsideNear / (aspect * (depth + c.depth));
                const double y = (c.up - fit.Upward) * kOutsideNear / (depth + c.depth);
                left = std::min(left, x), right = std::max(right, x);
                bottom = std::min(bottom, y), top = std::max(top, y);
            }
            fit.Across += (left + right) / 2 * depth * aspect / kOutsideNear;
            fit.Upward += (bottom + top) / 2 * depth / kOutsideNear;
        }
    }
    fit.Depth = NeededDepth(corners, fit.Across, fit.Upward, aspect);
    fit.ViewDistance = (fit.Depth - kOutsideBaseDepth) / eyeDirLength;
    return fit;
}

}  // namespace vorlan
