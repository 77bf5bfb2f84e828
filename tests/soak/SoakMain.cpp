// vorlan-soak: loads a few thousand generated, mutated and damaged model files one after another into the
// program-wide model, with a headless GL context current, as a long viewer session would. It checks that
//   - every load that succeeds leaves exactly the store that a fresh load of the same file gives, and every
//     other load fails the same way in both (nothing of one model leaks into the next);
//   - the resident memory does not grow once every file has been seen;
//   - the texture objects and display lists in use do not grow either, the model being drawn after every
//     load, whatever the load's outcome.
//
//   vorlan-soak [--files N] [--rounds R] [--seed S] [--max-growth-kb K]
//
// The N files are made once in a scratch folder and loaded R times; the first round warms up, the memory is
// measured after it and after the last. Exit status 0 when every check held.

#include "BODLoader.h"
#include "DevFormats.h"
#include "Files.h"
#include "HeadlessContext.h"
#include "StoreDiff.h"

#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace vorlan;

namespace fs = std::filesystem;

namespace {

struct Options {
    int files = 3000;
    int rounds = 3;
    unsigned seed = 20240601;
    long maxGrowthKb = 8192;
};

std::string ReadWhole(const fs::path& path) {
    std::string bytes;
    platform::FileError error;
    platform::ReadWholeFile(path.string(), UINT64_MAX, bytes, error);
    return bytes;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// ------------------------------------------------------------------------------------------------------------
// The files.

class FileMaker {
public:
    FileMaker(unsigned seed, fs::path folder) : random_(seed), folder_(std::move(folder)) {}

    // Some good pictures, some damaged ones; numbers 1 to 19 have no file at all (the grey pixel).
    void MakeTextures(const fs::path& textureFolder) {
        fs::create_directories(textureFolder);
        std::vector<std::string> samples;
        for (const auto& entry : fs::directory_iterator(VORLAN_SAMPLES))
            if (entry.path().extension() == ".jpg") samples.push_back(ReadWhole(entry.path()));
        std::sort(samples.begin(), samples.end());
        for (int number = 20; number < 40; ++number) {
            std::string bytes = samples.empty() ? std::string() : samples[size_t(number) % samples.size()];
            if (number >= 35 && !bytes.empty()) bytes = Damage(bytes, 1 + number % 4);  // damaged pictures
            platform::ReplaceFileAtomically((textureFolder / (std::to_string(number) + ".jpg")).string(), bytes);
        }
    }

    // The texts every file is made from: the samples, the test fixtures and models generated here.
    void CollectBases() {
        for (const char* folder : {VORLAN_SAMPLES, VORLAN_FIXTURES "/load", VORLAN_FIXTURES "/tool"}) {
            if (!fs::is_directory(folder)) continue;
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().extension() == ".bod") bases_.push_back(ReadWhole(entry.path()));
        }
        for (int i = 0; i < 24; ++i) bases_.push_back(GenerateModel());
        std::sort(bases_.begin(), bases_.end());
    }

    std::vector<std::string> MakeFiles(int count) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            std::string text = bases_[Pick(bases_.size())];
            // Half of the files are mutated; the rest stay good models (or good failures, for fixtures that fail).
            if (Pick(2) == 0) text = Mutate(text);
            std::string name = "model" + std::to_string(i);
            std::string bytes;
            switch (Pick(4)) {
                case 0: {  // a package, now and then damaged after packing
                    devformats::PackOptions options;
                    options.key = static_cast<uint8_t>(Pick(256));
                    if (Pick(8) == 0) options.storedLength = int64_t(text.size()) + 1 + int64_t(Pick(100));
                    bytes = devformats::PackPBD(text, options);
                    if (Pick(6) == 0) bytes = Damage(bytes, 1 + Pick(4));
                    name += Pick(2) ? ".pbd" : ".PBD";
                    break;
                }
                default: bytes = text; name += ".bod";
            }
            const fs::path path = folder_ / name;
            platform::ReplaceFileAtomically(path.string(), bytes);
            paths.push_back(path.string());
        }
        return paths;
    }

