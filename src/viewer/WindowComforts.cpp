#include "WindowComforts.h"

#include "BODLoader.h"
#include "ErrorContext.h"
#include "IniFile.h"
#include "KOLDlg.h"
#include "ModelStatistics.h"
#include "Platform.h"
#include "ViewComforts.h"

#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QOpenGLWidget>
#include <QShortcut>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <functional>

namespace vorlan::viewer {

namespace {

std::string ToFileName(const QString& name) { return QFile::encodeName(name).toStdString(); }

// What a drag carries, as far as the window can use it: one local model file or one folder.
struct DropTarget {
    enum Kind { None, ModelFile, Folder } kind = None;
    std::string path;
};

DropTarget DropTargetOf(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    // Several files at once name no one model to show.
    if (urls.size() != 1 || !urls.first().isLocalFile()) return {};
    const QFileInfo info(urls.first().toLocalFile());
    const std::string path = ToFileName(info.absoluteFilePath());
    if (info.isDir()) return {DropTarget::Folder, platform::IncludeTrailingSlash(path)};
    if (info.isFile() && IsModelFileName(path)) return {DropTarget::ModelFile, path};
    return {};
}

}  // namespace

WindowComforts::WindowComforts(ViewerState& state, WindowView& view, ModelLoading& loading)
    : QObject(&view.Window()),
      state_(state),
      view_(view),
      loading_(loading),
      statistics_(new QLabel(&view.Window())) {
    setObjectName(QStringLiteral("Comforts"));
    statistics_->setObjectName(QStringLiteral("Statistics"));
    view_.AddStatusField(statistics_);
    loading_.SetObserver(this);

    QWidget& window = view_.Window();
    window.setAcceptDrops(true);
    window.installEventFilter(this);
    view_.DrawingArea().installEventFilter(this);

    keys_ = {
        {"Ctrl+O", "Ctrl+O", "открыть модель", [this] { loading_.OpenModel(); }},
        {"F5", "F5", "загрузить её заново", [this] { ReloadModel(); }},
        {"Ctrl+S", "Ctrl+S", "сохранить рисунок", [this] { SavePicture(); }},
        {"Home", "Home", "исходный вид", [this] { ResetCamera(); }},
        {"F", "F", "вписать модель в окно", [this] { FitModel(); }},
        {"F11", "F11", "во весь экран", [this] { ToggleFullScreen(); }},
        {"PgUp", "Page Up / Page Down", "предыдущая / следующая модель списка", [this] { StepThroughList(-1); }},
        {"PgDown", nullptr, nullptr, [this] { StepThroughList(+1); }},
        // Closing saves the settings, as the window's own close does.
        {"Ctrl+Q", "Ctrl+Q", "выход", [this] { view_.Window().close(); }},
    };
    for (const Key& key : keys_) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key.Sequence)), &window);
        shortcut->setObjectName(QString::fromLatin1(key.Sequence));
        connect(shortcut, &QShortcut::activated, this, [this, &key] { view_.Guard(key.Command); });
    }

    reloadRetry_.setSingleShot(true);
    reloadRetry_.setInterval(ModelWatcher::kSettleMilliseconds);
    connect(&reloadRetry_, &QTimer::timeout, this, &WindowComforts::ReloadChangedModel);
    connect(&watcher_, &ModelWatcher::Changed, this, &WindowComforts::ReloadChangedModel);
}

std::string WindowComforts::KeysText() const {
    // Three keys a line.
    std::vector<std::string> told;
    for (const Key& key : keys_)
        if (key.Name) told.push_back(std::string(key.Name) + " \u2014 " + key.Meaning);
    std::string text = "Клавиши: ";
    for (size_t i = 0; i < told.size(); ++i) {
        text += told[i];
        text += i + 1 == told.size() ? ".\r\n" : i % 3 == 2 ? ",\r\n" : ", ";
    }
    return text + "Колесо мыши приближает и отдаляет; модель или папку можно перетащить в окно.";
}

// ---------------------------------------------------------------------------------------------------------
// Settings, loads, statistics.

void WindowComforts::ReadSettings(const platform::IniFile& ini) {
    recent_.Read(ini);
    state_.ModelDialog.Places = recent_.Folders();
    state_.FolderDialog.Places = recent_.Folders();
}

void WindowComforts::WriteSettings(platform::IniFile& ini) const { recent_.Write(ini); }

void WindowComforts::BuiltInModelShown() {
    currentFile_.clear();
    watcher_.Watch({});
    ShowStatistics(false);
}

void WindowComforts::LoadEnded(const std::string& fileName, bool succeeded) {
    currentFile_ = fileName;
    if (succeeded) {
        recent_.Add(fileName);
        state_.ModelDialog.Places = recent_.Folders();
        state_.FolderDialog.Places = recent_.Folders();
    }
    ShowStatistics(true);
    // Watched after a failed load too: the next save of the file the author is mending brings it back.
    std::vector<std::string> files{fileName};
    const std::vector<std::string> textures = TextureFileNames(state_.Model.Store());
    files.insert(files.end(), textures.begin(), textures.end());
    watcher_.Watch(files);
}

void WindowComforts::ShowStatistics(bool texturesFromFiles) {
    const ModelStatistics counts = CountModel(state_.Model.Store(), texturesFromFiles);
    statistics_->setText(QString::fromStdString(StatisticsText(counts)));
}

void WindowComforts::BeforePaint() { ApplyPixelRatio(view_.DrawingArea().devicePixelRatioF()); }

