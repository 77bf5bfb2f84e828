// The BOD line parser: conversions, normalising, the line kinds and what each adds to the store.
#include "BODLoader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace vorlan;

namespace {

// Feeds lines to a fresh store.
void Feed(ModelStore& store, std::initializer_list<std::string_view> lines) {
    // Does not reset the store. The section flags left by earlier lines decide how each line here
    // is read, and the lines pass through ParseBODLine in the order given.
    for (std::string_view line : lines) ParseBODLine(store, line);
}

// A store in the triangle section with the given vertices already read.
void StartTriangles(ModelStore& store, std::initializer_list<std::string_view> vertexLines) {
    // Clearing first matters, because the header "3;" must open the vertex section. The closing
    // "-1;-1;-1;" switches to triangles, so the lines that follow are parsed as faces against the
    // vertices just read.
    ResetModel(store);
    ParseBODLine(store, "3;");
    for (std::string_view line : vertexLines) ParseBODLine(store, line);
    ParseBODLine(store, "-1;-1;-1;");
}

// Only ConversionError is turned into text. A ModelDataError or any other exception passes through
// and fails the test, so conversion messages and data errors stay apart.
std::string ConversionText(const std::function<void()>& action) {
    try {
        action();
    } catch (const ConversionError& e) {
        return e.what();
    }
    return "(no ConversionError)";
}

// Decimal numbers take an optional sign and leading zeros. Hexadecimal numbers take a "$", "X" or
// "0X" prefix, and values above INT_MAX wrap into 32 bits, so $FFFFFFFF gives -1 and 0X80000000
// gives INT_MIN.
TEST(BODConversion, Integers) {
    const std::pair<const char*, int32_t> good[] = {
        {"0", 0},
        {"+7", 7},
        {"-12", -12},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"$FF", 255},
        {"X10", 16},
        {"0X7FFFFFFF", INT_MAX},
        {"$FFFFFFFF", -1},
        {"0X80000000", INT_MIN},
        {"$0", 0},
    };
    for (auto [field, value] : good) EXPECT_EQ(BODStrToInt(field), value) << field;

    // Decimal input out of range fails rather than wrapping, as 2147483648 does. Nine hex digits
    // fail, a sign before a prefix fails, and "," or "E" belong to floats only.
    const char* bad[] = {"",           "-",   "+",   "2147483648", "-2147483649", "99999999999", "$",   "X", "0X",
                         "$123456789", "1,5", "12A", "--1",        "$G",          "-$1",         "1E3", "0,"};
    for (const char* field : bad)
        EXPECT_EQ(ConversionText([&] { BODStrToInt(field); }),
                  "'" + std::string(field) + "' is not a valid integer value");
}

// The decimal separator is ",", and either side of it may be empty, so "," alone is 0. An exponent
// takes an optional sign. Underflow such as 1E-400 gives 0, while overflow fails.
TEST(BODConversion, Floats) {
    const std::pair<const char*, double> good[] = {
        {"0,5", 0.5},
        {"-0,25", -0.25},
        {"+1", 1.0},
        {"5,", 5.0},
        {",5", 0.5},
        {",", 0.0},
        {"1E3", 1000.0},
        {"1,5E-2", 0.015},
        {"2,5E+1", 25.0},
        {"0,1", 0.1},
        {"1E-400", 0.0},
        {"-0,000", 0.0},
        // Past the exact fast path: must still be the correctly rounded double.
        {"123456789012345678901234", 123456789012345678901234.0},
        {"0,1000000000000000055511151231257827", 0.1},
        {"9007199254740993", 9007199254740993.0},
        {"1E300", 1e300},
    };
    // Exact equality with the compiler's own rounding of each literal: 9007199254740993 is 2^53+1,
    // which no double holds, so the parser must round it exactly as the compiler does. "-0,000"
    // passes because -0.0 equals 0.0.
    for (auto [field, value] : good) EXPECT_EQ(BODStrToFloat(field), value) << field;

    // "." is not a decimal separator here: the line's normalising turns it into "," first.
    const char* bad[] = {"", "+", "-", "E5", "1.5", "1E", "1E+", "1,5,5", "1E400", "NAN", "INF", "0X10", "1 "};
    // Trailing blanks are refused here, since only line normalising removes them. "1E" with no
    // exponent digits fails, as do NAN and INF.
    for (const char* field : bad)
        EXPECT_EQ(ConversionText([&] { BODStrToFloat(field); }),
                  "'" + std::string(field) + "' is not a valid floating point value");
}

