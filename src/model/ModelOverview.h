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

// Every Step-th triangle of the model, flat-shaded in its material's diffuse colour, without textures, as the
// arrays glDrawArrays takes: three corners a triangle. A reduced picture shows where the model is and how it is
// turned at a fraction of the full frame's cost.
struct ReducedPicture {
    std::vector<float> Positions;  // x, y, z of each corner in drawing units
    std::vector<float> Normals;    // each corner carries its triangle's stored normal
    std::vector<uint8_t> Colors;   // RGBA of each corner: the material's diffuse colour, the fallback grey without one
    int64_t Step = 0;              // 0: no reduced picture, the model is small enough to be drawn whole
    size_t Triangles() const { return Positions.size() / 9; }
    bool Empty() const { return Positions.empty(); }
};

// About this many triangles are still drawn fast enough on software GL to follow the mouse.
inline constexpr size_t kReducedTriangleLimit = 200000;
// Nothing for a model of at most `limit` drawable triangles; otherwise every Step-th of its first FaceCount
// triangles, Step the smallest that keeps the picture within `limit`. Triangles that name a vertex the store
// does not hold are left out, as the list leaves them out.
ReducedPicture ReduceModel(const ModelData& model, size_t limit = kReducedTriangleLimit);

// Both, as the model's owner keeps them for the model on show.
struct ModelOverview {
    DrawnBox Box;
    ReducedPicture Reduced;
};
ModelOverview MakeModelOverview(const ModelData& model, size_t limit = kReducedTriangleLimit);

}  // namespace vorlan
