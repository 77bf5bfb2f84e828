// The viewer's entry: checks that there is a display to show the window on, sets the GL surface format, creates
// the application and the main window, and runs the event loop.
#include "KOLDlg.h"
#include "Main.h"
#include "Platform.h"
#include "SurfaceFormat.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QSurfaceFormat>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Qt ends the program with an abort when its platform cannot connect; say so plainly instead. A local X display
// (":N" or ":N.S") must have its socket; other forms are left to Qt.
bool DisplayAvailable(std::string& why) {
    if (!Env("QT_QPA_PLATFORM").empty() || !Env("WAYLAND_DISPLAY").empty()) return true;
    const std::string display = Env("DISPLAY");
    if (display.empty()) {
        why = "no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    if (display[0] == ':') {
        std::string number = display.substr(1);
        number = number.substr(0, number.find('.'));
        struct stat info {};
        if (!number.empty() && ::stat(("/tmp/.X11-unix/X" + number).c_str(), &info) != 0) {
            why = "cannot connect to the display " + display;
            return false;
        }
    }
    return true;
}

QtMessageHandler previousHandler = nullptr;
struct HeldMessage {
    QtMsgType type;
    QString text;
};
std::vector<HeldMessage> heldMessages;

// While the application object connects to the display, a failure is Qt's fatal message followed by an abort;
// turn it into one line and a plain exit status. Qt's other messages of that stretch are held back and shown
// once the connection has been made.
void StartupMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        // Qt's own text talks of reinstalling; the cause here is the display.
        const std::string display = !Env("WAYLAND_DISPLAY").empty() ? Env("WAYLAND_DISPLAY") : Env("DISPLAY");
        std::fprintf(stderr, "vorlan-viewer: cannot connect to the display %s\n", display.c_str());
        std::_Exit(1);
    }
    heldMessages.push_back({type, message});
}

}  // namespace

int main(int argc, char** argv) {
    std::string why;
    if (!DisplayAvailable(why)) {
        std::fprintf(stderr, "vorlan-viewer: %s\n", why.c_str());
        return 1;
    }

    // Before any widget: the drawing area's context is made with this format.
    QSurfaceFormat::setDefaultFormat(vorlan::ViewerSurfaceFormat());

    previousHandler = qInstallMessageHandler(StartupMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& m : heldMessages) previousHandler(m.type, QMessageLogContext(), m.text);
    heldMessages.clear();
    Q_INIT_RESOURCE(ViewerResources);
    QApplication::setApplicationName(QStringLiteral("vorlan-viewer"));
    QApplication::setDesktopFileName(QStringLiteral("vorlan-viewer"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/vorlan-viewer-48.png"));
    icon.addFile(QStringLiteral(":/icons/vorlan-viewer-256.png"));
    QApplication::setWindowIcon(icon);
    Dialogs();  // the dialog objects exist before the window

    // Qt has taken its own options out of argv by now; what is left is the program's command line.
    QPointer<TForm1> form = new TForm1(platform::CommandLine(argc, argv));
    form->show();
    form->activateWindow();
    const int result = app.exec();
    delete form.data();  // a window closed by the user has freed itself already; QPointer is then null
    return result;
}
