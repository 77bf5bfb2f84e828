// `vorlan-model render` run as a user runs it: its options reach the renderer, and its exit statuses and
// output file follow the load.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HeadlessContext.h"
#include "ImageSupport.h"
#include "ModelRender.h"
#include "TestSupport.h"

using namespace vorlan;

namespace {

// Joins a name onto the samples folder; nothing checks that the file is there.
std::string Sample(const char* name) { return std::string(VORLAN_SAMPLES) + "/" + name; }

// Runs the tool with "render" before the arguments and PATH cut to the system folders, keeping
// only the exit status.
int RenderCommand(std::vector<std::string> args) {
    args.insert(args.begin(), {VORLAN_MODEL_TOOL, "render"});
    return testsupport::RunProgram(args, {"PATH=/usr/bin:/bin"}, true).exitStatus;
}

struct OptionCase {
    const char* name;
    std::vector<std::string> args;  // besides -o
    // Applied to a default request, so it sets only the fields the arguments change.
    void (*configure)(RenderRequest&);
};
// Test listings show the case's name, not its bytes.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

// Each option as the command line writes it and the request it stands for: the command's picture must be
// the renderer's own for that request.
const OptionCase kOptionCases[] = {
    {"defaults", {}, [](RenderRequest&) {}},
    {"outside",
     {Sample("house.bod"), "--size", "96x64", "--texture", "--transparency", "--glow", "--no-material-color", "--mode",
      "lines", "--background", "0x203040", "--turn", "-40,25", "--distance", "12.5"},
     [](RenderRequest& r) {
         // Options written without "=" take the next argument as their value; "--mode lines"
         // becomes "Lines", and "--turn -40,25" sets Turn as well as both angles.
         r.ModelFile = Sample("house.bod");
         r.Width = 96, r.Height = 64;
         r.View.UseTextures = r.View.Transp = r.View.Lights = true;
         r.View.MaterialColor = false;
         r.ModelType = "Lines";
         r.BackgroundColor = 0x203040;
         r.Turn = true, r.TurnX = -40, r.TurnY = 25;
         r.ViewDistance = 12.5f;
     }},
    {"inside-packed-textures-elsewhere",
     {"--inside", "--turn=30,-10", "--size=80x80", "--mode=points", "--texture", "--textures", VORLAN_SAMPLES, "--",
      "ship.pbd"},
     [](RenderRequest& r) {
         // The "--" ends the options, so ship.pbd is the model; --textures names the folder
         // without a final slash, yet the request holds it with one.
         r.ModelFile = "ship.pbd";
         r.TextureFolder = std::string(VORLAN_SAMPLES) + "/";
         r.Width = r.Height = 80;
         // Of these cases only --inside clears ViewPosition.
         r.View.ViewPosition = false;
         r.View.UseTextures = true;
         r.ModelType = "Points";
         r.Turn = true, r.TurnX = 30, r.TurnY = -10;
     }},
};

class RenderOptionTest : public ::testing::TestWithParam<OptionCase> {};

// The command runs first and the same request is then drawn in this process; both results are
// asserted only after both have run, and with tolerance 0 the pictures must match pixel for pixel.
TEST_P(RenderOptionTest, CommandDrawsWhatTheRequestDraws) {
    const OptionCase& c = GetParam();
    testsupport::TempDir dir;
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"-o", dir.file("out.png")});
    // A relative model name is taken from the samples folder, as the request below is drawn there too.
    const testsupport::ScopedWorkingDirectory samples(VORLAN_SAMPLES);
    const int status = RenderCommand(args);
    RenderRequest request;
    c.configure(request);
    HeadlessContext context;
    RenderedImage expected;
    const bool drawn = RenderModel(context, request, expected);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(drawn);

    RenderedImage actual;
    ASSERT_TRUE(imagetest::ReadPNG(dir.file("out.png"), actual));
    // Sizes are checked before Compare, which indexes both pictures by the actual one's size.
    ASSERT_EQ(actual.Width, request.Width);
    ASSERT_EQ(actual.Height, request.Height);
    EXPECT_EQ(imagetest::Compare(actual, expected, 0).PixelsBeyondTolerance, 0u);
}

// Test names allow no dashes, so each becomes an underscore, as in
// inside_packed_textures_elsewhere.
INSTANTIATE_TEST_SUITE_P(Options, RenderOptionTest, ::testing::ValuesIn(kOptionCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (ch == '-') ch = '_';
    return name;
});

// Status 1 follows an absent or broken model or an output that cannot be written, 2 the refused
// file, and 64 any misuse of the options.
TEST(RenderCommandTest, ExitStatusesAndNoPictureUnlessDrawn) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.file("refused.bod"), "1;\n// a VERSION line\n"));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("broken.bod"), "1;\n1;2;x;\n"));
    const std::string out = dir.file("out.png");
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Bounds read off these cases: --distance from 1 to 25, --size as WxH with no zero side,
    // --turn within 1000000 either way on each angle, --background at most 0xFFFFFF; a second
    // model or an unknown option is refused too.
    const Case cases[] = {
        {{"-o", out, dir.file("absent.bod")}, 1},
        {{"-o", out, dir.file("broken.bod")}, 1},
        {{"-o", out, dir.file("refused.bod")}, 2},
        {{dir.file("refused.bod")}, 64},  // no output named
        {{"-o", out, "--distance", "25.5"}, 64},
        {{"-o", out, "--distance", "0.99"}, 64},
        {{"-o", out, "--distance", "nan"}, 64},
        {{"-o", out, "--size", "0x10"}, 64},
        {{"-o", out, "--size", "640"}, 64},
        {{"-o", out, "--mode", "Fill"}, 64},
        {{"-o", out, "--background", "0x1000000"}, 64},
        {{"-o", out, "--turn", "5"}, 64},
        {{"-o", out, "--turn", "1000001,0"}, 64},
        {{"-o", out, "--turn", "-2147483647,0"}, 64},
        {{"-o", out, "--turn", "-2147483648,0"}, 64},  // has no positive counterpart in 32 bits
        {{"-o", out, "--turn", "0,-2147483648"}, 64},
        {{"-o", out, "--bogus"}, 64},
        {{"-o", out, "a.bod", "b.bod"}, 64},
        {{"-o", dir.file("no-folder/out.png")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(RenderCommand(c.args), c.status);
        // Every case fails, so out.png must never appear: a failed run leaves no picture, not even
        // part of one.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // The limits themselves are taken.
    EXPECT_EQ(RenderCommand({"-o", out, "--distance", "25", "--size", "8x8"}), 0);
    // These succeed and write out.png, so they come after the loop that expects it absent.
    EXPECT_EQ(RenderCommand({"-o", out, "--distance", "1", "--size", "8x8"}), 0);
    EXPECT_EQ(RenderCommand({"-o", out, "--turn", "-1000000,1000000", "--size", "8x8"}), 0);
}

}  // namespace