// A long field is quoted by its first 64 bytes and "...", never cut inside a UTF-8 letter; a line of millions of
// digits gives a short text at once.
TEST(BODConversion, LongFieldsAreQuotedShort) {
    const std::string digits64(64, '7');
    // The two-byte letter fills bytes 63 and 64, so a 64-byte cut would split it. The quote stops
    // at 63 bytes instead.
    const std::string cyrillic = std::string(63, '1') + "\xD0\x96" + "2";  // the letter starts at byte 63
    struct Case {
        std::string field;
        std::string quoted;
    };
    const Case cases[] = {
        {digits64, "'" + digits64 + "'"},
        {digits64 + "8", "'" + digits64 + "...'"},
        {std::string(size_t(1) << 20, '9'), "'" + std::string(64, '9') + "...'"},
        {cyrillic, "'" + std::string(63, '1') + "...'"},
        {std::string(70, '\x96'), "'" + std::string(64, '\x96') + "...'"},  // not UTF-8: cut at 64
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConversionText([&] { BODStrToInt(c.field); }), c.quoted + " is not a valid integer value");
    EXPECT_EQ(ConversionText([&] { BODStrToFloat(std::string(65, 'X')); }),
              "'" + std::string(64, 'X') + "...' is not a valid floating point value");
    ModelStore store;
    ResetModel(store);
    ParseBODLine(store, "3;");
    // After the header "3;" this line is a vertex. Its second field is the huge one, and the line
    // is sized so the whole of it is just under one mebibyte.
    EXPECT_EQ(ConversionText([&] { ParseBODLine(store, "1;" + std::string((size_t(1) << 20) - 8, '5') + ";3;"); }),
              "'" + std::string(64, '5') + "...' is not a valid integer value");
}

// Normalising uppercases ASCII letters, removes blanks and tabs, turns "." into ",", and cuts
// everything from the first "/".
TEST(BODText, NormalizeAndFields) {
    const std::pair<std::string, std::string> cases[] = {
        {"Material3: 1; 2", "MATERIAL3:1;2"},
        {"1 2;\t3;", "12;3;"},
        {"0.5;-0.25;", "0,5;-0,25;"},
        {"1;2;3;/4; comment", "1;2;3;"},
        {"/ all comment", ""},
        {"abc\xe0\xff;", "ABC\xe0\xff;"},  // only ASCII letters change
    };
    for (auto [line, normalized] : cases) {
        std::string s = line;
        NormalizeBODLine(s);
        EXPECT_EQ(s, normalized) << line;
    }

    // NextBODField returns the text before the first ";" and removes that text and the ";" from
    // the line.
    std::string line = "12;;X";
    EXPECT_EQ(NextBODField(line), "12");
    EXPECT_EQ(line, ";X");
    EXPECT_EQ(NextBODField(line), "");
    EXPECT_EQ(line, "X");
    // A last field with no closing ";" is never returned. This is why a missing number later reads
    // as the empty field ''.
    EXPECT_EQ(NextBODField(line), "");  // no ";" left: nothing is taken
    EXPECT_EQ(line, "X");
}

struct HookCall {
    std::string fileName;
    int32_t slot;
};
// Shared by every test that installs RecordingLoader. It is cleared before use, so counts do not
// carry over.
std::vector<HookCall> hookCalls;
void RecordingLoader(const std::string& fileName, int32_t slot) { hookCalls.push_back({fileName, slot}); }

// Expected colours are worked out in double and rounded to float once, to match the float members
// of MaterialInfo.
float C(double v) { return static_cast<float>(v); }

