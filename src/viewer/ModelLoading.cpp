#include "ModelLoading.h"

#include "ErrorContext.h"
#include "KOLDlg.h"
#include "Platform.h"
#include "RussianText.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QShortcut>
#include <QWidget>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace vorlan::viewer {

namespace {

// Tells the observer that a load has ended when it goes out of scope, however the load ended: an error on its way
// to the error box finds the statistics, the watched files and the recent files already following the model.
class LoadEndNotice {
public:
    LoadEndNotice(LoadObserver* observer, std::string fileName) : observer_(observer), fileName_(std::move(fileName)) {}
    ~LoadEndNotice() {
        try {
            if (observer_) observer_->LoadEnded(fileName_, succeeded_);
        } catch (...) {
            // Runs while a load's error may be on its way to the error box; nothing may stop it there.
        }
    }
    LoadEndNotice(const LoadEndNotice&) = delete;
    LoadEndNotice& operator=(const LoadEndNotice&) = delete;
    void Succeeded(bool succeeded) { succeeded_ = succeeded; }

private:
    LoadObserver* observer_;
    std::string fileName_;
    bool succeeded_ = false;
};

// A load that ends within this shows neither the bar nor the busy cursor: they would only flicker.
constexpr int kBusyDelayMs = 100;
constexpr int kProgressIntervalMs = 50;
constexpr int kProgressSteps = 1000;
// The most time that the input pending when a read ends may take before the read is put in place.
constexpr int kPendingInputMs = 100;

}  // namespace

ModelLoading::ModelLoading(ViewerState& state, WindowView& view) : state_(state), view_(view) {
    progress_ = new QProgressBar(&view_.Window());
    progress_->setObjectName(QStringLiteral("LoadProgress"));
    progress_->setRange(0, kProgressSteps);
    progress_->setMaximumWidth(200);
    progress_->hide();
    view_.AddStatusField(progress_);

    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), &view_.Window());
    escape_->setContext(Qt::WindowShortcut);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, [this] { view_.Guard([this] { Cancel(); }); });

    busyDelay_.setSingleShot(true);
    busyDelay_.setInterval(kBusyDelayMs);
    connect(&busyDelay_, &QTimer::timeout, this, [this] { ShowBusy(true); });
    progressTimer_.setInterval(kProgressIntervalMs);
    connect(&progressTimer_, &QTimer::timeout, this, &ModelLoading::UpdateProgress);
}

ModelLoading::~ModelLoading() {
    // Every thread is asked to stop first, so that they end together.
    if (read_) read_->Cancel();
    for (auto& read : cancelled_) read->Cancel();
    read_.reset();
    cancelled_.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Browsing.

void ModelLoading::ListModelFolder() {
    // A folder text is a folder even when a hand-edited settings file left off its closing "/".
    const std::string& path = state_.Settings.BODPath;
    const std::string folder = path.empty() ? std::string(".") : path;
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code kindError;
        if (it->is_directory(kindError)) continue;
        std::string name = it->path().filename().string();
        if (IsModelFileName(name)) names.push_back(std::move(name));
    }
    view_.ShowEntries(names);
}

std::string ModelLoading::ListFolder() const { return platform::IncludeTrailingSlash(state_.Settings.BODPath); }

void ModelLoading::LoadSelectedEntry() {
    const std::string name = view_.SelectedEntry();
    if (name.empty()) return;
    Start(ListFolder() + name, name, true);
}

void ModelLoading::OpenModel() {
    if (!ExecuteOpenDialog(state_.ModelDialog)) return;
    Start(state_.ModelDialog.FileName, platform::ExtractFileName(state_.ModelDialog.FileName));
}

void ModelLoading::OpenFile(const std::string& fileName) {
    // The open dialog starts at this file next time.
    state_.ModelDialog.FileName = fileName;
    Start(fileName, platform::ExtractFileName(fileName));
}

void ModelLoading::ChooseModelFolder() {
    state_.FolderDialog.FileName = state_.Settings.BODPath;
    state_.FolderDialog.Title = "Выберите папку с моделями";
    if (!ExecuteFolderDialog(state_.FolderDialog)) return;
    ShowModelFolder(state_.FolderDialog.FileName);
}

void ModelLoading::ShowModelFolder(const std::string& folder) {
    state_.Settings.BODPath = folder;
    ListModelFolder();
    view_.ShowStatus(platform::FoundModelsText(view_.EntryCount()));
}

void ModelLoading::ChooseTextureFolder() {
    state_.FolderDialog.FileName = state_.Settings.TexturePath;
    state_.FolderDialog.Title = "Выберите папку с текстурами";
    if (!ExecuteFolderDialog(state_.FolderDialog)) return;
    state_.Settings.TexturePath = state_.FolderDialog.FileName;
    // The model on show loads again with the new folder's textures (the camera stays where it is), and the
    // statistics field says how many of them were found. The built-in model names none.
    if (!shownFile_.empty()) Start(shownFile_, platform::ExtractFileName(shownFile_));
}

void ModelLoading::ShowLoadResult(const std::string& name, int32_t milliseconds) {
    view_.ShowStatus(platform::Fmt("Модель %s загружена за %d мс", name, milliseconds));
    view_.SetCaption(platform::Fmt("Vorlan model viewer - [%s]", name));
}

void ModelLoading::ShowLoadError() {
    Dialogs().ShowMessage(&view_.Window(), "Ошибка!", "Ошибка чтения файла!", MessageIcon::Error);
    view_.SetCaption("Vorlan model viewer");
    view_.ShowStatus("");
}

// ---------------------------------------------------------------------------------------------------------
// Loads.

