#include <GL/gl.h>
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BODLoader.h"
#include "DevFormats.h"
#include "GLTestSupport.h"
#include "TestSupport.h"

using namespace vorlan;

namespace {

using testsupport::GetInteger;
using testsupport::ReadTextureImage;
using testsupport::TempDir;
using testsupport::TextureImage;

struct Rgb {
    uint8_t r, g, b;
};

// JPEG keeps flat colours within a step or two at quality 100; edges between very different colours ring a
// little more.
constexpr int kTolerance = 12;

void ExpectPixel(const uint8_t* pixel, Rgb expected, const std::string& where) {
    EXPECT_NEAR(pixel[0], expected.r, kTolerance) << where;
    EXPECT_NEAR(pixel[1], expected.g, kTolerance) << where;
    EXPECT_NEAR(pixel[2], expected.b, kTolerance) << where;
    EXPECT_EQ(pixel[3], 255) << where;
}

// RGB pixels, top row first, as the JPEG writer takes them.
std::vector<uint8_t> MakePicture(int width, int height, Rgb (*colour)(int x, int y)) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb c = colour(x, y);
            rgb.insert(rgb.end(), {c.r, c.g, c.b});
        }
    return rgb;
}

// Every column and every row of the picture its own colour, so a shear or a swapped row shows.
Rgb Gradient(int x, int y) { return {static_cast<uint8_t>(30 + 35 * x), static_cast<uint8_t>(40 + 60 * y), 90}; }
// One flat colour per row: scaling only the width keeps each row's colour.
Rgb RowColour(int, int y) {
    static const Rgb rows[] = {{230, 20, 20},  {20, 200, 30},  {30, 40, 220},   {220, 210, 40},
                               {200, 40, 200}, {40, 200, 200}, {120, 120, 120}, {250, 250, 250}};
    return rows[y % 8];
}

std::string PictureFile(const TempDir& dir, const std::string& name, int width, int height, Rgb (*colour)(int, int)) {
    std::string path = dir.file(name);
    EXPECT_TRUE(
        testsupport::WriteFile(path, devformats::EncodeJPEG(MakePicture(width, height, colour), width, height)));
    return path;
}

class TextureLoaderTest : public testsupport::GLTest {
protected:
    void SetUp() override { model->Textures().Regenerate(); }

    std::unique_ptr<LoadedModel> model = std::make_unique<LoadedModel>();
    TempDir dir;
};

TEST(DecodeTexturePictureTest, RowsBottomFirstWithoutShearForAnyWidth) {
    for (int width : {1, 2, 3, 4, 5, 6, 7}) {
        const int height = 3;
        TexturePicture picture =
            DecodeTexturePicture(devformats::EncodeJPEG(MakePicture(width, height, Gradient), width, height), "t.jpg");
        ASSERT_EQ(picture.Width, width);
        ASSERT_EQ(picture.Height, height);
        ASSERT_EQ(picture.Pixels.size(), static_cast<size_t>(width * height * 4));
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x)
                ExpectPixel(
                    &picture.Pixels[(static_cast<size_t>(row) * width + x) * 4], Gradient(x, height - 1 - row),
                    "width " + std::to_string(width) + " x " + std::to_string(x) + " row " + std::to_string(row));
    }
}

// The decoder must refuse a header beyond the limits before it reserves the picture's memory.
TEST(DecodeTexturePictureTest, RefusesPicturesBeyondTheSizeLimits) {
    std::string jpeg = devformats::EncodeJPEG(MakePicture(8, 8, Gradient), 8, 8);
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    struct Case {
        int width, height;
    };
    for (Case c : {Case{kMaxTextureSide + 1, 1}, Case{1, kMaxTextureSide + 1}, Case{8192, 8193}}) {
        std::string patched = jpeg;
        patched[sof + 5] = static_cast<char>(c.height >> 8);
        patched[sof + 6] = static_cast<char>(c.height & 0xFF);
        patched[sof + 7] = static_cast<char>(c.width >> 8);
        patched[sof + 8] = static_cast<char>(c.width & 0xFF);
        EXPECT_THROW(DecodeTexturePicture(patched, "big.jpg"), TextureError) << c.width << "x" << c.height;
    }
}

