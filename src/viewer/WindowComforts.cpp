#include "WindowComforts.h"

#include "BODLoader.h"
#include "IniFile.h"
#include "Main.h"
#include "ModelStatistics.h"
#include "Platform.h"
#include "ViewComforts.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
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

// The keys that the file list keeps for itself while it has the focus: moving through it and typing a name.
bool ListKeepsKey(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: return true;
        default: break;
    }
    const Qt::KeyboardModifiers commands = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return commands == Qt::NoModifier && !key.text().isEmpty() && key.text().front().isPrint();
}

}  // namespace

WindowComforts::WindowComforts(TForm1& form) : QObject(&form), form_(form), statistics_(new QLabel(form.Status)) {
    setObjectName(QStringLiteral("Comforts"));
    statistics_->setObjectName(QStringLiteral("Statistics"));
    form_.Status->addPermanentWidget(statistics_);

    form_.setAcceptDrops(true);
    form_.installEventFilter(this);
    form_.View->installEventFilter(this);
    form_.Files->installEventFilter(this);

    const std::pair<const char*, std::function<void()>> shortcuts[] = {
        {"Ctrl+O", [this] { form_.Btn1Click(); }},
        {"F5", [this] { ReloadModel(); }},
        {"Ctrl+S", [this] { SavePicture(); }},
        {"Home", [this] { ResetCamera(); }},
        {"F", [this] { FitModel(); }},
        {"F11", [this] { ToggleFullScreen(); }},
        {"PgUp", [this] { StepThroughList(-1); }},
        {"PgDown", [this] { StepThroughList(+1); }},
        {"Ctrl+Q", [this] { form_.close(); }},  // closing saves the settings, as the window's own close does
    };
    for (const auto& [keys, command] : shortcuts) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), &form_);
        shortcut->setObjectName(QString::fromLatin1(keys));
        connect(shortcut, &QShortcut::activated, this, [this, command = command] { form_.Guard(command); });
    }

    reloadRetry_.setSingleShot(true);
    reloadRetry_.setInterval(ModelWatcher::kSettleMilliseconds);
    connect(&reloadRetry_, &QTimer::timeout, this, &WindowComforts::ReloadChangedModel);
    connect(&watcher_, &ModelWatcher::Changed, this, &WindowComforts::ReloadChangedModel);
}

std::string WindowComforts::KeysText() {
    return "Клавиши: Ctrl+O \u2014 открыть модель, F5 \u2014 загрузить её заново, Ctrl+S \u2014 сохранить рисунок,\r\n"
           "Home \u2014 исходный вид, F \u2014 вписать модель в окно, F11 \u2014 во весь экран,\r\n"
           "Page Up / Page Down \u2014 предыдущая / следующая модель списка, Ctrl+Q \u2014 выход.\r\n"
           "Колесо мыши приближает и отдаляет; модель или папку можно перетащить в окно.";
}

// ---------------------------------------------------------------------------------------------------------
// Settings, loads, statistics.

void WindowComforts::ReadSettings(const platform::IniFile& ini) {
    recent_.Read(ini);
    form_.ModelDialog.Places = recent_.Folders();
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
        form_.ModelDialog.Places = recent_.Folders();
    }
    ShowStatistics(true);
    // Watched after a failed load too: the next save of the file the author is mending brings it back.
    std::vector<std::string> files{fileName};
    const std::vector<std::string> textures = TextureFileNames(form_.Model.Store());
    files.insert(files.end(), textures.begin(), textures.end());
    watcher_.Watch(files);
}

void WindowComforts::ShowStatistics(bool texturesFromFiles) {
    const ModelStatistics counts = CountModel(form_.Model.Store(), texturesFromFiles);
    statistics_->setText(QString::fromStdString(StatisticsText(counts)));
}

void WindowComforts::BeforePaint() { ApplyPixelRatio(form_.View->devicePixelRatioF()); }

LoadScope::LoadScope(WindowComforts& comforts, std::string fileName)
    : comforts_(comforts),
      fileName_(std::move(fileName)) {}

LoadScope::~LoadScope() {
    try {
        comforts_.LoadEnded(fileName_, succeeded_);
    } catch (...) {
        // Runs while a load's error may be on its way to the error box; nothing may stop it there.
    }
}

// ---------------------------------------------------------------------------------------------------------
// The commands.

void WindowComforts::ReloadModel() {
    if (currentFile_.empty() || !form_.HasRenderContext()) return;
    const std::string file = currentFile_;  // the load replaces currentFile_ with the same text
    form_.LoadModel(file, platform::ExtractFileName(file));
}

void WindowComforts::ReloadChangedModel() {
    // Not under an open dialog or message box (an error box of the last reload, say): once it is closed.
    if (QApplication::activeModalWidget()) {
        reloadRetry_.start();
        return;
    }
    form_.Guard([this] { ReloadModel(); });
}

