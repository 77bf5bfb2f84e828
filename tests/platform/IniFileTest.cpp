#include "IniFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform = vorlan::platform;

using platform::IniFile;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(IniRead, ValuesAsTheProfileFunctionsGiveThem) {
    const std::string longValue(300, 'x');
    const IniFile ini = IniFile::FromText(
        "; a comment\r\n"
        "Stray=before any section\r\n"
        "[path]\r\n"
        "  bodpath =   /home/u/models/  \r\n"
        "TexturePath=\"/home/u/tex tures/\"\r\n"
        "Single='On'\r\n"
        "Inner=a\"b\"\r\n"
        "HalfQuote=\"On\r\n"
        "Empty=\r\n"
        ";Light=On\r\n"
        "[Other]\r\n"
        "Long=" +
        longValue +
        "\r\n"
        "Key=other section\r\n"
        "[PATH]\r\n"
        "Key=second Path section\r\n");
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {"Path", "BODPath", "/home/u/models/"},  // names case-blind, blanks around name and value gone
        {"PATH", "texturepath", "/home/u/tex tures/"},
        {"Path", "Single", "On"},
        {"Path", "Inner", "a\"b\""},  // only an enclosing pair comes off
        {"Path", "HalfQuote", "\"On"},
        {"Path", "Empty", ""},      // present but empty: not the default
        {"Path", "Light", "dflt"},  // commented out
        {"Path", "Key", "second Path section"},
        {"Other", "Long", longValue},  // not cut at 255 characters
        {"Other", "Stray", "dflt"},
        {"", "Stray", "dflt"},
        {"Missing", "Key", "dflt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.expected);
    }
}

TEST(IniRead, Integers) {
    const IniFile ini = IniFile::FromText(
        "[Config]\n"
        "Negative=-12550272\n"
        "Plus=+17\n"
        "Trailing=  42abc\n"
        "Letters=abc\n"
        "Empty=\n"
        "Quoted=\"255\"\n"
        "Wraps=4294967297\n"
        "MinusWraps=-2147483649\n");
    struct Case {
        const char* key;
        int32_t expected;
    };
    const Case cases[] = {
        {"Negative", -12550272}, {"Plus", 17}, {"Trailing", 42},           {"Letters", 0}, {"Empty", 7}, {"Missing", 7},
        {"Quoted", 255},         {"Wraps", 1}, {"MinusWraps", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadInteger("config", c.key, 7), c.expected);
    }
}

