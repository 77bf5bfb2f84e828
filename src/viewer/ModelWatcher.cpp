#include "ModelWatcher.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

namespace vorlan::viewer {

namespace {

QString FromFileName(const std::string& name) {
    return QFile::decodeName(QByteArray(name.data(), qsizetype(name.size())));
}

}  // namespace

ModelWatcher::ModelWatcher(QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMilliseconds);
    connect(&settle_, &QTimer::timeout, this, &ModelWatcher::Check);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &ModelWatcher::Settle);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &ModelWatcher::Settle);
}

ModelWatcher::FileState ModelWatcher::StateOf(const std::string& file) {
    FileState state;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return state;
    state.exists = true;
    state.size = static_cast<int64_t>(info.st_size);
    state.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    state.inode = static_cast<uint64_t>(info.st_ino);
    state.device = static_cast<uint64_t>(info.st_dev);
    return state;
}

void ModelWatcher::Watch(const std::vector<std::string>& files) {
    settle_.stop();
    if (const QStringList old = watcher_.files() + watcher_.directories(); !old.isEmpty()) watcher_.removePaths(old);
    names_ = files;
    states_.clear();
    for (const std::string& file : names_) states_.push_back(StateOf(file));
    Rearm();
}

void ModelWatcher::Settle() { settle_.start(); }

// Files that were replaced or went away drop out of the system's watch; put back those that are there again, and
// watch the folders so that a file that comes (back) is seen too.
void ModelWatcher::Rearm() {
    const QStringList watchedFiles = watcher_.files();
    const QStringList watchedFolders = watcher_.directories();
    QStringList add;
    QSet<QString> folders;
    for (const std::string& name : names_) {
        const QFileInfo info(FromFileName(name));
        const QString path = info.absoluteFilePath();
        if (info.exists() && !watchedFiles.contains(path) && !add.contains(path)) add << path;
        const QString folder = info.absolutePath();
        if (!watchedFolders.contains(folder) && !folders.contains(folder) && QFileInfo(folder).isDir()) {
            folders.insert(folder);
            add << folder;
        }
    }
    if (!add.isEmpty()) watcher_.addPaths(add);
}

void ModelWatcher::Check() {
    Rearm();
    bool changed = false;
    for (size_t i = 0; i < names_.size(); ++i) {
        const FileState now = StateOf(names_[i]);
        // A model file that is gone is waited for (an editor between removing and writing it, say); when it
        // comes back it differs from the state noted and counts then.
        if (i == 0 && !now.exists) return;
        if (now != states_[i]) {
            states_[i] = now;
            changed = true;
        }
    }
    if (changed) emit Changed();
}

}  // namespace vorlan::viewer
