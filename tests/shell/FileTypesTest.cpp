#include "FileTypes.h"
#include "SettingsFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using shell::FileTypeEnvironment;
using shell::RegisterFileType;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const char* const kBod = "Неупакованная модель Vorlan";
const char* const kPbd = "Упакованная модель Vorlan";
const char* const kVerb = "Просмотр";

// The two calls the viewer makes at every start.
void RegisterBoth(const std::string& program, const FileTypeEnvironment& environment) {
    RegisterFileType(".bod", kBod, kVerb, program, 0, true, true, environment);
    RegisterFileType(".pbd", kPbd, kVerb, program, 0, true, true, environment);
}

// A home in a scratch folder; the update tools stay off unless a test turns them on.
struct Home {
    TempDir dir;
    FileTypeEnvironment environment;
    Home() {
        environment.dataHome = dir.file("data");
        environment.configHome = dir.file("config");
        environment.icon48Png = "png48";
        environment.icon256Png = "png256";
        environment.runUpdateTools = false;
    }
    std::string data(const std::string& name) const { return environment.dataHome + "/" + name; }
    std::string package() const { return data("mime/packages/vorlan-model-viewer.xml"); }
    std::string entry() const { return data("applications/vorlan-viewer.desktop"); }
    std::string mimeapps() const { return environment.configHome + "/mimeapps.list"; }
    std::vector<std::string> files() const {
        return {package(), entry(), mimeapps(), data("icons/hicolor/48x48/apps/vorlan-viewer.png"),
                data("icons/hicolor/256x256/apps/vorlan-viewer.png")};
    }
};

// Identity of a file's present version: a rewrite through a temporary file changes the inode and the time.
std::map<std::string, std::array<long, 3>> Stamps(const std::vector<std::string>& files) {
    std::map<std::string, std::array<long, 3>> stamps;
    for (const std::string& file : files) {
        struct stat info {};
        if (stat(file.c_str(), &info) == 0)
            stamps[file] = {static_cast<long>(info.st_ino), info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    }
    return stamps;
}

std::string SourceFile(const std::string& name) {
    return (std::filesystem::path(VORLAN_SAMPLES).parent_path() / name).string();
}

std::string FindOnPath(const std::string& name) {
    const char* path = getenv("PATH");
    return vorlan::platform::FindProgram(name, path ? path : "/usr/bin:/bin");
}

using testsupport::RunProgram;

// The argv that a desktop entry's Exec value gives for one file: the file-level escapes first, then the
// quoting rules, then the field codes. An unquoted reserved character is a fault of the writer.
std::vector<std::string> ParseExec(const std::string& value, const std::string& file) {
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            unescaped += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> argv;
    std::string arg;
    bool inArg = false;
    for (size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (c == ' ') {
            if (inArg) argv.push_back(arg);
            arg.clear();
            inArg = false;
        } else if (c == '"') {
            inArg = true;
            for (++i; i < unescaped.size() && unescaped[i] != '"'; ++i) {
                if (unescaped[i] == '\\') {
                    ++i;
                    if (std::string_view("\"`$\\").find(unescaped[i]) == std::string_view::npos)
                        ADD_FAILURE() << "bad escape in " << value;
                }
                arg += unescaped[i];
            }
        } else {
            if (std::string_view("\t\n'\\><~|&;$*?#()`").find(c) != std::string_view::npos)
                ADD_FAILURE() << "unquoted reserved character in " << value;
            inArg = true;
            arg += c;
        }
    }
    if (inArg) argv.push_back(arg);
    for (std::string& a : argv) {
        if (a == "%f") {
            a = file;
            continue;
        }
        std::string out;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] == '%' && i + 1 < a.size() && a[i + 1] == '%') ++i;
            out += a[i];
        }
        a = out;
    }
    return argv;
}

std::string ExecValue(const std::string& entry) {
    const size_t start = entry.find("\nExec=");
    if (start == std::string::npos) return std::string();
    const size_t end = entry.find('\n', start + 1);
    return entry.substr(start + 6, end - start - 6);
}

