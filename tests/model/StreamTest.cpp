// Reading a model in pieces: the text stream must give what the whole-text splitter gives, whatever the piece
// sizes; a package's text counts only once the package has unpacked whole; the read reports its progress and
// stops when asked.
#include "BODLoader.h"
#include "DevFormats.h"
#include "StoreDiff.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace vorlan;

namespace {

struct Outcome {
    bool accepted = false;
    std::string error;
    int64_t errorLine = 0;
};

template <typename Parse>
Outcome RunParse(ModelStore& store, Parse parse) {
    Outcome outcome;
    ResetModel(store);
    try {
        outcome.accepted = parse();
    } catch (const ModelError& e) {
        outcome.error = e.what();
        outcome.errorLine = e.LineNumber();
    }
    return outcome;
}

// The text in pieces of the given sizes, round and round, then the rest.
bool ParseInPieces(ModelStore& store, std::string_view text, const std::vector<size_t>& sizes) {
    BODTextStream stream(store, text.size());
    size_t at = 0;
    for (size_t i = 0; at < text.size(); ++i) {
        const size_t n = std::min(sizes[i % sizes.size()], text.size() - at);
        if (!stream.Append(text.substr(at, n))) break;
        at += n;
    }
    return stream.Finish();
}

Outcome WholeText(const std::string& text) {
    ModelStore store;
    return RunParse(store, [&] { return ParseBODText(store, text); });
}

void ExpectSameAsWholeText(const std::string& text, const std::vector<size_t>& sizes) {
    ModelStore whole, pieces;
    const Outcome a = RunParse(whole, [&] { return ParseBODText(whole, text); });
    const Outcome b = RunParse(pieces, [&] { return ParseInPieces(pieces, text, sizes); });
    EXPECT_EQ(a.accepted, b.accepted);
    EXPECT_EQ(a.error, b.error);
    EXPECT_EQ(a.errorLine, b.errorLine);
    EXPECT_EQ(whole.Parser.LineNumber, pieces.Parser.LineNumber);
    std::string difference = storediff::Diff(whole, pieces);
    if (difference.empty()) difference = storediff::DiffParser(whole.Parser, pieces.Parser);
    EXPECT_EQ(difference, "");
}

const std::string kModel =
    "MATERIAL3:0;5;10;20;30;40;50;60;70;80;90;0;0;10;0;0;\r\n"
    "3;\r\n"
    "0;0;0;\r\n"
    "100;0;0;\r\n"
    "0;100;0;\r\n"
    "-1;-1;-1;\r\n"
    "0;0;1;2;-1;\r\n";

// Lines whose breaks, comments, NULs and faults land on every side of a piece boundary.
TEST(TextStream, PiecesOfAnySizeGiveTheWholeTextsResult) {
    const std::string texts[] = {
        kModel,
        "3;\r0;0;0;\r1;0;0;\r0;1;0;\r-1;-1;-1;\r0;0;1;2;-1;\r",    // lone CRs
        "3;\n0;0;0;\n1;0;0;\n\n\n0;1;0;\n-1;-1;-1;\n0;0;1;2;-1;",  // empty lines, no final break
        "3;\r\n0;0;0;\r\n1;2;x;\r\n0;1;0;\r\n",                    // a bad number on line 3
        "3;\n0;0;0;\n/ VER in a comment\n0;1;0;\n",                // a version line
        std::string("3;\n0;0;0;\n1;1;1;\0 0;0;zz;\n", 26),         // a NUL ends the text
        "3;\n0;0;0;\n-1;-1;-1;\n0;0;0;0;-1;\n-1;-1;-1;\n7;x;\n",   // the model ends before the bad line
        "3;\r\n\r\n\r\r\n\n\r0;0;0;\r\n",
        "",
        "\r",
        "\r\n",
    };
    const std::vector<std::vector<size_t>> sizes = {{1}, {2}, {3}, {5}, {16}, {17}, {1, 2, 3}, {40}, {1 << 20}};
    for (const std::string& text : texts)
        for (const auto& s : sizes) {
            SCOPED_TRACE(testing::Message() << "text '" << text << "' first piece " << s[0]);
            ExpectSameAsWholeText(text, s);
        }
}

TEST(TextStream, RandomTextsInRandomPieces) {
    const char* parts[] = {"12", "-7",        "0",          ";", ";", ";", " ", "\t", "0.5", "\r", "\n",         "\r\n",
                           "\n", "-1;-1;-1;", "material1:", "m", "/", "V", "E", "R",  "3;",  "x",  "0;0;1;2;-1;"};
    std::mt19937 random(99);
    for (int round = 0; round < 2000; ++round) {
        std::string text = "3;\n0;0;0;\n1;5;0;\n0;1;9;\n";
        const int count = static_cast<int>(random() % 80);
        for (int i = 0; i < count; ++i) text += parts[random() % std::size(parts)];
        std::vector<size_t> sizes(5);
        for (size_t& size : sizes) size = 1 + random() % 24;
        SCOPED_TRACE(text);
        ExpectSameAsWholeText(text, sizes);
    }
}

// Above 1 MiB the whole-text path scans the text first and sizes the arrays; the stream sizes the triangles
// from its first pieces of triangle lines. Either way the same store, and a line of a million digits across
// many pieces.
TEST(TextStream, LargeTextsAndLongLines) {
    std::string large = "3;\n";
    for (int i = 0; i < 60000; ++i) large += std::to_string(i) + ";" + std::to_string(-i) + ";7;\r\n";
    large += "-1;-1;-1;\n";
    for (int i = 0; i + 2 < 60000; i += 3)
        large += std::to_string(i % 5) + ";" + std::to_string(i) + ";" + std::to_string(i + 1) + ";" +
                 std::to_string(i + 2) + ";-1;\n";
    ASSERT_GT(large.size(), size_t(1) << 20);
    ExpectSameAsWholeText(large, {65536, 1000, 333333});
    ExpectSameAsWholeText(large + "7;" + std::string(1000000, '9') + ";\n", {4096});
}

// A large text sizes its triangles from its triangle lines, not from its first lines: short vertex lines
// followed by long textured triangle lines (a mesh as modelling tools write it) leave room for about as many
// triangles as there are, not several times that.
TEST(TextStream, TrianglesAreSizedFromTriangleLines) {
    const int sides = 100, rings = 400;
    std::string text = "// a grid\n" + std::to_string(sides * rings) + ";\n";
    for (int i = 0; i < sides * rings; ++i) text += std::to_string(i % 997) + ";" + std::to_string(i / 997) + ";5;\n";
    text += "-1;-1;-1;\n";
    size_t triangles = 0;
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s + 1 < sides; ++s, triangles += 2) {
            const int a = r * sides + s, b = a + sides;
            for (const std::string& corners :
                 {std::to_string(a) + ";" + std::to_string(b) + ";" + std::to_string(b + 1),
                  std::to_string(a) + ";" + std::to_string(b + 1) + ";" + std::to_string(a + 1)})
                text += std::to_string(r % 3) + ";" + corners +
                        ";-9;0.123456;0.654321;0.223456;0.654321;0.223456;0.754321;\n";
        }
    ASSERT_GT(text.size(), size_t(2) << 20);
    for (const size_t piece : {size_t(65536), size_t(1) << 20}) {
        SCOPED_TRACE(piece);
        ModelStore store;
        ResetModel(store);
        ASSERT_TRUE(ParseInPieces(store, text, {piece}));
        ASSERT_EQ(store.Faces.size(), triangles);
        EXPECT_LT(store.Faces.capacity(), triangles * 5 / 4 + 8192);
        EXPECT_LE(store.Vertices.capacity(), 2 * store.Vertices.size());
    }
}

