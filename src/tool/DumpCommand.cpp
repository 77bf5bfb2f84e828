// dump: the whole loaded model store as JSON, one record a line.
#include "Commands.h"
#include "JsonWriter.h"
#include "ToolCommon.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vorlan::tool {
namespace {

void WriteMaterial(JsonWriter& json, const MaterialInfo& m) {
    json.raw("{");
    json.key("version"), json.number(m.Version), json.raw(", ");
    json.key("number"), json.number(m.Number), json.raw(", ");
    json.key("texture_number"), json.number(m.TextureNumber), json.raw(", ");
    json.key("ambient"), json.array(m.Ambient, 4), json.raw(", ");
    json.key("diffuse"), json.array(m.Diffuse, 4), json.raw(", ");
    json.key("specular"), json.array(m.Specular, 4), json.raw(", ");
    json.key("alpha"), json.real(m.Alpha), json.raw(", ");
    json.key("emission"), json.array(m.Emission, 4), json.raw(", ");
    json.key("shininess"), json.real(m.Shininess), json.raw(", ");
    json.key("spare15"), json.real(m.Spare15), json.raw(", ");
    json.key("spare16"), json.number(m.Spare16), json.raw(", ");
    json.key("two_sided"), json.number(m.TwoSided), json.raw(", ");
    json.key("spare18"), json.array(m.Spare18, 3), json.raw(", ");
    json.key("sphere_map"), json.number(m.SphereMap), json.raw(", ");
    json.key("spare22"), json.array(m.Spare22, 2);
    json.raw("}");
}

void WriteFace(JsonWriter& json, const FaceInfo& f, const double* secondUV) {
    static constexpr double kNoSecondUV[6] = {};
    json.raw("{");
    json.key("normal"), json.array(f.Normal, 3), json.raw(", ");
    json.key("material"), json.number(f.Material), json.raw(", ");
    json.key("vertex"), json.array(f.Vertex, 3), json.raw(", ");
    json.key("kind"), json.number(f.Kind), json.raw(", ");
    json.key("kind_value"), json.number(f.KindValue), json.raw(", ");
    json.key("uv"), json.array(f.UV, 6), json.raw(", ");
    json.key("uv2"), json.array(secondUV ? secondUV : kNoSecondUV, 6);
    json.raw("}");
}

// One record a line, so that two dumps compare line by line.
template <typename T, typename WriteOne>
void WriteList(JsonWriter& json, const char* name, const std::vector<T>& items, WriteOne writeOne) {
    json.raw(",\n");
    json.key(name);
    json.raw("[");
    for (size_t i = 0; i < items.size(); ++i) {
        json.raw(i ? ",\n  " : "\n  ");
        writeOne(json, items[i]);
        json.flush(size_t(1) << 20);
    }
    json.raw(items.empty() ? "]" : "\n]");
}

}  // namespace

int RunDump(const Arguments& args) {
    const LoadArguments load = ParseLoadArguments(args);
    const ModelInput input(load.file);
    const auto context = MakeContext();
    if (!context) return kExitRaised;
    const LoadOutcome outcome = LoadIntoModel(input, load.textureFolder);

    const ModelStore& store = outcome.Store();
    JsonWriter json(stdout);
    json.raw("{");
    json.key("format"), json.number(kJsonFormat), json.raw(",\n");
    json.key("result");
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
    json.key("face_count"), json.number(store.FaceCount), json.raw(",\n");
    json.key("material_count"), json.number(store.MaterialCount), json.raw(",\n");
    json.key("model_extent"), json.number(store.ModelExtent), json.raw(",\n");
    const int32_t maxAbs[3] = {store.MaxAbsX, store.MaxAbsY, store.MaxAbsZ};
    json.key("max_abs"), json.array(maxAbs, 3), json.raw(",\n");
    json.key("texture_ids"), json.array(store.TextureIds.data(), store.TextureIds.size());
    WriteList(json, "materials", store.Materials, WriteMaterial);
    WriteList(json, "vertices", store.Vertices, [](JsonWriter& j, const PointInfo& p) {
        const int32_t xyz[3] = {p.X, p.Y, p.Z};
        j.array(xyz, 3);
    });
    // The second coordinates are kept in the order of their triangles: one cursor walks them alongside.
    size_t second = 0;
    WriteList(json, "faces", store.Faces, [&store, &second](JsonWriter& j, const FaceInfo& f) {
        const size_t face = static_cast<size_t>(&f - store.Faces.data());
        const bool has = second < store.SecondUVs.size() && store.SecondUVs[second].Face == face;
        WriteFace(j, f, has ? store.SecondUVs[second++].UV : nullptr);
    });
    json.raw("}\n");

    if (!json.flush() || std::fflush(stdout) != 0) {
        Say(std::string("cannot write the dump: ") + std::strerror(errno));
        return kExitRaised;
    }
    return ExitStatus(outcome);
}

}  // namespace vorlan::tool
