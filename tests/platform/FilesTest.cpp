// The one reader and the one writer of files: what they refuse to open or to replace, and what a writer that
// was killed leaves behind.
#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vorlan::platform;
using testsupport::ReadFile;
using testsupport::RunInChild;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A process number that no process has: a child that has already ended.
pid_t DeadProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// The same reader serves models, textures, the settings and the registration files: each kind of entry where a
// file is expected, read in a child so that one that blocks fails the case instead of hanging the test.
TEST(FileReader, ReadsRegularFilesOnlyAndNeverBlocks) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir.file("file"), "content"));
    ASSERT_EQ(symlink(dir.file("file").c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("gone").c_str(), dir.file("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero").c_str()), 0);
    ASSERT_EQ(symlink("/dev/urandom", dir.file("urandom").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("fifo").c_str(), dir.file("link-to-fifo").c_str()), 0);
    std::filesystem::create_directory(dir.file("folder"));
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.file("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(WriteFile(dir.file("large"), std::string(101, 'x')));

    struct Case {
        const char* name;
        FileProblem problem;
        const char* content;
    };
    const Case cases[] = {
        {"file", FileProblem::kNone, "content"},  {"link", FileProblem::kNone, "content"},
        {"missing", FileProblem::kMissing, ""},   {"dangling", FileProblem::kMissing, ""},
        {"fifo", FileProblem::kNotRegular, ""},   {"link-to-fifo", FileProblem::kNotRegular, ""},
        {"zero", FileProblem::kNotRegular, ""},   {"urandom", FileProblem::kNotRegular, ""},
        {"folder", FileProblem::kNotRegular, ""}, {"socket", FileProblem::kNotRegular, ""},
        {"large", FileProblem::kTooLarge, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = RunInChild([&] {
            std::string bytes = "stale";
            FileError error;
            const bool read = ReadWholeFile(dir.file(c.name), 100, bytes, error);
            if (read != (error.problem == FileProblem::kNone) || bytes != c.content || error.Text().empty() != read)
                return 99;
            return static_cast<int>(error.problem);
        });
        EXPECT_EQ(result, static_cast<int>(c.problem)) << "-1: did not finish, 99: inconsistent result";
    }
    close(listener);

    // The system's own files report no size and still have content.
    std::string status;
    FileError error;
    EXPECT_TRUE(ReadWholeFile("/proc/self/status", 1 << 20, status, error));
    EXPECT_NE(status.find("VmSize:"), std::string::npos);
}

// The descriptor-and-size form, for a reader that takes the file in chunks.
TEST(FileReader, OpenedFormGivesTheDescriptorAndSize) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir.file("file"), "0123456789"));
    OpenedFile file;
    FileError error;
    ASSERT_TRUE(OpenRegularFile(dir.file("file"), 100, file, error));
    EXPECT_EQ(file.size, 10u);
    char head[4];
    ASSERT_EQ(ReadSome(file.fd.Get(), head, sizeof head), 4);
    std::string rest;
    ASSERT_TRUE(ReadToEnd(file, 100, rest, error));
    EXPECT_EQ(rest, "456789");

    // A file that grows past the limit after it was opened is refused while it is read.
    ASSERT_TRUE(OpenRegularFile(dir.file("file"), 12, file, error));
    {
        FileDescriptor append(open(dir.file("file").c_str(), O_WRONLY | O_APPEND));
        ASSERT_EQ(write(append.Get(), "abcdef", 6), 6);
    }
    EXPECT_FALSE(ReadToEnd(file, 12, rest, error));
    EXPECT_EQ(error.problem, FileProblem::kTooLarge);
}