// Folder names that the desktop entry rules must quote or escape, one stretch of trouble each.
const char* const kAwkwardFolders[] = {
    "my models", "q\"uote 'single'", "$HOME `id` back\\slash", "100% done", ";(x)|&<>*?#~", "tab\there",
};

}  // namespace

TEST(FileTypes, FirstStartWritesEveryFile) {
    Home home;
    const std::string program = "/opt/vorlan viewer/bin/vorlan-viewer";
    RegisterBoth(program, home.environment);

    EXPECT_EQ(ReadFile(home.package()), ReadFile(SourceFile("data/mime/vorlan-model-viewer.xml")));
    EXPECT_EQ(ReadFile(home.entry()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Vorlan Model viewer\n"
              "Name[ru]=Просмотрщик моделей Vorlan\n"
              "Comment=View 3D models in the Vorlan format\n"
              "Comment[ru]=Просмотр трёхмерных моделей в формате Vorlan\n"
              "Keywords=3D;model;viewer;BOD;PBD;\n"
              "Keywords[ru]=3D;модель;просмотр;\n"
              "Icon=vorlan-viewer\n"
              "Exec=\"/opt/vorlan viewer/bin/vorlan-viewer\" %f\n"
              "Terminal=false\n"
              "Categories=Graphics;3DGraphics;Viewer;\n"
              "MimeType=model/x-vorlan-bod;model/x-vorlan-pbd;\n"
              "Actions=view;\n"
              "\n"
              "[Desktop Action view]\n"
              "Name=View\n"
              "Name[ru]=Просмотр\n"
              "Exec=\"/opt/vorlan viewer/bin/vorlan-viewer\" %f\n");
    EXPECT_EQ(ReadFile(home.mimeapps()),
              "[Default Applications]\n"
              "model/x-vorlan-bod=vorlan-viewer.desktop;\n"
              "model/x-vorlan-pbd=vorlan-viewer.desktop;\n");
    EXPECT_EQ(ReadFile(home.data("icons/hicolor/48x48/apps/vorlan-viewer.png")), "png48");
    EXPECT_EQ(ReadFile(home.data("icons/hicolor/256x256/apps/vorlan-viewer.png")), "png256");

    // The program's own icons are built in.
    const FileTypeEnvironment process = FileTypeEnvironment::FromProcess();
    EXPECT_EQ(process.icon48Png, ReadFile(SourceFile("data/icons/vorlan-viewer-48.png")));
    EXPECT_EQ(process.icon256Png, ReadFile(SourceFile("data/icons/vorlan-viewer-256.png")));
}

TEST(FileTypes, TheCallsArgumentsShapeTheirType) {
    Home home;
    // Capitals give the same type; no icon and no command leave out the icon, the entry and the default.
    RegisterFileType(".BOD", "Other text & <more>", "", "/p", -1, true, false, home.environment);
    const std::string package = ReadFile(home.package());
    EXPECT_NE(package.find("<mime-type type=\"model/x-vorlan-bod\">\n"
                           "    <comment>Other text &amp; &lt;more&gt;</comment>\n"
                           "    <comment xml:lang=\"ru\">Other text &amp; &lt;more&gt;</comment>\n"
                           "    <glob pattern=\"*.bod\"/>\n"),
              std::string::npos)
        << package;
    EXPECT_FALSE(std::filesystem::exists(home.entry()));
    EXPECT_FALSE(std::filesystem::exists(home.mimeapps()));

    // A command that is not the default: the entry, but no default application.
    RegisterFileType(".pbd", kPbd, kVerb, "/p", 0, false, true, home.environment);
    EXPECT_TRUE(std::filesystem::exists(home.entry()));
    EXPECT_FALSE(std::filesystem::exists(home.mimeapps()));
}

TEST(FileTypes, LaterStartsRewriteNothingAndRunNoTool) {
    Home home;
    // Stand-ins for the update tools that note each run.
    const std::string bin = home.dir.file("bin");
    const std::string log = home.dir.file("tools.log");
    std::filesystem::create_directory(bin);
    for (const char* tool : {"update-mime-database", "update-desktop-database"}) {
        const std::string path = bin + "/" + tool;
        ASSERT_TRUE(WriteFile(path, "#!/bin/sh\necho \"" + std::string(tool) + " $1\" >> '" + log + "'\n"));
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }
    home.environment.runUpdateTools = true;
    home.environment.searchPath = "relative/bin:" + bin;

    // The ".bod" call alone already writes the package that the ".pbd" call wants.
    RegisterFileType(".bod", kBod, kVerb, "/usr/bin/vorlan-viewer", 0, true, true, home.environment);
    const auto afterFirstCall = Stamps({home.package(), home.entry()});
    RegisterFileType(".pbd", kPbd, kVerb, "/usr/bin/vorlan-viewer", 0, true, true, home.environment);
    EXPECT_EQ(Stamps({home.package(), home.entry()}), afterFirstCall);
    EXPECT_EQ(ReadFile(log), "update-mime-database " + home.data("mime") + "\n" + "update-desktop-database " +
                                 home.data("applications") + "\n");

    const auto firstStart = Stamps(home.files());
    ASSERT_EQ(firstStart.size(), 5u);
    RegisterBoth("/usr/bin/vorlan-viewer", home.environment);
    EXPECT_EQ(Stamps(home.files()), firstStart);
    const std::string runs = ReadFile(log);
    EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 2);

    // A moved program: only the entry changes, and only its database is updated.
    RegisterBoth("/home/u/apps/vorlan-viewer", home.environment);
    const auto moved = Stamps(home.files());
    EXPECT_NE(moved.at(home.entry()), firstStart.at(home.entry()));
    EXPECT_EQ(moved.at(home.package()), firstStart.at(home.package()));
    EXPECT_EQ(moved.at(home.mimeapps()), firstStart.at(home.mimeapps()));
    EXPECT_EQ(ExecValue(ReadFile(home.entry())), "/home/u/apps/vorlan-viewer %f");
    EXPECT_EQ(ReadFile(log).substr(ReadFile(log).rfind("update-")),
              "update-desktop-database " + home.data("applications") + "\n");

    // A file edited by hand is put right again, keeping its permissions; no temporary file stays behind.
    ASSERT_TRUE(WriteFile(home.package(), "edited"));
    ASSERT_EQ(chmod(home.package().c_str(), 0600), 0);
    RegisterBoth("/home/u/apps/vorlan-viewer", home.environment);
    EXPECT_EQ(ReadFile(home.package()), ReadFile(SourceFile("data/mime/vorlan-model-viewer.xml")));
    struct stat info {};
    ASSERT_EQ(stat(home.package().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.environment.dataHome))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST(FileTypes, DefaultApplicationKeepsTheRestOfTheList) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"ours goes first, the others stay after it; CR LF breaks kept",
         "# mine\r\n[Added Associations]\r\nmodel/x-vorlan-bod=other.desktop;\r\n\r\n"
         "[Default Applications]\r\ntext/plain=editor.desktop;\r\n"
         "Model/X-Vorlan-Bod=other.desktop;vorlan-viewer.desktop;third.desktop\r\n\r\n[Removed Associations]\r\n",
         "# mine\r\n[Added Associations]\r\nmodel/x-vorlan-bod=other.desktop;\r\n\r\n"
         "[Default Applications]\r\ntext/plain=editor.desktop;\r\n"
         "model/x-vorlan-bod=vorlan-viewer.desktop;other.desktop;third.desktop;\r\n"
         "model/x-vorlan-pbd=vorlan-viewer.desktop;\r\n\r\n[Removed Associations]\r\n"},
        {"a new group at the end, after a blank line", "[Added Associations]\nimage/png=viewer.desktop;",
         "[Added Associations]\nimage/png=viewer.desktop;\n\n[Default Applications]\n"
         "model/x-vorlan-bod=vorlan-viewer.desktop;\nmodel/x-vorlan-pbd=vorlan-viewer.desktop;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        std::filesystem::create_directories(home.environment.configHome);
        ASSERT_TRUE(WriteFile(home.mimeapps(), c.before));
        RegisterBoth("/usr/bin/vorlan-viewer", home.environment);
        EXPECT_EQ(ReadFile(home.mimeapps()), c.after);
    }
}

