// The package reader: descrambling, the stored length, damaged and short packages, foreign constants.

#include "BODLoader.h"
#include "DevFormats.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <random>

using namespace vorlan;

namespace {

const std::string kSmallModel =
    "MATERIAL3:0;5;10;20;30;40;50;60;70;80;90;0;0;10;0;0;\r\n"
    "3;\r\n"
    "0;0;0;\r\n"
    "100;0;0;\r\n"
    "0;100;0;\r\n"
    "-1;-1;-1;\r\n"
    "0;0;1;2;-1;\r\n";

// Text that deflate cannot shrink much, so that its package is larger than one input chunk of the reader.
std::string NoisyText(size_t size) {
    std::mt19937 random(7);
    std::string text(size, ' ');
    for (char& c : text) c = static_cast<char>('0' + random() % 60);
    return text;
}

// Unpacks from a heap block of exactly the package's size, so that a read past its end is caught by the
// address sanitizer rather than landing in a string's spare capacity.
bool UnpackExact(const std::string& package, std::string& text) {
    std::unique_ptr<char[]> exact(new char[package.size() ? package.size() : 1]);
    std::memcpy(exact.get(), package.data(), package.size());
    return UnpackPBDBuffer(std::string_view(exact.get(), package.size()), text);
}

std::string Unscramble(std::string package, uint8_t key) {
    for (char& c : package) c = static_cast<char>(uint8_t(c) ^ key);
    return package;
}

}  // namespace

TEST(Package, EveryKeyGivesTheSameText) {
    const std::string big = NoisyText(1200000);  // several input chunks
    const std::string repetitive(6000000, 'A');  // far beyond the first output guess
    struct Case {
        const std::string* text;
        uint8_t key;
        uint8_t constant;
    };
    const Case cases[] = {
        {&kSmallModel, 0, devformats::kPackageConstant},
        {&kSmallModel, 0x56, devformats::kPackageConstant},  // scrambles the constant to 0
        {&kSmallModel, 0xFF, devformats::kPackageConstant},
        {&big, 0x3C, devformats::kPackageConstant},
        {&big, 0, devformats::kPackageConstant},
        {&repetitive, 0x81, devformats::kPackageConstant},
        // Packages of tools with another constant.
        {&kSmallModel, 0, 0x00},
        {&kSmallModel, 0xA7, 0x13},
        {&big, 0x44, 0xE9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << int(c.key) << " constant " << int(c.constant) << " size "
                                        << c.text->size());
        devformats::PackOptions options;
        options.key = c.key;
        options.constant = c.constant;
        std::string text = "previous";
        ASSERT_TRUE(UnpackExact(devformats::PackPBD(*c.text, options), text));
        EXPECT_TRUE(text == *c.text);
    }
}

TEST(Package, StoredLengthAndTrailer) {
    struct Case {
        const char* what;
        int64_t storedLength;
        int64_t crc;
        bool ok;
        std::string expected;
    };
    const int64_t size = static_cast<int64_t>(kSmallModel.size());
    const Case cases[] = {
        {"exact", size, -1, true, kSmallModel},
        {"shorter cuts the text", 60, -1, true, kSmallModel.substr(0, 60)},
        {"one byte", 1, -1, true, kSmallModel.substr(0, 1)},
        {"longer fails", size + 1, -1, false, ""},
        {"zero fails", 0, -1, false, ""},
        {"2^31 fails", int64_t(1) << 31, -1, false, ""},
        {"wrong CRC is not checked", size, 0x12345678, true, kSmallModel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint8_t key : {uint8_t(0), uint8_t(0x9D)}) {
            devformats::PackOptions options;
            options.key = key;
            options.storedLength = c.storedLength;
            options.crc = c.crc;
            std::string text;
            EXPECT_EQ(UnpackExact(devformats::PackPBD(kSmallModel, options), text), c.ok);
            if (c.ok) {
                EXPECT_EQ(text, c.expected);
            }
        }
    }

    // Stored length 0 fails even for an empty text, whose length it is.
    devformats::PackOptions empty;
    empty.key = 0x11;
    std::string text;
    EXPECT_FALSE(UnpackExact(devformats::PackPBD("", empty), text));
}

TEST(Package, ShortFilesFailWithinTheirBytes) {
    devformats::PackOptions options;
    options.key = 0x2B;
    const std::string package = devformats::PackPBD(kSmallModel, options);
    for (size_t n = 0; n <= 19; ++n) {
        SCOPED_TRACE(n);
        std::string text;
        EXPECT_FALSE(UnpackExact(package.substr(0, n), text));
    }
    // The fixed parts of a package with no deflate data at all, stored length 1: still no text.
    std::string header = Unscramble(package.substr(0, 11), options.key);
    header += std::string("\0\0\0\0\x01\0\0\0", 8);
    std::string text;
    EXPECT_FALSE(UnpackExact(Unscramble(header, options.key), text));
}

TEST(Package, DamagedDeflateDataFails) {
    const std::string text = NoisyText(5000) + kSmallModel;
    for (uint8_t key : {uint8_t(0), uint8_t(0x70)}) {
        SCOPED_TRACE(int(key));
        devformats::PackOptions options;
        options.key = key;
        const std::string good = Unscramble(devformats::PackPBD(text, options), key);

        // The first block's type set to the reserved value 3.
        std::string badBlockType = good;
        badBlockType[11] = static_cast<char>(uint8_t(badBlockType[11]) | 0x06);
        // The deflate data cut in half, the trailer kept: the input runs out early.
        std::string truncated = good.substr(0, 11 + (good.size() - 19) / 2) + good.substr(good.size() - 8);
        for (const std::string* damaged : {&badBlockType, &truncated}) {
            std::string out;
            EXPECT_FALSE(UnpackExact(Unscramble(*damaged, key), out));
        }
    }
}

TEST(Package, HugeClaimedLengthDoesNotReserveIt) {
    // A tiny package that claims a gigabyte or more of text must fail without touching that much memory.
    for (int64_t claimed : {int64_t(kMaxModelFileBytes), int64_t(0x7FFFFFFF)}) {
        SCOPED_TRACE(claimed);
        devformats::PackOptions options;
        options.key = 0x33;
        options.storedLength = claimed;
        const std::string package = devformats::PackPBD(std::string(4000, 'x'), options);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        std::string text;
        EXPECT_FALSE(UnpackExact(package, text));
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes of peak memory grew";
    }
}

TEST(Package, ReadsFilesAndRaisesForUnreadableOnes) {
    testsupport::TempDir dir;
    devformats::PackOptions options;
    options.key = 0xC4;
    const std::string path = dir.file("model.pbd");
    ASSERT_TRUE(testsupport::WriteFile(path, devformats::PackPBD(kSmallModel, options)));
    std::string text;
    EXPECT_TRUE(UnpackPBD(path, text));
    EXPECT_EQ(text, kSmallModel);

    for (const std::string& unreadable : {dir.file("missing.pbd"), dir.path()}) {
        try {
            UnpackPBD(unreadable, text);
            ADD_FAILURE() << "no error for " << unreadable;
        } catch (const FileOpenError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot open file " + unreadable);
        }
    }
}
