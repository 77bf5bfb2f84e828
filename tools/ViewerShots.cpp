// Pictures of the viewer's window for the user guide, taken from the window itself (QWidget::grab), so they show
// what the program shows. Needs a display; run under Xvfb:
//
//   xvfb-run -a build/tools/vorlan-viewer-shots docs [SAMPLES-FOLDER]
//
// writes FOLDER/statistics.png: the status bar with the statistics of the textured house sample, and
// key-sheet.png: the window with the key sheet (H) over the house, its edges (E), axes (X) and grid (G) on. With
// --all it
// also writes drop.png (the window after the samples folder and the ship were dropped on it) and
// file-dialog.png (the open dialog, in Russian).
#include "Files.h"
#include "KOLDlg.h"
#include "Main.h"
#include "QtTranslation.h"
#include "WindowComforts.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QStatusBar>
#include <QSurfaceFormat>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace platform = vorlan::platform;

namespace {

// Waits, letting the window work, until the condition holds or five seconds have passed.
template <typename Condition>
bool WaitFor(Condition condition) {
    for (int i = 0; i < 500 && !condition(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return condition();
}

void Settle() {
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool Save(const QImage& picture, const std::string& file) {
    if (picture.save(QString::fromStdString(file), "PNG")) {
        std::printf("%s\n", file.c_str());
        return true;
    }
    std::fprintf(stderr, "vorlan-viewer-shots: cannot write %s\n", file.c_str());
    return false;
}

// A drop on the drawing area, as a file manager's drop arrives at the window.
void Drop(TForm1& form, const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPoint at = form.View->mapTo(&form, form.View->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    Settle();
}

}  // namespace

int main(int argc, char** argv) {
    // The window registers the file types and its thumbnailer for whatever program runs it: not for this one, and
    // not in the user's own folders.
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "vorlan-viewer-shots";
    std::filesystem::create_directories(scratch / "config");
    std::filesystem::create_directories(scratch / "data");
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);

    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication app(argc, argv);
    vorlan::viewer::InstallQtTranslation(app);

    std::vector<std::string> args(argv + 1, argv + argc);
    const bool all = std::erase(args, "--all") > 0;
    if (args.empty()) {
        std::fprintf(stderr, "usage: vorlan-viewer-shots [--all] OUTPUT-FOLDER [SAMPLES-FOLDER]\n");
        return 64;
    }
    const std::string out = args[0] + "/";
    const std::string samples = std::filesystem::absolute(args.size() > 1 ? args[1] : "samples").string();

    // A settings file of its own, so the user's is neither read nor written.
    const std::string settings = (scratch / "vorlan-viewer.ini").string();
    platform::ReplaceFileAtomically(settings,
                                    "[Path]\nTexturePath=" + samples + "/\n[Config]\nTexture=On\nTransparency=On\n");

    bool ok = true;
    {
        TForm1 form(platform::CommandLine({"vorlan-viewer", samples + "/house.bod"}), settings);
        form.show();
        form.activateWindow();
        if (!WaitFor([&] { return form.FirstActivationDone(); })) {
            std::fprintf(stderr, "vorlan-viewer-shots: the window did not come up\n");
            return 1;
        }
        Settle();
        ok &= Save(form.Status->grab().toImage(), out + "statistics.png");

        // The key sheet over the house with the edges, the axes and the grid.
        form.Keys->ToggleEdges();
        form.Keys->ToggleAxes();
        form.Keys->ToggleGrid();
        form.Keys->ToggleKeySheet();
        Settle();
        ok &= Save(form.grab().toImage(), out + "key-sheet.png");
        form.Keys->ToggleKeySheet();
        ok &= Save(form.View->grabFramebuffer(), out + "edges-axes-grid.png");
        form.Keys->ToggleEdges();
        form.Keys->ToggleAxes();
        form.Keys->ToggleGrid();
        Settle();

        if (all) {
            Drop(form, samples);
            Drop(form, samples + "/ship.pbd");
            WaitFor([&] { return form.windowTitle().contains(QStringLiteral("ship.pbd")); });
            Settle();
            ok &= Save(form.grab().toImage(), out + "drop.png");

            // The open dialog as the first button shows it, taken once it is up.
            QTimer::singleShot(800, [&] {
                if (QWidget* dialog = QApplication::activeModalWidget()) {
                    ok &= Save(dialog->grab().toImage(), out + "file-dialog.png");
                    dialog->close();
                }
            });
            form.Btn1Click();
        }
    }
    std::filesystem::remove_all(scratch);
    return ok ? 0 : 1;
}
