#include "Platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace vorlan::platform;

TEST(PathRules, NameFolderAndExtension) {
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
        const char* ext;
    };
    const Case cases[] = {
        {"/home/u/models/ship.bod", "ship.bod", "/home/u/models/", ".bod"},
        {"ship.tar.pbd", "ship.tar.pbd", "", ".pbd"},
        {"/opt/my.app/viewer", "viewer", "/opt/my.app/", ""},  // a dot in a folder is not an extension
        {"/models/", "", "/models/", ""},
        {"noext", "noext", "", ""},
        {"", "", "", ""},
        {"C:\\x\\a.bod", "C:\\x\\a.bod", "", ".bod"},  // "\" is an ordinary character on Linux
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFileName(c.path), c.name);
        EXPECT_EQ(ExtractFilePath(c.path), c.folder);
        EXPECT_EQ(ExtractFileExt(c.path), c.ext);
    }
}

TEST(PathRules, ChangeFileExtTouchesOnlyTheName) {
    EXPECT_EQ(ChangeFileExt("/usr/bin/vorlan-viewer", ".ini"), "/usr/bin/vorlan-viewer.ini");
    EXPECT_EQ(ChangeFileExt("/opt/my.app/viewer", ".ini"), "/opt/my.app/viewer.ini");
    EXPECT_EQ(ChangeFileExt("/opt/my.app/viewer.bin", ".ini"), "/opt/my.app/viewer.ini");
    EXPECT_EQ(ChangeFileExt("a.b.c", ""), "a.b");
    EXPECT_EQ(IncludeTrailingSlash("/m"), "/m/");
    EXPECT_EQ(IncludeTrailingSlash("/m/"), "/m/");
    EXPECT_EQ(IncludeTrailingSlash(""), "");
}

TEST(TextRules, CaseTrimAndIntegers) {
    // Only ASCII letters change; UTF-8 Cyrillic bytes pass through untouched.
    EXPECT_EQ(LowerCase("AbZ.BOD Модель"), "abz.bod Модель");
    EXPECT_EQ(UpperCase("abz.bod Модель"), "ABZ.BOD Модель");
    EXPECT_EQ(Trim("\t \x01On\r\n "), "On");
    EXPECT_EQ(Trim(std::string("\0On\0", 4)), std::string("\0On\0", 4));  // code 0 is not a blank
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(IntToStr(12550272), "12550272");
    EXPECT_EQ(IntToStr(-5), "-5");
    EXPECT_EQ(IntToStr(INT32_MIN), "-2147483648");
}

TEST(FormatText, Conversions) {
    EXPECT_EQ(Fmt("Модель %s загружена за %d мс", "ship.bod", 42), "Модель ship.bod загружена за 42 мс");
    EXPECT_EQ(Fmt("%s, version %s", "llvmpipe", "4.5"), "llvmpipe, version 4.5");
    EXPECT_EQ(Fmt("100%% %d", -7), "100% -7");
    EXPECT_EQ(Fmt("%d", 0xFFFFFFFFu), "-1");
    // An argument's own "%" is not a conversion; a missing argument gives nothing; unknown ones stay.
    EXPECT_EQ(Fmt("[%s]", "50%s"), "[50%s]");
    EXPECT_EQ(Fmt("%s-%s", "a"), "a-");
    EXPECT_EQ(Fmt("%x 5%"), "%x 5%");
}

TEST(FormatText, CutAt1024WithoutSplittingALetter) {
    const std::string longName(2000, 'a');
    EXPECT_EQ(Fmt("%s!", longName), std::string(kFormatLimit, 'a'));
    EXPECT_EQ(Format(std::string(1500, 'b'), {}).size(), kFormatLimit);

    // 1023 ASCII bytes and a two-byte letter: the letter would straddle the limit, so it goes whole.
    const std::string text = Fmt("%sЖЖ", std::string(1023, 'c'));
    EXPECT_EQ(text, std::string(1023, 'c'));
    // Exactly at the limit a two-byte letter fits.
    EXPECT_EQ(Fmt("%sЖ", std::string(1022, 'c')).size(), 1024u);
}

TEST(Clock, TicksAdvanceInMilliseconds) {
    const uint32_t before = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const uint32_t elapsed = GetTickCount() - before;
    EXPECT_GE(elapsed, 29u);
}

TEST(ProgramPathTest, IsThisTestProgram) {
    const std::string path = ProgramPath();
    EXPECT_EQ(path, std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_EQ(ExtractFileName(path), "test_platform");
}

TEST(CommandLineTest, QuotesCountAndRange) {
    const CommandLine line({"/usr/bin/vorlan-viewer", "\"/home/u/my models/a.bod\"", "x\"y\"", "\"", "second"});
    EXPECT_EQ(line.ParamStr(1), "/home/u/my models/a.bod");
    EXPECT_EQ(line.ParamStr(2), "x\"y\"");  // quotes inside stay
    EXPECT_EQ(line.ParamStr(3), "\"");      // one character is not a pair
    EXPECT_EQ(line.ParamStr(5), "");
    EXPECT_EQ(line.ParamStr(-1), "");
    EXPECT_EQ(line.ParamCount(), 4);

    // A parameter that is only a pair of quotes, or empty, ends the count.
    EXPECT_EQ(CommandLine({"p", "\"\"", "b.bod"}).ParamCount(), 0);
    EXPECT_EQ(CommandLine({"p", "a.bod", "", "c.bod"}).ParamCount(), 1);
    EXPECT_EQ(CommandLine().ParamCount(), 0);

    const char* argv[] = {"prog", "one", nullptr};
    const CommandLine fromArgv(2, argv);
    EXPECT_EQ(fromArgv.ParamCount(), 1);
    EXPECT_EQ(fromArgv.ParamStr(0), "prog");
    EXPECT_EQ(fromArgv.ParamStr(1), "one");
}
