// The viewer's entry: answers --help and --version, checks that there is a display to show the window on, sets the
// GL surface format, creates the application and the main window, and runs the event loop.
#include "KOLDlg.h"
#include "Main.h"
#include "Platform.h"
#include "QtTranslation.h"
#include "SurfaceFormat.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QSurfaceFormat>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform = vorlan::platform;

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// help2man makes the manual page from this text, so it keeps help2man's layout: "Usage:" and "or:" lines, then
// headings followed by entries whose descriptions stand two spaces or more away from the term.
const char* const kHelp =
    "Usage: vorlan-viewer [MODEL-FILE]\n"
    "   or: vorlan-viewer --help | --version\n"
    "\n"
    "Shows a 3D model in the Vorlan format (\".bod\" text models, \".pbd\" packed models) with its JPEG\n"
    "textures, in a window that speaks Russian. The viewer starts with its built-in model and then loads\n"
    "MODEL-FILE, if one is given.\n"
    "\n"
    "Options:\n"
    "  -h, --help         print this help and exit\n"
    "  --version          print the version and exit\n"
    "  -platform NAME     Qt's window system plug-in (wayland or xcb); Qt's other options are taken too\n"
    "\n"
    "Environment:\n"
    "  WAYLAND_DISPLAY    the Wayland display (a socket in XDG_RUNTIME_DIR, or a path); when it can be\n"
    "                     reached, the viewer runs as a Wayland client\n"
    "  DISPLAY            the X display, used when there is no Wayland display\n"
    "  QT_QPA_PLATFORM    Qt's window system plug-in, chosen by hand; the display check is then left to Qt\n"
    "  XDG_CONFIG_HOME    the configuration folder, default ~/.config\n"
    "\n"
    "Files:\n"
    "  vorlan-viewer.ini  the folders, background colour and options, saved when the window closes: beside\n"
    "                     the program, or in $XDG_CONFIG_HOME/vorlan-viewer/ when the program's folder\n"
    "                     cannot be written\n"
    "  ~/.local/share/    (or $XDG_DATA_HOME) the file types, desktop entry, icon and thumbnailer,\n"
    "                     registered for the user at every start where something changed\n"
    "\n"
    "Exit status:\n"
    "  0                  the window was closed\n"
    "  1                  no display could be reached\n";

// Answers the options that need no window. Returns true when the program has nothing more to do.
bool AnswerInformationOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vorlan-viewer %s\n", VORLAN_VERSION);
            return true;
        }
    }
    return false;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Qt ends the program with an abort when its platform cannot connect; say so plainly instead. Qt tries Wayland
// first when WAYLAND_DISPLAY is set, then X, and so does this check: a Wayland display must have its socket (in
// XDG_RUNTIME_DIR unless the name is a path), a local X display (":N" or ":N.S") its socket too; other X forms are
// left to Qt. QT_QPA_PLATFORM set by hand leaves the whole choice to Qt. xcbOnly: a Wayland display is named but
// not there, so Qt should go straight to X instead of failing loudly on Wayland first.
bool DisplayAvailable(std::string& why, bool& xcbOnly) {
    xcbOnly = false;
    if (!Env("QT_QPA_PLATFORM").empty()) return true;
    std::string unreachable;  // the displays named but not there, for the message
    const std::string wayland = Env("WAYLAND_DISPLAY");
    if (!wayland.empty()) {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        if (wayland[0] == '/' && PathExists(wayland)) return true;
        if (wayland[0] != '/' && !runtime.empty() && PathExists(runtime + "/" + wayland)) return true;
        unreachable = "the Wayland display " + wayland;
    }
    const std::string display = Env("DISPLAY");
    if (display.empty()) {
        why = unreachable.empty() ? "no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"
                                  : "cannot connect to " + unreachable;
        return false;
    }
    if (display[0] == ':') {
        std::string number = display.substr(1);
        number = number.substr(0, number.find('.'));
        if (!number.empty() && !PathExists("/tmp/.X11-unix/X" + number)) {
            why =
                "cannot connect to " + (unreachable.empty() ? "" : unreachable + " nor to ") + "the display " + display;
            return false;
        }
    }
    xcbOnly = !unreachable.empty();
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
    if (AnswerInformationOption(argc, argv)) return 0;
    std::string why;
    bool xcbOnly = false;
    if (!DisplayAvailable(why, xcbOnly)) {
        std::fprintf(stderr, "vorlan-viewer: %s\n", why.c_str());
        return 1;
    }
    if (xcbOnly) qputenv("QT_QPA_PLATFORM", "xcb");

    // Before any widget: the drawing area's context is made with this format.
    QSurfaceFormat::setDefaultFormat(vorlan::ViewerSurfaceFormat());

    previousHandler = qInstallMessageHandler(StartupMessages);
    QApplication app(argc, argv);
    if (xcbOnly) qunsetenv("QT_QPA_PLATFORM");  // the choice was for this program, not for what it starts
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& m : heldMessages) previousHandler(m.type, QMessageLogContext(), m.text);
    heldMessages.clear();
    vorlan::viewer::InstallQtTranslation(app);  // Qt's dialogs and buttons in Russian, like the window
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
