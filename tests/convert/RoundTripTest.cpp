// Round trips through today's formats: what export writes and import reads back is the model the viewer
// drew, and export of what import made keeps the source's shape.

#include "ConvertTestSupport.h"
#include "DrawnModel.h"
#include "HeadlessContext.h"
#include "ImageSupport.h"
#include "ModelRender.h"
#include "SceneSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

using namespace vorlan;

namespace {

using converttest::Fixture;
using converttest::ReadScene;
using converttest::RunTool;
using converttest::Sample;
using vorlan::convert::DrawnMaterial;
using vorlan::convert::DrawnModel;

// A model as the viewer draws it ("" is the built-in model), read by the viewer's own parser.
DrawnModel Load(const std::string& file) {
    if (file.empty()) return vorlan::convert::BuiltInDrawnModel();
    DrawnModel drawn;
    const std::string folder = std::filesystem::path(file).parent_path().string() + "/";
    if (!vorlan::convert::LoadDrawnModel(file, folder, drawn)) throw std::runtime_error("refused: " + file);
    return drawn;
}

// The triangles of each look, the looks in the order of their first triangle, the triangles in file order.
std::vector<std::pair<uint32_t, std::vector<size_t>>> Groups(const DrawnModel& model) {
    std::vector<std::pair<uint32_t, std::vector<size_t>>> groups;
    for (size_t t = 0; t < model.TriangleCount(); ++t) {
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == model.MaterialOf[t]; });
        if (group == groups.end()) group = groups.insert(groups.end(), {model.MaterialOf[t], {}});
        group->second.push_back(t);
    }
    return groups;
}

void ExpectColour(const float* actual, const float* expected, const char* what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], 0.5 / 255 + 1e-4) << what << " " << c;
}

float Mean(const float* c) { return (c[0] + c[1] + c[2]) / 3; }

struct ModelFormat {
    const char* model;  // in samples/, or "" for the built-in model
    const char* extension;
};
void PrintTo(const ModelFormat& c, std::ostream* os) { *os << (*c.model ? c.model : "built-in") << " " << c.extension; }

class ImportOfExportTest : public ::testing::TestWithParam<ModelFormat> {};

