// Notices when the files of the model on show change on disk: the model file and its texture files. Editors
// that save by writing a new file beside the old one and renaming it into place replace the file that was
// watched; the watcher follows the name, not the file, so such a save counts as a change like any other.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

namespace vorlan::viewer {

class ModelWatcher : public QObject {
    Q_OBJECT
public:
    // How long the files must stay quiet after a change before it counts: an editor's save is often several
    // writes, a rename and a change of attributes.
    static constexpr int kSettleMilliseconds = 250;

    explicit ModelWatcher(QObject* parent = nullptr);

    // Watches these files from now on, in the state they are in now; the first is the model file. A file that
    // does not exist yet is watched for through its folder.
    void Watch(const std::vector<std::string>& files);
    const std::vector<std::string>& WatchedFiles() const { return names_; }

signals:
    // One or more of the files changed, appeared or went, and the model file is there to be read.
    void Changed();

private:
    struct FileState {
        bool exists = false;
        int64_t size = 0;
        int64_t modifiedNs = 0;
        uint64_t inode = 0;
        uint64_t device = 0;
        bool operator==(const FileState&) const = default;
    };
    static FileState StateOf(const std::string& file);
    void Settle();
    void Check();
    void Rearm();

    QFileSystemWatcher watcher_;
    QTimer settle_;
    std::vector<std::string> names_;
    std::vector<FileState> states_;
};

}  // namespace vorlan::viewer
