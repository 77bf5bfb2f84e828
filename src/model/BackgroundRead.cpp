// A model read on a thread of its own, put in place later by the thread of the owner's GL context.
#include "BackgroundRead.h"

#include <utility>

namespace vorlan {

ReadRequest ReadRequest::For(const LoadedModel& model, std::string fileName, std::string textureFolder) {
    ReadRequest request;
    request.FileName = std::move(fileName);
    request.TextureFolder = std::move(textureFolder);
    request.Owner = &model;
    return request;
}

BackgroundRead::BackgroundRead(ReadRequest request)
    : request_(std::move(request)),
      file_(std::make_unique<ModelFile>()) {
    if (request_.Owner) request_.Owner->PrepareRead(*file_);
    request_.Owner = nullptr;  // the read never looks at the owner again
    thread_ = std::thread([this] { Run(); });
}

BackgroundRead::~BackgroundRead() {
    Cancel();
    Wait();
}

void BackgroundRead::Wait() {
    if (thread_.joinable()) thread_.join();
}

void BackgroundRead::Run() {
    ReadControl control;
    control.Cancel = &cancel_;
    control.Progress = [this](uint64_t done, uint64_t total) {
        total_.store(total, std::memory_order_relaxed);
        done_.store(done, std::memory_order_relaxed);
    };
    try {
        outcome_ = ReadModelFile(*file_, request_.FileName, request_.TextureFolder, control);
    } catch (...) {
        // Whatever the read raised reaches the installing thread unchanged: its type, its text, its line.
        error_ = std::current_exception();
    }
    // The hook points into this object; what was read outlives it only through File().
    file_->Store.Parser.TextureLoader = nullptr;
    finished_.store(true, std::memory_order_release);
    if (request_.Finished) request_.Finished();
}

bool BackgroundRead::InstallInto(LoadedModel& model) {
    Wait();
    if (installed_) throw std::logic_error("a read is put in place once");
    installed_ = true;
    if (error_) std::rethrow_exception(error_);
    // A cancel that came after the read had ended still stops the install: the caller has moved on.
    if (Cancelled()) throw LoadCancelled();
    return model.Install(std::move(*file_), outcome_);
}

}  // namespace vorlan