// import(export(model)): the same triangles, each corner within one quantisation step of where the viewer drew
// it, drawn with the same materials and the same texture bytes. OBJ keeps every drawn property of a material;
// glTF keeps the base colour, the emission and the opacity (its colours linear, made display values again).
TEST_P(ImportOfExportTest, GivesTheDrawnModelBack) {
    const ModelFormat& c = GetParam();
    testsupport::TempDir dir;
    const std::string exported = dir.file(std::string("m") + c.extension), back = dir.file("back/m.bod");
    std::filesystem::create_directories(dir.file("back"));
    std::vector<std::string> exportArgs = {"export", exported};
    if (*c.model) exportArgs.insert(exportArgs.begin() + 1, Sample(c.model));
    ASSERT_EQ(RunTool(exportArgs).status, 0);
    const auto imported = RunTool({"import", exported, back});
    ASSERT_EQ(imported.status, 0) << imported.err;

    const DrawnModel sample = Load(*c.model ? Sample(c.model) : ""), roundTrip = Load(back);
    ASSERT_EQ(roundTrip.TriangleCount(), sample.TriangleCount());
    const auto before = Groups(sample), after = Groups(roundTrip);
    ASSERT_EQ(after.size(), before.size());
    const bool obj = std::string(c.extension) == ".obj";
    const double step = 7.0 / 8388607.0;
    for (size_t g = 0; g < before.size(); ++g) {
        const DrawnMaterial& a = sample.Materials[before[g].first];
        const DrawnMaterial& b = roundTrip.Materials[after[g].first];
        SCOPED_TRACE(a.Name);
        ExpectColour(b.Diffuse, a.Diffuse, "diffuse");
        // glTF writes emission below the viewer's constant 40/255 (a negative emission number) as none, and it
        // comes back as that constant.
        const double emission = obj ? Mean(a.Emission) : std::max<double>(Mean(a.Emission), 40.0 / 255);
        EXPECT_NEAR(Mean(b.Emission), emission, 0.5 / 255 + 1e-4);
        EXPECT_NEAR(b.Opacity, a.Opacity, 0.5 / 255);
        EXPECT_EQ(b.Transparent(), a.Transparent());
        if (obj) {
            ExpectColour(b.Ambient, a.Ambient, "ambient");
            ExpectColour(b.Specular, a.Specular, "specular");
            EXPECT_EQ(b.Shininess, a.Shininess);
            EXPECT_EQ(b.SphereMapped, a.SphereMapped);
        }
        // The same picture; a look without one gets a white pixel, which the viewer's modulation leaves as it
        // was, where a slot without a file would be grey.
        ASSERT_GE(b.Texture, 0);
        const auto& texture = roundTrip.Textures[static_cast<size_t>(b.Texture)];
        if (a.Texture >= 0) {
            EXPECT_EQ(texture.Jpeg, sample.Textures[static_cast<size_t>(a.Texture)].Jpeg);
        } else {
            EXPECT_TRUE(texture.Width == 1 && texture.Height == 1);
        }

        ASSERT_EQ(after[g].second.size(), before[g].second.size());
        for (size_t i = 0; i < before[g].second.size(); ++i) {
            const size_t ta = before[g].second[i], tb = after[g].second[i];
            for (int k = 0; k < 9; ++k)
                ASSERT_NEAR(roundTrip.Positions[tb * 9 + k], sample.Positions[ta * 9 + k], step)
                    << "triangle " << ta << " coordinate " << k;
            if (a.Texture < 0) continue;
            for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(roundTrip.TexCoords[tb * 6 + k], sample.TexCoords[ta * 6 + k]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ImportOfExportTest,
                         ::testing::Values(ModelFormat{"", ".obj"}, ModelFormat{"cube.bod", ".obj"},
                                           ModelFormat{"pyramid.bod", ".obj"}, ModelFormat{"house.bod", ".obj"},
                                           ModelFormat{"ship.pbd", ".obj"}, ModelFormat{"", ".glb"},
                                           ModelFormat{"cube.bod", ".glb"}, ModelFormat{"pyramid.bod", ".glb"},
                                           ModelFormat{"house.bod", ".glb"}, ModelFormat{"ship.pbd", ".glb"}),
                         [](const ::testing::TestParamInfo<ModelFormat>& info) {
                             std::string name =
                                 std::string(*info.param.model ? info.param.model : "builtin") + info.param.extension;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// export(import(x)) for an OBJ and a glTF source: every triangle, and the source's box at the viewer's scale
// (the largest coordinate drawn at 7), neither mirrored nor turned.
TEST(ExportOfImportTest, KeepsTheTrianglesAndTheBox) {
    for (const char* source : {"crate.obj", "prism.gltf"}) {
        for (const char* ext : {".obj", ".glb"}) {
            SCOPED_TRACE(std::string(source) + " -> " + ext);
            testsupport::TempDir dir;
            ASSERT_EQ(RunTool({"import", Fixture(source), dir.file("m.bod")}).status, 0);
            const std::string exported = dir.file(std::string("m") + ext);
            ASSERT_EQ(RunTool({"export", dir.file("m.bod"), exported}).status, 0);

            const ReadScene fixture(Fixture(source)), result(exported);
            EXPECT_EQ(result.Triangles(), fixture.Triangles());
            aiVector3D low, high, resultLow, resultHigh;
            fixture.Box(low, high);
            result.Box(resultLow, resultHigh);
            const float largest = std::max({-low.x, -low.y, -low.z, high.x, high.y, high.z});
            const float scale = 7.0f / largest;
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(resultLow[i], low[i] * scale, 2e-6) << "axis " << i;
                EXPECT_NEAR(resultHigh[i], high[i] * scale, 2e-6) << "axis " << i;
            }
        }
    }
}

// The tolerance of the baseline-image tests.
constexpr int kTolerance = 8;
constexpr double kMaxShareBeyond = 0.005;

struct RenderCase {
    const char* sample;
    bool transparency;
};
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.sample << (c.transparency ? " transparent" : ""); }

class RenderRoundTripTest : public ::testing::TestWithParam<RenderCase> {};

// import(export(sample as .obj)) draws as the sample does, textures on: the material file keeps every colour,
// the shininess, the opacity and the sphere map, and the texture files go across unchanged.
TEST_P(RenderRoundTripTest, ObjRoundTripDrawsLikeTheSample) {
    const RenderCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string obj = dir.file("exported/model.obj"), back = dir.file("back/model.bod");
    std::filesystem::create_directories(dir.file("exported"));
    std::filesystem::create_directories(dir.file("back"));
    ASSERT_EQ(RunTool({"export", Sample(c.sample), obj}).status, 0);
    const auto imported = RunTool({"import", obj, back});
    ASSERT_EQ(imported.status, 0) << imported.err;

    HeadlessContext context;
    RenderRequest request;
    request.Width = 320;
    request.Height = 240;
    request.View.UseTextures = true;
    request.View.Transp = c.transparency;
    RenderedImage sample, roundTrip;
    request.ModelFile = Sample(c.sample);
    ASSERT_TRUE(RenderModel(context, request, sample));
    request.ModelFile = back;
    ASSERT_TRUE(RenderModel(context, request, roundTrip));

    RenderedImage difference;
    const imagetest::Difference d = imagetest::Compare(roundTrip, sample, kTolerance, &difference);
    const double share = double(d.PixelsBeyondTolerance) / double(d.Pixels);
    if (share > kMaxShareBeyond) {
        const std::string folder = std::string(VORLAN_BINARY_DIR) + "/render-failures";
        std::filesystem::create_directories(folder);
        const std::string stem = folder + "/roundtrip-" + std::filesystem::path(c.sample).stem().string() +
                                 (c.transparency ? "-transparent" : "");
        std::string error;
        WritePNG(stem + "-sample.png", sample, false, error);
        WritePNG(stem + "-roundtrip.png", roundTrip, false, error);
        WritePNG(stem + "-difference.png", difference, false, error);
        ADD_FAILURE() << d.PixelsBeyondTolerance << " of " << d.Pixels << " pixels differ by more than " << kTolerance
                      << " levels (largest difference " << d.MaxChannelDifference << "); pictures: " << stem
                      << "-*.png";
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, RenderRoundTripTest,
                         ::testing::Values(RenderCase{"cube.bod", false}, RenderCase{"pyramid.bod", false},
                                           RenderCase{"pyramid.bod", true}, RenderCase{"house.bod", false},
                                           RenderCase{"house.bod", true}, RenderCase{"ship.pbd", false},
                                           RenderCase{"ship.pbd", true}),
                         [](const ::testing::TestParamInfo<RenderCase>& info) {
                             std::string name =
                                 std::string(info.param.sample) + (info.param.transparency ? "_transparent" : "");
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