// A line beyond kMaxLineBytes is refused before anything in it counts (a "VER" after the limit included), at
// its own line, whether the text is whole, in pieces or handed over line by line; one of exactly the limit is
// read.
TEST(TextStream, LineBeyondTheLimitIsRefused) {
    const std::string longest = std::string(kMaxLineBytes - 6, '0') + "1;2;3;";  // a vertex line of the limit
    const std::string texts[] = {
        "3;\n" + longest + "\n-1;-1;-1;\n",
        "3;\n0;0;0;\n" + std::string(kMaxLineBytes, ' ') + "0;VER\n",
        "3;\r\n/" + std::string(kMaxLineBytes, '-') + "\r\n",
        "3;\n" + std::string(kMaxLineBytes + 1, '7'),
    };
    const char* const expected[] = {"", "The line is longer than 1 MiB: no model line is that long",
                                    "The line is longer than 1 MiB: no model line is that long",
                                    "The line is longer than 1 MiB: no model line is that long"};
    const int64_t lines[] = {0, 3, 2, 2};
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(i);
        const Outcome whole = WholeText(texts[i]);
        EXPECT_EQ(whole.error, expected[i]);
        EXPECT_EQ(whole.errorLine, lines[i]);
        ExpectSameAsWholeText(texts[i], {65536});
        ExpectSameAsWholeText(texts[i], {1 << 20, 3});
    }
    ModelStore store;
    ResetModel(store);
    ParseBODLine(store, "3;");
    EXPECT_NO_THROW(ParseBODLine(store, longest));
    EXPECT_THROW(ParseBODLine(store, longest + " "), LineTooLongError);
}

