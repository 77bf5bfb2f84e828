// A read on a thread of its own, put in place afterwards: the same outcome as LoadBOD for every kind of file,
// and a cancel that stops the read and leaves the owner as it was.

#include "BackgroundRead.h"
#include "BODLoader.h"
#include "DevFormats.h"
#include "GLTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace vorlan;

namespace {

const std::string kFixtures = VORLAN_FIXTURES "/load/";

// What one load did: its result or the type, text and line of what it raised, and what the owner holds after.
struct Outcome {
    std::optional<bool> result;
    std::string errorType;
    std::string errorText;
    int64_t errorLine = 0;
    size_t faces = 0;
    size_t vertices = 0;
    std::string textureFolder;
    std::vector<uint8_t> picture;
    bool operator==(const Outcome&) const = default;
};

template <typename Load>
Outcome LoadAndLook(HeadlessContext& context, LoadedModel& model, Load load) {
    Outcome outcome;
    try {
        outcome.result = load();
    } catch (const ModelError& error) {
        outcome.errorType = typeid(error).name();
        outcome.errorText = error.what();
        outcome.errorLine = error.LineNumber();
    }
    outcome.faces = model.Store().Faces.size();
    outcome.vertices = model.Store().Vertices.size();
    outcome.textureFolder = model.Store().TextureFolder;
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-8, 8, -8, 8, -8, 8);
    glCallList(model.ModelList());
    glFinish();
    outcome.picture = context.readPixels();
    return outcome;
}

TEST(BackgroundRead, EveryOutcomeIsThatOfLoadBOD) {
    HeadlessContext context(32, 32);
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.file("broken.pbd"), "no package"));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("packed.pbd"),
                                       devformats::PackPBD(testsupport::ReadFile(kFixtures + "textured-left.bod"))));
    const std::string files[] = {kFixtures + "textured-left.bod", dir.file("packed.pbd"),
                                 kFixtures + "version-line.bod",  dir.file("broken.pbd"),
                                 kFixtures + "bad-number.bod",    dir.file("missing.bod"),
                                 kFixtures + "empty.bod"};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // Each owner starts from the same model, so that what a failure keeps shows too.
        LoadedModel direct, background;
        ASSERT_TRUE(direct.LoadBOD(kFixtures + "plain-right.bod", "/previous/"));
        ASSERT_TRUE(background.LoadBOD(kFixtures + "plain-right.bod", "/previous/"));

        const Outcome expected = LoadAndLook(context, direct, [&] { return direct.LoadBOD(file, "/tex/"); });
        std::atomic<bool> finishedElsewhere = false;
        const auto installThread = std::this_thread::get_id();
        const Outcome actual = LoadAndLook(context, background, [&] {
            ReadRequest request = ReadRequest::For(background, file, "/tex/");
            request.Finished = [&] { finishedElsewhere = std::this_thread::get_id() != installThread; };
            BackgroundRead read(std::move(request));
            const bool result = read.InstallInto(background);
            EXPECT_TRUE(read.Finished());
            return result;
        });
        EXPECT_TRUE(finishedElsewhere);
        EXPECT_EQ(actual, expected) << "result " << actual.result.value_or(-1) << " / " << expected.result.value_or(-1)
                                    << ", error '" << actual.errorText << "' / '" << expected.errorText << "'";
    }
}

// Reports how far the read got: all of the file's bytes once it has ended.
TEST(BackgroundRead, ReportsTheBytesRead) {
    testsupport::TempDir dir;
    const std::string text = testsupport::ReadFile(kFixtures + "textured-left.bod");
    ASSERT_TRUE(testsupport::WriteFile(dir.file("packed.pbd"), devformats::PackPBD(text)));
    for (const std::string& file : {kFixtures + "textured-left.bod", dir.file("packed.pbd")}) {
        LoadedModel model;
        BackgroundRead read(ReadRequest::For(model, file, "/tex/"));
        read.Wait();
        EXPECT_EQ(read.BytesTotal(), text.size()) << file;
        EXPECT_EQ(read.BytesDone(), read.BytesTotal()) << file;
    }
}

// A cancel while a texture is being read stops the read before the next one; one that comes after the read
// has ended still keeps it from being put in place. Either way the owner keeps its model.
TEST(BackgroundRead, CancelStopsTheReadAndKeepsTheModel) {
    HeadlessContext context(32, 32);
    for (bool cancelAfterTheEnd : {false, true}) {
        SCOPED_TRACE(cancelAfterTheEnd);
        LoadedModel model;
        ASSERT_TRUE(model.LoadBOD(kFixtures + "plain-right.bod", "/previous/"));
        const std::vector<uint32_t> slot0 = {model.Textures()[0]};

        std::atomic<bool> inSeven = false;
        std::vector<std::string> asked;
        std::atomic<BackgroundRead*> running = nullptr;
        model.SetTextureWatch([&](const std::string& name, int32_t) {
            asked.push_back(name);
            if (name == "/tex/7.jpg" && !cancelAfterTheEnd) {
                inSeven = true;
                while (!running.load() || !running.load()->Cancelled()) std::this_thread::yield();
            }
        });
        BackgroundRead read(ReadRequest::For(model, kFixtures + "textured-left.bod", "/tex/"));
        running = &read;
        if (cancelAfterTheEnd) {
            read.Wait();
        } else {
            while (!inSeven) std::this_thread::yield();
        }
        read.Cancel();
        EXPECT_THROW(read.InstallInto(model), LoadCancelled);
        const std::vector<std::string> expected =
            cancelAfterTheEnd ? std::vector<std::string>{"/tex/10.jpg", "/tex/11.jpg", "/tex/7.jpg", "/tex/5.jpg"}
                              : std::vector<std::string>{"/tex/10.jpg", "/tex/11.jpg", "/tex/7.jpg"};
        EXPECT_EQ(asked, expected);
        EXPECT_EQ(model.Store().TextureFolder, "/previous/");
        EXPECT_EQ(model.Store().Faces.size(), 2u);
        EXPECT_EQ(std::vector<uint32_t>{model.Textures()[0]}, slot0);
        EXPECT_TRUE(glIsTexture(model.Textures()[0]));
    }
}

}  // namespace
