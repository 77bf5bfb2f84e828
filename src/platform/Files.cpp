#include "Files.h"

#include "Platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlan::platform {

void FileDescriptor::Reset(int fd) noexcept {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

bool FileDescriptor::Close() noexcept {
    if (fd_ < 0) return true;
    // Linux frees the descriptor even when close reports an error, so it is never closed twice.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
}

// ---------------------------------------------------------------------------------------------------------
// Reading.

std::string FileError::Text() const {
    switch (problem) {
        case FileProblem::kNone: return std::string();
        case FileProblem::kMissing: return std::strerror(errorNumber ? errorNumber : ENOENT);
        case FileProblem::kNotRegular: return "not a regular file";
        case FileProblem::kTooLarge: return "larger than the limit";
        case FileProblem::kUnreadable: return std::strerror(errorNumber);
    }
    return std::string();
}

namespace {

bool Refuse(FileError& error, FileProblem problem, int errorNumber = 0) {
    error.problem = problem;
    error.errorNumber = errorNumber;
    return false;
}

bool RefuseErrno(FileError& error) {
    const int code = errno;
    return Refuse(error, code == ENOENT ? FileProblem::kMissing : FileProblem::kUnreadable, code);
}

// A limit that a size_t buffer of one byte more can still hold.
uint64_t BufferLimit(uint64_t sizeLimit) { return std::min<uint64_t>(sizeLimit, SIZE_MAX / 2); }

}  // namespace

bool OpenRegularFile(const std::string& path, uint64_t sizeLimit, OpenedFile& file, FileError& error) {
    error = FileError();
    file = OpenedFile();
    // A look before the open: opening a device can do something by itself (a terminal becomes the controlling
    // one, a tape rewinds), so anything but a regular file is not even opened.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return RefuseErrno(error);
    if (!S_ISREG(info.st_mode)) return Refuse(error, FileProblem::kNotRegular);
    // The name can be swapped for a FIFO between the look and the open; O_NONBLOCK keeps the open from waiting
    // for a writer then, and the fstat below refuses it.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return RefuseErrno(error);
    if (::fstat(fd.Get(), &info) != 0) return RefuseErrno(error);
    if (!S_ISREG(info.st_mode)) return Refuse(error, FileProblem::kNotRegular);
    if (static_cast<uint64_t>(info.st_size) > sizeLimit) return Refuse(error, FileProblem::kTooLarge);
    // Reads of a regular file never wait anyway; the flag goes so that the descriptor behaves as any other.
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    file.fd = std::move(fd);
    file.size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool ReadToEnd(OpenedFile& file, uint64_t sizeLimit, std::string& bytes, FileError& error) {
    error = FileError();
    bytes.clear();
    const uint64_t limit = BufferLimit(sizeLimit);
    // One byte more than the size seen at the open finds the end without another allocation. Files of the
    // system's own folders (/proc) say 0 and still have content.
    const uint64_t first = file.size > 0 ? std::min(file.size, limit) + 1 : std::min<uint64_t>(limit + 1, 64 << 10);
    bytes.resize(static_cast<size_t>(first));
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > limit) break;
            bytes.resize(static_cast<size_t>(std::min<uint64_t>(uint64_t(used) * 2, limit + 1)));
        }
        const ssize_t got = ReadSome(file.fd.Get(), bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            const int code = errno;
            bytes.clear();
            return Refuse(error, FileProblem::kUnreadable, code);
        }
        if (got == 0) break;
        used += static_cast<size_t>(got);
    }
    if (used > limit || used > sizeLimit) {
        bytes.clear();
        return Refuse(error, FileProblem::kTooLarge);
    }
    bytes.resize(used);
    return true;
}

bool ReadWholeFile(const std::string& path, uint64_t sizeLimit, std::string& bytes, FileError& error) {
    OpenedFile file;
    if (!OpenRegularFile(path, sizeLimit, file, error)) {
        bytes.clear();
        return false;
    }
    return ReadToEnd(file, sizeLimit, bytes, error);
}

