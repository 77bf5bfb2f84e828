// The drawn box and the reduced picture of a model, from its store.
#include "ModelOverview.h"

#include "BODLoader.h"
#include "DrawingRules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vorlan {

namespace {

// The fallback grey of a triangle whose index names no material, as the list draws it.
constexpr float kFallbackDiffuse = 0.3f;

// Clamps the channel to 0..1, scales it to 0..255 and rounds to the nearest byte: 0.3 gives 76.5,
// rounded to 77.
uint8_t ColorByte(float channel) {
    // NaN falls to 0 with the comparisons below.
    const float clamped = channel > 0.0f ? std::min(channel, 1.0f) : 0.0f;
    return static_cast<uint8_t>(std::lround(clamped * 255.0f));
}

// A triangle is drawn only when all three of its indices name a stored vertex.
bool Drawable(const ModelData& model, const FaceInfo& face) {
    return std::all_of(std::begin(face.Vertex), std::end(face.Vertex),
                       [&](int32_t index) { return index >= 0 && static_cast<size_t>(index) < model.Vertices.size(); });
}

// FaceCount clamped to the stored triangles: a negative count draws none, and one beyond
// Faces.size() draws only those stored.
size_t FacesToDraw(const ModelData& model) {
    return static_cast<size_t>(std::clamp<int64_t>(model.FaceCount, 0, static_cast<int64_t>(model.Faces.size())));
}

}  // namespace

// Takes in every stored vertex, including those no triangle uses; while Empty is set, the first
// vertex sets both Min and Max on each axis, and with no vertices the box stays Empty.
DrawnBox ModelDrawnBox(const ModelData& model) {
    DrawnBox box;
    const float scale = DrawingScale(model.ModelExtent);
    for (const PointInfo& p : model.Vertices) {
        const std::array<float, 3> drawn = DrawnPosition(p, scale);
        for (size_t axis = 0; axis < 3; ++axis) {
            if (box.Empty || drawn[axis] < box.Min[axis]) box.Min[axis] = drawn[axis];
            if (box.Empty || drawn[axis] > box.Max[axis]) box.Max[axis] = drawn[axis];
        }
        box.Empty = false;
    }
    return box;
}

ReducedPicture ReduceModel(const ModelData& model, size_t limit) {
    ReducedPicture picture;
    const size_t faces = FacesToDraw(model);
    // The first drawable triangle that uses each vertex; a vertex that none uses is not drawn.
    constexpr uint32_t kUnused = std::numeric_limits<uint32_t>::max();
    // Indexed by vertex; it also marks which vertices count toward `used`, the number the step is
    // worked out from.
    std::vector<uint32_t> firstFace(model.Vertices.size(), kUnused);
    size_t drawable = 0;
    size_t used = 0;
    for (size_t i = 0; i < faces; ++i) {
        const FaceInfo& face = model.Faces[i];
        if (!Drawable(model, face)) continue;
        ++drawable;
        for (const int32_t index : face.Vertex) {
            uint32_t& first = firstFace[static_cast<size_t>(index)];
            if (first != kUnused) continue;
            first = static_cast<uint32_t>(i);  // faces are at most kMaxFaces
            ++used;
        }
    }
    // With no limit, or few enough triangles, Step stays 0 and the picture stays empty.
    if (limit == 0 || drawable <= limit) return picture;

    // The smallest step that keeps the points within the limit: 500,000 used vertices and a limit
    // of 200,000 give step 3 and 166,667 points.
    const size_t step = (used + limit - 1) / limit;
    picture.Step = static_cast<int64_t>(step);
    const size_t kept = (used + step - 1) / step;
    picture.Positions.reserve(kept * 3);
    picture.Normals.reserve(kept * 3);
    picture.Colors.reserve(kept * 4);
    const float scale = DrawingScale(model.ModelExtent);
    size_t seen = 0;
    for (size_t v = 0; v < firstFace.size(); ++v) {
        // seen advances only for used vertices, so the 1st, (step+1)th, (2*step+1)th used vertex
        // in store order is kept.
        if (firstFace[v] == kUnused || seen++ % step != 0) continue;
        const FaceInfo& face = model.Faces[firstFace[v]];
        const std::array<float, 3> drawn = DrawnPosition(model.Vertices[v], scale);
        picture.Positions.insert(picture.Positions.end(), drawn.begin(), drawn.end());
        picture.Normals.insert(picture.Normals.end(), std::begin(face.Normal), std::end(face.Normal));
        const bool inRange = face.Material >= 0 && static_cast<size_t>(face.Material) < model.Materials.size();
        // A material index out of range keeps this grey; an in-range one takes its diffuse colour,
        // always opaque.
        uint8_t rgba[4] = {ColorByte(kFallbackDiffuse), ColorByte(kFallbackDiffuse), ColorByte(kFallbackDiffuse), 255};
        if (inRange) {
            const MaterialInfo& m = model.Materials[static_cast<size_t>(face.Material)];
            for (size_t c = 0; c < 3; ++c) rgba[c] = ColorByte(m.Diffuse[c]);
        }
        picture.Colors.insert(picture.Colors.end(), std::begin(rgba), std::end(rgba));
    }
    return picture;
}

ModelOverview MakeModelOverview(const ModelData& model, size_t limit) {
    return {ModelDrawnBox(model), ReduceModel(model, limit)};
}

}  // namespace vorlan