// What replacing a file may not do: write into a file its owner made read-only, write through a link that
// someone else could have planted, or replace something that is not a file.
TEST(AtomicWrite, LeavesWhatItMayNotReplace) {
    TempDir dir;
    const std::string victim = dir.file("victim");  // a file of the user's that a planted link points at
    const std::string shared = dir.file("shared");  // like /tmp
    std::filesystem::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_TRUE(WriteFile(dir.file("read-only"), "old"));
    ASSERT_EQ(chmod(dir.file("read-only").c_str(), 0444), 0);
    ASSERT_EQ(symlink(victim.c_str(), (shared + "/link").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder"));
    ASSERT_EQ(symlink(victim.c_str(), dir.file("own-link").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("own-link").c_str(), dir.file("link-to-link").c_str()), 0);

    struct Case {
        std::string path;
        const char* why;  // "" when the replacement is made
    };
    const Case cases[] = {
        {dir.file("read-only"), "it is read-only"},
        {shared + "/link", "it is a link in a folder that every user may write"},
        {dir.file("dangling"), "it is a link that leads nowhere"},
        {dir.file("fifo"), "it is not a regular file"},
        {dir.file("folder"), "it is not a regular file"},
        {dir.file("own-link"), ""},  // the user's own link in the user's own folder: followed
        {dir.file("link-to-link"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(WriteFile(victim, "victim"));
        std::string why;
        const bool written = ReplaceFileAtomically(c.path, "new", &why);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(written, std::string(c.why).empty());
        EXPECT_EQ(ReadFile(victim), written ? "new" : "victim");
    }
    EXPECT_EQ(ReadFile(dir.file("read-only")), "old");
    struct stat info {};
    ASSERT_EQ(lstat(dir.file("fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(lstat(dir.file("own-link").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    // A link in the user's own folder that another user made (root can make one to show it).
    std::string why;
    EXPECT_EQ(ResolveWriteTarget(dir.file("own-link"), geteuid() + 1, why), "");
    EXPECT_EQ(why, "it is a link that belongs to another user");
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(dir.file("own-link").c_str(), 65534, 65534), 0);
        ASSERT_TRUE(WriteFile(victim, "victim"));
        EXPECT_FALSE(ReplaceFileAtomically(dir.file("own-link"), "planted", &why));
        EXPECT_EQ(ReadFile(victim), "victim");
    }
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"dangling", "fifo", "folder", "link-to-link", "own-link",
                                                             "read-only", "shared", "victim"}));
}

// A writer killed before its commit: the old file stays, and nothing of the writer is left for long. An
// unnamed temporary file leaves nothing at all; a named one is removed by the next save beside it.
TEST(AtomicWrite, KilledWriterLeavesNothingBehind) {
    for (const TemporaryFile temporary : {TemporaryFile::kUnnamedWhereSupported, TemporaryFile::kNamed}) {
        const bool named = temporary == TemporaryFile::kNamed;
        SCOPED_TRACE(named ? "named" : "unnamed");
        TempDir dir;
        const std::string path = dir.file("viewer.ini");
        ASSERT_TRUE(WriteFile(path, "old"));
        const int status = RunInChild([&] {
            AtomicFileWriter writer(path, temporary);
            writer.Write("half of the new");
            raise(SIGKILL);
            return 0;
        });
        EXPECT_EQ(status, -1);
        EXPECT_EQ(ReadFile(path), "old");
        EXPECT_EQ(Listing(dir.path()).size(), named ? 2u : 1u);

        // Beside it: what a running writer has now (it stays), and names that only look like ours.
        const std::string running = "viewer.ini.tmp-" + std::to_string(getppid()) + "-7";
        const std::string dead = "viewer.ini.tmp-" + std::to_string(DeadProcess()) + "-0";
        for (const std::string& name : {running, dead, std::string("viewer.ini.tmp-notes"),
                                        std::string("other.ini.tmp-") + std::to_string(DeadProcess()) + "-0"})
            ASSERT_TRUE(WriteFile(dir.file(name), "x"));
        ASSERT_TRUE(ReplaceFileAtomically(path, "new"));
        EXPECT_EQ(ReadFile(path), "new");
        const std::vector<std::string> left = Listing(dir.path());
        EXPECT_EQ(left.size(), 4u);
        EXPECT_TRUE(std::find(left.begin(), left.end(), running) != left.end());
        EXPECT_TRUE(std::find(left.begin(), left.end(), dead) == left.end());
    }
}

// A forked child whose copy of the folder goes (a crash handler's exit() runs the statics' destructors) leaves the
// parent's folder and files alone; the parent's own copy removes them.
TEST(TemporaryFolder, OnlyTheProcessThatMadeItRemovesIt) {
    auto folder = std::make_unique<TemporaryFolder>("files-test-");
    const std::string path = folder->Path();
    ASSERT_TRUE(WriteFile(path + "/kept", "x"));
    EXPECT_EQ(RunInChild([&] {
                  folder.reset();
                  return 0;
              }),
              0);
    EXPECT_EQ(ReadFile(path + "/kept"), "x");
    folder.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(AtomicWrite, NewFilesFollowTheUmaskAndOldOnesKeepTheirMode) {
    TempDir dir;
    const mode_t mask = umask(027);
    const bool written = ReplaceFileAtomically(dir.file("new"), "x");
    umask(mask);
    ASSERT_TRUE(written);
    struct stat info {};
    ASSERT_EQ(stat(dir.file("new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ASSERT_EQ(chmod(dir.file("new").c_str(), 0604), 0);
    ASSERT_TRUE(ReplaceFileAtomically(dir.file("new"), "y"));
    ASSERT_EQ(stat(dir.file("new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
}

}  // namespace