TEST(FileTypes, ExecLineGivesBackTheProgramPath) {
    const std::string validator = FindOnPath("desktop-file-validate");
    for (const char* folder : kAwkwardFolders) {
        SCOPED_TRACE(folder);
        Home home;
        const std::string program = home.dir.file(folder) + "/vorlan viewer";
        RegisterBoth(program, home.environment);
        const std::string entry = ReadFile(home.entry());
        EXPECT_EQ(ParseExec(ExecValue(entry), "/m/a b.bod"), (std::vector<std::string>{program, "/m/a b.bod"}));
        if (!validator.empty()) {
            const auto check = RunProgram({validator, home.entry()});
            EXPECT_EQ(check.exitStatus, 0) << check.output << check.errors;
        }
    }
}

TEST(FileTypes, UnwritableFoldersArePassedOver) {
    Home home;
    // A data home under a plain file cannot be created: nothing there, and the list in the config home is
    // still written.
    ASSERT_TRUE(WriteFile(home.dir.file("file"), "x"));
    home.environment.dataHome = home.dir.file("file/data");
    EXPECT_NO_THROW(RegisterBoth("/usr/bin/vorlan-viewer", home.environment));
    EXPECT_EQ(ReadFile(home.dir.file("file")), "x");
    EXPECT_TRUE(std::filesystem::exists(home.mimeapps()));

    // One folder that cannot be written does not stop the others.
    Home other;
    std::filesystem::create_directories(other.environment.dataHome);
    ASSERT_TRUE(WriteFile(other.data("applications"), "not a folder"));
    RegisterBoth("/usr/bin/vorlan-viewer", other.environment);
    EXPECT_EQ(ReadFile(other.data("applications")), "not a folder");
    EXPECT_TRUE(std::filesystem::exists(other.package()));

    // Folders without write permission keep what they hold (root writes anyway, so only without it).
    if (geteuid() != 0) {
        Home locked;
        RegisterBoth("/usr/bin/vorlan-viewer", locked.environment);
        const auto before = Stamps(locked.files());
        for (const auto& entry : std::filesystem::recursive_directory_iterator(locked.dir.path()))
            if (entry.is_directory()) chmod(entry.path().c_str(), 0555);
        EXPECT_NO_THROW(RegisterBoth("/moved/vorlan-viewer", locked.environment));
        EXPECT_EQ(Stamps(locked.files()), before);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(locked.dir.path()))
            if (entry.is_directory()) chmod(entry.path().c_str(), 0755);
    }
}

