#include "ModelLoading.h"

#include "ErrorContext.h"
#include "WindowComforts.h"

#include "KOLDlg.h"
#include "Main.h"
#include "Platform.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QProgressBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>

#include <algorithm>
#include <filesystem>

using namespace vorlan;

namespace {

// A load that ends within this shows neither the bar nor the busy cursor: they would only flicker.
constexpr int kBusyDelayMs = 100;
constexpr int kProgressIntervalMs = 50;
constexpr int kProgressSteps = 1000;
// The most time that the input pending when a read ends may take before the read is put in place.
constexpr int kPendingInputMs = 100;

}  // namespace

ModelLoading::ModelLoading(TForm1& form) : form_(form) {
    progress_ = new QProgressBar(form_.Status);
    progress_->setObjectName(QStringLiteral("LoadProgress"));
    progress_->setRange(0, kProgressSteps);
    progress_->setMaximumWidth(200);
    progress_->hide();
    form_.Status->addPermanentWidget(progress_);

    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), &form_);
    escape_->setContext(Qt::WindowShortcut);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, [this] { form_.Guard([this] { Cancel(); }); });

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

void ModelLoading::Start(const std::string& fileName, const std::string& shownName, bool fromList) {
    if (read_) {
        read_->Cancel();
        cancelled_.push_back(std::move(read_));
        // A request from elsewhere must not leave the cancelled load's entry selected.
        if (!fromList) RestoreSelection();
    }
    form_.SetStatus(platform::Fmt("Загрузка модели %s...", shownName));
    shownName_ = shownName;
    startTick_ = platform::GetTickCount();

    ReadRequest request = ReadRequest::For(form_.Model, fileName, form_.Settings.TexturePath);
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
    form_.SetStatus(platform::Fmt("Загрузка модели %s отменена", shownName_));
}

void ModelLoading::ReadFinished(BackgroundRead* read) {
    if (read_ && read == read_.get()) {
        // The end of the read was posted from its thread, and posted events go before the window system's:
        // an Esc pressed while the window was busy (drawing a large model, say) would wait behind it, and the
        // model would be put in place after the user had cancelled it. Input that has come is handled first.
        QCoreApplication::processEvents(QEventLoop::AllEvents, kPendingInputMs);
    }
    if (read_ && read == read_.get()) {
        form_.Guard([this] { Finish(); });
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
        // The statistics, the watched files and the recent files follow however the load ends; an error from a
        // model line gets the file and the line under its text.
        viewer::LoadScope scope(*form_.Comforts, read->FileName());
        loaded = scope.Load([&] {
            // The textures and the list go into the drawing area's context and nowhere else.
            form_.RequireContext();
            return read->InstallInto(form_.Model);
        });
    } catch (const std::exception& error) {
        // The model on show stays, with its textures, its caption and its list entry: the window says the
        // load failed and shows why.
        RestoreSelection();
        form_.SetStatus(platform::Fmt("Модель %s не загружена", shownName_));
        Dialogs().ShowMessage(&form_, kApplicationTitle, viewer::ErrorBoxText(error), MessageIcon::Error);
        return;
    }
    if (loaded) {
        const uint32_t endTick = platform::GetTickCount();  // the time of the load alone, not of the frame after it
        form_.ReDraw();
        form_.ReportLoadResult(shownName_, static_cast<int32_t>(endTick - startTick_));
        SelectEntryOf(read->FileName());
    } else if (read->Outcome() == ReadOutcome::BadPackage) {
        // A package that does not unpack changes nothing: the model on show keeps its caption and its list
        // entry, and the status bar says that this one was not loaded.
        RestoreSelection();
        form_.SetStatus(platform::Fmt("Модель %s не загружена", shownName_));
        Dialogs().ShowMessage(&form_, "Ошибка!", "Ошибка чтения файла!", MessageIcon::Error);
        return;
    } else {
        // A version line: the model is what was read before it, drawn as nothing.
        form_.ReportLoadError();
        form_.ReDraw();
        SelectEntryOf(read->FileName());
    }
    settledSelection_ = SelectedPath();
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
        form_.View->setCursor(Qt::BusyCursor);
    } else {
        form_.View->unsetCursor();
    }
}

void ModelLoading::UpdateProgress() {
    if (!read_) return;
    const uint64_t total = read_->BytesTotal();
    const uint64_t done = std::min(read_->BytesDone(), total);
    progress_->setValue(total ? static_cast<int>(done * kProgressSteps / total) : 0);
}

std::string ModelLoading::EntryPath(const QListWidgetItem* item) const {
    return platform::IncludeTrailingSlash(form_.Settings.BODPath) +
           item->data(Qt::UserRole).toByteArray().toStdString();
}

std::string ModelLoading::SelectedPath() const {
    const QList<QListWidgetItem*> selected = form_.Files->selectedItems();
    return selected.isEmpty() ? std::string() : EntryPath(selected.first());
}

void ModelLoading::RestoreSelection() {
    // Moving the selection back is no request to load.
    const QSignalBlocker blocker(form_.Files);
    QListWidgetItem* settled = nullptr;
    for (int i = 0; i < form_.Files->count() && !settledSelection_.empty() && !settled; ++i)
        if (EntryPath(form_.Files->item(i)) == settledSelection_) settled = form_.Files->item(i);
    form_.Files->clearSelection();
    if (settled) {
        settled->setSelected(true);
        form_.Files->setCurrentItem(settled, QItemSelectionModel::NoUpdate);
    }
    form_.Files->viewport()->update();
}

void ModelLoading::SelectEntryOf(const std::string& fileName) {
    // Moving the selection is no request to load.
    const QSignalBlocker blocker(form_.Files);
    namespace fs = std::filesystem;
    const fs::path file(fileName);
    const fs::path folder(form_.Settings.BODPath.empty() ? std::string(".") : form_.Settings.BODPath);
    QListWidgetItem* entry = nullptr;
    std::error_code error;
    // The same folder however it was named (a relative command-line name, a link): the list holds bare names.
    if (fs::equivalent(file.has_parent_path() ? file.parent_path() : fs::path("."), folder, error)) {
        const std::string name = file.filename().string();
        for (int i = 0; i < form_.Files->count() && !entry; ++i)
            if (form_.Files->item(i)->data(Qt::UserRole).toByteArray().toStdString() == name)
                entry = form_.Files->item(i);
    }
    form_.Files->clearSelection();
    if (entry) {
        entry->setSelected(true);
        form_.Files->setCurrentItem(entry, QItemSelectionModel::NoUpdate);
        form_.Files->scrollToItem(entry);
    }
    form_.Files->viewport()->update();
}
