// check: a table of damaged model files, each problem expected at its line, and the verdict held against what
// the viewer's own load does with the same file.

#include "BODLoader.h"
#include "ConvertTestSupport.h"
#include "DevFormats.h"
#include "HeadlessContext.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

using namespace vorlan;

namespace {

using converttest::RunTool;
using converttest::Sample;

struct Expected {
    size_t line;
    const char* kind;
    bool operator<(const Expected& o) const { return line != o.line ? line < o.line : std::string(kind) < o.kind; }
    bool operator==(const Expected& o) const { return line == o.line && std::string(kind) == o.kind; }
};
std::ostream& operator<<(std::ostream& os, const Expected& e) { return os << e.line << ":" << e.kind; }

struct CheckCase {
    const char* name;
    const char* text;  // the model text; textures come from the case's folder (10.jpg good, 11.jpg broken)
    std::vector<Expected> problems;
    bool loads;  // the viewer loads it without an error and without refusing it
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// A line beyond the loader's limit, with a version mark after it that must not count.
const std::string kLongLine = "3;\n" + std::string(vorlan::kMaxLineBytes, ' ') + "VER\n";

const CheckCase kCases[] = {
    {"line-beyond-the-limit", kLongLine.c_str(), {{2, "long-line"}}, false},
    {"every-kind-of-damage",
     "// a crate with one of each problem\n"                            // 1
     "MATERIAL1: 0; 10; 40;70;90; 90;160;210; 30;30;30; 0;0;30;0;0;\n"  // 2
     "MATERIAL1: 1; 77; 40;70;90; 90;160;210; 30;30;30; 0;0;30;0;0;\n"  // 3 texture 77: no file
     "MATERIAL1: 2; 11; 40;70;90; 90;160;210; 30;30;30; 0;0;30;0;0;\n"  // 4 11.jpg broken; never used
     "Four corners follow\n"                                            // 5 text without ";"
     "4;\n"                                                             // 6
     "0;0;0;\n"                                                         // 7
     "10;0;0;\n"                                                        // 8
     "0;1O;0;\n"                                                        // 9 letter O: kept as 0;0;0
     "0;0;10;\n"                                                        // 10
     "-1;-1;-1;\n"                                                      // 11
     "0;0;1;3;-1;\n"                                                    // 12
     "1;0;1;3;-1;\n"                                                    // 13
     "0;0;1;9;-1;\n"                                                    // 14 vertex 9 was never read
     "0;0;0;1;-1;\n"                                                    // 15 no area
     "1;0;2;3;0;0;0.5;0,5;1x;0;0;0;\n"                                  // 16 a broken coordinate
     "30;0;3;1;-1;\n",                                                  // 17 texture 30: no file
     {{3, "missing-texture"},
      {4, "bad-texture"},
      {4, "unused-material"},
      {5, "skipped-line"},
      {9, "bad-number"},
      {14, "missing-vertex"},
      {15, "degenerate-triangle"},
      {16, "bad-number"},
      {17, "missing-texture"}},
     false},
    {"version-line",
     "// VERSION 2\n1;\n0;0;0;\n1;0;0;\n0;1;0;\n-1;-1;-1;\n0;0;1;2;-1;\n",
     {{1, "version-line"}, {7, "missing-texture"}},
     false},
    {"numbers-before-the-header",
     "1;2;3;\n3;\n0;0;0;\n1;0;0;\n0;1;0;\n-1;-1;-1;\n5;0;1;2;-1;\n",
     {{1, "skipped-line"}, {7, "missing-texture"}},
     true},
    // CR LF and lone CR breaks count one line each, as the loader splits them.
    {"ended-early",
     "3;\r\n0;0;0;\r1;0;0;\n0;1;0;\n-1;-1;-1;\n7;0;1;2;-1;\n-99;1;\n-99;0;\n\n// only a comment\n7;0;1;9;-1;\n",
     {{6, "missing-texture"}, {11, "skipped-line"}},
     true},
    {"limit-of-a-slot",
     "MATERIAL: 2000; 10; 1;1;1; 1;1;1; 1;1;1;\n3;\n0;0;0;\n1;0;0;\n0;1;0;\n-1;-1;-1;\n",
     {{1, "texture-slot"}, {1, "unused-material"}},
     true},
};

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, FindsEveryProblemAtItsLine) {
    const CheckCase& c = GetParam();
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.file("10.jpg"), testsupport::ReadFile(Sample("10.jpg"))));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("11.jpg"), "not a picture"));
    const std::string model = dir.file("model.bod");
    ASSERT_TRUE(testsupport::WriteFile(model, c.text));

    const auto run = RunTool({"check", model, "--json"});
    const nlohmann::json report = nlohmann::json::parse(run.out);
    std::vector<Expected> found;
    std::vector<std::string> kinds;
    for (const auto& p : report["problems"]) {
        kinds.push_back(p["kind"].get<std::string>());
        found.push_back({p["line"].get<size_t>(), nullptr});
    }
    for (size_t i = 0; i < found.size(); ++i) found[i].kind = kinds[i].c_str();
    std::vector<Expected> expected = c.problems;
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << run.out;
    EXPECT_EQ(report["loads"], c.loads);
    EXPECT_EQ(run.status, c.loads ? 0 : 1);

    // The verdict is the viewer's: its own load, with its texture loader, in a GL context.
    HeadlessContext context;
    LoadedModel viewerModel;
    bool loaded = false;
    try {
        loaded = viewerModel.LoadBOD(model, dir.path() + "/");
    } catch (const ModelError&) {
        loaded = false;
    }
    EXPECT_EQ(loaded, c.loads);
}

INSTANTIATE_TEST_SUITE_P(Damaged, CheckTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The samples load cleanly; the house is read only to its "-99;" pair, and check says where the unread part
// begins. A package is checked by its text; one that does not unpack is refused as a whole.
TEST(CheckFileTest, SamplesPackagesAndTheTextReport) {
    for (const char* sample : {"cube.bod", "pyramid.bod", "ship.bod", "ship.pbd"}) {
        const auto run = RunTool({"check", Sample(sample)});
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("0 errors, 0 warnings; the viewer loads it"), std::string::npos) << run.out;
    }
    const auto house = RunTool({"check", Sample("house.bod")});
    EXPECT_EQ(house.status, 0);
    EXPECT_NE(house.out.find("house.bod:101: warning:"), std::string::npos) << house.out;

    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.file("bad.pbd"), devformats::PackPBD("1;\n", {.storedLength = 99})));
    const auto package = RunTool({"check", dir.file("bad.pbd"), "--json"});
    EXPECT_EQ(package.status, 1);
    const nlohmann::json report = nlohmann::json::parse(package.out);
    ASSERT_EQ(report["problems"].size(), 1u);
    EXPECT_EQ(report["problems"][0]["kind"], "package");
    EXPECT_EQ(report["problems"][0]["line"], 0);

    EXPECT_EQ(RunTool({"check", dir.file("absent.bod")}).status, 1);
    EXPECT_EQ(RunTool({"check"}).status, 64);
}

}  // namespace
