// pack and unpack: packages the viewer reads, texts of every package it reads, and no file half written or
// written over its input.

#include "BODLoader.h"
#include "ConvertTestSupport.h"
#include "DevFormats.h"

#include <gtest/gtest.h>

using namespace vorlan;

namespace {

using converttest::FolderNames;
using converttest::RunTool;
using converttest::Sample;

// The sample package was made by the sample maker with key 0xA7 at level 9: pack makes the same bytes, and
// unpack gives the text back.
TEST(PackTest, PackAndUnpackRoundTripTheSample) {
    testsupport::TempDir dir;
    ASSERT_EQ(RunTool({"pack", Sample("ship.bod"), dir.file("ship.pbd"), "--key", "0xA7"}).status, 0);
    EXPECT_EQ(testsupport::ReadFile(dir.file("ship.pbd")), testsupport::ReadFile(Sample("ship.pbd")));
    ASSERT_EQ(RunTool({"unpack", Sample("ship.pbd"), dir.file("ship.bod")}).status, 0);
    EXPECT_EQ(testsupport::ReadFile(dir.file("ship.bod")), testsupport::ReadFile(Sample("ship.bod")));
}

// Any key: the package starts with the package constant scrambled by it, and the viewer's reader takes it.
TEST(PackTest, PackagesOfEveryKeyUnpackInTheViewer) {
    testsupport::TempDir dir;
    const std::string text = testsupport::ReadFile(Sample("cube.bod"));
    for (const char* key : {"0", "1", "0x56", "255"}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(RunTool({"pack", Sample("cube.bod"), dir.file("cube.pbd"), "--key", key}).status, 0);
        const std::string package = testsupport::ReadFile(dir.file("cube.pbd"));
        EXPECT_EQ(uint8_t(package[0]), uint8_t(0x56 ^ std::stoi(key, nullptr, 0)));
        std::string unpacked;
        ASSERT_TRUE(UnpackPBD(dir.file("cube.pbd"), unpacked));
        EXPECT_EQ(unpacked, text);
    }
}

// unpack reads what the viewer reads: a package of another tool's constant too. What the viewer refuses,
// unpack refuses with the viewer's words and status, writing nothing.
TEST(PackTest, UnpackTakesTheOtherConstantAndRefusesDamage) {
    testsupport::TempDir dir;
    const std::string text = testsupport::ReadFile(Sample("pyramid.bod"));
    ASSERT_TRUE(
        testsupport::WriteFile(dir.file("other.pbd"), devformats::PackPBD(text, {.key = 0x42, .constant = 0x33})));
    ASSERT_EQ(RunTool({"unpack", dir.file("other.pbd"), dir.file("other.bod")}).status, 0);
    EXPECT_EQ(testsupport::ReadFile(dir.file("other.bod")), text);

    ASSERT_TRUE(testsupport::WriteFile(dir.file("short.pbd"), devformats::PackPBD(text, {.storedLength = 1 << 20})));
    const auto damaged = RunTool({"unpack", dir.file("short.pbd"), dir.file("short.bod")});
    EXPECT_EQ(damaged.status, 2);
    EXPECT_NE(damaged.err.find("Ошибка чтения файла!"), std::string::npos);
    EXPECT_EQ(RunTool({"unpack", dir.file("absent.pbd"), dir.file("absent.bod")}).status, 1);
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"other.bod", "other.pbd", "short.pbd"}));
}

TEST(PackTest, RefusalsAndUsage) {
    testsupport::TempDir dir;
    const std::string text = testsupport::ReadFile(Sample("cube.bod"));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("cube.bod"), text));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("empty.bod"), ""));
    const auto before = FolderNames(dir.path());

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"pack", dir.file("cube.bod"), dir.file("cube.bod")}, 1, "Refusing to overwrite"},
        {{"pack", dir.file("cube.bod"),
          dir.path() + "/../" + std::filesystem::path(dir.path()).filename().string() + "/cube.bod"},
         1,
         "Refusing to overwrite"},
        {{"unpack", dir.file("cube.bod"), dir.file("cube.bod")}, 1, "Refusing to overwrite"},
        // The viewer refuses a package whose stored length is 0.
        {{"pack", dir.file("empty.bod"), dir.file("empty.pbd")}, 1, "is empty"},
        {{"pack", dir.file("cube.bod"), dir.file("cube.pbd"), "--key", "256"}, 64, "--key takes"},
        {{"pack", dir.file("cube.bod")}, 64, "pack takes"},
        {{"pack", dir.file("cube.bod"), dir.file("no-folder/cube.pbd")}, 1, "Cannot write file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const auto run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(FolderNames(dir.path()), before);
    }
    EXPECT_EQ(testsupport::ReadFile(dir.file("cube.bod")), text);
}

}  // namespace
