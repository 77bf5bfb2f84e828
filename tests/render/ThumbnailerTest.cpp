// The thumbnailer: its entry (installed and registered per user), and `vorlan-model thumbnail` run the way a
// file manager runs it: the entry's Exec line with %s, %i and %o filled in, no display, no home, and only
// the model file in its folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ImageSupport.h"
#include "TestSupport.h"
#include "Thumbnailer.h"

using namespace vorlan;

namespace {

std::string Sample(const char* name) { return std::string(VORLAN_SAMPLES) + "/" + name; }

bool MakeExecutable(const std::string& path) {
    return testsupport::WriteFile(path, "#!/bin/sh\n") && chmod(path.c_str(), 0755) == 0;
}

TEST(ThumbnailerEntryTest, InstalledEntryRunsTheToolFromPathForBothModelTypes) {
    const std::string installed = testsupport::ReadFile(VORLAN_THUMBNAILER_ENTRY);
    EXPECT_EQ(installed, shell::ThumbnailerEntryText("vorlan-model"));
    EXPECT_NE(installed.find("\nExec=vorlan-model thumbnail -s %s -- %i %o\n"), std::string::npos) << installed;
    EXPECT_NE(installed.find("\nMimeType=model/x-vorlan-bod;model/x-vorlan-pbd;\n"), std::string::npos) << installed;
}

TEST(ThumbnailerEntryTest, UserRegistrationNamesTheToolBesideTheProgramAndWritesOnlyChanges) {
    testsupport::TempDir dir;
    const std::string programFolder = dir.file("my tools");
    std::filesystem::create_directories(programFolder);
    const std::string program = programFolder + "/vorlan-viewer";
    const std::string tool = programFolder + "/vorlan-model";
    shell::FileTypeEnvironment environment;
    environment.dataHome = dir.file("data");
    environment.runUpdateTools = false;
    const std::string entry = environment.dataHome + "/thumbnailers/vorlan-model.thumbnailer";

    // No tool beside the program: nothing to register.
    shell::RegisterThumbnailer(program, environment);
    EXPECT_FALSE(std::filesystem::exists(entry));

    ASSERT_TRUE(MakeExecutable(tool));
    shell::RegisterThumbnailer(program, environment);
    const std::string text = testsupport::ReadFile(entry);
    EXPECT_EQ(text, shell::ThumbnailerEntryText(tool));
    // The blank in the folder name is quoted, so the command still splits into the tool and its arguments.
    EXPECT_NE(text.find("\nExec=\"" + tool + "\" thumbnail -s %s -- %i %o\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nTryExec=" + tool + "\n"), std::string::npos) << text;

    struct stat before {
    }, after{};
    ASSERT_EQ(stat(entry.c_str(), &before), 0);
    shell::RegisterThumbnailer(program, environment);
    ASSERT_EQ(stat(entry.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
}

// What a file manager does with the installed entry: the Exec value split at blanks (it holds no quotes),
// the field codes filled in, the program looked up in PATH; run without display, home or runtime folder.
int RunThumbnailer(const std::string& input, const std::string& output, int size) {
    const std::string entry = testsupport::ReadFile(VORLAN_THUMBNAILER_ENTRY);
    const size_t start = entry.find("\nExec=") + 6;
    std::istringstream exec(entry.substr(start, entry.find('\n', start) - start));
    const std::string toolFolder = std::filesystem::path(VORLAN_MODEL_TOOL).parent_path().string();
    std::vector<std::string> argv;
    for (std::string word; exec >> word;) {
        if (word == "%s") word = std::to_string(size);
        if (word == "%i") word = input;
        if (word == "%o") word = output;
        argv.push_back(word);
    }
    argv[0] = toolFolder + "/" + argv[0];
    return testsupport::RunProgram(argv, {"PATH=" + toolFolder + ":/usr/bin:/bin"}, true).exitStatus;
}

size_t FilesIn(const std::string& folder) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

class ThumbnailSizeTest : public ::testing::TestWithParam<int> {};

TEST_P(ThumbnailSizeTest, WritesASquarePictureWithTheModelInTheMiddle) {
    const int size = GetParam();
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.file("in"));
    std::filesystem::create_directories(dir.file("out"));
    // Alone in its folder: the textures are not there, as in a sandbox that shows only the input file.
    const std::string input = dir.file("in/ship.pbd");
    std::filesystem::copy_file(Sample("ship.pbd"), input);
    const std::string output = dir.file("out/thumbnail.png");

    ASSERT_EQ(RunThumbnailer(input, output, size), 0);
    EXPECT_EQ(FilesIn(dir.file("out")), 1u);
    RenderedImage image;
    ASSERT_TRUE(imagetest::ReadPNG(output, image));
    ASSERT_EQ(image.Width, size);
    ASSERT_EQ(image.Height, size);

    // The background is transparent; the box around what was drawn sits in the middle.
    const imagetest::Box box = imagetest::DrawnBox(image);
    ASSERT_FALSE(box.empty()) << "nothing drawn";
    EXPECT_EQ(image.Rgba[3], 0) << "corner not transparent";
    EXPECT_NEAR(box.centreX(), (size - 1) / 2.0, size * 0.1);
    EXPECT_NEAR(box.centreY(), (size - 1) / 2.0, size * 0.1);
    EXPECT_GT(box.Right - box.Left, size / 3) << "model drawn too small";
}

INSTANTIATE_TEST_SUITE_P(Sizes, ThumbnailSizeTest, ::testing::Values(48, 256));

TEST(ThumbnailTest, ModelThatCannotBeReadFailsWithNoPictureLeftBehind) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.file("out"));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("damaged.pbd"), "this is not a package at all"));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("broken.bod"), "3;\n1;2;three;\n"));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("refused.bod"), "// VERSION 9\n"));
    for (const char* name : {"damaged.pbd", "broken.bod", "refused.bod", "absent.bod"}) {
        SCOPED_TRACE(name);
        const std::string output = dir.file("out/thumbnail.png");
        EXPECT_NE(RunThumbnailer(dir.file(name), output, 128), 0);
        EXPECT_EQ(FilesIn(dir.file("out")), 0u);
    }
}

