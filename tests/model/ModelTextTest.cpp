// A whole model text: resetting the store, splitting into lines, the version-line refusal, the end line.
#include "BODLoader.h"
#include "StoreDiff.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace vorlan;

namespace {

std::vector<int32_t> Xs(const ModelStore& store) {
    std::vector<int32_t> xs;
    xs.reserve(store.Vertices.size());
    for (const PointInfo& v : store.Vertices) xs.push_back(v.X);
    return xs;
}

TEST(BODTextSplit, LineBreaks) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string text;
        std::vector<int32_t> xs;
    };
    const Case cases[] = {
        {"LF", "3;\n1;0;0;\n2;0;0;\n", {1, 2}},
        {"CR LF", "3;\r\n1;0;0;\r\n2;0;0;", {1, 2}},
        {"lone CR", "3;\r1;0;0;\r2;0;0;\r", {1, 2}},
        {"mixed, blank lines between", "3;\r\n\r\n1;0;0;\n\r2;0;0;\r\r\n3;0;0;", {1, 2, 3}},
        {"comment before CR", "3;/c\r1;0;0;/c\r\n2;0;0;", {1, 2}},
        {"NUL ends the text", "3;\n1;0;0;\0\n2;0;0;\n"s, {1}},
        {"NUL at the start",
         "\0"
         "3;\n1;0;0;\n"s,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelStore store;
        ResetModel(store);
        EXPECT_TRUE(ParseBODText(store, c.text));
        EXPECT_EQ(Xs(store), c.xs);
    }

    // Bytes are taken as they are, with no code-page conversion: the error shows the very byte.
    ModelStore store;
    ResetModel(store);
    try {
        ParseBODText(store, "3;\n\xff;0;0;\n");
        ADD_FAILURE() << "no conversion error";
    } catch (const ConversionError& e) {
        EXPECT_EQ(std::string(e.what()), "'\xff' is not a valid integer value");
    }
}

std::vector<std::string> hookFiles;
void RecordingLoader(const std::string& fileName, int32_t) { hookFiles.push_back(fileName); }