TEST(IniWrite, EditsKeepEveryOtherLine) {
    struct Case {
        const char* name;
        std::string in;
        std::vector<std::array<const char*, 3>> writes;
        std::string out;
    };
    const Case cases[] = {
        {"new file: sections in the order written",
         "",
         {{"Path", "BODPath", ""},
          {"Path", "TexturePath", "/t/"},
          {"Config", "BackgroundColor", "-5"},
          {"Config", "ModelType", "Fill"}},
         "[Path]\nBODPath=\nTexturePath=/t/\n[Config]\nBackgroundColor=-5\nModelType=Fill\n"},
        {"replaced in place, case-blind, spelling of the key kept",
         "; settings\r\n[CONFIG]\r\nlight = Off\r\nTexture=On\r\n",
         {{"Config", "Light", "On"}},
         "; settings\r\n[CONFIG]\r\nlight=On\r\nTexture=On\r\n"},
        {"unchanged value keeps the line as it was",
         "[Config]\n  Light =  On  \n",
         {{"Config", "Light", "On"}},
         "[Config]\n  Light =  On  \n"},
        {"new key after the section's last key, before blank lines and the next section",
         "[Path]\nBODPath=/m/\n; note\n\n[Mine]\nx=1\n",
         {{"Path", "TexturePath", "/t/"}},
         "[Path]\nBODPath=/m/\nTexturePath=/t/\n; note\n\n[Mine]\nx=1\n"},
        {"new key in a section without keys goes under its header",
         "[Config]\n\n[Other]\n",
         {{"Config", "Light", "Off"}},
         "[Config]\nLight=Off\n\n[Other]\n"},
        {"new section at the end; a file without a final break gets one",
         "[Mine]\r\nx=1",
         {{"Config", "Light", "Off"}},
         "[Mine]\r\nx=1\r\n[Config]\r\nLight=Off\r\n"},
        {"a line break inside a value cannot add lines",
         "",
         {{"Path", "BODPath", "/m/\n[Config]\nLight=On"}},
         "[Path]\nBODPath=/m/\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini = IniFile::FromText(c.in);
        for (const auto& w : c.writes) ini.WriteString(w[0], w[1], w[2]);
        EXPECT_EQ(ini.ToText(), c.out);
    }
}

TEST(IniWrite, RoundTripsUntouchedText) {
    const std::string text = "\xEF\xBB\xBF[Path]\r\nBODPath=/m/\r\n\r\n[x]\r\n junk line\r\n";
    const IniFile ini = IniFile::FromText(text);
    EXPECT_EQ(ini.ToText(), text);
    EXPECT_EQ(ini.ReadString("Path", "BODPath", ""), "/m/");  // the byte-order mark is not part of the name
}

TEST(IniSave, WritesReplacesAndKeepsPermissions) {
    TempDir dir;
    const std::string path = dir.file("viewer.ini");
    EXPECT_EQ(IniFile::Load(path).ToText(), "");  // missing file: empty

    IniFile ini;
    ini.WriteString("Config", "Light", "On");
    const mode_t mask = umask(022);
    ASSERT_TRUE(ini.Save(path));
    umask(mask);
    EXPECT_EQ(ReadFile(path), "[Config]\nLight=On\n");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);  // a new file: the usual permissions, not a temporary file's

    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    IniFile loaded = IniFile::Load(path);
    loaded.WriteString("Config", "Light", "Off");
    ASSERT_TRUE(loaded.Save(path));
    EXPECT_EQ(ReadFile(path), "[Config]\nLight=Off\n");
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // Through a link the linked file changes and the link stays.
    const std::string link = dir.file("link.ini");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    loaded.WriteString("Config", "Texture", "On");
    ASSERT_TRUE(loaded.Save(link));
    EXPECT_EQ(ReadFile(path), "[Config]\nLight=Off\nTexture=On\n");
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

namespace {
// Names in a folder, for checking that a failed save leaves no temporary file behind.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

TEST(IniSave, FailureLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("viewer.ini");
    const std::string old = "[Config]\nLight=On\n";
    ASSERT_TRUE(WriteFile(path, old));
    IniFile ini = IniFile::Load(path);
    ini.WriteString("Config", "Light", std::string(100000, 'x'));

    // A folder that is a file, and a target that is a folder: nothing can be created or renamed into place.
    EXPECT_FALSE(ini.Save(dir.file("viewer.ini/child.ini")));
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("folder.ini")));
    EXPECT_FALSE(ini.Save(dir.file("folder.ini")));

    // A disk that fills up half-way through the write (a file-size limit stands in for it, in a child so the
    // limit stays there).
    const int status = testsupport::RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        return ini.Save(path) ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "the save reported success";

    // An unwritable folder (root may write anywhere, so only without it).
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
        EXPECT_FALSE(ini.Save(path));
        chmod(dir.path().c_str(), 0755);
    }

    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"folder.ini", "viewer.ini"}));
}

// A folder with a long Cyrillic name came back cut at 255 bytes, half a letter at the end: the folder was lost
// and the file held invalid UTF-8. Values are kept whole up to the path limit and are never cut inside a letter.
TEST(IniValues, LongValuesComeBackWholeAndNeverEndInHalfALetter) {
    std::string cyrillic = "/home/u/";
    while (cyrillic.size() < 300) cyrillic += "Модели/";
    const std::string atTheLimit = "/" + std::string(IniFile::kValueLimit - 1, 'd');
    const std::string letterAcrossTheLimit = std::string(IniFile::kValueLimit - 1, 'a') + "Ж";
    struct Case {
        const char* name;
        std::string written;
        std::string read;
    };
    const Case cases[] = {
        {"a 300-byte Cyrillic folder", cyrillic, cyrillic},
        {"a value at the limit", atTheLimit, atTheLimit},
        {"a two-byte letter across the limit goes whole", letterAcrossTheLimit,
         std::string(IniFile::kValueLimit - 1, 'a')},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini;
        ini.WriteString("Path", "BODPath", c.written);
        ASSERT_TRUE(ini.Save(dir.file("viewer.ini")));
        EXPECT_EQ(IniFile::Load(dir.file("viewer.ini")).ReadString("Path", "BODPath", ""), c.read);
        EXPECT_EQ(IniFile().ReadString("Path", "BODPath", c.written), c.read);  // defaults alike
    }
}

// An allocation that fails while the file is read must not leave its descriptor open: the viewer reads the
// settings at every start and writes them at every close.
TEST(IniLoad, NoDescriptorStaysOpenWhenMemoryRunsOut) {
    if (testsupport::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's allocator aborts at a memory limit";
    TempDir dir;
    const std::string path = dir.file("viewer.ini");
    ASSERT_TRUE(WriteFile(path, "[Config]\n" + std::string(IniFile::kFileLimit - 100, ';')));
    const int status = testsupport::RunInChild([&] {
        const int before = testsupport::OpenDescriptorCount();
        if (!testsupport::LimitMemoryToCurrentPlus(256 << 10)) return 98;
        const IniFile ini = IniFile::Load(path);
        if (!ini.ToText().empty()) return 97;  // the allocation did not fail: no test
        return testsupport::OpenDescriptorCount() == before ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "1: a descriptor was left open";
}