// A grid of side x side vertices in two triangles a square: a model that takes a while and some memory.
std::string GridModel(int side) {
    std::string text = "3;\n";
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) text += std::to_string(x * 10) + ";" + std::to_string(y * 10) + ";0;\n";
    text += "-1;-1;-1;\n";
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const int v = y * side + x;
            text += "0;" + std::to_string(v) + ";" + std::to_string(v + 1) + ";" + std::to_string(v + side) + ";-1;\n";
            text += "0;" + std::to_string(v + 1) + ";" + std::to_string(v + side + 1) + ";" + std::to_string(v + side) +
                    ";-1;\n";
        }
    return text;
}

// The thumbnailer's own budget: past its time or its memory it stops, writes nothing and exits with 1; within
// it the same model gives its picture.
TEST(ThumbnailTest, BudgetOfTimeAndMemory) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.file("out"));
    const std::string large = dir.file("large.bod");
    ASSERT_TRUE(testsupport::WriteFile(large, GridModel(400)));  // 318,402 triangles
    struct Case {
        const char* what;
        std::string model;
        std::vector<std::string> options;
        int status;
    };
    const Case cases[] = {
        {"out of time", large, {"--time-limit", "0.05"}, 1},
        {"out of memory", large, {"--memory-limit", "120"}, 1},  // it takes about 145 MiB
        {"small model, small memory", Sample("cube.bod"), {"--memory-limit", "300"}, 0},
        {"within the defaults", Sample("house.bod"), {}, 0},
        {"bad option", large, {"--time-limit", "0"}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = dir.file("out/thumbnail.png");
        std::vector<std::string> argv = {VORLAN_MODEL_TOOL, "thumbnail", "-s", "64"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {c.model, output});
        EXPECT_EQ(testsupport::RunProgram(argv, {"PATH=/usr/bin:/bin"}).exitStatus, c.status);
        EXPECT_EQ(FilesIn(dir.file("out")), c.status == 0 ? 1u : 0u);
        std::filesystem::remove(output);
    }
}

// The cube's material 0 takes texture 10: drawn from the sample's picture, from no file (the grey of a
// missing texture) and from a file that cannot be decoded, which must look exactly like the missing one.
TEST(ThumbnailTest, TextureThatCannotBeDecodedIsDrawnGrey) {
    testsupport::TempDir dir;
    std::filesystem::copy_file(Sample("cube.bod"), dir.file("cube.bod"));
    const auto thumbnail = [&dir](const char* name) {
        RenderedImage image;
        EXPECT_EQ(RunThumbnailer(dir.file("cube.bod"), dir.file(name), 64), 0) << name;
        EXPECT_TRUE(imagetest::ReadPNG(dir.file(name), image)) << name;
        EXPECT_EQ(image.Width, 64) << name;
        return image;
    };
    const RenderedImage missing = thumbnail("missing.png");
    std::filesystem::copy_file(Sample("10.jpg"), dir.file("10.jpg"));
    const RenderedImage textured = thumbnail("textured.png");
    std::filesystem::remove(dir.file("10.jpg"));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("10.jpg"), "not a picture"));
    const RenderedImage undecodable = thumbnail("undecodable.png");

    ASSERT_FALSE(imagetest::DrawnBox(missing).empty()) << "nothing drawn";
    EXPECT_TRUE(undecodable.Rgba == missing.Rgba)
        << imagetest::Compare(undecodable, missing, 0).PixelsBeyondTolerance << " pixels differ in colour";
    // The texture is drawn at all: the sample's own picture gives other colours.
    EXPECT_GT(imagetest::Compare(textured, missing, 8).PixelsBeyondTolerance, 50u);
}

}  // namespace
