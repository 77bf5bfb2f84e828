// Loading model files end to end on a real GL context: what every outcome leaves in the owner's store, texture
// slots and display list.

#include "BODLoader.h"
#include "DevFormats.h"
#include "GLTestSupport.h"
#include "StoreDiff.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace vorlan;

namespace {

const std::string kFixtures = VORLAN_FIXTURES "/load/";

std::string Fixture(const std::string& name) { return kFixtures + name; }

// What the texture hook was asked to load, and how far the store was when it was asked.
struct TextureRequest {
    std::string fileName;
    int32_t slot;
    size_t facesRead;
    bool operator==(const TextureRequest&) const = default;
};
std::vector<TextureRequest> gRequests;

int TextureWidth(const LoadedModel& model, int32_t slot) {
    return testsupport::ReadTextureImage(model.Textures()[slot]).Width;
}

std::vector<uint32_t> SlotNames(const LoadedModel& model) {
    std::vector<uint32_t> names;
    names.reserve(kTextureSlotCount);
    for (int32_t slot = 0; slot < kTextureSlotCount; ++slot) names.push_back(model.Textures()[slot]);
    return names;
}

// Where the model's display list draws, seen head-on in an orthographic view that holds the whole model (the list scales
// the largest coordinate to 7).
struct Drawn {
    bool left = false;
    bool right = false;
    std::vector<uint8_t> pixels;
};

Drawn DrawModelList(HeadlessContext& context, uint32_t list) {
    glViewport(0, 0, context.width(), context.height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-8, 8, -8, 8, -8, 8);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glCallList(list);
    glFinish();
    Drawn drawn;
    drawn.pixels = context.readPixels();
    for (int y = 0; y < context.height(); ++y) {
        for (int x = 0; x < context.width(); ++x) {
            if (drawn.pixels[(size_t(y) * context.width() + x) * 4] == 0) continue;
            (x < context.width() / 2 ? drawn.left : drawn.right) = true;
        }
    }
    return drawn;
}

class LoadBODTest : public testsupport::GLTest {
protected:
    void SetUp() override { gRequests.clear(); }

    // LoadBOD's two steps, with a watch that records each texture request and how far the store was when it came
    // (the textures still load for real: the test folders hold no pictures, so grey pixels).
    bool Load(const std::string& fileName, const std::string& textureFolder) {
        ModelFile file;
        model.PrepareRead(file);
        file.DecodeTexturesAfter([&file](const std::string& name, int32_t slot) {
            gRequests.push_back({name, slot, file.Store.Faces.size()});
        });
        const ReadOutcome outcome = ReadModelFile(file, fileName, textureFolder);
        return model.Install(std::move(file), outcome);
    }

    // A loaded model to fall back on: the right-hand one, with slots of its own.
    void LoadPrevious() {
        ASSERT_TRUE(Load(Fixture("plain-right.bod"), "/previous/"));
        gRequests.clear();
        Drawn drawn = DrawModelList(context, model.ModelList());
        ASSERT_TRUE(drawn.right && !drawn.left);
        previousSlots = SlotNames(model);
    }

    void ExpectPreviousModelKept() {
        EXPECT_EQ(store.TextureFolder, "/previous/");
        EXPECT_EQ(store.Faces.size(), 2u);
        EXPECT_EQ(store.FaceCount, 2);
        EXPECT_EQ(store.Materials.size(), 1u);
        EXPECT_EQ(previousSlots, SlotNames(model));
        EXPECT_EQ(TextureWidth(model, 0), 1) << "the previous model's texture object is gone";
        EXPECT_TRUE(gRequests.empty());
        Drawn drawn = DrawModelList(context, model.ModelList());
        EXPECT_TRUE(drawn.right && !drawn.left) << "the display list no longer shows the previous model";
    }