// The version is the single character after "MATERIAL", so "MATERIAL12:" is version 1. Numbers 12
// to 16 give opacity, an emission number, Shininess, Spare15 and Spare16: 51 gives alpha
// (255-51)/255 = 0.8, and 0 gives emission (0+40)/255. Numbers 17 to 23 give TwoSided, Spare18,
// SphereMap and Spare22. For version 4 the numbers 24 and 25 replace the Spare22 pair, while
// version 3 keeps 22 and 23.
TEST(BODMaterial, VersionsAndLengths) {
    const std::string n11 = "1;2;10;20;30;40;50;60;70;80;90;";
    const std::string n16 = n11 + "51;0;7;8;9;";
    const std::string n23 = n16 + "1;18;19;20;21;22;23;";
    const std::string n25 = n23 + "24;25;";
    struct Case {
        std::string line;
        int32_t version;
        double alpha;
        float emission, shininess;
        double spare15;
        int32_t spare16, twoSided, sphereMap, spare22a, spare22b;
    };
    const float defaultEmission = 0.2745f;
    const Case cases[] = {
        // Version 0 takes numbers 1 to 11 whatever follows, and the defaults.
        {"MATERIAL:" + n11, 0, 1.0, defaultEmission, 0, 0, 0, 0, 0, 0, 0},
        {"material:" + n25, 0, 1.0, defaultEmission, 0, 0, 0, 0, 0, 0, 0},
        {"MATERIAL" + n11, 0, 1.0, defaultEmission, 0, 0, 0, 0, 0, 0, 0},  // no colon at all
        // Any other version may stop after 11, 16, 23 or 25 numbers.
        {"MATERIAL1:" + n11, 1, 1.0, defaultEmission, 0, 0, 0, 0, 0, 0, 0},
        {"MATERIAL12:" + n16, 1, 0.8, C(40.0 / 255), 7, 8, 9, 0, 0, 0, 0},
        {"Material2: " + n25, 2, 0.8, C(40.0 / 255), 7, 8, 9, 0, 0, 0, 0},
        {"MATERIAL3:" + n25, 3, 0.8, C(40.0 / 255), 7, 8, 9, 1, 21, 22, 23},
        {"MATERIAL4:" + n23, 4, 0.8, C(40.0 / 255), 7, 8, 9, 1, 21, 22, 23},
        {"MATERIAL4:" + n25, 4, 0.8, C(40.0 / 255), 7, 8, 9, 1, 21, 24, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ModelStore store;
        ParseBODLine(store, c.line);
        ASSERT_EQ(store.Materials.size(), 1u);
        const MaterialInfo& m = store.Materials[0];
        EXPECT_EQ(m.Version, c.version);
        EXPECT_EQ(m.Number, 1);
        EXPECT_EQ(m.TextureNumber, 2);
        // Triples are written blue, green, red.
        const float alpha = static_cast<float>(c.alpha);
        // The input numbers 10, 20, 30 come out as {30, 20, 10}/255, with alpha in the fourth slot
        // of each colour.
        EXPECT_EQ(std::vector<float>(m.Ambient, m.Ambient + 4),
                  (std::vector<float>{C(30.0 / 255), C(20.0 / 255), C(10.0 / 255), alpha}));
        EXPECT_EQ(std::vector<float>(m.Diffuse, m.Diffuse + 4),
                  (std::vector<float>{C(60.0 / 255), C(50.0 / 255), C(40.0 / 255), alpha}));
        EXPECT_EQ(std::vector<float>(m.Specular, m.Specular + 4),
                  (std::vector<float>{C(90.0 / 255), C(80.0 / 255), C(70.0 / 255), alpha}));
        EXPECT_EQ(m.Alpha, c.alpha);
        EXPECT_EQ(std::vector<float>(m.Emission, m.Emission + 4),
                  (std::vector<float>{c.emission, c.emission, c.emission, 1.0f}));
        EXPECT_EQ(m.Shininess, c.shininess);
        EXPECT_EQ(m.Spare15, c.spare15);
        EXPECT_EQ(m.Spare16, c.spare16);
        EXPECT_EQ(m.TwoSided, c.twoSided);
        // Spare18 is only filled when the 23-number group was read, so a line with TwoSided 0
        // leaves it 0 here.
        EXPECT_EQ(m.Spare18[0], c.twoSided ? 18 : 0);
        EXPECT_EQ(m.Spare18[2], c.twoSided ? 20 : 0);
        EXPECT_EQ(m.SphereMap, c.sphereMap);
        EXPECT_EQ(m.Spare22[0], c.spare22a);
        EXPECT_EQ(m.Spare22[1], c.spare22b);
    }
}

// Alpha is (255 - opacity)/255 and emission is (number + 40)/255, both in 32-bit wrapping
// arithmetic. Two traces: 255 - (-2147483648) wraps to -2147483393, and 2147483647 + 40 wraps to
// 2147483687 - 2^32.
TEST(BODMaterial, OpacityEmissionAndWrapAround) {
    auto parse = [](const std::string& tail) {
        ModelStore store;
        ParseBODLine(store, "MATERIAL1:1;2;0;0;0;0;0;0;0;0;0;" + tail);
        return store.Materials.at(0);
    };
    EXPECT_EQ(parse("0;0;0;0;0;").Alpha, 1.0);
    EXPECT_EQ(parse("255;0;0;0;0;").Alpha, 0.0);
    EXPECT_EQ(parse("255;0;0;0;0;").Diffuse[3], 0.0f);
    // A worked number: (215 + 40)/255 gives full emission, 1.
    EXPECT_EQ(parse("51;215;0;0;0;").Emission[0], 1.0f);
    // Extreme numbers wrap like 32-bit arithmetic instead of overflowing.
    EXPECT_EQ(parse("-2147483648;2147483647;0;0;0;").Alpha, (-2147483648.0 + 255) / 255);
    EXPECT_EQ(parse("0;2147483647;0;0;0;").Emission[0], C((2147483647.0 + 40 - 4294967296.0) / 255));
}

TEST(BODMaterial, ErrorsAndTextureHook) {
    {
        // A version line that stops inside a group fails at the first missing number.
        ModelStore store;
        // Twelve numbers stop inside the 16-number group, so the thirteenth field is read empty
        // and fails.
        EXPECT_EQ(ConversionText([&] { ParseBODLine(store, "MATERIAL1:1;2;0;0;0;0;0;0;0;0;0;51;"); }),
                  "'' is not a valid integer value");
        EXPECT_EQ(store.Materials.size(), 1u);  // the record stays as far as it was read
        // The version character is converted as an integer, so a letter there fails.
        EXPECT_EQ(ConversionText([&] { ParseBODLine(store, "MATERIALA:1;"); }), "'A' is not a valid integer value");
        // Version 0 still needs all of its first 11 numbers.
        EXPECT_EQ(ConversionText([&] { ParseBODLine(store, "MATERIAL:1;2;"); }), "'' is not a valid integer value");
    }

    hookCalls.clear();
    ModelStore store;
    store.TextureFolder = "tex/";
    // The hook receives TextureFolder plus the texture number plus ".jpg", and the material number
    // as slot.
    store.Parser.TextureLoader = &RecordingLoader;
    // Every material line calls the hook, in any section, whatever its number (the loader ignores slots
    // outside TextureSlots).
    Feed(store, {"MATERIAL:1;2;0;0;0;0;0;0;0;0;0;", "3;", "MATERIAL:5000;-5;0;0;0;0;0;0;0;0;0;", "1;1;1;", "-1;-1;-1;",
                 "material:-1;0;0;0;0;0;0;0;0;0;0;"});
    // One call per material line, including the one after "-1;-1;-1;" in the triangle section.
    // "1;1;1;" in between is still stored as the single vertex.
    ASSERT_EQ(hookCalls.size(), 3u);
    EXPECT_EQ(hookCalls[0].fileName, "tex/2.jpg");
    EXPECT_EQ(hookCalls[0].slot, 1);
    EXPECT_EQ(hookCalls[1].fileName, "tex/-5.jpg");
    EXPECT_EQ(hookCalls[1].slot, 5000);
    EXPECT_EQ(hookCalls[2].slot, -1);
    EXPECT_EQ(store.Materials.size(), 3u);
    EXPECT_EQ(store.Vertices.size(), 1u);
}

// Which kind each line is taken for, seen through what it leaves in the store.
TEST(BODLine, RecognitionOrder) {
    // Together these cases fix the order of recognition. Nothing counts before the first header. A
    // line with no ";" is a comment. A single field is a header. "-1;-1;-1;" with exactly three
    // fields ends the vertices. "-99" is a header everywhere but in triangles.
    struct Case {
        const char* what;
        std::vector<std::string_view> lines;
        size_t vertices, faces, materials;
        int32_t vertexSection, triangleSection, headerValue;
    };
    const Case cases[] = {
        {"lines before a header are ignored", {"1;2;3;", "x"}, 0, 0, 0, 0, 0, 0},
        {"header opens vertices", {"7;", "1;2;3;", "4;5;6;7;"}, 2, 0, 0, 1, 0, 7},
        {"no semicolon is a comment", {"7;", "1 2 3", "/ 1;2;3;"}, 0, 0, 0, 1, 0, 7},
        {"one field in vertices is a header", {"7;", "5;"}, 0, 0, 0, 1, 0, 5},
        {"end-of-vertices with more is a vertex", {"7;", "-1;-1;-1;0;"}, 1, 0, 0, 1, 0, 7},
        {"end of vertices", {"7;", "1;2;3;", "-1;-1;-1;"}, 1, 0, 0, 0, 1, 7},
        {"-99 outside triangles is a header", {"-99;"}, 0, 0, 0, 1, 0, -99},
        {"material in vertices", {"7;", "material:1;1;1;1;1;1;1;1;1;1;1;"}, 0, 0, 1, 1, 0, 7},
        {"triangles", {"7;", "1;2;3;", "-1;-1;-1;", "0;0;0;0;-1;"}, 1, 1, 0, 0, 1, 7},
        {"header in triangles reopens vertices",
         {"7;", "1;2;3;", "-1;-1;-1;", "8;", "4;5;6;", "-1;-1;-1;", "0;0;1;0;-1;"},
         2,
         1,
         0,
         0,
         1,
         8},
        {"-99 first field in triangles is no header", {"7;", "-1;-1;-1;", "-99;"}, 0, 0, 0, 0, 1, 7},
        {"comment cut leaves a header", {"7;", "1;2;3;", "-1;-1;-1;", "9;/0;0;0;0;-1;"}, 1, 0, 0, 1, 1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelStore store;
        // A fresh store for each case, so section state never leaks between cases.
        for (std::string_view line : c.lines) ParseBODLine(store, line);
        EXPECT_EQ(store.Vertices.size(), c.vertices);
        EXPECT_EQ(store.Faces.size(), c.faces);
        EXPECT_EQ(store.Materials.size(), c.materials);
        EXPECT_EQ(store.Parser.VertexSection, c.vertexSection);
        EXPECT_EQ(store.Parser.TriangleSection, c.triangleSection);
        EXPECT_EQ(store.Parser.HeaderValue, c.headerValue);
    }
}

TEST(BODLine, Vertices) {
    ModelStore store;
    ResetModel(store);
    // Normalising turns " 1 2 ; $10;x3;ignored" into "12;$10;X3;IGNORED": X 12, Y 16 from hex, Z 3
    // from hex. Fields after the third are ignored.
    Feed(store, {"3;", "1;-20;3;/4;", "-1;-1;-1;0;", " 1 2 ; $10;x3;ignored"});
    ASSERT_EQ(store.Vertices.size(), 3u);
    EXPECT_EQ(store.Vertices[0].X, 1);
    EXPECT_EQ(store.Vertices[0].Y, -20);
    EXPECT_EQ(store.Vertices[0].Z, 3);
    EXPECT_EQ(store.Vertices[1].X, -1);
    EXPECT_EQ(store.Vertices[2].X, 12);
    EXPECT_EQ(store.Vertices[2].Y, 16);
    // Each extent is the largest magnitude seen on its axis. For Y that is |-20| = 20, above 16.
    EXPECT_EQ(store.MaxAbsX, 12);
    EXPECT_EQ(store.MaxAbsY, 20);
    EXPECT_EQ(store.MaxAbsZ, 3);

    EXPECT_EQ(ConversionText([&] { ParseBODLine(store, "1;2;"); }), "'' is not a valid integer value");
    // "2,5" is float syntax, which integer fields reject.
    EXPECT_EQ(ConversionText([&] { ParseBODLine(store, "1;2,5;3;"); }), "'2,5' is not a valid integer value");

    // -2147483648 has no positive twin in 32 bits: as in wrap-around arithmetic its magnitude stays negative
    // and does not raise the extent.
    ParseBODLine(store, "-2147483648;2147483647;-2147483647;");
    EXPECT_EQ(store.Vertices.back().X, INT_MIN);
    EXPECT_EQ(store.MaxAbsX, 12);
    EXPECT_EQ(store.MaxAbsY, INT_MAX);
    EXPECT_EQ(store.MaxAbsZ, INT_MAX);
}

// Each face line holds the material, three vertex indices and the kind. Kind -1 reads nothing
// more. Kind -9 reads six coordinates, and -17 reads one number into KindValue. Kind -137 reads
// six coordinates plus six kept in SecondUVs. Kind 0 or above reads KindValue and then six
// coordinates. Any trailing fields are ignored.
TEST(BODLine, TriangleKinds) {
    struct Case {
        std::string line;
        int32_t kind, kindValue;
        std::vector<double> uv, uv2;
    };
    const std::vector<double> none(6, 0.0);
    // Stored as the floats GL is given: 0.1 is the float nearest to it, not the double.
    const std::vector<double> uvRead = {0.5, -0.5, 1, -0.25, static_cast<double>(0.1f), 1};
    // Every second coordinate is stored negated: "0,5" becomes -0.5, ".25" becomes -0.25 and "-1"
    // becomes 1. The second set of kind -137 is compared unnegated, with 0.1 as a double.
    const std::string uvText = "0.5;0,5;1;.25;0.1;-1;";
    const Case cases[] = {
        {"0;0;1;2;-1;", -1, 0, none, none},
        {"0;0;1;2;-1;9;9;", -1, 0, none, none},
        {"0;0;1;2;-9;" + uvText, -9, 0, uvRead, none},
        {"0;0;1;2;-17;33;", -17, 33, none, none},
        {"0;0;1;2;-137;" + uvText + "1;2;3;4;5;0.1;", -137, 0, uvRead, {1, 2, 3, 4, 5, 0.1}},
        {"0;0;1;2;0;33;" + uvText, 0, 33, uvRead, none},
        {"0;0;1;2;5;-4;" + uvText + "9;", 5, -4, uvRead, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ModelStore store;
        StartTriangles(store, {"0;0;0;", "1;0;0;", "0;1;0;"});
        ParseBODLine(store, c.line);
        ASSERT_EQ(store.Faces.size(), 1u);
        const FaceInfo& f = store.Faces[0];
        EXPECT_EQ(f.Material, 0);
        EXPECT_EQ(f.Vertex[0], 0);
        EXPECT_EQ(f.Vertex[2], 2);
        EXPECT_EQ(f.Kind, c.kind);
        EXPECT_EQ(f.KindValue, c.kindValue);
        EXPECT_EQ(std::vector<double>(f.UV, f.UV + 6), c.uv);
        // SecondUVOf looks a face up by its index and gives null for faces without a second set.
        const double* uv2 = SecondUVOf(store, 0);
        EXPECT_EQ(uv2 ? std::vector<double>(uv2, uv2 + 6) : none, c.uv2);
        EXPECT_EQ(store.SecondUVs.size(), c.kind == -137 ? 1u : 0u);
    }

    ModelStore store;
    StartTriangles(store, {"0;0;0;"});
    const std::pair<const char*, const char*> failing[] = {
        {"0;0;0;0;0;", "'' is not a valid integer value"},              // kind 0 needs its number
        {"0;0;0;0;-9;0,5;", "'' is not a valid floating point value"},  // and -9 six coordinates
        {"0;0;0;0;-9;0,5;A;1;1;1;1;", "'A' is not a valid floating point value"},
        {"0;0;0;", "'' is not a valid integer value"},
    };
    // The missing or bad field is the one quoted, as in the material errors.
    for (auto [line, text] : failing) EXPECT_EQ(ConversionText([&] { ParseBODLine(store, line); }), text) << line;
}

// An index must lie from 0 to the vertex count minus one. Indices that are negative or too large
// raise ModelDataError rather than ConversionError.
TEST(BODLine, VertexIndicesAreChecked) {
    ModelStore store;
    StartTriangles(store, {"0;0;0;", "1;0;0;", "0;1;0;"});
    const std::pair<const char*, const char*> cases[] = {
        {"0;0;1;3;-1;", "Triangle uses vertex 3, but only 3 vertices were read"},
        {"0;-1;1;2;-1;", "Triangle uses vertex -1, but only 3 vertices were read"},
        {"0;0;2147483647;2;-1;", "Triangle uses vertex 2147483647, but only 3 vertices were read"},
        {"0;0;1;3;-137;1;1;1;1;1;1;2;2;2;2;2;2;", "Triangle uses vertex 3, but only 3 vertices were read"},
    };
    for (auto [line, text] : cases) {
        try {
            ParseBODLine(store, line);
            ADD_FAILURE() << line << " was accepted";
        } catch (const ModelDataError& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    }
    // For kind -137 the check still leaves neither the face nor the twelve coordinates behind.
    EXPECT_TRUE(store.Faces.empty());  // a refused triangle is not left behind, nor its second coordinates
    EXPECT_TRUE(store.SecondUVs.empty());
}

TEST(BODLine, LimitsOfTheStore) {
    ModelStore store;
    store.Materials.resize(kMaxMaterials);
    // A store already at kMaxMaterials refuses one more material, and its size stays unchanged.
    EXPECT_THROW(ParseBODLine(store, "MATERIAL:1;1;1;1;1;1;1;1;1;1;1;"), ModelDataError);
    EXPECT_EQ(store.Materials.size(), kMaxMaterials);

    ResetModel(store);
    ParseBODLine(store, "3;");
    store.Vertices.resize(kMaxVertices);
    try {
        ParseBODLine(store, "1;1;1;");
        ADD_FAILURE() << "vertex beyond the limit accepted";
    } catch (const ModelDataError& e) {
        // The message must name the vertex limit itself.
        EXPECT_NE(std::string(e.what()).find(std::to_string(kMaxVertices)), std::string::npos) << e.what();
    }
    EXPECT_EQ(store.Vertices.size(), kMaxVertices);
}

// The triangles of the built-in model, whose normals are known.
TEST(BODLine, Normals) {
    const PointInfo v[] = {{32, 0, 76},     {-32, 0, 76},   {0, 26, 24},    {-120, -3, -8},  {120, -3, -8},
                           {-88, 16, -40},  {88, 16, -40},  {128, -8, -40}, {-128, -8, -40}, {0, 26, -40},
                           {-32, -24, -40}, {32, -24, -40}, {-36, 8, -41},  {-8, 12, -41},   {-8, -12, -41}};
    struct Case {
        int a, b, c;
        float nx, ny, nz;
    };
    const Case cases[] = {
        {1, 0, 2, 0, 0.894427f, 0.447214f},
        {5, 1, 2, 0.301363f, 0.914023f, 0.271557f},
        {6, 7, 11, 0, 0, -1},
        {4, 11, 7, -0.161353f, -0.968118f, 0.191607f},
        {12, 14, 13, 0, 0, 1},
    };
    for (const Case& c : cases) {
        float n[3];
        FaceNormal(v[c.a], v[c.b], v[c.c], n);
        EXPECT_NEAR(n[0], c.nx, 1e-6) << c.a << " " << c.b << " " << c.c;
        EXPECT_NEAR(n[1], c.ny, 1e-6) << c.a << " " << c.b << " " << c.c;
        EXPECT_NEAR(n[2], c.nz, 1e-6) << c.a << " " << c.b << " " << c.c;
    }

    // The parser stores the same normal, from the vertices as read so far.
    ModelStore store;
    StartTriangles(store, {"-1;0;76;", "1;0;76;", "1;0;90;", "5;5;5;", "10;10;10;", "15;15;15;"});
    Feed(store, {"0;0;1;2;-1;", "0;3;4;5;-1;"});
    // Worked through: (2,0,0)×(2,0,14) = (0,-28,0), which scales to (0,-1,0).
    EXPECT_EQ(std::vector<float>(store.Faces[0].Normal, store.Faces[0].Normal + 3), (std::vector<float>{0, -1, 0}));
    // Collinear corners: the zero vector.
    EXPECT_EQ(std::vector<float>(store.Faces[1].Normal, store.Faces[1].Normal + 3), (std::vector<float>{0, 0, 0}));

    // Extreme coordinates: the mirrored -2147483648 wraps to itself, as it does in 32-bit arithmetic, and
    // lands on the same float as the mirrored 2147483647.
    float wrapped[3], nearest[3];
    FaceNormal({INT_MIN, 0, 0}, {0, 0, 0}, {0, INT_MAX, INT_MIN}, wrapped);
    FaceNormal({INT_MAX, 0, 0}, {0, 0, 0}, {0, INT_MAX, INT_MIN}, nearest);
    EXPECT_EQ(std::vector<float>(wrapped, wrapped + 3), std::vector<float>(nearest, nearest + 3));
    // Even with differences near 2^32, the normal must still come out at length one.
    EXPECT_NEAR(std::hypot(wrapped[0], wrapped[1], wrapped[2]), 1.0, 1e-6);
}

// A triangle whose material field is at least the number of materials read so far adds that number
// to TextureIds, once, in first-seen order. Here the sequence is 2, 7, then 2 repeated and
// skipped, 1 a material, -3 neither, then 3 after the third material.
TEST(BODLine, TextureIdsFromTriangles) {
    ModelStore store;
    StartTriangles(store, {"0;0;0;", "1;0;0;", "0;1;0;"});
    Feed(store, {"MATERIAL:0;0;0;0;0;0;0;0;0;0;0;", "MATERIAL:1;1;0;0;0;0;0;0;0;0;0;", "2;0;1;2;-1;", "7;0;1;2;-1;",
                 "2;0;1;2;-1;", "1;0;1;2;-1;", "-3;0;1;2;-1;", "MATERIAL:2;2;0;0;0;0;0;0;0;0;0;", "2;0;1;2;-1;",
                 "3;0;1;2;-1;"});
    // Material 2 named before the third material was read is a texture number; later it is a material.
    EXPECT_EQ(store.TextureIds, (std::vector<int32_t>{2, 7, 3}));
    // Every one of the seven triangle lines is kept as a face, whatever its material field.
    EXPECT_EQ(store.Faces.size(), 7u);
}

// In the triangle section a "-99" line moves EndState. A "1" anywhere after the line's first four
// characters sets 1. When the state is 1, a two-character rest without a "1", such as "0;" or
// "X;", sets 2. A shorter rest, or a triangle, resets it to 0.
TEST(BODLine, EndStateMachine) {
    struct Case {
        const char* what;
        std::vector<std::string_view> lines;
        int32_t endState;
    };
    const Case cases[] = {
        {"armed then ended", {"-99;1;", "-99;0;"}, 2},
        {"a triangle disarms", {"-99;1;", "0;0;0;0;-1;", "-99;0;"}, 0},
        {"bare -99 disarms", {"-99;1;", "-99;"}, 0},
        {"a short rest disarms", {"-99;1;", "-99;0"}, 0},
        {"a rest with 1 rearms", {"-99;1;", "-99;21;"}, 1},
        {"other lines leave it armed", {"-99;1;", "MATERIAL:0;0;0;0;0;0;0;0;0;0;0;", "x", "-99;0;"}, 2},
        {"ending needs arming first", {"-99;0;", "-99;0;"}, 0},
        {"a 1 anywhere after the first four", {"-99;0;0;1"}, 1},
        {"first field ending in -99", {"5-99;1;"}, 1},
        {"lower case and blanks normalise first", {" - 9 9 ; 1 ;", "-99;x;"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelStore store;
        StartTriangles(store, {"0;0;0;"});
        // Each case starts in the triangle section, where a "-99" line is not a header.
        for (std::string_view line : c.lines) ParseBODLine(store, line);
        EXPECT_EQ(store.Parser.EndState, c.endState);
    }
}

}  // namespace
