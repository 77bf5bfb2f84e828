// The model the viewer shows from its first frame, before any file is loaded: a wedge-shaped body with four
// flat markings on its rear face and a thin rod out of its front.

#include "LoadedModel.h"

#include <iterator>

namespace vorlan {

namespace {

// Model coordinates of 34 vertices; the largest absolute values per axis are 128 in X, 26 in Y and
// 90 in Z, which FillDefaultModel writes by hand, so editing this table means updating those three
// numbers too.
constexpr PointInfo kDefaultVertices[] = {
    {32, 0, 76},    {-32, 0, 76},    {0, 26, 24},   {-120, -3, -8},  {120, -3, -8},  {-88, 16, -40}, {88, 16, -40},
    {128, -8, -40}, {-128, -8, -40}, {0, 26, -40},  {-32, -24, -40}, {32, -24, -40}, {-36, 8, -41},  {-8, 12, -41},
    {-8, -12, -41}, {-36, -8, -41},  {36, 8, -41},  {8, 12, -41},    {8, -12, -41},  {36, -8, -41},  {80, 4, -41},
    {95, 0, -41},   {80, -4, -41},   {-80, 4, -41}, {-95, 0, -41},   {-80, -4, -41}, {-1, 0, 76},    {1, 0, 76},
    {1, 0, 90},     {-1, 0, 90},     {-1, 2, 72},   {1, 2, 72},      {1, 2, 90},     {-1, 2, 90},
};

// Each row is three zero-based indices into kDefaultVertices, all below 34; FaceNormal receives
// the corners in row order, so reordering a row changes the normal it gets.
constexpr int32_t kDefaultTriangles[][3] = {
    {1, 0, 2},    {5, 1, 2},    {2, 0, 6},    {3, 1, 5},    {6, 0, 4},    {5, 2, 9},    {9, 2, 6},    {8, 3, 5},
    {6, 4, 7},    {6, 7, 11},   {6, 11, 9},   {5, 10, 8},   {5, 9, 10},   {9, 11, 10},  {4, 11, 7},   {4, 0, 11},
    {0, 10, 11},  {0, 1, 10},   {1, 3, 10},   {10, 3, 8},   {12, 14, 13}, {12, 15, 14}, {16, 17, 18}, {16, 18, 19},
    {20, 22, 21}, {23, 24, 25}, {26, 27, 28}, {29, 26, 28}, {30, 32, 31}, {33, 32, 30}, {33, 30, 29}, {29, 30, 26},
    {32, 28, 31}, {28, 27, 31}, {28, 32, 33}, {28, 33, 29},
};

// Every colour has alpha 1, so the default model is one opaque grey material.
MaterialInfo DefaultMaterial() {
    MaterialInfo m{};
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    const float diffuse[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    const float specular[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    const float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        m.Ambient[i] = ambient[i];
        m.Diffuse[i] = diffuse[i];
        m.Specular[i] = specular[i];
        m.Emission[i] = emission[i];
    }
    m.Alpha = 1.0;
    m.Shininess = 40.0f;
    return m;
}

}  // namespace

void FillDefaultModel(ModelStore& store) {
    store.Vertices.assign(std::begin(kDefaultVertices), std::end(kDefaultVertices));

    constexpr int32_t triangleCount = static_cast<int32_t>(std::size(kDefaultTriangles));
    // Set here directly: the load path that derives FaceCount from Faces.size() never runs for the
    // built-in model (36 triangles).
    store.FaceCount = triangleCount;
    store.Faces.assign(triangleCount, FaceInfo{});
    for (int32_t i = 0; i < triangleCount; ++i) {
        FaceInfo& face = store.Faces[static_cast<size_t>(i)];
        for (int k = 0; k < 3; ++k) face.Vertex[k] = kDefaultTriangles[i][k];
        FaceNormal(store.Vertices[static_cast<size_t>(face.Vertex[0])],
                   store.Vertices[static_cast<size_t>(face.Vertex[1])],
                   store.Vertices[static_cast<size_t>(face.Vertex[2])], face.Normal);
        // Index 0 names the single material stored below.
        face.Material = 0;
    }

    store.Materials.assign(1, DefaultMaterial());
    store.MaterialCount = 1;
    store.MaxAbsX = 128;
    store.MaxAbsY = 26;
    store.MaxAbsZ = 90;
    // Matches LoadBOD's max of the three maxima, 128, giving DrawingScale(128) = 7/128 drawing
    // units per model unit.
    store.ModelExtent = store.MaxAbsX;
}

}  // namespace vorlan