// What a damaged file is told apart by: the reason comes first and plainly, the decoder's words only after it.
TEST(DecodeTexturePictureTest, DamagedPicturesSayWhatIsWrong) {
    const std::string jpeg = devformats::EncodeJPEG(MakePicture(16, 16, Gradient), 16, 16);
    std::string badTables = jpeg;
    badTables[badTables.find("\xFF\xC4") + 4] = 0x7F;  // a Huffman table of an impossible class
    // Scan after scan of a progressive picture, each a pass over the whole of it: refused by their number.
    const std::string progressive =
        devformats::EncodeJPEGPixels(MakePicture(16, 16, Gradient), 16, 16, TJPF_RGB, TJFLAG_PROGRESSIVE);
    const size_t firstScan = progressive.find("\xFF\xDA");
    const size_t end = progressive.rfind("\xFF\xD9");
    const std::string scans = progressive.substr(firstScan, end - firstScan);
    size_t scanCount = 0;
    for (size_t at = scans.find("\xFF\xDA"); at != std::string::npos; at = scans.find("\xFF\xDA", at + 2)) ++scanCount;
    std::string manyScans = progressive.substr(0, end);
    for (size_t total = scanCount; total <= size_t(kMaxTextureScans); total += scanCount) manyScans += scans;
    manyScans += "\xFF\xD9";
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", "Cannot load texture t.jpg: not a JPEG picture ("},
        {"text", "hello, world", "Cannot load texture t.jpg: not a JPEG picture ("},
        {"start marker only", "\xFF\xD8", "Cannot load texture t.jpg: the picture is cut short"},
        {"cut in its header", jpeg.substr(0, 30), "Cannot load texture t.jpg: the picture is cut short"},
        {"bad tables", badTables, "Cannot load texture t.jpg: the picture is damaged ("},
        {"too many scans", manyScans, "Cannot load texture t.jpg: the picture is damaged (more than 64 scans)"},
    };
    for (const Case& c : cases) {
        try {
            DecodeTexturePicture(c.bytes, "t.jpg");
            ADD_FAILURE() << c.what << ": no error";
        } catch (const TextureError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.reason, 0), 0u) << c.what << ": " << error.what();
        }
    }
    // The same progressive picture with its own few scans decodes.
    EXPECT_EQ(DecodeTexturePicture(progressive, "t.jpg").Width, 16);
}

// CMYK pictures keep their inks inverted (255: no ink); TurboJPEG writes them as YCCK.
TEST(DecodeTexturePictureTest, CmykPicturesBecomeRgb) {
    struct Ink {
        uint8_t c, m, y, k;
        Rgb rgb;
    };
    const Ink inks[] = {{255, 0, 0, 255, {255, 0, 0}},  // magenta and yellow ink: red
                        {0, 255, 255, 255, {0, 255, 255}},
                        {255, 255, 255, 255, {255, 255, 255}},  // no ink
                        {255, 255, 255, 0, {0, 0, 0}},          // full black
                        {200, 100, 50, 128, {100, 50, 25}}};
    const int width = 8 * static_cast<int>(std::size(inks)), height = 8;
    std::vector<uint8_t> cmyk;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Ink& ink = inks[x / 8];
            cmyk.insert(cmyk.end(), {ink.c, ink.m, ink.y, ink.k});
        }
    const TexturePicture picture =
        DecodeTexturePicture(devformats::EncodeJPEGPixels(cmyk, width, height, TJPF_CMYK), "cmyk.jpg");
    ASSERT_EQ(picture.Width, width);
    ASSERT_EQ(picture.Height, height);
    for (size_t i = 0; i < std::size(inks); ++i)
        ExpectPixel(&picture.Pixels[(static_cast<size_t>(height / 2) * width + i * 8 + 4) * 4], inks[i].rgb,
                    "ink " + std::to_string(i));

    // The same samples marked as plain CMYK (Adobe transform 0), progressive: other colours, but a picture.
    std::string plain = devformats::EncodeJPEGPixels(cmyk, width, height, TJPF_CMYK, TJFLAG_PROGRESSIVE);
    plain[plain.find("Adobe") + 11] = 0;
    EXPECT_EQ(DecodeTexturePicture(plain, "plain.jpg").Width, width);
}

