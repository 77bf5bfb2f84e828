// Field-by-field comparison of two model stores, shared by the soak program and the fuzz target that checks
// the whole-text splitter against the line parser. Floats are compared by their bits, so -0 and 0 differ and
// a NaN equals itself; padding between fields is never read.
#pragma once

#include "BODLoader.h"

#include <cstring>
#include <string>
#include <string_view>

namespace storediff {

using namespace vorlan;

template <typename T>
bool SameBits(const T& a, const T& b) {
    // Bit for bit on purpose: a NaN must match the same NaN, and -0 must not match 0.
    return std::memcmp(&a, &b, sizeof(T)) == 0;  // NOLINT(bugprone-suspicious-memory-comparison)
}

inline bool SameMaterial(const MaterialInfo& a, const MaterialInfo& b) {
    return SameBits(a.Version, b.Version) && SameBits(a.Number, b.Number) &&
           SameBits(a.TextureNumber, b.TextureNumber) && SameBits(a.Ambient, b.Ambient) &&
           SameBits(a.Diffuse, b.Diffuse) && SameBits(a.Specular, b.Specular) && SameBits(a.Alpha, b.Alpha) &&
           SameBits(a.Emission, b.Emission) && SameBits(a.Shininess, b.Shininess) && SameBits(a.Spare15, b.Spare15) &&
           SameBits(a.Spare16, b.Spare16) && SameBits(a.TwoSided, b.TwoSided) && SameBits(a.Spare18, b.Spare18) &&
           SameBits(a.SphereMap, b.SphereMap) && SameBits(a.Spare22, b.Spare22);
}

inline bool SamePoint(const PointInfo& a, const PointInfo& b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }

inline bool SameFace(const FaceInfo& a, const FaceInfo& b) {
    return SameBits(a.Normal, b.Normal) && a.Material == b.Material && SameBits(a.Vertex, b.Vertex) &&
           a.Kind == b.Kind && a.KindValue == b.KindValue && SameBits(a.UV, b.UV);
}

inline bool SameSecondUV(const SecondUVInfo& a, const SecondUVInfo& b) {
    return a.Face == b.Face && SameBits(a.UV, b.UV);
}

template <typename T, typename Same>
std::string DiffArray(const char* name, const std::vector<T>& a, const std::vector<T>& b, Same same) {
    if (a.size() != b.size())
        return std::string(name) + " count " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return std::string(name) + "[" + std::to_string(i) + "] differs";
    return {};
}

// The first difference in what a load puts into the store (records, counts, texture numbers, extents), or ""
// when there is none.
inline std::string Diff(const ModelData& a, const ModelData& b) {
    std::string d = DiffArray("Materials", a.Materials, b.Materials, SameMaterial);
    if (d.empty()) d = DiffArray("Vertices", a.Vertices, b.Vertices, SamePoint);
    if (d.empty()) d = DiffArray("Faces", a.Faces, b.Faces, SameFace);
    if (d.empty()) d = DiffArray("SecondUVs", a.SecondUVs, b.SecondUVs, SameSecondUV);
    if (d.empty() && a.TextureIds != b.TextureIds) d = "TextureIds differ";
    if (!d.empty()) return d;
    auto field = [&](const char* name, int64_t x, int64_t y) {
        if (d.empty() && x != y) d = std::string(name) + " " + std::to_string(x) + " vs " + std::to_string(y);
    };
    field("FaceCount", a.FaceCount, b.FaceCount);
    field("MaterialCount", a.MaterialCount, b.MaterialCount);
    field("MaxAbsX", a.MaxAbsX, b.MaxAbsX);
    field("MaxAbsY", a.MaxAbsY, b.MaxAbsY);
    field("MaxAbsZ", a.MaxAbsZ, b.MaxAbsZ);
    field("ModelExtent", a.ModelExtent, b.ModelExtent);
    if (d.empty() && a.TextureFolder != b.TextureFolder) d = "TextureFolder differs";
    return d;
}

// The first difference in where two parsers stand (sections, end state, header value), or "".
inline std::string DiffParser(const ParserState& a, const ParserState& b) {
    std::string d;
    auto field = [&](const char* name, int64_t x, int64_t y) {
        if (d.empty() && x != y) d = std::string(name) + " " + std::to_string(x) + " vs " + std::to_string(y);
    };
    field("VertexSection", a.VertexSection, b.VertexSection);
    field("TriangleSection", a.TriangleSection, b.TriangleSection);
    field("EndState", a.EndState, b.EndState);
    field("HeaderValue", a.HeaderValue, b.HeaderValue);
    return d;
}

// The reference reading of a model text: its lines one after the other through ParseBODLine, by the splitting
// rules stated in BODLoader.h. False where a version line stops the read.
inline bool ParseLineByLine(ModelStore& store, std::string_view text) {
    text = text.substr(0, text.find('\0'));
    size_t p = 0;
    while (p < text.size() && store.Parser.EndState < 2) {
        size_t e = text.find_first_of("\r\n", p);
        if (e == std::string_view::npos) e = text.size();
        const std::string_view line = text.substr(p, e - p);
        // A line beyond the length limit is refused before the version test.
        if (line.size() <= kMaxLineBytes && line.find("VER") != std::string_view::npos) return false;
        ParseBODLine(store, line);
        p = e;
        if (p == text.size()) break;
        p += text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n' ? 2 : 1;
    }
    return true;
}

}  // namespace storediff