void WindowComforts::SavePicture() {
    if (!form_.HasRenderContext()) return;
    TOpenSave record;
    record.OwnerWindow = &form_;
    record.Title = "Сохранить рисунок";
    record.Filter = "Рисунки PNG (*.png)|*.png";
    record.DefaultExtension = "png";
    const std::string model = currentFile_.empty() ? std::string("model.bod") : currentFile_;
    const std::string folder = !lastPictureFolder_.empty() ? lastPictureFolder_ : platform::ExtractFilePath(model);
    record.FileName = folder + platform::ChangeFileExt(platform::ExtractFileName(model), ".png");
    if (!ExecuteSaveDialog(record)) return;

    // The drawing area as it shows now, at its size in device pixels; the picture is opaque as on the screen.
    const QImage picture = form_.View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    const bool encoded = picture.save(&buffer, "PNG");
    const std::string_view bytes(png.constData(), size_t(png.size()));
    if (!encoded || !platform::ReplaceFileAtomically(record.FileName, bytes)) {
        Dialogs().ShowMessage(&form_, kApplicationTitle, "Не удалось записать файл " + record.FileName + ".",
                              MessageIcon::Error);
        return;
    }
    lastPictureFolder_ = platform::ExtractFilePath(record.FileName);
    form_.SetStatus(platform::Fmt("Рисунок %s сохранён", platform::ExtractFileName(record.FileName)));
}

void WindowComforts::ResetCamera() {
    CameraState start;
    // The mouse is where it is: the next drag measures from there.
    start.LastMouseX = form_.Camera.LastMouseX;
    start.LastMouseY = form_.Camera.LastMouseY;
    form_.Camera = start;
    form_.ReDraw();
}

void WindowComforts::FitModel() {
    // The eye distance plays no part in the inside view.
    if (!form_.ViewPosition->isChecked()) return;
    const int* viewport = form_.View->viewport;
    const float aspect = viewport[2] > 0 && viewport[3] > 0 ? float(viewport[2]) / float(viewport[3])
                                                            : float(form_.View->width()) / float(form_.View->height());
    if (const std::optional<float> distance = FitViewDistance(form_.Model.Store(), form_.Camera, aspect)) {
        form_.Camera.ViewDistance = *distance;
        form_.ReDraw();
    }
}

void WindowComforts::ToggleFullScreen() {
    if (form_.isFullScreen()) {
        if (wasMaximized_) {
            form_.showMaximized();
        } else {
            form_.showNormal();
        }
    } else {
        wasMaximized_ = form_.isMaximized();
        form_.showFullScreen();
    }
}

void WindowComforts::StepThroughList(int step) {
    QListWidget* list = form_.Files;
    const int count = list->count();
    if (count == 0) return;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    const int from = selected.isEmpty() ? -1 : list->row(selected.first());
    const int to = from < 0 ? (step > 0 ? 0 : count - 1) : std::clamp(from + step, 0, count - 1);
    // The change of selection loads the model, as a click in the list does.
    if (to != from) list->setCurrentRow(to);
}

// ---------------------------------------------------------------------------------------------------------
// Events: drops on the window, the wheel over the drawing area, the list's own keys.

bool WindowComforts::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == &form_ && (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop))
        return Drop(static_cast<QDropEvent*>(event));
    if (watched == form_.View && type == QEvent::Wheel) return Wheel(static_cast<QWheelEvent*>(event));
    if (watched == form_.Files && type == QEvent::ShortcutOverride && ListKeepsKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();  // the key goes to the list, not to a shortcut of the window
        return true;
    }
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
        form_.Guard([this, target] {
            if (target.kind == DropTarget::ModelFile) {
                // As if chosen in the open dialog, which starts at this file next time.
                form_.ModelDialog.FileName = target.path;
                form_.LoadModel(target.path, platform::ExtractFileName(target.path));
            } else {
                // As if chosen with the model-folder button.
                form_.Settings.BODPath = target.path;
                form_.FillFileList();
                form_.SetStatus(platform::Fmt("Найдено %d моделей", static_cast<int32_t>(form_.Files->count())));
            }
        });
    });
    return true;
}

bool WindowComforts::Wheel(QWheelEvent* event) {
    event->accept();
    if (!form_.ViewPosition->isChecked()) return true;  // the inside view has no eye distance
    // Away from the user brings the eye nearer, as moving the mouse up does in a right-button drag: a unit for
    // each notch, or for every 10 pixels of a touchpad's smooth scrolling, as for the drag.
    const float units = !event->pixelDelta().isNull() ? float(event->pixelDelta().y()) / 10.0f
                                                      : float(event->angleDelta().y()) / 120.0f;
    if (units != 0.0f && ZoomBySteps(form_.Camera, units)) form_.ReDraw();
    return true;
}

}  // namespace vorlan::viewer