// A thumbnail decodes at the smallest reduced scale that still fills its side; a limit on the decoded bytes
// refuses a picture before it is decoded.
TEST(DecodeTexturePictureTest, ReducedScaleAndByteLimit) {
    const std::string jpeg = devformats::EncodeJPEG(MakePicture(64, 48, RowColour), 64, 48);
    struct Case {
        int side;
        int width, height;
    };
    for (const Case c : {Case{0, 64, 48}, Case{16, 16, 12}, Case{9, 16, 12}, Case{8, 8, 6}, Case{1, 8, 6},
                         Case{57, 64, 48}, Case{56, 56, 42}, Case{1000, 64, 48}}) {
        TextureDecodeOptions options;
        options.ScaleToSide = c.side;
        const TexturePicture picture = DecodeTexturePicture(jpeg, "t.jpg", options);
        EXPECT_EQ(picture.Width, c.width) << c.side;
        EXPECT_EQ(picture.Height, c.height) << c.side;
        EXPECT_EQ(picture.Pixels.size(), size_t(c.width) * size_t(c.height) * 4);
    }
    TextureDecodeOptions limited;
    limited.MaxBytes = 64 * 48 * 4 - 1;
    EXPECT_THROW(DecodeTexturePicture(jpeg, "t.jpg", limited), TextureError);
    limited.MaxBytes += 1;
    EXPECT_EQ(DecodeTexturePicture(jpeg, "t.jpg", limited).Width, 64);
}

// One load decodes each texture file once, however many slots name it, and holds the bytes of all its files
// within its budget: each picture decoded, and its copy in GL with the mipmaps (a third more).
TEST(DecodeTexturePictureTest, OneBudgetForTheTexturesOfALoad) {
    TempDir dir;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) PictureFile(dir, name, 32, 32, Gradient);
    const size_t decoded = size_t(32) * 32 * 4;
    const size_t picture = decoded + decoded * 4 / 3;
    std::string sameTexture, threeTextures;
    for (int slot = 0; slot < 300; ++slot)
        sameTexture += "MATERIAL:" + std::to_string(slot) + ";1;0;0;0;0;0;0;0;0;0;\n";
    for (int slot = 0; slot < 3; ++slot)
        threeTextures += "MATERIAL:" + std::to_string(slot) + ";" + std::to_string(slot + 1) + ";0;0;0;0;0;0;0;0;0;\n";
    ASSERT_TRUE(testsupport::WriteFile(dir.file("same.bod"), sameTexture));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("three.bod"), threeTextures));

    ModelFile same;
    same.TextureBudget = picture;
    EXPECT_EQ(ReadModelFile(same, dir.file("same.bod"), dir.path() + "/"), ReadOutcome::Read);
    EXPECT_EQ(same.Textures.size(), 300u);
    EXPECT_EQ(same.DecodedBytes(), picture);
    EXPECT_EQ(same.Textures.front().Picture, same.Textures.back().Picture);

    ModelFile three;
    three.TextureBudget = 3 * picture - 1;
    try {
        ReadModelFile(three, dir.file("three.bod"), dir.path() + "/");
        ADD_FAILURE() << "no error";
    } catch (const TextureError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot load texture " + dir.path() +
                                                 "/3.jpg: the model's textures would take more than 0 MiB "
                                                 "decoded and in GL");
        EXPECT_EQ(error.LineNumber(), 3);
    }
    EXPECT_EQ(three.DecodedBytes(), 2 * picture);

    // What GL keeps is the power-of-two picture GLU rescales to: 3x5 becomes 4x4, 6x12 becomes 8x16.
    EXPECT_EQ(UploadedTextureBytes(3, 5), 4u * 4 * 4 * 4 / 3);
    EXPECT_EQ(UploadedTextureBytes(6, 12), 8u * 16 * 4 * 4 / 3);
    EXPECT_EQ(UploadedTextureBytes(1024, 1024), uint64_t(1024) * 1024 * 4 * 4 / 3);
}

