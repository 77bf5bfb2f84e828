// Where the viewer's settings go, and the settings files it must leave as they are.
#include "SettingsFile.h"
#include "TestSupport.h"
#include "UserFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorlan::platform;
using testsupport::ReadFile;
using testsupport::ScopedEnvironmentVariable;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

void SetLight(IniFile& ini) { ini.WriteString("Config", "Light", "On"); }

TEST(SettingsPath, BesideTheProgramOnlyInAFolderOfTheUsersOwn) {
    TempDir dir;
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", dir.file("config"));
    const std::string inConfig = dir.file("config") + "/vorlan-viewer/vorlan-viewer.ini";
    const std::string dotted = dir.file("my.tools");
    std::filesystem::create_directory(dotted);
    const std::string shared = dir.file("shared");
    std::filesystem::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);

    // A dot in a folder name is not an extension.
    EXPECT_EQ(DefaultSettingsPath(dotted + "/vorlan-viewer"), dotted + "/vorlan-viewer.ini");
    EXPECT_EQ(DefaultSettingsPath(dotted + "/viewer.bin"), dotted + "/viewer.ini");
    EXPECT_EQ(DefaultSettingsPath(dir.file("no such folder/vorlan-viewer")), inConfig);
    // A program run from a folder every user may write (/tmp): its settings would be anybody's to change.
    EXPECT_EQ(DefaultSettingsPath(shared + "/vorlan-viewer"), inConfig);
}

// With no usable HOME the home comes from the password database, as the file-type registration takes it; a
// user without any home gets no settings file rather than one in a shared folder.
TEST(SettingsPath, NoSharedFolderStandsInForAMissingHome) {
    TempDir dir;
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", std::nullopt);
    const std::string nowhere = dir.file("no such folder/vorlan-viewer");
    const passwd* user = getpwuid(geteuid());
    const std::string expected = user && user->pw_dir && user->pw_dir[0] == '/'
                                     ? std::string(user->pw_dir) + "/.config/vorlan-viewer/vorlan-viewer.ini"
                                     : std::string();
    for (const std::optional<std::string>& home :
         {std::optional<std::string>(""), std::optional<std::string>(), std::optional<std::string>("relative/home")}) {
        SCOPED_TRACE(home ? "HOME=" + *home : "HOME unset");
        ScopedEnvironmentVariable homeVariable("HOME", home);
        EXPECT_EQ(DefaultSettingsPath(nowhere), expected);
        EXPECT_EQ(XdgBaseFolder(XdgBase::kConfig) + "/vorlan-viewer/vorlan-viewer.ini", expected);
    }

    if (geteuid() != 0) return;  // only root can become a user that has no entry at all
    ScopedEnvironmentVariable homeVariable("HOME", "");
    const int status = testsupport::RunInChild([&] {
        if (setuid(54321) != 0 || getpwuid(54321)) return 98;
        std::string why;
        if (DefaultSettingsPath(nowhere) != "") return 1;
        if (UpdateSettingsFile("", SetLight, why)) return 2;
        return why.find("no private folder") != std::string::npos ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
}

TEST(SettingsSave, MakesMissingFoldersForTheUserOnly) {
    TempDir dir;
    const std::string path = dir.file("config/vorlan-viewer/vorlan-viewer.ini");
    std::string why;
    ASSERT_TRUE(UpdateSettingsFile(path, SetLight, why)) << why;
    EXPECT_EQ(ReadFile(path), "[Config]\nLight=On\n");
    struct stat info {};
    ASSERT_EQ(stat(dir.file("config/vorlan-viewer").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Settings files the viewer must leave as they are, each with one line saying why.
TEST(SettingsSave, LeavesWhatItMayNotReplace) {
    TempDir dir;
    const std::string victim = dir.file("victim.ini");
    const std::string shared = dir.file("shared");
    std::filesystem::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string old = "[Config]\nLight=Off\n";

    struct Case {
        const char* name;
        std::string path;
        std::function<void(const std::string&)> make;
        const char* why;
    };
    const Case cases[] = {
        {"read-only", dir.file("read-only.ini"),
         [&](const std::string& path) {
             WriteFile(path, old);
             chmod(path.c_str(), 0444);
         },
         "read-only"},
        {"FIFO", dir.file("fifo.ini"), [](const std::string& path) { mkfifo(path.c_str(), 0600); },
         "not a regular file"},
        {"too large to be settings", dir.file("large.ini"),
         [&](const std::string& path) { WriteFile(path, old + std::string(IniFile::kFileLimit, ';')); },
         "larger than the limit"},
        {"planted link in a shared folder", shared + "/vorlan-viewer.ini",
         [&](const std::string& path) { symlink(victim.c_str(), path.c_str()); }, "every user may write"},
        {"regular file in a shared folder", shared + "/mine.ini",
         [&](const std::string& path) { WriteFile(path, old); }, "every user may write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(victim, old);
        c.make(c.path);
        struct stat before {};
        ASSERT_EQ(lstat(c.path.c_str(), &before), 0);
        std::string why;
        EXPECT_FALSE(UpdateSettingsFile(c.path, SetLight, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos);
        struct stat after {};
        ASSERT_EQ(lstat(c.path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(ReadFile(victim), old);
    }
}

}  // namespace
