// Reading a model file without GL: read or unpack it in pieces that the parser takes as they come, decode the
// textures that triangles name, and size the model.

#include "ModelReading.h"
#include "Files.h"
#include "Platform.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <unordered_set>
#include <vector>

namespace vorlan {

namespace {

[[noreturn]] void ThrowTooLarge(const std::string& fileName) {
    throw ModelDataError("The model file " + fileName + " is larger than " + std::to_string(kMaxModelFileBytes) +
                         " bytes");
}

// Reads a ".bod" file in pieces straight into the parser's buffer. False for a version line.
bool StreamTextFile(const std::string& fileName, ModelStore& store, const ReadControl& control) {
    const std::string openError = "Cannot open file " + fileName;
    // Only a regular file is read: a FIFO or a device (a link to /dev/zero named ship.bod) is no model.
    platform::OpenedFile file;
    platform::FileError error;
    if (!platform::OpenRegularFile(fileName, kMaxModelFileBytes, file, error)) {
        if (error.problem == platform::FileProblem::kTooLarge) ThrowTooLarge(fileName);
        throw FileOpenError(openError);
    }
    const uint64_t size = file.size;

    BODTextStream stream(store, size);
    uint64_t done = 0;
    for (;;) {
        control.CheckCancel();
        char* const room = stream.Room(kReadPieceBytes);
        const ssize_t got = ::read(file.fd.Get(), room, kReadPieceBytes);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileOpenError(openError);
        }
        if (got == 0) break;
        done += static_cast<uint64_t>(got);
        if (done > kMaxModelFileBytes) ThrowTooLarge(fileName);
        if (control.Progress) control.Progress(done, std::max(size, done));
        // The model ended, a NUL ended the text, or a version line refused it: the rest is never read.
        if (!stream.Commit(static_cast<size_t>(got))) break;
    }
    return stream.Finish();
}

// Takes a package's text as it comes out of the inflater. A package must unpack whole before its text counts:
// an error that the text raises is held until the package is known to be sound, and once the parser needs no
// more, the rest is still unpacked (and dropped) to find out. The texture requests of material lines wait for
// that too, in order and with their line numbers, so a damaged package decodes nothing. The first failure is
// the one the whole text would give: a request's error, or the parser's, whichever line comes first.
class StreamSink final : public PackageTextSink {
public:
    StreamSink(ModelStore& store, const ReadControl& control) : store_(store), control_(control) {}
    ~StreamSink() override { RestoreHook(); }

    void Begin(uint64_t claimedLength) override {
        // A try with another key: what the earlier one read goes.
        if (stream_) ResetModel(store_);
        if (!hook_) {
            hook_ = std::move(store_.Parser.TextureLoader);
            store_.Parser.TextureLoader = [this](const std::string& name, int32_t slot) {
                requests_.push_back({name, slot, store_.Parser.LineNumber});
            };
        }
        requests_.clear();
        stream_.emplace(store_, claimedLength);
        error_ = nullptr;
        parsing_ = true;
        claimed_ = claimedLength;
        produced_ = 0;
    }
    char* Room(size_t& bytes) override {
        bytes = std::min(bytes, kReadPieceBytes);
        if (parsing_) return stream_->Room(bytes);
        if (scratch_.empty()) scratch_.resize(kReadPieceBytes);
        return scratch_.data();
    }
    void Commit(size_t bytes) override {
        if (bytes == 0) return;
        produced_ += bytes;
        if (control_.Progress) control_.Progress(produced_, claimed_);
        control_.CheckCancel();
        if (parsing_) Parse([&] { parsing_ = stream_->Commit(bytes); });
    }
    // After the package unpacked whole: the last line, the texture requests, then the parser's error. False
    // for a version line.
    bool Finish() {
        bool whole = true;
        if (!error_) Parse([&] { whole = stream_->Finish(); });
        std::string().swap(scratch_);
        RestoreHook();
        for (size_t i = 0; i < requests_.size(); ++i) {
            control_.CheckCancel();
            try {
                store_.Parser.TextureLoader(requests_[i].name, requests_[i].slot);
            } catch (ModelError& error) {
                error.SetLineNumber(requests_[i].line);
                throw;
            }
        }
        if (error_) std::rethrow_exception(error_);
        return whole;
    }
    bool Started() const { return stream_.has_value(); }

private:
    struct Request {
        std::string name;
        int32_t slot;
        int64_t line;
    };

    template <typename Step>
    void Parse(Step step) {
        try {
            step();
        } catch (const ModelError&) {
            error_ = std::current_exception();
            parsing_ = false;
        }
    }
    void RestoreHook() {
        if (hook_) store_.Parser.TextureLoader = std::move(hook_);
        hook_ = nullptr;
    }