// Many materials that name one texture file: one decode, one upload, one texture object for all their slots.
TEST_F(TextureLoaderTest, SlotsOfOnePictureShareOneTextureObject) {
    PictureFile(dir, "1.jpg", 4, 4, Gradient);
    PictureFile(dir, "2.jpg", 2, 2, Gradient);
    std::string text;
    for (int slot = 0; slot < 1500; ++slot)
        text += "MATERIAL:" + std::to_string(slot) + ";" + (slot == 7 ? "2" : "1") + ";0;0;0;0;0;0;0;0;0;\n";
    ASSERT_TRUE(testsupport::WriteFile(dir.file("many.bod"), text));
    ASSERT_TRUE(model->LoadBOD(dir.file("many.bod"), dir.path() + "/"));
    const uint32_t name = model->Textures()[0];
    ASSERT_NE(name, 0u);
    EXPECT_EQ(model->Textures()[1499], name);
    EXPECT_NE(model->Textures()[7], name);
    EXPECT_EQ(ReadTextureImage(model->Textures()[7]).Width, 2);
    EXPECT_EQ(ReadTextureImage(model->Textures()[1234]).Width, 4);
    // A second load replaces them all, shared or not, and leaves no error behind.
    ASSERT_TRUE(model->LoadBOD(dir.file("many.bod"), dir.path() + "/"));
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureLoaderTest, SmallPictureArrivesBottomRowFirstWithRedAndBlueInPlace) {
    // Top row red, blue; bottom row green, white.
    auto colour = [](int x, int y) -> Rgb {
        static const Rgb top[] = {{255, 0, 0}, {0, 0, 255}, {255, 0, 0}, {0, 0, 255}};
        static const Rgb bottom[] = {{0, 255, 0}, {255, 255, 255}, {0, 255, 0}, {255, 255, 255}};
        return y == 0 ? top[x] : bottom[x];
    };
    std::string file = PictureFile(dir, "5.jpg", 4, 2, colour);
    model->LoadTexture(file, 5);

    TextureImage image = ReadTextureImage(model->Textures()[5]);
    ASSERT_EQ(image.Width, 4);
    ASSERT_EQ(image.Height, 2);
    for (int x = 0; x < 4; ++x) {
        ExpectPixel(image.at(x, 0), colour(x, 1), "bottom row first, x " + std::to_string(x));
        ExpectPixel(image.at(x, 1), colour(x, 0), "top row last, x " + std::to_string(x));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureLoaderTest, PureRedStaysRed) {
    std::string file = PictureFile(dir, "1.jpg", 8, 8, [](int, int) { return Rgb{255, 0, 0}; });
    model->LoadTexture(file, 1);
    TextureImage image = ReadTextureImage(model->Textures()[1]);
    ASSERT_EQ(image.Pixels.size(), 8u * 8u * 4u);
    for (size_t i = 0; i < image.Pixels.size(); i += 4) {
        EXPECT_GE(image.Pixels[i], 253);
        EXPECT_LE(image.Pixels[i + 1], 2);
        EXPECT_LE(image.Pixels[i + 2], 2);
        EXPECT_EQ(image.Pixels[i + 3], 255);
    }
}

TEST_F(TextureLoaderTest, MissingFileGivesGreyPixel) {
    model->LoadTexture(dir.file("404.jpg"), 404);
    TextureImage image = ReadTextureImage(model->Textures()[404]);
    ASSERT_EQ(image.Width, 1);
    ASSERT_EQ(image.Height, 1);
    EXPECT_EQ(image.Pixels, (std::vector<uint8_t>{153, 153, 153, 255}));
}

// Pictures that GLU rescales: the width only (the case in which its mipmap builder loses the last row) and
// both sides. Every row of the rescaled image must carry its picture row's colour, the top row included.
TEST_F(TextureLoaderTest, RescaledPicturesKeepEveryRow) {
    struct Case {
        int width, height, powerWidth, powerHeight;
    };
    for (Case c : {Case{3, 2, 4, 2}, Case{5, 4, 4, 4}, Case{6, 2, 8, 2}, Case{7, 8, 8, 8}, Case{12, 4, 16, 4},
                   Case{3, 3, 4, 4}}) {
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height);
        std::string file = PictureFile(dir, where + ".jpg", c.width, c.height, RowColour);
        model->LoadTexture(file, 7);
        TextureImage image = ReadTextureImage(model->Textures()[7]);
        ASSERT_EQ(image.Width, c.powerWidth) << where;
        ASSERT_EQ(image.Height, c.powerHeight) << where;
        if (c.powerHeight != c.height) {
            // Scaled both ways: rows blend, but the top row must not have turned black.
            const uint8_t* top = image.at(c.powerWidth / 2, c.powerHeight - 1);
            EXPECT_GT(top[0] + top[1] + top[2], 150) << where;
            continue;
        }
        for (int row = 0; row < image.Height; ++row)
            for (int x = 0; x < image.Width; ++x)
                ExpectPixel(image.at(x, row), RowColour(0, c.height - 1 - row),
                            where + " x " + std::to_string(x) + " row " + std::to_string(row));
    }
}