TEST(BODTextSplit, VersionLineRefusesTheText) {
    struct Case {
        const char* what;
        std::string text;
        bool result;
        size_t vertices;
        size_t materials;
    };
    const Case cases[] = {
        {"upper case in a comment", "3;\n1;0;0;\n// VERSION 2\n2;0;0;\n", false, 1, 0},
        {"lower case does not count", "3;\n1;0;0;\n// version 2\n2;0;0;\n", true, 2, 0},
        {"anywhere in any word", "MATERIAL:1;1;0;0;0;0;0;0;0;0;0;\n3;\nOVERT\n1;0;0;\n", false, 0, 1},
        {"VER split by a tab is not VER", "3;\nVE\tR\n1;0;0;\n", true, 1, 0},
        {"after the comment cut, before CR", "3;\n1;0;0;/x VER\r2;0;0;\n", false, 0, 0},
        {"VER past the end of the model is never seen", "3;\n0;0;0;\n-1;-1;-1;\n-99;1;\n-99;0;\nVER\n", true, 1, 0},
        {"VER after a NUL is never seen", std::string("3;\n0;0;0;\n\0VER", 14), true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hookFiles.clear();
        ModelStore store;
        store.Parser.TextureLoader = &RecordingLoader;
        ResetModel(store);
        EXPECT_EQ(ParseBODText(store, c.text), c.result);
        // The lines before the version line were parsed, and their materials' textures loaded.
        EXPECT_EQ(store.Vertices.size(), c.vertices);
        EXPECT_EQ(store.Materials.size(), c.materials);
        EXPECT_EQ(hookFiles.size(), c.materials);
    }
}

TEST(BODTextSplit, EndLineStopsTheText) {
    const std::string text =
        "MATERIAL1:0;4;10;20;30;40;50;60;70;80;90;0;0;20;0;0;\r\n"
        "4;\r\n"
        "0;0;0;\r\n10;0;0;\r\n0;-10;0;\r\n0;0;30;\r\n"
        "-1;-1;-1;\r\n"
        "0;0;1;2;-9;0.5;0.5;1;0;0;1;\r\n"
        "-99;1;\r\n"
        "5;0;1;3;-1;\r\n"  // disarms
        "-99;1;\r\n"
        "-99;0;\r\n"
        "0;0;1;2;-1;\r\n"  // after the end: never read
        "not a number;;;;;\r\n";
    ModelStore store;
    ResetModel(store);
    ASSERT_TRUE(ParseBODText(store, text));
    EXPECT_EQ(store.Parser.EndState, 2);
    EXPECT_EQ(store.Materials.size(), 1u);
    EXPECT_EQ(store.Vertices.size(), 4u);
    ASSERT_EQ(store.Faces.size(), 2u);
    EXPECT_EQ(store.Faces[0].UV[1], -0.5);
    EXPECT_EQ(store.TextureIds, std::vector<int32_t>{5});
    EXPECT_EQ(store.MaxAbsX, 10);
    EXPECT_EQ(store.MaxAbsY, 10);
    EXPECT_EQ(store.MaxAbsZ, 30);
}

TEST(BODTextSplit, ResetKeepsOnlyWhatOutlivesALoad) {
    ModelStore store;
    store.Parser.TextureLoader = &RecordingLoader;
    store.TextureFolder = "tex/";
    store.ModelExtent = 99;
    store.FaceCount = 5;
    store.MaterialCount = 2;
    ResetModel(store);
    ASSERT_TRUE(
        ParseBODText(store, "MATERIAL:0;0;0;0;0;0;0;0;0;0;0;\n12;\n-50;0;0;\n-1;-1;-1;\n3;0;0;0;-1;\n-99;1;\n"));
    ASSERT_EQ(store.TextureIds.size(), 1u);

    ResetModel(store);
    EXPECT_TRUE(store.Materials.empty());
    EXPECT_TRUE(store.Vertices.empty());
    EXPECT_TRUE(store.Faces.empty());
    EXPECT_TRUE(store.TextureIds.empty());
    EXPECT_EQ(store.FaceCount, 0);
    EXPECT_EQ(store.MaterialCount, 0);
    EXPECT_EQ(store.Parser.VertexSection, 0);
    EXPECT_EQ(store.Parser.TriangleSection, 0);
    EXPECT_EQ(store.Parser.EndState, 0);
    EXPECT_EQ(store.MaxAbsX, 1);
    EXPECT_EQ(store.MaxAbsY, 1);
    EXPECT_EQ(store.MaxAbsZ, 1);
    EXPECT_EQ(store.Parser.HeaderValue, 12);
    EXPECT_EQ(store.ModelExtent, 99);
    EXPECT_EQ(store.TextureFolder, "tex/");
    EXPECT_TRUE(store.Parser.TextureLoader);

    // The texture number index was emptied with TextureIds: the same number is recorded again.
    ASSERT_TRUE(ParseBODText(store, "1;\n0;0;0;\n-1;-1;-1;\n3;0;0;0;-1;\n"));
    EXPECT_EQ(store.TextureIds, std::vector<int32_t>{3});
}

// In a large text the NUL is found in the same pass that counts the lines: wherever it falls (inside a block
// of the scan, in the bytes after the last whole block), nothing after it is read, and the arrays are sized
// from the lines before it.
TEST(BODTextSplit, LargeTextEndsAtItsNul) {
    std::string text = "3;\n";
    const int count = 150000;
    std::vector<size_t> lineStarts;
    for (int i = 0; i < count; ++i) {
        lineStarts.push_back(text.size());
        text += std::to_string(i) + ";0;0;\n";
    }
    ASSERT_GT(text.size(), size_t(1) << 20);
    const struct {
        const char* name;
        int verticesBefore;  // the NUL replaces the first byte of this vertex's line; count: after the last line
    } cases[] = {{"first line of the scan", 7},
                 {"middle", 100001},
                 {"last line", count - 1},
                 {"bytes after the last whole block", count}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string t = text;
        if (c.verticesBefore < count) {
            t[lineStarts[size_t(c.verticesBefore)]] = '\0';
        } else {
            // Blanks (an empty line) up to a length that leaves the NUL among the last 8 bytes.
            while ((t.size() + 5) % 16 != 8) t += ' ';
            t += '\0';
        }
        t += "VER\n";  // a version line after the NUL is never seen
        ModelStore store;
        ResetModel(store);
        ASSERT_TRUE(ParseBODText(store, t));
        ASSERT_EQ(store.Vertices.size(), size_t(c.verticesBefore));
        EXPECT_EQ(store.Vertices.back().X, c.verticesBefore - 1);
        EXPECT_GE(store.Vertices.capacity(), size_t(c.verticesBefore));
    }
}

// A large text gets its arrays sized from its line count up front; lone CRs count as well as LFs.
TEST(BODTextSplit, LargeTextWithLoneCRs) {
    std::string text = "3;\r";
    const int count = 150000;
    for (int i = 0; i < count; ++i) text += std::to_string(i) + ";0;0;\r";
    ASSERT_GT(text.size(), size_t(1) << 20);
    ModelStore store;
    ResetModel(store);
    ASSERT_TRUE(ParseBODText(store, text));
    ASSERT_EQ(store.Vertices.size(), size_t(count));
    EXPECT_EQ(store.Vertices.back().X, count - 1);
    EXPECT_EQ(store.MaxAbsX, count - 1);
    EXPECT_GE(store.Vertices.capacity(), size_t(count) + 1);
}

TEST(BODTextSplit, ModelFilesDecodeTheirTexturesThroughTheirOwnHook) {
    EXPECT_FALSE(ModelStore{}.Parser.TextureLoader);
    // A read with no hook of its own decodes each texture file once, into the file being read.
    testsupport::TempDir dir;
    const std::string model = dir.file("m.bod");
    ASSERT_TRUE(testsupport::WriteFile(model, "MATERIAL:0;4;0;0;0;0;0;0;0;0;0;\nMATERIAL:1;4;0;0;0;0;0;0;0;0;0;\n"));
    ModelFile file;
    ASSERT_EQ(ReadModelFile(file, model, dir.path() + "/"), ReadOutcome::Read);
    ASSERT_EQ(file.Textures.size(), 2u);
    EXPECT_EQ(file.Textures[0].Slot, 0);
    EXPECT_EQ(file.Textures[1].Slot, 1);
    EXPECT_EQ(file.Textures[0].Picture, file.Textures[1].Picture) << "the same file decoded twice";
    EXPECT_EQ(file.Textures[0].Picture->Width, 1);  // no such file: the grey pixel
}

}  // namespace