    LoadedModel model;
    ModelStore& store = model.Store();
    std::vector<uint32_t> previousSlots;
};

TEST_F(LoadBODTest, LoadsAModelWithItsTexturesInOrder) {
    LoadPrevious();
    ASSERT_TRUE(Load(Fixture("textured-left.bod"), "/tex/"));

    EXPECT_EQ(store.TextureFolder, "/tex/");
    EXPECT_EQ(store.Materials.size(), 2u);
    EXPECT_EQ(store.Vertices.size(), 4u);
    EXPECT_EQ(store.Faces.size(), 5u);
    EXPECT_EQ(store.FaceCount, 5);
    EXPECT_EQ(store.ModelExtent, 100);
    EXPECT_EQ(store.TextureIds, (std::vector<int32_t>{7, 5}));
    // Each material's texture while its line is read, then the numbered ones after the last line, in the
    // order they first appeared.
    const std::vector<TextureRequest> expected = {
        {"/tex/10.jpg", 0, 0}, {"/tex/11.jpg", 1, 0}, {"/tex/7.jpg", 7, 5}, {"/tex/5.jpg", 5, 5}};
    EXPECT_EQ(gRequests, expected);

    const std::vector<uint32_t> slots = SlotNames(model);
    std::set<uint32_t> names(slots.begin(), slots.end());
    EXPECT_EQ(names.size(), size_t(kTextureSlotCount));
    EXPECT_EQ(names.count(0u), 0u);

    EXPECT_EQ(TextureWidth(model, 7), 1);
    EXPECT_EQ(TextureWidth(model, 2), 0);

    Drawn drawn = DrawModelList(context, model.ModelList());
    EXPECT_TRUE(drawn.left);
    EXPECT_FALSE(drawn.right);
    EXPECT_EQ(testsupport::GetInteger(GL_PERSPECTIVE_CORRECTION_HINT), GL_FASTEST);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(LoadBODTest, EveryLoadReplacesTheTextureObjects) {
    LoadPrevious();  // its material's grey texture is in slot 0
    // The next model has no material 0 and names no texture 0: slot 0 must now be an empty object, and with
    // no texture loaded the environment stays as the load set it.
    ASSERT_TRUE(Load(Fixture("vertices-only.bod"), "/tex/"));
    EXPECT_EQ(TextureWidth(model, 0), 0);
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_REPLACE);
}

TEST_F(LoadBODTest, PackageThatDoesNotUnpackKeepsThePreviousModel) {
    LoadPrevious();
    testsupport::TempDir dir;
    devformats::PackOptions options;
    options.key = 0x5D;
    options.storedLength = 100000;  // longer than the text
    const std::string path = dir.file("broken.pbd");
    ASSERT_TRUE(testsupport::WriteFile(
        path, devformats::PackPBD(testsupport::ReadFile(Fixture("textured-left.bod")), options)));
    EXPECT_FALSE(Load(path, "/tex/"));
    ExpectPreviousModelKept();
}

// A failure inside GL while a read model is put in place (here GLU refuses a picture whose pixels do not match
// its size, as a failed allocation would leave it) raises, and the previous model, its textures and its list
// stay as they were.
TEST_F(LoadBODTest, FailureInsideGLKeepsThePreviousModel) {
    LoadPrevious();
    ModelFile file;
    ASSERT_EQ(ReadModelFile(file, Fixture("textured-left.bod"), "/tex/"), ReadOutcome::Read);
    auto broken = std::make_shared<TexturePicture>();
    broken->Width = 4;
    broken->Height = 4;
    file.Textures.push_back({3, broken});
    try {
        model.Install(std::move(file), ReadOutcome::Read);
        ADD_FAILURE() << "no error";
    } catch (const TextureError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Cannot load texture 3: ", 0), 0u) << error.what();
    }
    ExpectPreviousModelKept();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LoadBODTest, FileThatCannotBeOpenedKeepsThePreviousModel) {
    LoadPrevious();
    testsupport::TempDir dir;
    for (const std::string& path : {dir.file("missing.bod"), dir.file("missing.pbd"), dir.path()}) {
        SCOPED_TRACE(path);
        try {
            Load(path, "/tex/");
            ADD_FAILURE() << "no error";
        } catch (const FileOpenError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
        }
        ExpectPreviousModelKept();
    }
}

// A FIFO or a device where a model is expected is a file that cannot be opened, refused at once: a FIFO used to
// block the load for ever (the viewer never showed its window), /dev/zero to be read up to the size limit.
TEST_F(LoadBODTest, SpecialFilesAreNotOpenedAsModels) {
    testsupport::TempDir dir;
    for (const char* extension : {".bod", ".pbd"}) {
        for (const std::string& path : testsupport::MakeSpecialFiles(dir, extension)) {
            SCOPED_TRACE(path);
            // Read without GL, in a child: a read that blocks fails the case.
            const int status = testsupport::RunInChild([&] {
                try {
                    ModelFile file;
                    ReadModelFile(file, path, "/tex/");
                } catch (const FileOpenError& error) {
                    return std::string(error.what()) == "Cannot open file " + path ? 0 : 1;
                } catch (...) {
                    return 2;
                }
                return 3;
            });
            EXPECT_EQ(status, 0) << "-1: blocked, 2: another error, 3: loaded";
        }
    }
}

TEST_F(LoadBODTest, VersionLineEmptiesTheListAndKeepsWhatWasRead) {
    LoadPrevious();
    EXPECT_FALSE(Load(Fixture("version-line.bod"), "/tex/"));
    EXPECT_EQ(store.TextureFolder, "/tex/");
    EXPECT_EQ(store.Materials.size(), 1u);  // the material after the version line is not read
    EXPECT_EQ(store.Vertices.size(), 3u);
    EXPECT_TRUE(store.Faces.empty());
    EXPECT_EQ(gRequests, (std::vector<TextureRequest>{{"/tex/3.jpg", 2, 0}}));
    EXPECT_EQ(TextureWidth(model, 2), 1);
    EXPECT_EQ(TextureWidth(model, 0), 0) << "the previous model's texture objects should be gone";
    Drawn drawn = DrawModelList(context, model.ModelList());
    EXPECT_FALSE(drawn.left || drawn.right) << "the display list should be empty";
    EXPECT_TRUE(glIsList(model.ModelList()));
}

TEST_F(LoadBODTest, ConversionErrorLeavesTheReadPartlyFilledAndThePreviousModelWhole) {
    // The failing model lies on the right, the one before it on the left.
    ASSERT_TRUE(Load(Fixture("textured-left.bod"), "/left/"));
    const std::vector<uint32_t> slotsBefore = SlotNames(model);
    const size_t facesBefore = store.Faces.size();
    gRequests.clear();
    try {
        Load(Fixture("bad-number.bod"), "/tex/");
        ADD_FAILURE() << "no error";
    } catch (const ConversionError& error) {
        EXPECT_EQ(std::string(error.what()), "'X' is not a valid integer value");
        EXPECT_EQ(error.LineNumber(), 10);
    }
    EXPECT_EQ(gRequests, (std::vector<TextureRequest>{{"/tex/3.jpg", 0, 0}}));
    // The owner keeps the model before, its textures and its list.
    EXPECT_EQ(store.TextureFolder, "/left/");
    EXPECT_EQ(store.Faces.size(), facesBefore);
    EXPECT_EQ(SlotNames(model), slotsBefore);
    EXPECT_EQ(TextureWidth(model, 7), 1) << "the previous model's texture object is gone";
    Drawn drawn = DrawModelList(context, model.ModelList());
    EXPECT_TRUE(drawn.left && !drawn.right) << "the list should still show the model before";

    // What was read before the error stays with the read, for a caller that wants to show it.
    ModelFile file;
    EXPECT_THROW(ReadModelFile(file, Fixture("bad-number.bod"), "/tex/"), ConversionError);
    EXPECT_EQ(file.Store.TextureFolder, "/tex/");
    ASSERT_EQ(file.Store.Faces.size(), 3u);
    EXPECT_EQ(file.Store.Faces[2].Vertex[0], 0);
    EXPECT_EQ(file.Store.Faces[2].Vertex[1], 1);
    EXPECT_EQ(file.Store.Faces[2].Vertex[2], 0);  // not read
}

TEST_F(LoadBODTest, ExtensionRule) {
    testsupport::TempDir dir;
    const std::string text = testsupport::ReadFile(Fixture("textured-left.bod"));
    devformats::PackOptions options;
    options.key = 0xE1;
    const std::string package = devformats::PackPBD(text, options);
    std::filesystem::create_directory(dir.file("folder.pbd"));
    // modelName: what a folder's list shows and a drop loads; the loader reads any name, as text unless a package.
    struct Case {
        std::string name;
        std::string bytes;
        bool modelName;
    };
    const Case cases[] = {
        {"upper.PBD", package, true},
        {"mixed.pBd", package, true},
        {"folder.pbd/plain", text, false},  // the dot belongs to the folder
        {"folder.pbd/plain.bod", text, true},
        {"plain.pbd.bod", text, true},
        {"noext", text, false},
        {"notes.txt", text, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsModelFileName(dir.file(c.name)), c.modelName);
        ASSERT_TRUE(testsupport::WriteFile(dir.file(c.name), c.bytes));
        EXPECT_TRUE(Load(dir.file(c.name), "/tex/"));
        EXPECT_EQ(store.FaceCount, 5);
    }
}

TEST_F(LoadBODTest, EmptyModelsAndModelsWithoutTriangles) {
    LoadPrevious();
    ASSERT_TRUE(Load(Fixture("empty.bod"), "/tex/"));
    EXPECT_EQ(store.FaceCount, 0);
    EXPECT_EQ(store.ModelExtent, 1);
    EXPECT_TRUE(store.Vertices.empty() && store.Materials.empty());
    Drawn drawn = DrawModelList(context, model.ModelList());
    EXPECT_FALSE(drawn.left || drawn.right);

    LoadPrevious();
    ASSERT_TRUE(Load(Fixture("vertices-only.bod"), "/tex/"));
    EXPECT_EQ(store.FaceCount, 0);
    EXPECT_EQ(store.Vertices.size(), 2u);
    EXPECT_EQ(store.ModelExtent, 300);
    drawn = DrawModelList(context, model.ModelList());
    EXPECT_FALSE(drawn.left || drawn.right);
}

TEST_F(LoadBODTest, FilesBeyondTheSizeLimit) {
    LoadPrevious();
    testsupport::TempDir dir;
    // Sparse files: nothing of them needs to be read to refuse them.
    for (const char* name : {"huge.bod", "huge.pbd"}) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(testsupport::WriteFile(path, ""));
        std::filesystem::resize_file(path, uint64_t(kMaxModelFileBytes) * 2);
    }
    EXPECT_THROW(Load(dir.file("huge.bod"), "/tex/"), ModelDataError);
    ExpectPreviousModelKept();
    EXPECT_FALSE(Load(dir.file("huge.pbd"), "/tex/"));
    ExpectPreviousModelKept();
}

TEST_F(LoadBODTest, LoadingTwiceGivesTheSameStoreAndPicture) {
    ASSERT_TRUE(Load(Fixture("textured-left.bod"), "/tex/"));
    const ModelStore first = store;
    const Drawn firstPicture = DrawModelList(context, model.ModelList());
    ASSERT_TRUE(Load(Fixture("textured-left.bod"), "/tex/"));

    // Every load makes new texture names; everything else is the same.
    EXPECT_EQ(storediff::Diff(store, first), "");
    EXPECT_EQ(DrawModelList(context, model.ModelList()).pixels, firstPicture.pixels);
}

}  // namespace
