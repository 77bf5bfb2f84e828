// Files in and out of the conversion commands: every output goes into place whole or not at all, and no
// command writes over a file that it reads.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlan::convert {

// A conversion that cannot be done; the text is what the user sees.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The files a command reads, known by device and inode so that another name of the same file (a link, a
// relative path) is recognised too.
class InputFiles {
public:
    // Files that do not exist are not recorded: nothing can overwrite them.
    void Add(const std::string& path);
    // Raises ConvertError when path names one of the inputs.
    void RefuseToOverwrite(const std::string& path) const;

private:
    std::vector<std::pair<uint64_t, uint64_t>> files_;
    std::vector<std::string> names_;
};

// The whole file, or ConvertError("Cannot open file ...") as the loader says it; a file beyond limit bytes
// raises ConvertError with tooLarge.
std::string ReadWholeFile(const std::string& path, uint64_t limit, const std::string& tooLarge);

// Writes one output file atomically (platform::ReplaceFileAtomically); ConvertError when that fails.
void WriteOutputFile(const std::string& path, std::string_view bytes);

// A temporary folder beside the outputs, for writers (Assimp's) that put several files under names of their
// own. Commit renames every file in it into the destination folder, each replacing any file of its name in one
// step; whatever is left is removed with the folder when the object goes.
class StagingFolder {
public:
    explicit StagingFolder(const std::string& destinationFolder);  // ends with "/" or is ""
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const std::string& Path() const { return path_; }  // ends with "/"
    // The names of the files written into the folder so far, sorted.
    std::vector<std::string> Files() const;
    // Checks every file against the inputs first, so that a refusal leaves the destination untouched, then
    // renames them, the file named last last (the model file: the files it names are in place before it).
    // Returns the paths the files now have, in that order.
    std::vector<std::string> Commit(const InputFiles& inputs, const std::string& last);

private:
    std::string destination_;
    std::string path_;
};

// The extension of a path's name part, lower-case, with its dot: "model.GLB" -> ".glb".
std::string LowerExtension(const std::string& path);

}  // namespace vorlan::convert
