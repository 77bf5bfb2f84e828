// Files as the program reads and writes them. Every file the program reads (models, packages, textures, the
// settings, the registration files) is opened by one reader that never blocks and reads regular files only, held
// to the caller's size limit; every file it writes (the settings, the registration files, pictures) is replaced
// whole by one writer, or left as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vorlan::platform {

// An open file descriptor, closed when the object goes, so that no path out of a function (an exception from
// an allocation included) can leave one open.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Reset(); }

    int Get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    int Release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1) noexcept;
    // Closes now and says whether the close succeeded: a writer must know, since some file systems report a
    // failed write only there.
    bool Close() noexcept;

private:
    int fd_ = -1;
};

// ---------------------------------------------------------------------------------------------------------
// Reading.

enum class FileProblem {
    kNone,
    kMissing,     // nothing of that name
    kNotRegular,  // a folder, a FIFO, a device, a socket: never read, so that nothing blocks or reads for ever
    kTooLarge,    // beyond the caller's limit
    kUnreadable,  // refused by the system (errorNumber says why)
};

struct FileError {
    FileProblem problem = FileProblem::kNone;
    int errorNumber = 0;  // errno, for kMissing and kUnreadable
    // "No such file or directory", "not a regular file", "larger than the limit", or the system's text.
    std::string Text() const;
};

// A regular file opened for reading, with its size as it was at the open.
struct OpenedFile {
    FileDescriptor fd;
    uint64_t size = 0;
};

// Opens a regular file, or a link that leads to one, for reading. Anything else is refused before a byte is
// read: a FIFO would block the open and every read, a device such as /dev/zero never ends. A file larger than
// sizeLimit is refused by its size alone. Never blocks.
bool OpenRegularFile(const std::string& path, uint64_t sizeLimit, OpenedFile& file, FileError& error);

// Reads an opened file from where it stands to its end into `bytes`. The size seen at the open only sizes the
// buffer: a file that grows meanwhile is read as it is, and is refused once it passes sizeLimit. Throws only
// std::bad_alloc.
bool ReadToEnd(OpenedFile& file, uint64_t sizeLimit, std::string& bytes, FileError& error);

// OpenRegularFile and ReadToEnd in one.
bool ReadWholeFile(const std::string& path, uint64_t sizeLimit, std::string& bytes, FileError& error);

// One read() of up to `size` bytes, repeated when a signal interrupts it: the bytes read, 0 at the end of the
// file, -1 on an error (errno tells which). For readers that take a file in chunks.
ssize_t ReadSome(int fd, void* buffer, size_t size);

// Whether the name exists as any kind of entry: a folder or a link that leads nowhere counts.
bool EntryExists(const std::string& path);

// ---------------------------------------------------------------------------------------------------------
// Writing.

// The file that replacing `path` would write for `user`, or "" with the reason in `why`. A link is followed
// only when `user` owns it and its folder is not one that every user may write (/tmp, say), where another user
// could have planted it; a link that leads nowhere is not followed either. An existing file that its owner made
// read-only, or that the user may not write, is left as it is, and so is anything that is not a regular file.
std::string ResolveWriteTarget(const std::string& path, uid_t user, std::string& why);

enum class TemporaryFile {
    kUnnamedWhereSupported,  // O_TMPFILE, linked in only at the commit: a process killed while writing leaves
                             // nothing behind
    kNamed,                  // a named file beside the target from the start (what file systems without
                             // O_TMPFILE get)
};

// Replaces a file so that a crash, a kill or a full disk never leaves it half written: the bytes go to a new
// file in the target's folder, which is flushed and renamed into place at Commit(); an object that goes
// without a commit leaves the old file untouched and no temporary file. An existing file keeps its
// permissions; a new one gets 0666 less the umask, as every file the program makes. Before anything is
// written, temporary files of this writer's pattern beside the target that a process no longer alive left
// behind are removed. Never throws.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::string& path,
                              TemporaryFile temporary = TemporaryFile::kUnnamedWhereSupported) noexcept;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False once anything has failed; Error() then says what, without the path.
    bool Ok() const noexcept { return failed_ == false; }
    const std::string& Error() const noexcept { return error_; }

    bool Write(std::string_view bytes) noexcept;
    bool Commit() noexcept;

private:
    bool Fail(std::string why) noexcept;
    bool FailWithErrno() noexcept;
    void Discard() noexcept;

    std::string target_;     // the file replaced, links resolved
    std::string temporary_;  // the temporary file's name while it has one
    FileDescriptor fd_;
    bool unnamed_ = false;
    bool failed_ = false;
    bool committed_ = false;
    std::string error_;
};

// AtomicFileWriter for bytes held in memory. False when anything fails, with the reason in *why when given.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, std::string* why = nullptr);

// A folder of the process's own under $TMPDIR (or /tmp), named `prefix` and six random characters, removed with
// everything in it when the object goes. Raises std::runtime_error when it cannot be made. Only the process that
// made it removes it: a forked child that leaves through exit() (a handler's, not ours) runs the destructors of
// its copy of the parent's statics, and must not take the parent's folder with it.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& Path() const { return path_; }  // without a trailing "/"

private:
    std::string path_;
    pid_t owner_;
};

}  // namespace vorlan::platform
