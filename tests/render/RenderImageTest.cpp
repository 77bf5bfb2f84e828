// Image tests: the built-in model and every sample drawn through RenderModel (the code of `vorlan-model
// render`) and compared with reviewed baseline pictures.
//
// Mesa's software rasteriser differs slightly between versions, so a channel may differ by a few levels and a
// small share of pixels (edges, mostly) may differ more. On a failure the actual picture and a difference
// picture (red: beyond the tolerance, yellow: within it) are written under the build folder.
//
// After a deliberate change of the drawing, VORLAN_UPDATE_BASELINES=1 test_render rewrites the baselines;
// look at every one of them before committing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/resource.h>
#include <filesystem>
#include <string>

#include "BODLoader.h"
#include "HeadlessContext.h"
#include "ImageSupport.h"
#include "ModelRender.h"
#include "TestSupport.h"

using namespace vorlan;

namespace {

constexpr int kTolerance = 8;               // levels per channel
constexpr double kMaxShareBeyond = 0.005;   // of all pixels
constexpr int kWidth = 320, kHeight = 240;  // small pictures keep the baselines small and the tests quick

struct ImageCase {
    const char* name;   // the baseline's file name without ".png"
    const char* model;  // in samples/; "" for the built-in model
    void (*configure)(RenderRequest&);
};
// Test listings show the case's name, not its bytes.
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

std::string Sample(const char* name) { return std::string(VORLAN_SAMPLES) + "/" + name; }

const ImageCase kCases[] = {
    {"builtin", "", [](RenderRequest&) {}},
    {"builtin-lines", "", [](RenderRequest& r) { r.ModelType = "Lines"; }},
    {"builtin-points-far", "",
     [](RenderRequest& r) {
         r.ModelType = "Points";
         r.ViewDistance = 25;
     }},
    {"builtin-grey-glow", "",
     [](RenderRequest& r) {
         r.View.MaterialColor = false;
         r.View.Lights = true;
         r.BackgroundColor = 0x302010;
     }},
    {"cube", "cube.bod", [](RenderRequest&) {}},
    {"cube-textured-turned", "cube.bod",
     [](RenderRequest& r) {
         r.View.UseTextures = true;
         r.Turn = true;
         r.TurnX = -50;
         r.TurnY = 30;
     }},
    {"pyramid-textured-transparent", "pyramid.bod",
     [](RenderRequest& r) {
         r.View.UseTextures = true;
         r.View.Transp = true;
     }},
    {"house", "house.bod", [](RenderRequest&) {}},
    {"house-textured-transparent", "house.bod",
     [](RenderRequest& r) {
         r.View.UseTextures = true;
         r.View.Transp = true;
     }},
    // From the middle of the house: the inside faces, lit from behind, show their emission only.
    {"house-inside-textured-turned", "house.bod",
     [](RenderRequest& r) {
         r.View.UseTextures = true;
         r.View.ViewPosition = false;
         r.Turn = true;
         r.TurnX = -300;
         r.TurnY = 60;
     }},
    {"ship-textured-transparent", "ship.pbd",
     [](RenderRequest& r) {
         r.View.UseTextures = true;
         r.View.Transp = true;
     }},
    // The packed copy and the text must give the same picture.
    {"ship-textured-transparent", "ship.bod",
     [](RenderRequest& r) {
         r.View.UseTextures = true;
         r.View.Transp = true;
     }},
    {"ship-glow-near", "ship.bod",
     [](RenderRequest& r) {
         r.View.Lights = true;
         r.ViewDistance = 12;
         r.BackgroundColor = 0x000000;
     }},
};

class RenderImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(RenderImageTest, MatchesBaseline) {
    const ImageCase& c = GetParam();
    RenderRequest request;
    request.Width = kWidth;
    request.Height = kHeight;
    if (*c.model) request.ModelFile = Sample(c.model);
    c.configure(request);

    HeadlessContext context;
    RenderedImage actual;
    ASSERT_TRUE(RenderModel(context, request, actual));

    const std::string baseline = std::string(VORLAN_BASELINES) + "/" + c.name + ".png";
    std::string error;
    if (std::getenv("VORLAN_UPDATE_BASELINES")) {
        ASSERT_TRUE(WritePNG(baseline, actual, false, error)) << error;
        GTEST_SKIP() << "baseline rewritten: " << baseline;
    }

    RenderedImage expected;
    ASSERT_TRUE(imagetest::ReadPNG(baseline, expected)) << "no baseline " << baseline;
    ASSERT_EQ(expected.Width, actual.Width);
    ASSERT_EQ(expected.Height, actual.Height);