// A FIFO where a registration file is expected: the start neither waits on it nor replaces it.
TEST(FileTypes, SpecialFilesAreLeftAlone) {
    Home home;
    for (const std::string& folder :
         {home.environment.configHome, home.data("applications"), home.data("mime/packages")})
        std::filesystem::create_directories(folder);
    ASSERT_EQ(mkfifo(home.mimeapps().c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(home.entry().c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(home.dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(home.dir.file("fifo").c_str(), home.package().c_str()), 0);
    // In a child: a registration that blocks fails the test instead of hanging it.
    EXPECT_EQ(testsupport::RunInChild([&] {
                  RegisterBoth("/usr/bin/vorlan-viewer", home.environment);
                  return 0;
              }),
              0);
    struct stat info {};
    for (const std::string& path : {home.mimeapps(), home.entry(), home.dir.file("fifo")}) {
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << path;
    }
    ASSERT_EQ(lstat(home.package().c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_TRUE(std::filesystem::exists(home.data("icons/hicolor/48x48/apps/vorlan-viewer.png")));
}

// An allocation that fails while a registration file is compared must not leave its descriptor open: the
// registration runs at every start of the viewer.
TEST(FileTypes, NoDescriptorStaysOpenWhenMemoryRunsOut) {
    if (testsupport::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's allocator aborts at a memory limit";
    Home home;
    const std::string path = home.data("big");
    const std::string content(8 << 20, 'a');
    std::filesystem::create_directories(home.environment.dataHome);
    ASSERT_TRUE(WriteFile(path, std::string(content.size(), 'b')));  // the same size: it has to be read
    const int status = testsupport::RunInChild([&] {
        const int before = testsupport::OpenDescriptorCount();
        if (!testsupport::LimitMemoryToCurrentPlus(256 << 10)) return 98;
        if (shell::WriteFileIfChanged(path, content)) return 97;  // the allocation did not fail: no test
        return testsupport::OpenDescriptorCount() == before ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "1: a descriptor was left open";
    EXPECT_EQ(ReadFile(path), std::string(content.size(), 'b'));
}

// The registration and the viewer's settings take the user's folders the same way: an XDG variable when it
// holds an absolute path, else HOME when it does, else the password database; never a shared folder.
TEST(FileTypes, RegistrationAndSettingsAgreeOnTheHome) {
    const passwd* user = getpwuid(geteuid());
    const std::string account = user && user->pw_dir ? user->pw_dir : "";
    struct Case {
        std::optional<std::string> home, config, data;
        std::string expectedConfig, expectedData;
    };
    const Case cases[] = {
        {"/h", std::nullopt, std::nullopt, "/h/.config", "/h/.local/share"},
        {"/h", "/c", "/d", "/c", "/d"},
        {"/h", "relative", "", "/h/.config", "/h/.local/share"},
        {"", std::nullopt, std::nullopt, account + "/.config", account + "/.local/share"},
        {std::nullopt, std::nullopt, std::nullopt, account + "/.config", account + "/.local/share"},
        {"", "/c", "/d", "/c", "/d"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home.value_or("(unset)") + " " + c.config.value_or("(unset)"));
        testsupport::ScopedEnvironmentVariable home("HOME", c.home), config("XDG_CONFIG_HOME", c.config),
            data("XDG_DATA_HOME", c.data);
        const FileTypeEnvironment environment = FileTypeEnvironment::FromProcess();
        EXPECT_EQ(environment.configHome, c.expectedConfig);
        EXPECT_EQ(environment.dataHome, c.expectedData);
        EXPECT_EQ(vorlan::platform::DefaultSettingsPath(dir.file("no such folder/vorlan-viewer")),
                  environment.configHome + "/vorlan-viewer/vorlan-viewer.ini");
    }
}

// The desktop's own tools read what the registration wrote.
TEST(FileTypesWithRealTools, TypesDefaultAndEntryAreRecognised) {
    for (const char* tool :
         {"xdg-mime", "update-mime-database", "update-desktop-database", "desktop-file-validate", "mimetype"})
        if (FindOnPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    Home home;
    home.environment.runUpdateTools = true;
    home.environment.searchPath = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    RegisterBoth("/opt/my models/vorlan-viewer", home.environment);
    EXPECT_TRUE(std::filesystem::exists(home.data("mime/mime.cache")));
    EXPECT_TRUE(std::filesystem::exists(home.data("applications/mimeinfo.cache")));

    ASSERT_TRUE(WriteFile(home.dir.file("ship.bod"), "1;\n"));
    ASSERT_TRUE(WriteFile(home.dir.file("ship.pbd"), std::string("\x01\x02\x03", 3)));
    const std::vector<std::string> env = {
        "HOME=" + home.dir.path(),
        "XDG_DATA_HOME=" + home.environment.dataHome,
        "XDG_CONFIG_HOME=" + home.environment.configHome,
        "XDG_DATA_DIRS=" + home.dir.file("system"),
        "XDG_CONFIG_DIRS=" + home.dir.file("system-config"),
        "XDG_CURRENT_DESKTOP=X-Generic",
    };
    const std::string xdgMime = FindOnPath("xdg-mime");
    EXPECT_EQ(RunProgram({xdgMime, "query", "filetype", home.dir.file("ship.bod")}, env).output,
              "model/x-vorlan-bod\n");
    EXPECT_EQ(RunProgram({xdgMime, "query", "filetype", home.dir.file("ship.pbd")}, env).output,
              "model/x-vorlan-pbd\n");
    EXPECT_EQ(RunProgram({xdgMime, "query", "default", "model/x-vorlan-bod"}, env).output, "vorlan-viewer.desktop\n");
    EXPECT_EQ(RunProgram({xdgMime, "query", "default", "model/x-vorlan-pbd"}, env).output, "vorlan-viewer.desktop\n");
    const auto check = RunProgram({FindOnPath("desktop-file-validate"), home.entry()}, env);
    EXPECT_EQ(check.exitStatus, 0) << check.output << check.errors;
}

// GLib's launcher runs the entry as a file manager would: the program, whose path needs every kind of quoting,
// gets the file as its one parameter. (Not "%": GLib looks for the program before it turns "%%" back into "%",
// so it cannot load an entry for such a path however it is written.)
TEST(FileTypesWithRealTools, LauncherStartsTheProgramWithTheFile) {
    const std::string gio = FindOnPath("gio");
    if (gio.empty()) GTEST_SKIP() << "gio is not installed";
    Home home;
    std::string folder = home.dir.path();
    for (const char* awkward : kAwkwardFolders)
        if (!strchr(awkward, '%')) folder += std::string("/") + awkward;
    std::filesystem::create_directories(folder);
    const std::string program = folder + "/vorlan viewer";
    const std::string log = home.dir.file("argv.log");
    ASSERT_TRUE(WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + log + "'\n"));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    RegisterBoth(program, home.environment);

    const std::string model = home.dir.file("my ship.bod");
    ASSERT_TRUE(WriteFile(model, "1;\n"));
    const auto launch = RunProgram({gio, "launch", home.entry(), model},
                                   {"HOME=" + home.dir.path(), "XDG_DATA_HOME=" + home.environment.dataHome,
                                    "DBUS_SESSION_BUS_ADDRESS=disabled:"});
    ASSERT_EQ(launch.exitStatus, 0) << launch.output << launch.errors;
    for (int i = 0; i < 200 && ReadFile(log).empty(); ++i) usleep(20000);  // the launcher does not wait
    EXPECT_EQ(ReadFile(log), program + "\n" + model + "\n");
}

// The copies that `cmake --install` puts under the prefix: the same texts, and the system's tools find them.
TEST(FileTypesWithRealTools, InstalledCopies) {
    EXPECT_EQ(ReadFile(SourceFile("data/vorlan-viewer.desktop")),
              shell::DesktopEntryText("vorlan-viewer", kVerb, shell::KnownModelFileTypes()));
    EXPECT_EQ(ReadFile(SourceFile("data/mime/vorlan-model-viewer.xml")),
              shell::MimePackageText(shell::KnownModelFileTypes()));

    const std::string script = std::string(VORLAN_BINARY_DIR) + "/data/cmake_install.cmake";
    const std::string cmake = FindOnPath("cmake");
    for (const char* tool : {"update-mime-database", "xdg-mime", "mimetype"})
        if (FindOnPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    if (cmake.empty() || !std::filesystem::exists(script)) GTEST_SKIP() << "no install script";
    TempDir prefix;
    const auto install = RunProgram({cmake, "-DCMAKE_INSTALL_PREFIX=" + prefix.path(), "-P", script});
    ASSERT_EQ(install.exitStatus, 0) << install.output << install.errors;
    const std::string share = prefix.file("share");
    EXPECT_EQ(ReadFile(share + "/icons/hicolor/48x48/apps/vorlan-viewer.png"),
              ReadFile(SourceFile("data/icons/vorlan-viewer-48.png")));
    EXPECT_EQ(ReadFile(share + "/icons/hicolor/256x256/apps/vorlan-viewer.png"),
              ReadFile(SourceFile("data/icons/vorlan-viewer-256.png")));
    EXPECT_TRUE(std::filesystem::exists(share + "/applications/vorlan-viewer.desktop"));

    // What a package's trigger does after installing, then a query as any user of the system.
    ASSERT_EQ(RunProgram({FindOnPath("update-mime-database"), share + "/mime"}).exitStatus, 0);
    ASSERT_TRUE(WriteFile(prefix.file("a.pbd"), "x"));
    const std::vector<std::string> env = {"HOME=" + prefix.file("home"), "XDG_DATA_HOME=" + prefix.file("home/data"),
                                          "XDG_CONFIG_HOME=" + prefix.file("home/config"), "XDG_DATA_DIRS=" + share,
                                          "XDG_CURRENT_DESKTOP=X-Generic"};
    EXPECT_EQ(RunProgram({FindOnPath("xdg-mime"), "query", "filetype", prefix.file("a.pbd")}, env).output,
              "model/x-vorlan-pbd\n");
}