void ModelLoading::Start(const std::string& fileName, const std::string& shownName, bool fromList) {
    // A load builds textures and a display list in whatever context is current: without the drawing area's they would
    // land in another window's context, or nowhere, while the caption reported a loaded model.
    view_.RequireContext();
    if (read_) {
        read_->Cancel();
        cancelled_.push_back(std::move(read_));
        // A request from elsewhere must not leave the cancelled load's entry selected.
        if (!fromList) RestoreSelection();
    }
    view_.ShowStatus(platform::Fmt("Загрузка модели %s...", shownName));
    shownName_ = shownName;
    startTick_ = platform::GetTickCount();

    ReadRequest request = ReadRequest::For(state_.Model, fileName, state_.Settings.TexturePath);
    // The read's thread only posts an event; everything else happens here on the GUI thread, where the slot
    // is filled in before any event can be handled.
    auto readSlot = std::make_shared<BackgroundRead*>(nullptr);
    request.Finished = [this, readSlot] {
        QMetaObject::invokeMethod(
            this, [this, readSlot] { ReadFinished(*readSlot); }, Qt::QueuedConnection);
    };
    read_ = std::make_unique<BackgroundRead>(std::move(request));
    *readSlot = read_.get();

    progress_->setValue(0);
    escape_->setEnabled(true);
    busyDelay_.start();
}

void ModelLoading::Cancel() {
    if (!read_) return;
    read_->Cancel();
    cancelled_.push_back(std::move(read_));
    ShowBusy(false);
    RestoreSelection();
    view_.ShowStatus(platform::Fmt("Загрузка модели %s отменена", shownName_));
}

void ModelLoading::ReadFinished(BackgroundRead* read) {
    if (read_ && read == read_.get()) {
        // The end of the read was posted from its thread, and posted events go before the window system's:
        // an Esc pressed while the window was busy (drawing a large model, say) would wait behind it, and the
        // model would be put in place after the user had cancelled it. Input that has come is handled first.
        QCoreApplication::processEvents(QEventLoop::AllEvents, kPendingInputMs);
    }
    if (read_ && read == read_.get()) {
        view_.Guard([this] { Finish(); });
        return;
    }
    // A cancelled read: its thread has ended, nothing of it is kept.
    std::erase_if(cancelled_, [read](const auto& r) { return r.get() == read; });
}

void ModelLoading::Finish() {
    const std::unique_ptr<BackgroundRead> read = std::move(read_);
    ShowBusy(false);
    bool loaded = false;
    try {
        // An error from a model line gets the file and the line under its text.
        LoadEndNotice notice(observer_, read->FileName());
        loaded = WithLineContext(read->FileName(), [&] {
            // The textures and the list go into the drawing area's context and nowhere else.
            view_.RequireContext();
            return read->InstallInto(state_.Model);
        });
        notice.Succeeded(loaded);
    } catch (const std::exception& error) {
        // The model on show stays, with its textures, its caption and its list entry: the window says the
        // load failed and shows why.
        RestoreSelection();
        view_.ShowStatus(platform::Fmt("Модель %s не загружена", shownName_));
        Dialogs().ShowMessage(&view_.Window(), kApplicationTitle, ErrorBoxText(error), MessageIcon::Error);
        return;
    }
    if (loaded) {
        const uint32_t endTick = platform::GetTickCount();  // the time of the load alone, not of the frame after it
        view_.Redraw();
        ShowLoadResult(shownName_, static_cast<int32_t>(endTick - startTick_));
    } else if (read->Outcome() == ReadOutcome::BadPackage) {
        // A package that does not unpack changes nothing: the model on show keeps its caption and its list
        // entry, and the status bar says that this one was not loaded.
        RestoreSelection();
        view_.ShowStatus(platform::Fmt("Модель %s не загружена", shownName_));
        Dialogs().ShowMessage(&view_.Window(), "Ошибка!", "Ошибка чтения файла!", MessageIcon::Error);
        return;
    } else {
        // A version line: the model is what was read before it, drawn as nothing.
        ShowLoadError();
        view_.Redraw();
    }
    shownFile_ = read->FileName();
    SelectEntryOf(shownFile_);
    settledEntry_ = view_.SelectedEntry();
    settledFolder_ = settledEntry_.empty() ? std::string() : ListFolder();
}

void ModelLoading::ShowBusy(bool busy) {
    if (busy && !read_) return;
    if (!busy) {
        busyDelay_.stop();
        progressTimer_.stop();
        escape_->setEnabled(read_ != nullptr);
    }
    progress_->setVisible(busy);
    if (busy) {
        UpdateProgress();
        progressTimer_.start();
    }
    view_.SetBusy(busy);
}

void ModelLoading::UpdateProgress() {
    if (!read_) return;
    const uint64_t total = read_->BytesTotal();
    const uint64_t done = std::min(read_->BytesDone(), total);
    progress_->setValue(total ? static_cast<int>(done * kProgressSteps / total) : 0);
}

void ModelLoading::SelectEntryOf(const std::string& fileName) {
    const fs::path file(fileName);
    const std::string& listed = state_.Settings.BODPath;
    std::error_code error;
    // The same folder however it was named (a relative command-line name, a link): the list holds bare names.
    const bool inList = fs::equivalent(file.has_parent_path() ? file.parent_path() : fs::path("."),
                                       fs::path(listed.empty() ? std::string(".") : listed), error);
    view_.SelectEntryQuietly(inList ? file.filename().string() : std::string());
}

void ModelLoading::RestoreSelection() {
    // The entry of the model on show, if the list still shows its folder.
    view_.SelectEntryQuietly(settledFolder_ == ListFolder() ? settledEntry_ : std::string());
}

}  // namespace vorlan::viewer