    RenderedImage difference;
    const imagetest::Difference d = imagetest::Compare(actual, expected, kTolerance, &difference);
    const double share = double(d.PixelsBeyondTolerance) / double(d.Pixels);
    if (share > kMaxShareBeyond) {
        const std::string folder = std::string(VORLAN_BINARY_DIR) + "/render-failures";
        std::filesystem::create_directories(folder);
        const std::string stem = folder + "/" + c.name + "-" + std::filesystem::path(c.model).stem().string();
        WritePNG(stem + "-actual.png", actual, false, error);
        WritePNG(stem + "-difference.png", difference, false, error);
        ADD_FAILURE() << d.PixelsBeyondTolerance << " of " << d.Pixels << " pixels differ by more than " << kTolerance
                      << " levels (largest difference " << d.MaxChannelDifference << ")\n  baseline:   " << baseline
                      << "\n  actual:     " << stem << "-actual.png\n  difference: " << stem << "-difference.png";
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, RenderImageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ImageCase>& info) {
                             std::string name = std::string(info.param.name) + "_" + info.param.model;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// `render` and `thumbnail` draw from vertex arrays, the window calls a display list: every sample under every
// set of options must give the same pixels both ways (and, drawn twice in one context, the same state).
TEST(RenderModelTest, ArraysDrawThePixelsOfTheList) {
    const char* const models[] = {"", "cube.bod", "pyramid.bod", "house.bod", "ship.pbd"};
    const struct {
        const char* name;
        void (*configure)(RenderRequest&);
    } options[] = {
        {"plain", [](RenderRequest&) {}},
        {"textured", [](RenderRequest& r) { r.View.UseTextures = true; }},
        {"textured transparent",
         [](RenderRequest& r) {
             r.View.UseTextures = true;
             r.View.Transp = true;
         }},
        {"glow grey",
         [](RenderRequest& r) {
             r.View.Lights = true;
             r.View.MaterialColor = false;
         }},
        {"glow transparent textured",
         [](RenderRequest& r) {
             r.View.Lights = true;
             r.View.Transp = true;
             r.View.UseTextures = true;
         }},
        {"lines", [](RenderRequest& r) { r.ModelType = "Lines"; }},
        {"points", [](RenderRequest& r) { r.ModelType = "Points"; }},
        {"inside turned textured",
         [](RenderRequest& r) {
             r.View.ViewPosition = false;
             r.View.UseTextures = true;
             r.Turn = true;
             r.TurnX = -300;
             r.TurnY = 60;
         }},
        {"centred transparent background",
         [](RenderRequest& r) {
             r.CenterModel = true;
             r.TransparentBackground = true;
             r.View.UseTextures = true;
         }},
    };
    HeadlessContext context;
    for (const char* model : models)
        for (const auto& option : options) {
            SCOPED_TRACE(std::string(*model ? model : "built-in") + ", " + option.name);
            RenderRequest request;
            request.Width = 160;
            request.Height = 120;
            if (*model) request.ModelFile = Sample(model);
            option.configure(request);
            RenderedImage arrays, list;
            ASSERT_TRUE(RenderModel(context, request, arrays));
            request.DrawWithList = true;
            ASSERT_TRUE(RenderModel(context, request, list));
            ASSERT_EQ(arrays.Rgba.size(), list.Rgba.size());
            EXPECT_TRUE(arrays.Rgba == list.Rgba)
                << imagetest::Compare(arrays, list, 0, nullptr).PixelsBeyondTolerance << " pixels differ";
        }
}

// Drawing one model must leave nothing behind that changes the next picture: the built-in model drawn after
// a textured, see-through, glowing sample in the same context is the built-in model drawn first.
TEST(RenderModelTest, PicturesDoNotDependOnWhatWasDrawnBefore) {
    HeadlessContext context;
    RenderRequest builtIn;
    builtIn.Width = 160;
    builtIn.Height = 120;
    builtIn.View.UseTextures = true;
    RenderedImage first, after;
    ASSERT_TRUE(RenderModel(context, builtIn, first));

    RenderRequest other = builtIn;
    other.ModelFile = Sample("house.bod");
    other.View.Transp = true;
    other.View.Lights = true;
    other.ModelType = "Lines";
    RenderedImage ignored;
    ASSERT_TRUE(RenderModel(context, other, ignored));

    ASSERT_TRUE(RenderModel(context, builtIn, after));
    EXPECT_EQ(first.Rgba, after.Rgba);
}

// Centring works on the drawn (mirrored) coordinates of every corner, so the extremes of 32-bit coordinates
// must be centred as well as any other: X = -2147483648 is drawn at +2147483648 times the scale.
TEST(RenderModelTest, CentringHoldsForTheExtremesOfTheCoordinates) {
    const struct {
        const char* name;
        const char* vertices;
    } cases[] = {
        {"smallest X", "-2147483648;-1000000000;0;\n-1147483648;-1000000000;0;\n-2147483648;1000000000;0;\n"},
        {"largest X", "2147483647;-1000000000;0;\n1147483647;-1000000000;0;\n2147483647;1000000000;0;\n"},
    };
    testsupport::TempDir dir;
    HeadlessContext context;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string model =
            std::string("MATERIAL:0;3;100;100;100;200;200;200;0;0;0;\n3;\n") + c.vertices + "-1;-1;-1;\n0;0;1;2;-1;\n";
        ASSERT_TRUE(testsupport::WriteFile(dir.file("extreme.bod"), model));
        RenderRequest request;
        request.ModelFile = dir.file("extreme.bod");
        request.Width = request.Height = 64;
        request.TransparentBackground = true;
        request.CenterModel = true;
        RenderedImage image;
        ASSERT_TRUE(RenderModel(context, request, image));
        const imagetest::Box box = imagetest::DrawnBox(image);
        ASSERT_FALSE(box.empty()) << "nothing drawn";
        EXPECT_NEAR(box.centreX(), 31.5, 64 * 0.1);
        EXPECT_NEAR(box.centreY(), 31.5, 64 * 0.1);
        EXPECT_GT(box.Right - box.Left, 64 / 3) << "model drawn too small";
    }
}

TEST(RenderModelTest, RefusedFileGivesNoPictureAndRaisedErrorsPassThrough) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.file("refused.bod"), "// VERSION 2\n1;\n0;0;0;\n-1;-1;-1;\n"));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("bad.bod"), "1;\n0;x;0;\n"));
    HeadlessContext context;
    RenderRequest request;
    request.Width = 32;
    request.Height = 32;
    RenderedImage image;
    request.ModelFile = dir.file("refused.bod");
    EXPECT_FALSE(RenderModel(context, request, image));
    EXPECT_TRUE(image.Rgba.empty());
    request.ModelFile = dir.file("bad.bod");
    EXPECT_THROW(RenderModel(context, request, image), ConversionError);
    request.ModelFile = dir.file("absent.bod");
    EXPECT_THROW(RenderModel(context, request, image), FileOpenError);
}

