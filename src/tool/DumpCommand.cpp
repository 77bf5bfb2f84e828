// dump: the whole loaded model store as JSON, one record a line.
#include "Commands.h"
#include "JsonWriter.h"
#include "ToolCommon.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vorlan::tool {
namespace {

// All of the material's fields, including the Spare ones, are written on one line in a fixed
// order. This way two dumps show every stored value and compare line by line.
void WriteMaterial(JsonWriter& json, const MaterialInfo& m) {
    json.raw("{");
    json.key("Version"), json.number(m.Version), json.raw(", ");
    json.key("Number"), json.number(m.Number), json.raw(", ");
    json.key("TextureNumber"), json.number(m.TextureNumber), json.raw(", ");
    json.key("Ambient"), json.array(m.Ambient, 4), json.raw(", ");
    json.key("Diffuse"), json.array(m.Diffuse, 4), json.raw(", ");
    json.key("Specular"), json.array(m.Specular, 4), json.raw(", ");
    json.key("Alpha"), json.real(m.Alpha), json.raw(", ");
    json.key("Emission"), json.array(m.Emission, 4), json.raw(", ");
    json.key("Shininess"), json.real(m.Shininess), json.raw(", ");
    json.key("Spare15"), json.real(m.Spare15), json.raw(", ");
    json.key("Spare16"), json.number(m.Spare16), json.raw(", ");
    json.key("TwoSided"), json.number(m.TwoSided), json.raw(", ");
    json.key("Spare18"), json.array(m.Spare18, 3), json.raw(", ");
    json.key("SphereMap"), json.number(m.SphereMap), json.raw(", ");
    json.key("Spare22"), json.array(m.Spare22, 2);
    json.raw("}");
}

// When secondUV is null, six zeros are written. Every face therefore carries a UV2 field and has
// the same shape.
void WriteFace(JsonWriter& json, const FaceInfo& f, const double* secondUV) {
    static constexpr double kNoSecondUV[6] = {};
    json.raw("{");
    json.key("Normal"), json.array(f.Normal, 3), json.raw(", ");
    json.key("Material"), json.number(f.Material), json.raw(", ");
    json.key("Vertex"), json.array(f.Vertex, 3), json.raw(", ");
    json.key("Kind"), json.number(f.Kind), json.raw(", ");
    json.key("KindValue"), json.number(f.KindValue), json.raw(", ");
    json.key("UV"), json.array(f.UV, 6), json.raw(", ");
    json.key("UV2"), json.array(secondUV ? secondUV : kNoSecondUV, 6);
    json.raw("}");
}

// One record a line, so that two dumps compare line by line.
template <typename T, typename WriteOne>
void WriteList(JsonWriter& json, const char* name, const std::vector<T>& items, WriteOne writeOne) {
    // A list always follows an earlier field of the object, so it starts with its own separator.
    json.raw(",\n");
    json.key(name);
    json.raw("[");
    for (size_t i = 0; i < items.size(); ++i) {
        json.raw(i ? ",\n  " : "\n  ");
        writeOne(json, items[i]);
        json.flush(size_t(1) << 20);
    }
    // An empty list is written as "[]" on the key's line.
    json.raw(items.empty() ? "]" : "\n]");
}

}  // namespace

// A failed context ends the command before anything is loaded or written. A failed load still
// dumps whatever the store holds.
int RunDump(const Arguments& args) {
    const LoadArguments load = ParseLoadArguments(args);
    const auto context = MakeContext();
    if (!context) return kExitRaised;
    const LoadOutcome outcome = LoadIntoModel(load);

    const ModelStore& store = outcome.Store();
    JsonWriter json(stdout);
    json.raw("{");
    json.key("result");
    // result has three states. It is null when the outcome holds no result, and only then are
    // "error" and "line" written. Otherwise it is true or false.
    json.raw(!outcome.result ? "null" : *outcome.result ? "true" : "false");
    if (!outcome.result) {
        json.raw(",\n");
        json.key("error");
        json.string(outcome.error);
        json.raw(",\n");
        // A field of its own, so the error's text stays exactly as the library gave it; 0: from no line.
        json.key("line");
        json.number(outcome.errorLine);
    }
    json.raw(",\n");
    json.key("FaceCount"), json.number(store.FaceCount), json.raw(",\n");
    json.key("MaterialCount"), json.number(store.MaterialCount), json.raw(",\n");
    json.key("ModelExtent"), json.number(store.ModelExtent), json.raw(",\n");
    // The three per-axis maxima are gathered into one array so they dump as a single "MaxAbs"
    // field.
    const int32_t maxAbs[3] = {store.MaxAbsX, store.MaxAbsY, store.MaxAbsZ};
    json.key("MaxAbs"), json.array(maxAbs, 3), json.raw(",\n");
    json.key("TextureIds"), json.array(store.TextureIds.data(), store.TextureIds.size());
    WriteList(json, "materials", store.Materials, WriteMaterial);
    WriteList(json, "vertices", store.Vertices, [](JsonWriter& j, const PointInfo& p) {
        const int32_t xyz[3] = {p.X, p.Y, p.Z};
        j.array(xyz, 3);
    });
    // The second coordinates are kept in the order of their triangles: one cursor walks them alongside.
    size_t second = 0;
    // The lambda keeps the `second` cursor by reference across calls, so it advances over the
    // whole list of faces.
    WriteList(json, "faces", store.Faces, [&store, &second](JsonWriter& j, const FaceInfo& f) {
        // The face's index is derived from its address. WriteList passes items[i] by reference
        // into store.Faces, so for the third face the difference is 2.
        const size_t face = static_cast<size_t>(&f - store.Faces.data());
        // The cursor moves only when the current face matches, which requires SecondUVs to be
        // ordered by Face. Example: entries for faces {1, 4}. Face 0 gets zeros, face 1 takes
        // entry 0, faces 2 and 3 get zeros, and face 4 takes entry 1.
        const bool has = second < store.SecondUVs.size() && store.SecondUVs[second].Face == face;
        WriteFace(j, f, has ? store.SecondUVs[second++].UV : nullptr);
    });
    json.raw("}\n");

    // Both the writer's own flush and the stdio flush are checked, so a failed write is reported
    // with errno's text instead of ending with the load's status.
    if (!json.flush() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write the dump: %s\n", kProgram, std::strerror(errno));
        return kExitRaised;
    }
    // The exit status comes from the load outcome only once the whole dump has been written.
    return ExitStatus(outcome);
}

}  // namespace vorlan::tool
