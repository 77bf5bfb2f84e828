// import against hostile sources (made by make_hostile_imports.py): whatever the third-party importer does with
// them (crash, abort, exhaust its memory, wait on a FIFO, reach outside the source's folder), the command ends
// soon with one plain line or a model of what it could read, writes nothing in the first case, and never copies
// a file from outside the source's folder.

#include "ConvertTestSupport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <turbojpeg.h>

#include <chrono>
#include <filesystem>

namespace {

using converttest::FolderNames;
using converttest::RunTool;

// The importer's budget in the table, and what the tool's own process adds to it (libraries, its heap).
constexpr long kBudgetMiB = 256;
constexpr long kToolOverheadMiB = 160;

// Under the sanitizers their own handlers take a crash or an exhausted allocator before the signal or the
// exception that names the reason, and their allocator keeps memory of its own: the plain line, the status,
// the time and the files are checked then, not the reason of a refusal or the peak memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct HostileCase {
    const char* source;
    bool imports;        // a model of what could be read is written; otherwise exit 1 and nothing is written
    const char* reason;  // in the one line of a refusal, or in the --verbose notes of an import
};

const HostileCase kCases[] = {
    {"crash.dae", false, "the importer crashed"},
    {"abort.3mf", false, "the importer stopped on a failed check of its own"},
    {"runaway-memory.dae", false, "it needs more than the memory budget of 256 MiB"},
    {"zip-bomb.3mf", false, "it needs more than the memory budget of 256 MiB"},
    {"deep-nesting.gltf", false, "its JSON nests deeper than 512 levels"},
    {"fifo-input.obj", false, "fifo-input.obj: not a regular file"},
    {"fifo-buffer.gltf", false, "the file could not be imported: "},
    {"outside-buffer.gltf", false, "the file could not be imported: "},
    {"fifo-mtllib.obj", true, "fifo.mtl is not a regular file and was not read"},
    {"outside-image.gltf", true, "secret.png is outside the source's folder and was not read"},
    {"absolute-image.gltf", true, "secret.png is outside the source's folder and was not read"},
    {"linked-image.gltf", true, "link.png is outside the source's folder and was not read"},
    {"proc-image.gltf", true, "/proc/self/environ is outside the source's folder and was not read"},
    {"outside-mtllib.obj", true, "outside.mtl is outside the source's folder and was not read"},
    {"node-chain.gltf", true, ""},
};

// The largest picture among the JPEG files written: the white 1x1 stand-in is all that an import of these
// sources may write, so anything larger came from somewhere else.
int LargestPicture(const std::string& folder) {
    int largest = 0;
    for (const std::string& name : FolderNames(folder)) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".jpg") != 0) continue;
        const std::string jpeg = testsupport::ReadFile((std::filesystem::path(folder) / name).string());
        tjhandle handle = tjInitDecompress();
        int width = 0, height = 0, subsampling = 0, colours = 0;
        EXPECT_EQ(tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(jpeg.data()),
                                      static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling, &colours),
                  0);
        tjDestroy(handle);
        largest = std::max({largest, width, height});
    }
    return largest;
}

TEST(HostileImportTest, EachEndsSoonWithinItsBudgetAndReadsNothingOutside) {
    testsupport::TempDir dir;
    const std::string script = std::string(VORLAN_FIXTURES) + "/../convert/make_hostile_imports.py";
    const auto made = converttest::RunProgram("/usr/bin/python3", {script, dir.path()});
    ASSERT_EQ(made.status, 0) << made.err;

    for (const HostileCase& c : kCases) {
        SCOPED_TRACE(c.source);
        const std::string out = dir.path() + "/out-" + c.source;
        std::filesystem::create_directory(out);
        const auto start = std::chrono::steady_clock::now();
        const auto run = RunTool({"import", dir.path() + "/in/" + c.source, out + "/model.bod", "--memory",
                                  std::to_string(kBudgetMiB), "--verbose"});
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
        // A bound, not a speed: the wall-clock budget of 120 s is never what ends these.
        EXPECT_LT(seconds, 60);
        // The peak of every process the test has waited for, the importer's children included.
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        if (!kSanitized) {
            EXPECT_LT(usage.ru_maxrss / 1024, kBudgetMiB + kToolOverheadMiB);
        }

        if (c.imports) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out.find(c.reason), std::string::npos) << run.out;
            EXPECT_LE(LargestPicture(out), 1);
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err.rfind("vorlan-model: the file could not be imported: ", 0), 0u) << run.err;
            if (!kSanitized) {
                EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
            }
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_TRUE(FolderNames(out).empty());
        }
    }
    // Nothing new appeared beside the sources' folder either (the staging of outputs stays in out-*).
    for (const std::string& name : FolderNames(dir.path()))
        EXPECT_TRUE(name == "in" || name == "secret.png" || name == "outside.mtl" || name.rfind("out-", 0) == 0)
            << name;
}

}  // namespace
