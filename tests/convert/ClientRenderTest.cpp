// A real glTF client draws the export as `render` draws the model: f3d renders the exported .glb of each
// sample under Xvfb from render's first view (its eye, distance and angle of view), lit by one white light
// from the eye (the viewer's light), and the mean colour of the model's pixels is compared with render's. The
// colour factors are the linear values of the stored display colours.

#include "Colours.h"
#include "ConvertTestSupport.h"
#include "DrawnModel.h"
#include "ImageSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

using converttest::RunProgram;
using converttest::RunTool;
using converttest::Sample;
using json = nlohmann::json;

// Euclidean distance of the mean colours, in 0-255 levels, measured 16 to 34 over the samples: the client
// shades in linear light with a Fresnel term, the viewer in display values with its constant ambient share.
constexpr double kMaxMeanDistance = 40;

// render's first view: the eye's direction from the centre as the scene starts, 30 units away (the view
// distance 20 and the projection's shift of 10), seeing 2 atan(1/4) = 28.07 degrees from top to bottom.
constexpr double kEye[3] = {-0.279933, 0.576884, 0.775324};
constexpr double kEyeDistance = 30;

// The .glb with one directional light along the view added (KHR_lights_punctual). f3d's physically based
// shading divides by pi, so a light of intensity pi lights a surface facing it as the viewer's light of 1 does.
std::string WithHeadlight(const std::string& glb) {
    uint32_t jsonLength = 0;
    std::memcpy(&jsonLength, glb.data() + 12, 4);
    json gltf = json::parse(glb.substr(20, jsonLength));
    gltf["extensionsUsed"].push_back("KHR_lights_punctual");
    gltf["extensions"]["KHR_lights_punctual"]["lights"] =
        json::array({{{"type", "directional"}, {"intensity", std::numbers::pi}}});
    // A directional light shines along its node's -Z: turn +Z onto the eye's direction.
    const double axis[2] = {-kEye[1], kEye[0]}, length = std::hypot(axis[0], axis[1]);
    const double half = std::acos(kEye[2]) / 2;
    gltf["nodes"].push_back(
        {{"rotation", {axis[0] / length * std::sin(half), axis[1] / length * std::sin(half), 0, std::cos(half)}},
         {"extensions", {{"KHR_lights_punctual", {{"light", 0}}}}}});
    gltf["scenes"][0]["nodes"].push_back(gltf["nodes"].size() - 1);
    std::string text = gltf.dump();
    text.append((4 - text.size() % 4) % 4, ' ');
    std::string out = glb.substr(0, 12);
    const auto length32 = static_cast<uint32_t>(text.size());
    out.append(reinterpret_cast<const char*>(&length32), 4).append("JSON").append(text);
    out.append(glb.substr(20 + jsonLength));
    const auto total = static_cast<uint32_t>(out.size());
    std::memcpy(out.data() + 8, &total, 4);
    return out;
}

std::array<double, 3> MeanOfDrawn(const vorlan::RenderedImage& image) {
    std::array<double, 3> sum{};
    size_t count = 0;
    for (size_t p = 0; p < image.Rgba.size(); p += 4) {
        if (image.Rgba[p + 3] < 255) continue;
        for (size_t c = 0; c < 3; ++c) sum[c] += image.Rgba[p + c];
        ++count;
    }
    for (double& s : sum) s /= double(std::max<size_t>(count, 1));
    return sum;
}

class ClientRenderTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ClientRenderTest, F3dShowsTheExportAsRenderShowsTheModel) {
    const std::string model = *GetParam() ? Sample(GetParam()) : "";
    testsupport::TempDir dir;
    std::vector<std::string> exportArgs = {"export", dir.file("m.glb")};
    if (!model.empty()) exportArgs.insert(exportArgs.begin() + 1, model);
    ASSERT_EQ(RunTool(exportArgs).status, 0);

    // The base colour factors are the stored colours made linear.
    vorlan::convert::DrawnModel drawn;
    if (model.empty())
        drawn = vorlan::convert::BuiltInDrawnModel();
    else
        ASSERT_TRUE(vorlan::convert::LoadDrawnModel(model, Sample(""), drawn));
    const std::string glb = testsupport::ReadFile(dir.file("m.glb"));
    uint32_t jsonLength = 0;
    std::memcpy(&jsonLength, glb.data() + 12, 4);
    const json gltf = json::parse(glb.substr(20, jsonLength));
    EXPECT_FALSE(gltf.contains("extensionsUsed")) << gltf["extensionsUsed"];
    for (const json& material : gltf["materials"]) {
        const std::string name = material["name"];
        for (const vorlan::convert::DrawnMaterial& m : drawn.Materials) {
            if (m.Name != name) continue;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(material["pbrMetallicRoughness"]["baseColorFactor"][size_t(c)].get<double>(),
                            vorlan::convert::LinearFromDisplay(std::clamp(m.Diffuse[c], 0.0f, 1.0f)), 1e-6)
                    << name;
        }
    }

    ASSERT_TRUE(testsupport::WriteFile(dir.file("lit.glb"), WithHeadlight(glb)));
    std::vector<std::string> renderArgs = {"render", "-o",     dir.file("render.png"), "--alpha", "--texture",
                                           "--size", "400x300"};
    if (!model.empty()) renderArgs.insert(renderArgs.begin() + 1, model);
    ASSERT_EQ(RunTool(renderArgs).status, 0);
    const std::string eye = std::to_string(kEye[0] * kEyeDistance) + "," + std::to_string(kEye[1] * kEyeDistance) +
                            "," + std::to_string(kEye[2] * kEyeDistance);
    const auto f3d = RunProgram(
        "/usr/bin/xvfb-run",
        {"-a", "f3d", dir.file("lit.glb"), "--output=" + dir.file("f3d.png"), "--no-background", "--resolution=400,300",
         "--dry-run", "--camera-position=" + eye, "--camera-focal-point=0,0,0", "--camera-view-angle=28.07"});
    ASSERT_EQ(f3d.status, 0) << f3d.err;

    vorlan::RenderedImage ours, client;
    ASSERT_TRUE(imagetest::ReadPNG(dir.file("render.png"), ours));
    ASSERT_TRUE(imagetest::ReadPNG(dir.file("f3d.png"), client));
    const auto a = MeanOfDrawn(ours), b = MeanOfDrawn(client);
    const double distance = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    EXPECT_LT(distance, kMaxMeanDistance)
        << "render " << a[0] << "," << a[1] << "," << a[2] << "  f3d " << b[0] << "," << b[1] << "," << b[2];
    RecordProperty("MeanColourDistance", std::to_string(distance));
}

INSTANTIATE_TEST_SUITE_P(Samples, ClientRenderTest,
                         ::testing::Values("", "cube.bod", "house.bod", "pyramid.bod", "ship.bod"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = *info.param ? info.param : "builtin";
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