TEST_F(TextureLoaderTest, SetsTextureUnitStateAndFilters) {
    std::string present = PictureFile(dir, "2.jpg", 2, 2, Gradient);
    for (const std::string& file : {present, dir.file("absent.jpg")}) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);

        model->LoadTexture(file, 2);

        GLint value = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
        EXPECT_EQ(value, GL_MODULATE) << file;
        glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &value);
        EXPECT_EQ(value, GL_SPHERE_MAP) << file;
        glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &value);
        EXPECT_EQ(value, GL_SPHERE_MAP) << file;
        EXPECT_EQ(static_cast<GLuint>(GetInteger(GL_TEXTURE_BINDING_2D)), model->Textures()[2]) << file;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, GL_LINEAR) << file;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
        EXPECT_EQ(value, GL_LINEAR) << file;
        // Generation itself stays off: only the transparent pass of the model switches it on.
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S)) << file;
        // The whole mipmap chain exists.
        EXPECT_EQ(ReadTextureImage(model->Textures()[2], 1).Width, 1) << file;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureLoaderTest, SecondLoadIntoASlotReplacesTheFirst) {
    model->LoadTexture(PictureFile(dir, "a.jpg", 4, 4, Gradient), 9);
    model->LoadTexture(dir.file("missing.jpg"), 9);
    EXPECT_EQ(ReadTextureImage(model->Textures()[9]).Pixels, (std::vector<uint8_t>{153, 153, 153, 255}));
}

// A present file that does not decode raises TextureError naming the file, and touches no GL state: the
// slot keeps its picture and the texture unit keeps its settings.
TEST_F(TextureLoaderTest, UndecodableFileRaisesAndChangesNothing) {
    std::string jpeg = devformats::EncodeJPEG(MakePicture(4, 4, Gradient), 4, 4);
    std::string notJpeg = dir.file("10.jpg");
    ASSERT_TRUE(testsupport::WriteFile(notJpeg, "this is not a picture"));
    std::string cutInHeader = dir.file("11.jpg");
    ASSERT_TRUE(testsupport::WriteFile(cutInHeader, jpeg.substr(0, 30)));
    std::string badFrame = dir.file("12.jpg");
    std::string damaged = jpeg;
    damaged[damaged.find("\xFF\xC0") + 9] = 7;  // seven colour components
    ASSERT_TRUE(testsupport::WriteFile(badFrame, damaged));
    std::string folder = dir.file("13.jpg");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // Refused by its size before it is read (a sparse file: it takes no room on disk).
    std::string huge = dir.file("14.jpg");
    ASSERT_TRUE(testsupport::WriteFile(huge, jpeg));
    std::filesystem::resize_file(huge, uint64_t(513) << 20);

    model->LoadTexture(dir.file("absent.jpg"), 3);
    for (const std::string& file : {notJpeg, cutInHeader, badFrame, folder, huge}) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        try {
            model->LoadTexture(file, 3);
            ADD_FAILURE() << "no error for " << file;
        } catch (const TextureError& error) {
            EXPECT_NE(std::string(error.what()).find(file), std::string::npos) << error.what();
        }
        EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0) << file;
        GLint value = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
        EXPECT_EQ(value, GL_REPLACE) << file;
        glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &value);
        EXPECT_EQ(value, GL_OBJECT_LINEAR) << file;
        EXPECT_EQ(ReadTextureImage(model->Textures()[3]).Pixels, (std::vector<uint8_t>{153, 153, 153, 255})) << file;
    }
}

// A FIFO or a device named as a texture is a texture that cannot be read, refused before anything is read.
TEST_F(TextureLoaderTest, SpecialFilesAreRefusedAtOnce) {
    for (const std::string& file : testsupport::MakeSpecialFiles(dir, ".jpg")) {
        SCOPED_TRACE(file);
        // Read without GL, in a child: a read that blocks fails the case.
        const int status = testsupport::RunInChild([&] {
            try {
                ReadTexturePicture(file);
            } catch (const TextureError& error) {
                return std::string(error.what()) == "Cannot load texture " + file + ": not a regular file" ? 0 : 1;
            }
            return 2;
        });
        EXPECT_EQ(status, 0) << "-1: blocked, 1: another error, 2: loaded";
    }
}

TEST_F(TextureLoaderTest, SlotOutsideTheTableLoadsNothing) {
    std::string file = PictureFile(dir, "1501.jpg", 2, 2, Gradient);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    for (int32_t slot : {-1, kTextureSlotCount, 1 << 30}) {
        model->LoadTexture(file, slot);
        EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0) << slot;
        GLint value = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
        EXPECT_EQ(value, GL_REPLACE) << slot;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
