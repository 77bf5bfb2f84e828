// Loading a model without holding up the thread that draws: the file is read, unpacked, parsed and its
// textures decoded (ReadModelFile) on a thread of the read's own into a new ModelFile; the thread that holds the
// owner's GL context then puts it in place (LoadedModel::Install). For the window, which must go on drawing
// meanwhile; a program with nothing else to do reads on its own thread (LoadedModel::LoadBOD).
#pragma once

#include "LoadedModel.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace vorlan {

struct ReadRequest {
    std::string FileName;
    std::string TextureFolder;
    // The owner that the read is for: the read starts as LoadedModel::PrepareRead readies it. Only read while
    // the BackgroundRead is made, on the owner's thread.
    const LoadedModel* Owner = nullptr;
    // Runs on the reading thread once the read has ended, whatever its outcome: a window posts itself an
    // event from here. It must not destroy the BackgroundRead.
    std::function<void()> Finished;

    // A request for loading fileName into `model`, as LoadBOD would load it.
    static ReadRequest For(const LoadedModel& model, std::string fileName, std::string textureFolder);
};

// One read running on its own thread. Destroying it cancels the read and waits for the thread.
class BackgroundRead {
public:
    explicit BackgroundRead(ReadRequest request);
    ~BackgroundRead();
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

    const std::string& FileName() const { return request_.FileName; }
    // Asks the read to stop at its next check; it then ends with LoadCancelled. Any thread.
    void Cancel() { cancel_.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return cancel_.load(std::memory_order_relaxed); }
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    void Wait();
    // Bytes read and parsed so far, of the total; 0 of 0 before the first report. Any thread.
    uint64_t BytesDone() const { return done_.load(std::memory_order_relaxed); }
    uint64_t BytesTotal() const { return total_.load(std::memory_order_relaxed); }

    // After the read has finished (it waits otherwise), on the thread whose context holds `model`: puts the
    // read in place with LoadedModel::Install and returns its result. A read that raised, or was cancelled,
    // raises the same error here and leaves `model` as it was. Once only.
    bool InstallInto(LoadedModel& model);
    // How the read ended, for a caller that tells a refused package from a version line. Valid after Wait.
    ReadOutcome Outcome() const { return outcome_; }
    // The file as read, for a caller that shows what a failed read got up to. Valid after Wait.
    ModelFile& File() { return *file_; }

private:
    void Run();

    ReadRequest request_;
    std::unique_ptr<ModelFile> file_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
    std::atomic<uint64_t> done_{0};
    std::atomic<uint64_t> total_{0};
    ReadOutcome outcome_ = ReadOutcome::BadPackage;
    std::exception_ptr error_;
    bool installed_ = false;
    std::thread thread_;
};

}  // namespace vorlan
