// Browsing and loading: the model folder's list, the open and folder commands, and loads that do not freeze the
// window. The file is read, parsed and its textures decoded on a thread of the load's own while the window goes on
// drawing the model on show; the textures and the list then go in place on the GUI thread with the drawing area's
// context current. A load that takes more than a moment shows a progress bar in the status bar and a busy cursor
// over the drawing area; Esc cancels it, and a new request cancels the one running.
#pragma once

#include "BackgroundRead.h"
#include "ViewerState.h"
#include "WindowView.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QProgressBar;
class QShortcut;

namespace vorlan::viewer {

// Told when a load of a model file has ended, however it ended (after a raised error too, before its box).
class LoadObserver {
public:
    virtual void LoadEnded(const std::string& fileName, bool succeeded) = 0;

protected:
    ~LoadObserver() = default;
};

class ModelLoading : public QObject {
    Q_OBJECT
public:
    ModelLoading(ViewerState& state, WindowView& view);
    // Cancels the loads still running and waits for their threads.
    ~ModelLoading() override;

    void SetObserver(LoadObserver* observer) { observer_ = observer; }

    // The commands.
    void ListModelFolder();                           // the list from the model folder
    void LoadSelectedEntry();                         // the list's new selection
    void OpenModel();                                 // the open dialog, then a load
    void OpenFile(const std::string& fileName);       // as if chosen in the open dialog
    void ChooseModelFolder();                         // the folder dialog, then ShowModelFolder
    void ShowModelFolder(const std::string& folder);  // the list of another folder, and its count
    void ChooseTextureFolder();
    void ShowLoadResult(const std::string& name, int32_t milliseconds);
    void ShowLoadError();

    // Starts loading fileName, named shownName in the status bar and the caption. fromList: the request is
    // the list's new selection.
    void Start(const std::string& fileName, const std::string& shownName, bool fromList = false);
    // Esc: the running load stops, and the window stays with the model on show.
    void Cancel();
    bool Running() const { return read_ != nullptr; }
    // The running load's read has ended and waits for the window to put it in place.
    bool ReadEnded() const { return read_ && read_->Finished(); }
    // Reads whose threads have not ended: the running one and those cancelled.
    size_t ThreadsRunning() const { return cancelled_.size() + (read_ ? 1 : 0); }

private:
    // On the GUI thread, when a read's thread has ended.
    void ReadFinished(BackgroundRead* read);
    void Finish();
    void ShowBusy(bool busy);
    void UpdateProgress();
    // The list's selection back on the entry of the model on show (none when it came from elsewhere).
    void RestoreSelection();
    // The list's selection on the entry of fileName, however it was opened; none when the list does not show it.
    void SelectEntryOf(const std::string& fileName);
    std::string ListFolder() const;

    ViewerState& state_;
    WindowView& view_;
    LoadObserver* observer_ = nullptr;
    std::unique_ptr<BackgroundRead> read_;
    // Cancelled reads whose threads have not yet ended.
    std::vector<std::unique_ptr<BackgroundRead>> cancelled_;
    std::string shownName_;
    // The file of the model on show; "" for the built-in model.
    std::string shownFile_;
    uint32_t startTick_ = 0;
    // The list entry selected when the last load ended, and the folder it was listed from; "" for none.
    std::string settledFolder_;
    std::string settledEntry_;
    QTimer busyDelay_;
    QTimer progressTimer_;
    QProgressBar* progress_;
    QShortcut* escape_;
};

}  // namespace vorlan::viewer
