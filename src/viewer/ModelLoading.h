// Loads in the window without freezing it: the file is read, parsed and its textures decoded on a thread of
// the load's own while the window goes on drawing the model on show; the textures and the list then go in
// place on the GUI thread with the drawing area's context current. A load that takes more than a moment
// shows a progress bar in the status bar and a busy cursor over the drawing area; Esc cancels it, and a
// new request cancels the one running.
#pragma once

#include "BackgroundRead.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QListWidgetItem;
class QProgressBar;
class QShortcut;
class TForm1;

class ModelLoading : public QObject {
    Q_OBJECT
public:
    explicit ModelLoading(TForm1& form);
    // Cancels the loads still running and waits for their threads.
    ~ModelLoading() override;

    // Starts loading fileName, named shownName in the status bar and the caption. fromList: the request is
    // the list's new selection.
    void Start(const std::string& fileName, const std::string& shownName, bool fromList);
    // Esc: the running load stops, and the window stays with the model on show.
    void Cancel();
    bool Running() const { return read_ != nullptr; }
    // The running load's read has ended and waits for the window to put it in place.
    bool ReadEnded() const { return read_ && read_->Finished(); }
    // Reads whose threads have not ended: the running one and those cancelled.
    size_t ThreadsRunning() const { return cancelled_.size() + (read_ ? 1 : 0); }

private:
    // On the GUI thread, when a read's thread has ended.
    void ReadFinished(vorlan::BackgroundRead* read);
    void Finish();
    void ShowBusy(bool busy);
    void UpdateProgress();
    // The list's selection back on the entry of the model on show (none when it came from elsewhere).
    void RestoreSelection();
    // The list's selection on the entry of fileName, however it was opened; none when it is not in the list.
    void SelectEntryOf(const std::string& fileName);
    std::string SelectedPath() const;
    // The model file of a list entry.
    std::string EntryPath(const QListWidgetItem* item) const;

    TForm1& form_;
    std::unique_ptr<vorlan::BackgroundRead> read_;
    // Cancelled reads whose threads have not yet ended.
    std::vector<std::unique_ptr<vorlan::BackgroundRead>> cancelled_;
    std::string shownName_;
    uint32_t startTick_ = 0;
    // The model file of the list entry selected when the last load ended; "" for none.
    std::string settledSelection_;
    QTimer busyDelay_;
    QTimer progressTimer_;
    QProgressBar* progress_;
    QShortcut* escape_;
};