private:
    size_t Pick(size_t n) { return n ? random_() % n : 0; }

    std::string Damage(std::string bytes, size_t flips) {
        if (bytes.empty()) return bytes;
        if (Pick(3) == 0) bytes.resize(Pick(bytes.size()));  // cut short
        for (size_t i = 0; i < flips && !bytes.empty(); ++i) {
            char& byte = bytes[Pick(bytes.size())];
            byte = static_cast<char>(static_cast<unsigned char>(byte) ^ (1 + Pick(255)));
        }
        return bytes;
    }

    // A valid model: materials of every length, vertices, triangles of every kind, texture numbers (missing,
    // good and damaged pictures), "-99;" lines, comments, and either line break.
    std::string GenerateModel() {
        std::ostringstream out;
        const char* br = Pick(2) ? "\r\n" : "\n";
        const size_t materials = Pick(5);
        for (size_t m = 0; m < materials; ++m) {
            const int version = int(Pick(5));
            out << "MATERIAL" << (version ? std::to_string(version) : "") << ":" << m << ";" << 1 + Pick(30) << ";";
            for (int c = 0; c < 9; ++c) out << Pick(256) << ";";
            if (version) out << Pick(256) << ";" << Pick(50) << ";" << Pick(128) << ";0;0;";
            if (version && version != 2) out << Pick(2) << ";0;0;0;" << Pick(2) << ";0;0;";
            out << " // material " << m << br;
        }
        const size_t vertices = 3 + Pick(Pick(8) == 0 ? 3000 : 60);
        out << vertices << ";" << br;
        for (size_t v = 0; v < vertices; ++v)
            out << int(Pick(2001)) - 1000 << ";" << int(Pick(2001)) - 1000 << ";" << int(Pick(2001)) - 1000 << ";"
                << br;
        out << "-1;-1;-1;" << br;
        const size_t triangles = Pick(2 * vertices);
        static const int kinds[] = {-1, -9, -17, -137, 0, 3};
        for (size_t t = 0; t < triangles; ++t) {
            const size_t material = Pick(4) == 0 ? materials + Pick(40) : Pick(materials + 1);
            const int kind = kinds[Pick(std::size(kinds))];
            out << material << ";" << Pick(vertices) << ";" << Pick(vertices) << ";" << Pick(vertices) << ";" << kind
                << ";";
            if (kind != -1 && kind != -9 && kind != -137) out << Pick(10) << ";";
            const int fractions = kind == -1 || kind == -17 ? 0 : kind == -137 ? 12 : 6;
            for (int f = 0; f < fractions; ++f) out << static_cast<double>(Pick(100)) / 100.0 << ";";
            out << br;
            if (Pick(50) == 0) out << "-99;1;" << br;
        }
        if (Pick(3) == 0) out << "-99;1;" << br << "-99;0;" << br << "garbage that is never read;" << br;
        return out.str();
    }

    // Line-level and byte-level changes: the damage a file picks up, and the lines a careless tool writes.
    std::string Mutate(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        const size_t changes = 1 + Pick(4);
        for (size_t c = 0; c < changes && !lines.empty(); ++c) {
            const size_t at = Pick(lines.size());
            switch (Pick(9)) {
                case 0: lines.erase(lines.begin() + long(at)); break;
                case 1: lines.insert(lines.begin() + long(at), lines[Pick(lines.size())]); break;
                case 2: lines[at] += "99999999999;"; break;
                case 3: lines[at] = "7;" + std::to_string(int(Pick(100000)) - 50000) + ";1;2;-1;"; break;
                case 4: lines.insert(lines.begin() + long(at), "// VERSION 2"); break;
                case 5: lines[at].resize(Pick(lines[at].size() + 1)); break;
                case 6:
                    lines[at] = "MATERIAL1:" + std::to_string(int(Pick(3000)) - 1000) + ";" + std::to_string(Pick(40)) +
                                ";1;2;3;4;5;6;7;8;9;";
                    break;
                case 7: lines.insert(lines.begin() + long(at), "5;"); break;
                default: lines[at] = Damage(lines[at], 1 + Pick(3)); break;
            }
        }
        std::string result;
        for (const std::string& line : lines) result += line + "\n";
        return result;
    }

    std::mt19937 random_;
    fs::path folder_;
    std::vector<std::string> bases_;
};

// ------------------------------------------------------------------------------------------------------------
// Loading.

struct Outcome {
    enum Kind { kLoaded, kRefused, kRaised } kind = kLoaded;
    std::string error;
    bool operator==(const Outcome&) const = default;
};

Outcome Load(LoadedModel& model, const std::string& file, const std::string& textures) {
    Outcome outcome;
    try {
        outcome.kind = model.LoadBOD(file, textures) ? Outcome::kLoaded : Outcome::kRefused;
    } catch (const ModelError& e) {
        outcome.kind = Outcome::kRaised;
        outcome.error = e.what();
    }
    return outcome;
}

const char* Describe(const Outcome& o) {
    return o.kind == Outcome::kLoaded ? "loaded" : o.kind == Outcome::kRefused ? "refused" : o.error.c_str();
}

// Texture objects and display lists that exist now. Names are counted up to the highest one handed out so far.
struct GLObjects {
    long textures = 0;
    long lists = 0;
};

