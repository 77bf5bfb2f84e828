// What the view needs to know of a whole model besides its display list, worked out once per load: the box its
// drawn vertices fill (a ground grid is sized to it) and a reduced picture that can be drawn quickly while the
// mouse drags a model too large to follow the mouse in full. No GL: the scene draws these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlan {

struct ModelData;

// The box of the drawn vertices, in drawing units (X mirrored and every coordinate scaled, as the list draws).
struct DrawnBox {
    float Min[3] = {0.0f, 0.0f, 0.0f};
    float Max[3] = {0.0f, 0.0f, 0.0f};
    bool Empty = true;  // no vertex: Min and Max mean nothing
};
DrawnBox ModelDrawnBox(const ModelData& model);

// Every Step-th vertex of the model's drawn triangles as a point, lit by the normal and in the diffuse colour of
// the first triangle that uses it, without textures, as the arrays glDrawArrays takes. Points rather than a
// subset of triangles: the triangles of a model with millions of them are smaller than a pixel, so a subset of
// them covers almost nothing on screen, while the same number of points a few pixels wide shows the whole
// surface, where the model is and how it is turned, at a fraction of the full frame's cost.
struct ReducedPicture {
    std::vector<float> Positions;  // x, y, z of each point in drawing units
    std::vector<float> Normals;    // the stored normal of the first drawn triangle that uses the vertex
    std::vector<uint8_t> Colors;   // RGBA of each point: that triangle's diffuse colour, the fallback grey without one
    int64_t Step = 0;              // 0: no reduced picture, the model is small enough to be drawn whole
    size_t Points() const { return Positions.size() / 3; }
    bool Empty() const { return Positions.empty(); }
};

// About this many triangles, or points, are still drawn fast enough on software GL to follow the mouse.
inline constexpr size_t kReducedPictureLimit = 200000;
// Nothing for a model of at most `limit` drawable triangles (of its first FaceCount; a triangle that names a vertex
// the store does not hold is not drawn, as the list leaves it out); otherwise every Step-th vertex, in store order,
// of those that drawable triangles use, Step the smallest that keeps the picture within `limit` points.
ReducedPicture ReduceModel(const ModelData& model, size_t limit = kReducedPictureLimit);

// Both, as the model's owner keeps them for the model on show.
struct ModelOverview {
    DrawnBox Box;
    ReducedPicture Reduced;
};
ModelOverview MakeModelOverview(const ModelData& model, size_t limit = kReducedPictureLimit);

}  // namespace vorlan