namespace {

// The whole-text path normalises 16 bytes at a time; the line path one byte at a time. Random lines of the
// format's own pieces, at every offset from a block boundary, must give the same store and the same error.
TEST(BODTextSplit, TextAndLinePathsAgree) {
    const char* pieces[] = {"12", "-7", "0", "255", ";", ";", ";", " ", "\t", "0.5", ",25", "x1f", "$A", "E3",
                            "material1:", "Material:", "m", "/", "V", "-99;", "-1;-1;-1;", "abc", "\xe9", "1",
                            // At the edges of the quick conversions that plain triangle lines are read with.
                            "2147483648", "-2147483648", "12345678901", "1234567890123456789", "9007199254740993", ".",
                            "+", ":"};
    std::mt19937 random(12345);
    for (int round = 0; round < 4000; ++round) {
        std::string line;
        const int count = 1 + static_cast<int>(random() % 30);
        for (int i = 0; i < count; ++i) line += pieces[random() % std::size(pieces)];

        ModelStore byText, byLine;
        for (ModelStore* store : {&byText, &byLine}) {
            ResetModel(*store);
            // Start in the triangle or the vertex section, with some vertices and a material.
            ParseBODText(*store, round % 2 ? "3;\n0;0;0;\n1;5;0;\n0;1;9;\n-1;-1;-1;\n" : "3;\n0;0;0;\n1;5;0;\n");
            ParseBODLine(*store, "MATERIAL:0;0;0;0;0;0;0;0;0;0;0;");
        }
        // More bytes behind the line, as in a real file: a comment, or a NUL and bytes that must not be read.
        const std::string behind[] = {"", "\r\n/ padding padding padding\n",
                                      std::string("\0;;;VER 1;2;3;\n;;;;;;;", 22)};
        const std::string text = line + behind[round % 3];
        std::string textError, lineError;
        bool accepted = true;
        try {
            accepted = ParseBODText(byText, text);
        } catch (const ModelError& e) {
            textError = e.what();
        }
        try {
            ParseBODLine(byLine, line);
        } catch (const ModelError& e) {
            lineError = e.what();
        }
        SCOPED_TRACE(line);
        if (line.find("VER") != std::string::npos) {
            EXPECT_FALSE(accepted);
            continue;
        }
        EXPECT_TRUE(accepted);
        EXPECT_EQ(textError, lineError);
        EXPECT_EQ(storediff::Diff(byText, byLine), "");
        EXPECT_EQ(storediff::DiffParser(byText.Parser, byLine.Parser), "");
    }
}

// Triangle lines of plain numbers are read straight from the text; each case must give what the line parser
// gives, value for value and error for error, including the lines the quick reading has to hand back.
TEST(BODTextSplit, PlainTriangleLinesReadAsTheLineParserReadsThem) {
    const std::string cases[] = {
        "0;0;1;2;-9;.5;5.;1,5;-0.25;+3;0.000001;\n7;0;1;2;-1;\r\n7;2;1;0;-1;\n",
        "-99;0;1;2;-1;\n0;0;1;2;-1;\n",  // an end line, then a triangle that cancels it
        "0;0;1;2;-137;0.5;0;0;0;0;0;1;2;3;4;5;6;\n0;0;1;2;-17;5;\n0;0;1;2;-1;\n",
        "0;0;1;2;-9;1234567890123456789;9007199254740993;12345678901234567890;0;1e3;$10;\n",
        "0;0;1;2;-9;0;0;0;0;0;1.5\n",  // the last field has no ";"
        "2147483647;-2147483648;1;2;-1;\n2147483648;0;1;2;-1;\n",
        "0;0;1;3;-1;\n",
        "0;0;1;2;-9;1:5;0;0;0;0;0;\n",
        "0;0;1;2;-1;5;.;+;:;\n0;0;1;2;-9;0;0;0;0;0;0;MATERIAL:\n",
        // Vertex lines, read the same way while the vertices have room.
        "4;\n7;8;9;\n-2147483648;2147483647;+5;\n1;2;3;4;5;\n-1;-1;-1;\n0;3;4;5;-1;\n",
        "4;\n-99;1;2;\n1;2;3;\n",
        "4;\n1;2;\n",
        "4;\n2147483648;0;0;\n",
        "4;\n1.5;0;0;\n",
    };
    const std::string start = "3;\n0;0;0;\n1;5;0;\n0;1;9;\n-1;-1;-1;\n";
    for (const std::string& lines : cases) {
        SCOPED_TRACE(lines);
        ModelStore byText, byLine;
        ResetModel(byText);
        ResetModel(byLine);
        byText.Vertices.reserve(64);  // as a large text is sized: vertices are then added without growing
        std::string textError, lineError;
        try {
            ParseBODText(byText, start + lines);
        } catch (const ModelError& e) {
            textError = e.what() + std::string(" at ") + std::to_string(e.LineNumber());
        }
        try {
            const std::string text = start + lines;
            for (size_t p = 0; p < text.size() && byLine.Parser.EndState < 2;) {
                const size_t e = std::min(text.find_first_of("\r\n", p), text.size());
                ParseBODLine(byLine, std::string_view(text).substr(p, e - p));
                p = e + (text.compare(e, 2, "\r\n") == 0 ? 2 : 1);
            }
        } catch (const ModelError& e) {
            lineError = e.what() + std::string(" at ") + std::to_string(e.LineNumber());
        }
        EXPECT_EQ(textError, lineError);
        EXPECT_EQ(storediff::Diff(byText, byLine), "");
        EXPECT_EQ(storediff::DiffParser(byText.Parser, byLine.Parser), "");
    }
}

}  // namespace