// A texture that is there but cannot be decoded fails the load, as in the viewer, unless the request
// tolerates it (thumbnails): then it is drawn like a missing one.
TEST(RenderModelTest, UndecodableTextureIsGreyOnlyWhenTolerated) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.file("cube.bod"), testsupport::ReadFile(Sample("cube.bod"))));
    HeadlessContext context;
    RenderRequest request;
    request.Width = 64;
    request.Height = 48;
    request.View.UseTextures = true;
    request.ModelFile = dir.file("cube.bod");
    RenderedImage missing, broken;
    ASSERT_TRUE(RenderModel(context, request, missing));

    ASSERT_TRUE(testsupport::WriteFile(dir.file("10.jpg"), "not a picture"));
    EXPECT_THROW(RenderModel(context, request, broken), TextureError);
    request.TolerateBadTextures = true;
    ASSERT_TRUE(RenderModel(context, request, broken));
    EXPECT_EQ(missing.Rgba, broken.Rgba);
    // Tolerance belongs to that request alone.
    request.TolerateBadTextures = false;
    EXPECT_THROW(RenderModel(context, request, broken), TextureError);
}

TEST(WritePNGTest, RoundTripsRgbAndRgba) {
    RenderedImage image;
    image.Width = 3;
    image.Height = 2;
    image.Rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    testsupport::TempDir dir;
    std::string error;
    RenderedImage back;

    ASSERT_TRUE(WritePNG(dir.file("rgba.png"), image, true, error)) << error;
    ASSERT_TRUE(imagetest::ReadPNG(dir.file("rgba.png"), back));
    EXPECT_EQ(back.Rgba, image.Rgba);

    ASSERT_TRUE(WritePNG(dir.file("rgb.png"), image, false, error)) << error;
    ASSERT_TRUE(imagetest::ReadPNG(dir.file("rgb.png"), back));
    ASSERT_EQ(back.Rgba.size(), image.Rgba.size());
    for (size_t i = 0; i < image.Rgba.size(); ++i)
        EXPECT_EQ(back.Rgba[i], i % 4 == 3 ? 255 : image.Rgba[i]) << "byte " << i;
}

TEST(WritePNGTest, FailureLeavesNoFileBehind) {
    testsupport::TempDir dir;
    RenderedImage image;
    image.Width = image.Height = 1;
    image.Rgba = {1, 2, 3, 4};
    std::string error;
    EXPECT_FALSE(WritePNG(dir.file("missing-folder/out.png"), image, false, error));
    EXPECT_NE(error.find("out.png"), std::string::npos) << error;

    // A picture that cannot be put in place (a folder has the name) leaves no temporary file behind.
    std::filesystem::create_directory(dir.file("taken.png"));
    EXPECT_FALSE(WritePNG(dir.file("taken.png"), image, false, error));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken.png")));
}

// A thumbnailer that is killed while it writes (a file-size limit ends it here, as a file manager's timeout
// would) leaves no temporary picture behind: the file has no name until it is complete.
TEST(WritePNGTest, KilledWhileWritingLeavesNothing) {
    testsupport::TempDir dir;
    RenderedImage image;
    image.Width = image.Height = 16;
    image.Rgba.assign(size_t(16) * 16 * 4, 200);
    const int status = testsupport::RunInChild([&] {
        const rlimit limit{16, 16};  // the signature fits, the first chunk does not: SIGXFSZ
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        WritePNG(dir.file("out.png"), image, true, error);
        return 0;
    });
    EXPECT_EQ(status, -1) << "the writer was not stopped";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

}  // namespace