GLObjects CountGLObjects(GLuint highestTexture) {
    GLObjects count;
    for (GLuint name = 1; name <= highestTexture; ++name) count.textures += glIsTexture(name) ? 1 : 0;
    for (GLuint name = 1; name <= 64; ++name) count.lists += glIsList(name) ? 1 : 0;
    return count;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const long value = std::strtol(argv[++i], nullptr, 10);
        if (arg == "--files")
            options.files = int(value);
        else if (arg == "--rounds")
            options.rounds = int(value);
        else if (arg == "--seed")
            options.seed = unsigned(value);
        else if (arg == "--max-growth-kb")
            options.maxGrowthKb = value;
        else
            return false;
    }
    return options.files > 0 && options.rounds >= 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--files N] [--rounds R>=2] [--seed S] [--max-growth-kb K]\n", argv[0]);
        return 64;
    }

    const fs::path scratch = fs::temp_directory_path() / ("vorlan-soak-" + std::to_string(getpid()));
    fs::create_directories(scratch / "models");
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{scratch};

    FileMaker maker(options.seed, scratch / "models");
    const std::string textures = (scratch / "textures").string() + "/";
    maker.MakeTextures(textures);
    maker.CollectBases();
    const std::vector<std::string> files = maker.MakeFiles(options.files);

    // The fresh loads go into a context of their own, so that the viewer's context sees only the
    // program-wide model's objects, as in a real session.
    HeadlessContext freshContext(16, 16);
    HeadlessContext context(64, 64);
    LoadedModel model;  // the long-lived model, as the window keeps it
    std::vector<Outcome> firstOutcome(files.size());
    GLuint highestTexture = 0;
    long failures = 0;
    long loaded = 0, refused = 0, raised = 0;
    auto fail = [&](const std::string& what) {
        if (++failures <= 20) std::fprintf(stderr, "soak: %s\n", what.c_str());
    };

    long residentAfterWarmUp = 0;
    GLObjects objectsAfterWarmUp;
    std::printf("soak: %zu files, %d rounds, resident at start %ld kB\n", files.size(), options.rounds, ResidentKb());
    for (int round = 0; round < options.rounds; ++round) {
        for (size_t i = 0; i < files.size(); ++i) {
            const Outcome outcome = Load(model, files[i], textures);
            for (int32_t slot = 0; slot < kTextureSlotCount; ++slot)
                highestTexture = std::max(highestTexture, model.Textures()[slot]);
            // Drawn whatever the outcome, as the viewer repaints after a failed load too.
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glCallList(model.ModelList());

            if (round == 0) {
                firstOutcome[i] = outcome;
                (outcome.kind == Outcome::kLoaded ? loaded : outcome.kind == Outcome::kRefused ? refused : raised)++;
            } else if (!(outcome == firstOutcome[i])) {
                fail(files[i] + ": " + Describe(outcome) + " in round " + std::to_string(round + 1) + ", " +
                     Describe(firstOutcome[i]) + " in the first");
            }

            freshContext.makeCurrent();
            LoadedModel fresh;
            const Outcome again = Load(fresh, files[i], textures);
            fresh.ReleaseGL();
            context.makeCurrent();
            if (!(again == outcome)) {
                fail(files[i] + ": " + Describe(outcome) + " after the others, " + Describe(again) + " alone");
            } else if (outcome.kind == Outcome::kLoaded) {
                const std::string difference = storediff::Diff(model.Store(), fresh.Store());
                if (!difference.empty()) fail(files[i] + ": store differs from a fresh load: " + difference);
            }
        }
        glFinish();
        const long resident = ResidentKb();
        const GLObjects objects = CountGLObjects(highestTexture);
        std::printf("soak: round %d: resident %ld kB, %ld texture objects (names up to %u), %ld display lists\n",
                    round + 1, resident, objects.textures, highestTexture, objects.lists);
        if (objects.textures > kTextureSlotCount) fail("more texture objects than the model's slots");
        if (objects.lists > 1) fail("more than the one display list");
        if (round == 0) {
            residentAfterWarmUp = resident;
            objectsAfterWarmUp = objects;
            std::printf("soak: first round: %ld loaded, %ld refused, %ld raised\n", loaded, refused, raised);
        } else if (objects.textures != objectsAfterWarmUp.textures || objects.lists != objectsAfterWarmUp.lists) {
            fail("GL objects changed from one round to the next");
        }
    }
    const long residentAtEnd = ResidentKb();
    std::printf("soak: resident after the first round %ld kB, at the end %ld kB (growth %ld kB, allowed %ld kB)\n",
                residentAfterWarmUp, residentAtEnd, residentAtEnd - residentAfterWarmUp, options.maxGrowthKb);
    if (residentAtEnd - residentAfterWarmUp > options.maxGrowthKb) fail("resident memory grew");
    if (loaded == 0 || raised == 0 || refused == 0) fail("the files did not cover loads, refusals and errors");

    std::printf("soak: %s (%ld failures)\n", failures ? "FAILED" : "passed", failures);
    return failures ? 1 : 0;
}