using storediff::ParseLineByLine;

// A long triangle section is parsed by two threads, a piece's second half ahead of its turn. Whatever line
// lands in that half (a material, an end marker, a section marker, a version line, a faulty triangle, the
// store's limit ...), the result, the error, its line, the store and the texture numbers in their order are
// those of reading the lines one after the other, in a whole text and in 1 MiB pieces alike.
TEST(TextStream, TrianglesParsedAheadGiveWhatReadingInOrderGives) {
    std::string head = "MATERIAL1:0;3;10;20;30;40;50;60;70;80;90;0;0;10;0;0;\n4000;\n";
    const int vertices = 4000;
    for (int i = 0; i < vertices; ++i)
        head += std::to_string(i % 97) + ";" + std::to_string(i % 89) + ";" + std::to_string(i % 83) + ";\n";
    head += "-1;-1;-1;\n";
    std::mt19937 random(7);
    // Kinds with and without coordinates, second coordinates, texture numbers beyond the materials, CR LF.
    auto triangle = [&](int i) {
        const int a = int(random() % vertices), b = int(random() % vertices), c = int(random() % vertices);
        const int material = i % 7 == 0 ? 20 + i % 5 : 0;
        std::string line = std::to_string(material) + ";" + std::to_string(a) + ";" + std::to_string(b) + ";" +
                           std::to_string(c) + ";";
        switch (i % 4) {
            case 0: line += "-1;"; break;
            case 1: line += "-9;0.125;0,5;1;.3;0.7;0.1;"; break;
            case 2: line += "-137;0.5;0.5;1;1;0;0;1.5;2.5;3.5;4.5;5.5;6.5;"; break;
            default: line += "3;4;0.25;0.75;0.5;0.5;0.1;0.2;"; break;
        }
        return line + (i % 3 == 0 ? "\r\n" : "\n");
    };
    std::vector<std::string> lines;
    size_t bytes = 0;
    for (int i = 0; bytes < (size_t(5) << 20); ++i) {
        lines.push_back(triangle(i));
        bytes += lines.back().size();
    }
    const std::string specials[] = {
        "",                                                        // nothing special: all of it read ahead
        "MATERIAL1:1;4;10;20;30;40;50;60;70;80;90;0;0;10;0;0;\n",  // a material between triangles
        "-99;1;\n",                                                // an end marker, the triangles after it go on
        "-99;1;\n-99;0;\n",                                        // the model ends
        "5;\n1;2;3;\n",                                            // a header: a vertex section again
        "-1;-1;-1;\n",                                             // a section marker
        "/ VER 2\n",                                               // a version line
        "0;1;2;x;-1;\n",                                           // a bad number
        "0;1;2;4000;-1;\n",                                        // a vertex not read
        "0;1;2;3;-9;0.5;\n",                                       // coordinates missing
        "\n\n/ comment only\n   \n",                               // lines that are nothing in any state
        "0;1;2;3;-1;\r0;3;2;1;-1;\r",                              // lone CRs
    };
    for (const std::string& special : specials) {
        for (const size_t at : {lines.size() / 3, lines.size() * 3 / 4 + 11}) {
            SCOPED_TRACE(testing::Message() << "'" << special << "' at triangle " << at);
            std::string text = head;
            for (size_t i = 0; i < lines.size(); ++i) {
                if (i == at) text += special;
                text += lines[i];
            }
            ModelStore byLine, whole, pieces;
            const Outcome a = RunParse(byLine, [&] { return ParseLineByLine(byLine, text); });
            const Outcome b = RunParse(whole, [&] { return ParseBODText(whole, text); });
            const Outcome c = RunParse(pieces, [&] { return ParseInPieces(pieces, text, {size_t(1) << 20}); });
            for (const auto& [name, outcome, store] :
                 {std::tuple<const char*, const Outcome&, const ModelStore&>{"whole", b, whole},
                  {"pieces", c, pieces}}) {
                SCOPED_TRACE(name);
                EXPECT_EQ(outcome.accepted, a.accepted);
                EXPECT_EQ(outcome.error, a.error);
                EXPECT_EQ(outcome.errorLine, a.errorLine);
                // (A version line is counted by the splitter and not by the reference, which stops before it.)
                if (a.accepted || !a.error.empty()) {
                    EXPECT_EQ(store.Parser.LineNumber, byLine.Parser.LineNumber);
                }
                std::string difference = storediff::Diff(store, byLine);
                if (difference.empty()) difference = storediff::DiffParser(store.Parser, byLine.Parser);
                EXPECT_EQ(difference, "");
            }
            if (special.empty()) {
                EXPECT_GT(byLine.SecondUVs.size(), 10000u);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// ReadModelFile on files.

struct Read {
    ReadOutcome outcome = ReadOutcome::Read;
    std::string error;
    int64_t errorLine = 0;
    std::vector<std::string> textureRequests;
};

Read ReadFile(const std::string& path, const ReadControl& control = {}) {
    ModelFile file;
    Read read;
    file.Store.Parser.TextureLoader = [&](const std::string& name, int32_t) { read.textureRequests.push_back(name); };
    try {
        read.outcome = ReadModelFile(file, path, "t/", control);
    } catch (const ModelError& e) {
        read.error = e.what();
        read.errorLine = e.LineNumber();
    }
    return read;
}

std::string Package(const std::string& text, int64_t storedLength = -1) {
    devformats::PackOptions options;
    options.key = 0x33;
    options.storedLength = storedLength;
    return devformats::PackPBD(text, options);
}

// Whatever a package's text holds, a damaged package is refused before any of it counts; a sound one gives the
// text's first failure, a texture's included, at its line.
TEST(ReadInPieces, PackageSoundnessComesBeforeItsText) {
    testsupport::TempDir dir;
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // of the sound package
        int64_t line;
        size_t requests;
    };
    const Case cases[] = {
        {"bad number", kModel + "3;\n1;1;q;\n", "'Q' is not a valid integer value", 9, 1},
        {"version line", "MATERIAL:0;0;0;0;0;0;0;0;0;0;0;\nVER 2\n", "", 0, 1},
        {"texture before a bad number",
         "MATERIAL:0;7;0;0;0;0;0;0;0;0;0;\nMATERIAL:0;9;0;0;0;0;0;0;0;0;0;\n"
         "3;\n1;x;\n",
         "", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sound = dir.file("sound.pbd"), damaged = dir.file("damaged.pbd");
        ASSERT_TRUE(testsupport::WriteFile(sound, Package(c.text)));
        ASSERT_TRUE(testsupport::WriteFile(damaged, Package(c.text, int64_t(c.text.size()) + 1)));
        const Read bad = ReadFile(damaged);
        EXPECT_EQ(bad.outcome, ReadOutcome::BadPackage);
        EXPECT_EQ(bad.error, "");
        EXPECT_TRUE(bad.textureRequests.empty());

        const Read good = ReadFile(sound);
        const std::string plain = dir.file("plain.bod");
        ASSERT_TRUE(testsupport::WriteFile(plain, c.text));
        const Read text = ReadFile(plain);
        EXPECT_EQ(good.error, text.error);
        EXPECT_EQ(good.errorLine, text.errorLine);
        EXPECT_EQ(good.outcome, text.outcome);
        EXPECT_EQ(good.textureRequests, text.textureRequests);
        if (!c.error.empty()) {
            EXPECT_EQ(good.error, c.error);
            EXPECT_EQ(good.errorLine, c.line);
        }
        EXPECT_EQ(good.textureRequests.size(), c.requests);
    }

    // A texture that fails on line 2 wins over a bad number on line 4, as it does in a plain file.
    const std::string text =
        "MATERIAL:0;1;0;0;0;0;0;0;0;0;0;\n"
        "MATERIAL:0;2;0;0;0;0;0;0;0;0;0;\n"
        "3;\n1;x;\n";
    for (const std::string& name : {std::string("p.pbd"), std::string("p.bod")}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        ASSERT_TRUE(testsupport::WriteFile(path, name.ends_with(".pbd") ? Package(text) : text));
        ModelFile file;
        file.Store.Parser.TextureLoader = [](const std::string& fileName, int32_t slot) {
            if (slot == 0 && fileName == "t/2.jpg") throw TextureError("cannot load " + fileName);
        };
        try {
            ReadModelFile(file, path, "t/");
            ADD_FAILURE() << "no error";
        } catch (const ModelError& e) {
            EXPECT_EQ(std::string(e.what()), "cannot load t/2.jpg");
            EXPECT_EQ(e.LineNumber(), 2);
        }
    }
}

// Progress in pieces of at most kReadPieceBytes, in order, ending at the whole; a cancel stops the read at the
// next piece.
TEST(ReadInPieces, ProgressAndCancel) {
    testsupport::TempDir dir;
    std::string text = "3;\n";
    while (text.size() < 3 * kReadPieceBytes) text += "1234567;-1234567;7654321;\n";
    const std::string bod = dir.file("m.bod"), pbd = dir.file("m.pbd");
    ASSERT_TRUE(testsupport::WriteFile(bod, text));
    ASSERT_TRUE(testsupport::WriteFile(pbd, Package(text)));
    for (const std::string& path : {bod, pbd}) {
        SCOPED_TRACE(path);
        std::vector<std::pair<uint64_t, uint64_t>> reports;
        ReadControl control;
        control.Progress = [&](uint64_t done, uint64_t total) { reports.emplace_back(done, total); };
        const Read read = ReadFile(path, control);
        EXPECT_EQ(read.outcome, ReadOutcome::Read);
        EXPECT_EQ(read.error, "");
        ASSERT_GE(reports.size(), 3u);
        uint64_t last = 0;
        for (const auto& [done, total] : reports) {
            EXPECT_EQ(total, text.size());
            EXPECT_GT(done, last);
            EXPECT_LE(done - last, kReadPieceBytes);
            last = done;
        }
        EXPECT_EQ(last, text.size());

        std::atomic<bool> cancel{false};
        size_t seen = 0;
        control.Cancel = &cancel;
        control.Progress = [&](uint64_t, uint64_t) {
            if (++seen == 2) cancel = true;
        };
        ModelFile file;
        EXPECT_THROW(ReadModelFile(file, path, "t/", control), LoadCancelled);
        EXPECT_EQ(seen, 2u);
    }
}

// AddressSanitizer keeps freed blocks resident on purpose (its quarantine), so resident sizes mean nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizesMeanWhatTheySay = false;
#else
constexpr bool kResidentSizesMeanWhatTheySay = true;
#endif

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// A model refused for its size gives its memory back as the error leaves: nothing of it waits for the next
// load. 8,388,609 vertices (a 60 MB text in a small package) fill some 100 MB before the limit stops them.
TEST(ReadInPieces, RefusedModelReleasesItsMemoryAtOnce) {
    if (!kResidentSizesMeanWhatTheySay) GTEST_SKIP() << "resident sizes under AddressSanitizer";
    testsupport::TempDir dir;
    std::string text = "3;\n";
    text.reserve((kMaxVertices + 2) * 7);
    for (size_t i = 0; i <= kMaxVertices; ++i) text += "0;0;0;\n";
    const std::string path = dir.file("too-many-vertices.pbd");
    ASSERT_TRUE(testsupport::WriteFile(path, Package(text)));
    std::string().swap(text);

    const long before = ResidentKiB();
    {
        ModelFile file;
        EXPECT_THROW(ReadModelFile(file, path, "t/"), ModelDataError);
        EXPECT_GE(file.Store.Vertices.size(), kMaxVertices);
    }
    EXPECT_LT(ResidentKiB() - before, 16 * 1024) << "KiB still resident after the refusal";
}

// A package or a text whose text is one line of 128 MiB is refused with a plain error at line 1 within a few
// MiB: run in a child whose address space allows it only 48 MiB more than it holds, where holding the line
// would fail for want of memory instead.
TEST(ReadInPieces, OneLineTextIsRefusedWithinAFewMiB) {
    if (testsupport::kAddressSanitizer) GTEST_SKIP() << "memory limits under AddressSanitizer";
    testsupport::TempDir dir;
    {
        const std::string line(size_t(128) << 20, '0');
        ASSERT_TRUE(testsupport::WriteFile(dir.file("line.pbd"), Package(line)));
        ASSERT_TRUE(testsupport::WriteFile(dir.file("line.bod"), line));
    }
    for (const char* name : {"line.pbd", "line.bod"}) {
        SCOPED_TRACE(name);
        const int status = testsupport::RunInChild([&] {
            if (!testsupport::LimitMemoryToCurrentPlus(size_t(48) << 20)) return 98;
            try {
                ModelFile file;
                ReadModelFile(file, dir.file(name), "t/");
                return 1;
            } catch (const LineTooLongError& error) {
                return error.LineNumber() == 1 ? 0 : 2;
            } catch (...) {
                return 3;  // out of memory, as a rule
            }
        });
        EXPECT_EQ(status, 0);
    }
}

// A package's text is never held whole: unpacking and parsing 64 MiB of comment lines takes a few MiB.
TEST(ReadInPieces, LargeTextIsNeverHeldWhole) {
    if (!kResidentSizesMeanWhatTheySay) GTEST_SKIP() << "resident sizes under AddressSanitizer";
    testsupport::TempDir dir;
    std::string text;
    const std::string line = "/ " + std::string(1000, '-') + "\n";
    while (text.size() < (size_t(64) << 20)) text += line;
    text += kModel;
    const std::string path = dir.file("long.pbd");
    ASSERT_TRUE(testsupport::WriteFile(path, Package(text)));
    const size_t textBytes = text.size();
    std::string().swap(text);

    std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark from here
    const long before = ResidentKiB();
    ModelFile file;
    EXPECT_EQ(ReadModelFile(file, path, "t/"), ReadOutcome::Read);
    EXPECT_EQ(file.Store.Faces.size(), 1u);
    std::ifstream status("/proc/self/status");
    long peak = -1;
    for (std::string l; std::getline(status, l);)
        if (l.rfind("VmHWM:", 0) == 0) peak = std::strtol(l.c_str() + 6, nullptr, 10);
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak - before, 16 * 1024) << "KiB at the peak for " << textBytes << " bytes of text";
}

}  // namespace