    ModelStore& store_;
    const ReadControl& control_;
    TextureHook hook_;
    std::vector<Request> requests_;
    std::optional<BODTextStream> stream_;
    std::exception_ptr error_;
    bool parsing_ = false;
    uint64_t claimed_ = 0;
    uint64_t produced_ = 0;
    std::string scratch_;
};

// Gives the arrays' memory back, not just their contents.
void EmptyStore(ModelStore& store) {
    ResetModel(store);
    std::vector<MaterialInfo>().swap(store.Materials);
    std::vector<PointInfo>().swap(store.Vertices);
    std::vector<FaceInfo>().swap(store.Faces);
    std::vector<SecondUVInfo>().swap(store.SecondUVs);
    std::vector<int32_t>().swap(store.TextureIds);
    std::unordered_set<int32_t>().swap(store.Parser.TextureIdSet);
}

// A texture that is not in the texture folder is looked for beside the model, where import writes it: the
// texture folder comes first, so a model whose textures are kept apart draws as before. The store's hook is
// wrapped for one load and given back as it was.
class BesideModelLookup {
public:
    BesideModelLookup(ModelStore& store, const std::string& fileName) : store_(store) {
        const std::string beside = platform::ExtractFilePath(fileName);
        const std::string folder = store.TextureFolder;
        if (beside == folder || !store.Parser.TextureLoader) return;
        saved_ = store.Parser.TextureLoader;
        store.Parser.TextureLoader = [inner = saved_, folder, beside](const std::string& name, int32_t slot) {
            if (name.rfind(folder, 0) == 0 && !platform::EntryExists(name)) {
                const std::string other = beside + name.substr(folder.size());
                if (platform::EntryExists(other)) return inner(other, slot);
            }
            inner(name, slot);
        };
    }
    ~BesideModelLookup() {
        if (saved_) store_.Parser.TextureLoader = std::move(saved_);
    }
    BesideModelLookup(const BesideModelLookup&) = delete;
    BesideModelLookup& operator=(const BesideModelLookup&) = delete;

private:
    ModelStore& store_;
    TextureHook saved_;
};

}  // namespace

bool IsPackageFileName(std::string_view fileName) {
    return platform::LowerCase(platform::ExtractFileExt(fileName)) == ".pbd";
}

bool IsModelFileName(std::string_view fileName) {
    const std::string ext = platform::LowerCase(platform::ExtractFileExt(fileName));
    return ext == ".bod" || ext == ".pbd";
}

ReadOutcome ReadModelFile(ModelFile& file, const std::string& fileName, const std::string& textureFolder,
                          const ReadControl& control) {
    control.CheckCancel();
    ModelStore& store = file.Store;
    const std::string previousFolder = store.TextureFolder;
    store.TextureFolder = textureFolder;
    ResetModel(store);
    if (!store.Parser.TextureLoader)
        store.Parser.TextureLoader = [&file](const std::string& name, int32_t slot) { file.DecodeTexture(name, slot); };
    const BesideModelLookup beside(store, fileName);

    try {
        bool whole = true;
        if (IsPackageFileName(fileName)) {
            StreamSink sink(store, control);
            if (!UnpackPBDFile(fileName, sink)) {
                // Its text was parsed as it came out: the store is emptied, and nothing was decoded.
                EmptyStore(store);
                store.TextureFolder = previousFolder;
                return ReadOutcome::BadPackage;
            }
            whole = sink.Finish();
        } else {
            whole = StreamTextFile(fileName, store, control);
        }
        // A file with a version line is refused.
        if (!whole) return ReadOutcome::VersionLine;

        // Textures named by triangles, in order of first appearance. By index: a loader hook may touch the
        // store.
        for (size_t i = 0; i < store.TextureIds.size(); ++i) {
            control.CheckCancel();
            const int32_t number = store.TextureIds[i];
            store.Parser.TextureLoader(store.TextureFolder + std::to_string(number) + ".jpg", number);
        }

        store.FaceCount = static_cast<int32_t>(store.Faces.size());
        store.ModelExtent = std::max({store.MaxAbsX, store.MaxAbsY, store.MaxAbsZ});
        return ReadOutcome::Read;
    } catch (const std::bad_alloc&) {
        // What was read goes at once: memory is what is short.
        EmptyStore(store);
        file.DropTexturesFrom(0);
        throw ModelDataError("Not enough memory to load the model " + fileName);
    }
}

}  // namespace vorlan