ssize_t ReadSome(int fd, void* buffer, size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool EntryExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// ---------------------------------------------------------------------------------------------------------
// Writing.

namespace {

constexpr int kMaxLinkHops = 40;  // the kernel's own limit (ELOOP)

std::string FolderOf(const std::string& path) {
    const std::string folder = ExtractFilePath(path);
    return folder.empty() ? std::string(".") : folder;
}

// Whether the user may write an existing file. An owner who took away their own write permission meant it,
// so for the owner the bit counts even when the user is root, who could write anyway.
bool UserMayWrite(const std::string& path, const struct stat& info, uid_t user) {
    if (info.st_uid == user) return (info.st_mode & S_IWUSR) != 0;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// The temporary names of this writer: "<name>.tmp-<pid>-<n>" beside the target. The process number tells
// whether the writer that made one may still be at work.
std::string TemporaryPrefix(const std::string& target) { return ExtractFileName(target) + ".tmp-"; }

bool IsDecimal(std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes what a writer killed in the middle left beside the target: temporary files of our pattern, of this
// user, whose process is gone. A file of a process still running may be a save in progress and stays.
void RemoveStaleTemporaryFiles(const std::string& target) {
    const std::string prefix = TemporaryPrefix(target);
    FileDescriptor folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return;
    DIR* listing = ::fdopendir(folder.Get());
    if (!listing) return;
    folder.Release();  // the listing owns it now
    const int dirFd = ::dirfd(listing);
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) continue;
        const std::string_view rest = name.substr(prefix.size());
        const size_t dash = rest.find('-');
        if (dash == std::string_view::npos || !IsDecimal(rest.substr(0, dash)) || !IsDecimal(rest.substr(dash + 1)))
            continue;
        const long pid = std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
        if (pid <= 0 || pid > INT32_MAX || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != user) continue;
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(listing);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string NextTemporaryName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    return ExtractFilePath(target) + TemporaryPrefix(target) + std::to_string(::getpid()) + "-" +
           std::to_string(counter++);
}

}  // namespace

std::string ResolveWriteTarget(const std::string& path, uid_t user, std::string& why) {
    why.clear();
    std::string current = path;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                why = std::strerror(errno);
                return std::string();
            }
            if (hops > 0) {
                why = "it is a link that leads nowhere";
                return std::string();
            }
            return current;  // a new file
        }
        if (S_ISREG(info.st_mode)) {
            if (!UserMayWrite(current, info, user)) {
                why = "it is read-only";
                return std::string();
            }
            return current;
        }
        if (!S_ISLNK(info.st_mode)) {
            why = "it is not a regular file";
            return std::string();
        }
        // A link: somebody else's, or one in a folder where anybody could have put it, may lead to a file of
        // the user's that the link's maker wants destroyed.
        if (info.st_uid != user) {
            why = "it is a link that belongs to another user";
            return std::string();
        }
        const std::string folder = FolderOf(current);
        struct stat folderInfo {};
        if (::stat(folder.c_str(), &folderInfo) != 0 || (folderInfo.st_mode & S_IWOTH) != 0) {
            why = "it is a link in a folder that every user may write";
            return std::string();
        }
        if (hops >= kMaxLinkHops) {
            why = std::strerror(ELOOP);
            return std::string();
        }
        std::string destination(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), destination.data(), destination.size());
        if (length < 0 || static_cast<size_t>(length) >= destination.size()) {
            why = length < 0 ? std::strerror(errno) : "the link changed while it was read";
            return std::string();
        }
        destination.resize(static_cast<size_t>(length));
        if (!destination.empty() && destination.front() == '/') {
            current = destination;
        } else {
            current = ExtractFilePath(current);
            current += destination;
        }
    }
}

AtomicFileWriter::AtomicFileWriter(const std::string& path, TemporaryFile temporary) noexcept {
    try {
        std::string why;
        target_ = ResolveWriteTarget(path, ::geteuid(), why);
        if (target_.empty()) {
            Fail(why.empty() ? std::string(std::strerror(ENOENT)) : why);
            return;
        }
        RemoveStaleTemporaryFiles(target_);

        const std::string folder = FolderOf(target_);
        if (temporary == TemporaryFile::kUnnamedWhereSupported) {
            fd_.Reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
            // Older kernels give EISDIR, file systems without the feature EOPNOTSUPP: both get a named file.
            if (!fd_ && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                FailWithErrno();
                return;
            }
            unnamed_ = static_cast<bool>(fd_);
        }
        if (!fd_) {
            // A name of our own: O_EXCL keeps it from being anybody else's file, O_NOFOLLOW from being a link.
            for (int attempt = 0; attempt < 8 && !fd_; ++attempt) {
                temporary_ = NextTemporaryName(target_);
                fd_.Reset(::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
                if (!fd_ && errno != EEXIST) break;
            }
            if (!fd_) {
                temporary_.clear();
                FailWithErrno();
                return;
            }
        }
        // An existing file keeps its permissions.
        struct stat info {};
        if (::stat(target_.c_str(), &info) == 0 && ::fchmod(fd_.Get(), info.st_mode & 07777) != 0) FailWithErrno();
    } catch (...) {
        Fail("not enough memory");
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_) Discard();
}

bool AtomicFileWriter::Fail(std::string why) noexcept {
    failed_ = true;
    try {
        if (error_.empty()) error_ = std::move(why);
    } catch (...) {
    }
    Discard();
    return false;
}

bool AtomicFileWriter::FailWithErrno() noexcept { return Fail(std::strerror(errno)); }

void AtomicFileWriter::Discard() noexcept {
    fd_.Reset();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool AtomicFileWriter::Write(std::string_view bytes) noexcept {
    if (failed_ || committed_) return false;
    if (!WriteAll(fd_.Get(), bytes)) return FailWithErrno();
    return true;
}

bool AtomicFileWriter::Commit() noexcept {
    if (failed_ || committed_) return false;
    try {
        if (::fsync(fd_.Get()) != 0) return FailWithErrno();
        if (unnamed_) {
            // An unnamed file gets a name only now, and for as long as the rename takes. linkat cannot replace
            // an existing name, hence the rename after it.
            const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
            for (int attempt = 0; attempt < 8 && temporary_.empty(); ++attempt) {
                std::string name = NextTemporaryName(target_);
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                    (errno == ENOENT && ::linkat(fd_.Get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)) {
                    temporary_ = std::move(name);
                } else if (errno != EEXIST) {
                    return FailWithErrno();
                }
            }
            if (temporary_.empty()) return Fail(std::strerror(EEXIST));
        }
        if (!fd_.Close()) return FailWithErrno();
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) return FailWithErrno();
        temporary_.clear();
        committed_ = true;
        // Make the rename itself durable.
        FileDescriptor folder(::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder) ::fsync(folder.Get());
        return true;
    } catch (...) {
        return Fail("not enough memory");
    }
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, std::string* why) {
    AtomicFileWriter writer(path);
    const bool written = writer.Write(bytes) && writer.Commit();
    if (!written && why) {
        try {
            *why = writer.Error();
        } catch (...) {
        }
    }
    return written;
}

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    if (!mkdtemp(folder.data()))
        throw std::runtime_error("cannot make a temporary folder: " + std::string(std::strerror(errno)));
    path_ = folder;
    owner_ = ::getpid();
}

TemporaryFolder::~TemporaryFolder() {
    if (::getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace vorlan::platform
