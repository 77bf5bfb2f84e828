// Round trips through today's formats: what export writes and import reads back is the model the viewer
// drew, and export of what import made keeps the source's shape.

#include "ConvertTestSupport.h"
#include "HeadlessContext.h"
#include "ImageSupport.h"
#include "ModelRender.h"

#include <gtest/gtest.h>

namespace {

using converttest::RunTool;
using converttest::Sample;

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
    RenderedImage original, roundTrip;
    request.ModelFile = Sample(c.sample);
    ASSERT_TRUE(RenderModel(context, request, original));
    request.ModelFile = back;
    ASSERT_TRUE(RenderModel(context, request, roundTrip));

    RenderedImage difference;
    const imagetest::Difference d = imagetest::Compare(roundTrip, original, kTolerance, &difference);
    const double share = double(d.PixelsBeyondTolerance) / double(d.Pixels);
    if (share > kMaxShareBeyond) {
        const std::string folder = std::string(VORLAN_BINARY_DIR) + "/render-failures";
        std::filesystem::create_directories(folder);
        const std::string stem = folder + "/roundtrip-" + std::filesystem::path(c.sample).stem().string() +
                                 (c.transparency ? "-transparent" : "");
        std::string error;
        WritePNG(stem + "-original.png", original, false, error);
        WritePNG(stem + "-roundtrip.png", roundTrip, false, error);
        WritePNG(stem + "-difference.png", difference, false, error);
        ADD_FAILURE() << d.PixelsBeyondTolerance << " of " << d.Pixels << " pixels differ by more than " << kTolerance
                      << " levels (largest difference " << d.MaxChannelDifference << "); pictures: " << stem << "-*.png";
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, RenderRoundTripTest,
                         ::testing::Values(RenderCase{"cube.bod", false}, RenderCase{"pyramid.bod", false},
                                           RenderCase{"pyramid.bod", true}, RenderCase{"house.bod", false},
                                           RenderCase{"house.bod", true}, RenderCase{"ship.pbd", false},
                                           RenderCase{"ship.pbd", true}),
                         [](const ::testing::TestParamInfo<RenderCase>& info) {
                             std::string name = std::string(info.param.sample) + (info.param.transparency ? "_transparent" : "");
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
