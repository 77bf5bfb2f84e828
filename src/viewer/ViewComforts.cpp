#include "ViewComforts.h"

#include "BODLoader.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace vorlan::viewer {

namespace {

// The outside view's projection (the scene's glFrustum(-aspect, aspect, -1, 1, 4, 50) behind a translation of
// 10): a point at depth d is in the picture while |x| <= d * aspect / 4 and |y| <= d / 4.
constexpr double kNearPlane = 4.0;
constexpr double kBaseDepth = 10.0;
// The model fills the view to within this share of each half of the picture.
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

}  // namespace

bool ZoomBySteps(CameraState& camera, float units) {
    const float wanted = std::clamp(camera.ViewDistance - units, kNearestViewDistance, kFarthestViewDistance);
    if (wanted == camera.ViewDistance) return false;
    camera.ViewDistance = wanted;
    return true;
}

std::optional<float> FitViewDistance(const ModelData& store, const CameraState& camera, float aspect) {
    const size_t faceCount =
        static_cast<size_t>(std::clamp<int64_t>(store.FaceCount, 0, static_cast<int64_t>(store.Faces.size())));
    if (faceCount == 0 || !(aspect > 0)) return std::nullopt;

    // The camera's axes as gluLookAt builds them from the eye at EyeDir * ViewDistance looking at LookCenter.
    const Vec centre{camera.LookCenter.X, camera.LookCenter.Y, camera.LookCenter.Z};
    const Vec eyeDir{camera.EyeDir.X, camera.EyeDir.Y, camera.EyeDir.Z};
    const double eyeDirLength = std::sqrt(Dot(eyeDir, eyeDir));
    if (eyeDirLength == 0) return std::nullopt;
    const Vec forward = Unit(Vec{-eyeDir.x, -eyeDir.y, -eyeDir.z});
    const Vec side = Unit(Cross(forward, Vec{camera.UpDir.X, camera.UpDir.Y, camera.UpDir.Z}));
    const Vec up = Cross(side, forward);

    // A point p of the model lies at depth L + forward.(p - centre) in front of the eye, where L is the eye's
    // distance from the centre plus the base depth. Each point asks for the smallest L that keeps it inside the
    // picture and beyond the near plane; the largest of these fits them all.
    const double scale = 7.0 / std::max<int32_t>(store.ModelExtent, 1);  // as the display list draws them
    bool anyPoint = false;
    double needed = 0;
    for (size_t f = 0; f < faceCount; ++f) {
        for (int32_t index : store.Faces[f].Vertex) {
            if (index < 0 || static_cast<size_t>(index) >= store.Vertices.size()) continue;
            const PointInfo& v = store.Vertices[static_cast<size_t>(index)];
            const Vec p = Sub(Vec{-(v.X * scale), v.Y * scale, v.Z * scale}, centre);
            const double across = std::abs(Dot(side, p)) * kFitMargin * kNearPlane / aspect;
            const double upright = std::abs(Dot(up, p)) * kFitMargin * kNearPlane;
            const double depth = Dot(forward, p);
            const double forPoint = std::max({across, upright, kNearPlane}) - depth;
            needed = anyPoint ? std::max(needed, forPoint) : forPoint;
            anyPoint = true;
        }
    }
    if (!anyPoint) return std::nullopt;
    const double distance = (needed - kBaseDepth) / eyeDirLength;
    return static_cast<float>(std::clamp(distance, double(kNearestViewDistance), double(kFarthestViewDistance)));
}

void ApplyPixelRatio(double ratio) {
    const auto width = static_cast<GLfloat>(std::max(1.0, ratio));
    glPointSize(width);
    glLineWidth(width);
}

}  // namespace vorlan::viewer