// ---------------------------------------------------------------------------------------------------------
// The commands.

void WindowComforts::ReloadModel() {
    if (currentFile_.empty() || !view_.HasRenderContext()) return;
    const std::string file = currentFile_;  // the load replaces currentFile_ with the same text
    loading_.Start(file, platform::ExtractFileName(file));
}

void WindowComforts::ReloadChangedModel() {
    // Not under an open dialog or message box (an error box of the last reload, say): once it is closed.
    if (QApplication::activeModalWidget()) {
        reloadRetry_.start();
        return;
    }
    view_.Guard([this] { ReloadModel(); });
}

void WindowComforts::SavePicture() {
    if (!view_.HasRenderContext()) return;
    TOpenSave record;
    record.OwnerWindow = &view_.Window();
    record.Title = "Сохранить рисунок";
    record.Filter = "Рисунки PNG (*.png)|*.png";
    record.DefaultExtension = "png";
    const std::string model = currentFile_.empty() ? std::string("model.bod") : currentFile_;
    const std::string folder = !lastPictureFolder_.empty() ? lastPictureFolder_ : platform::ExtractFilePath(model);
    record.FileName = folder + platform::ChangeFileExt(platform::ExtractFileName(model), ".png");
    if (!ExecuteSaveDialog(record)) return;

    // The drawing area as it shows now, at its size in device pixels; the picture is opaque as on the screen.
    const QImage picture = view_.DrawingArea().grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    const bool encoded = picture.save(&buffer, "PNG");
    const std::string_view bytes(png.constData(), size_t(png.size()));
    if (!encoded || !platform::ReplaceFileAtomically(record.FileName, bytes)) {
        Dialogs().ShowMessage(&view_.Window(), kApplicationTitle, "Не удалось записать файл " + record.FileName + ".",
                              MessageIcon::Error);
        return;
    }
    lastPictureFolder_ = platform::ExtractFilePath(record.FileName);
    view_.ShowStatus(platform::Fmt("Рисунок %s сохранён", platform::ExtractFileName(record.FileName)));
}

void WindowComforts::ResetCamera() {
    CameraState start;
    // The mouse is where it is: the next drag measures from there.
    start.LastMouseX = state_.Camera.LastMouseX;
    start.LastMouseY = state_.Camera.LastMouseY;
    state_.Camera = start;
    view_.Redraw();
}

void WindowComforts::FitModel() {
    // The eye distance plays no part in the inside view.
    if (!state_.View.ViewPosition) return;
    const std::array<int, 4>& viewport = state_.Viewport;
    const QWidget& area = view_.DrawingArea();
    const float aspect = viewport[2] > 0 && viewport[3] > 0 ? float(viewport[2]) / float(viewport[3])
                                                            : float(area.width()) / float(area.height());
    if (const std::optional<float> distance = FitViewDistance(state_.Model.Store(), state_.Camera, aspect)) {
        state_.Camera.ViewDistance = *distance;
        view_.Redraw();
    }
}

void WindowComforts::ToggleFullScreen() {
    QWidget& window = view_.Window();
    if (window.isFullScreen()) {
        if (wasMaximized_) {
            window.showMaximized();
        } else {
            window.showNormal();
        }
    } else {
        wasMaximized_ = window.isMaximized();
        window.showFullScreen();
    }
}

void WindowComforts::StepThroughList(int step) {
    const int count = view_.EntryCount();
    if (count == 0) return;
    const int from = view_.SelectedRow();
    const int to = from < 0 ? (step > 0 ? 0 : count - 1) : std::clamp(from + step, 0, count - 1);
    // The change of selection loads the model, as a click in the list does.
    if (to != from) view_.SelectRow(to);
}

// ---------------------------------------------------------------------------------------------------------
// Events: drops on the window, the wheel over the drawing area.

bool WindowComforts::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == &view_.Window() && (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop))
        return Drop(static_cast<QDropEvent*>(event));
    if (watched == &view_.DrawingArea() && type == QEvent::Wheel) return Wheel(static_cast<QWheelEvent*>(event));
    return QObject::eventFilter(watched, event);
}

bool WindowComforts::Drop(QDropEvent* event) {
    const DropTarget target = DropTargetOf(event->mimeData());
    if (target.kind == DropTarget::None) {
        event->ignore();  // the cursor shows that nothing can be dropped here
        return true;
    }
    event->acceptProposedAction();
    if (event->type() != QEvent::Drop) return true;
    // The drop returns to its source first: the file manager waits for it, and a load may take a while.
    QTimer::singleShot(0, this, [this, target] {
        view_.Guard([this, target] {
            if (target.kind == DropTarget::ModelFile) {
                loading_.OpenFile(target.path);
            } else {
                loading_.ShowModelFolder(target.path);  // as if chosen with the model-folder button
            }
        });
    });
    return true;
}

bool WindowComforts::Wheel(QWheelEvent* event) {
    event->accept();
    if (!state_.View.ViewPosition) return true;  // the inside view has no eye distance
    // Away from the user brings the eye nearer, as moving the mouse up does in a right-button drag: a unit for
    // each notch, or for every 10 pixels of a touchpad's smooth scrolling, as for the drag.
    const float units = !event->pixelDelta().isNull() ? float(event->pixelDelta().y()) / 10.0f
                                                      : float(event->angleDelta().y()) / 120.0f;
    if (units != 0.0f && ZoomBySteps(state_.Camera, units)) view_.Redraw();
    return true;
}

}  // namespace vorlan::viewer
