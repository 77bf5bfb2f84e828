// Files that once got through the loader wrongly, kept under tests/fixtures/regressions/ and named after the
// fault each one caught.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "BODLoader.h"
#include "GLTestSupport.h"
#include "TestSupport.h"

using namespace vorlan;

namespace {

std::string RegressionPath(const std::string& name) { return VORLAN_FIXTURES "/regressions/" + name; }
std::string Regression(const std::string& name) { return testsupport::ReadFile(RegressionPath(name)); }

// A damaged JPEG whose decoder first warns and then gives up came back as a picture with its rows unwritten
// (transparent black); a picture that is only cut short still decodes, its missing part filled in.
TEST(RegressionFixtures, TextureDecoderTellsAFatalErrorFromAWarning) {
    EXPECT_THROW(DecodeTexturePicture(Regression("fatal-error-after-warning.jpg"), "damaged.jpg"), TextureError);

    const std::string whole = testsupport::ReadFile(VORLAN_SAMPLES "/10.jpg");
    ASSERT_GT(whole.size(), 1000u);
    const TexturePicture cut = DecodeTexturePicture(whole.substr(0, whole.size() * 3 / 4), "cut.jpg");
    ASSERT_GT(cut.Width, 0);
    for (size_t i = 3; i < cut.Pixels.size(); i += 4) ASSERT_EQ(cut.Pixels[i], 255) << "pixel " << i / 4;
}

// Texture objects alive in the current context, among the names handed out so far.
int LiveTextures(GLuint highestName) {
    int count = 0;
    for (GLuint name = 1; name <= highestName; ++name) count += glIsTexture(name) ? 1 : 0;
    return count;
}

// A load that raises keeps the display list of the model before. When such a load deleted that list's texture
// names, every draw of the list made them textures again and nothing ever deleted them: a session that met
// broken files gathered texture objects without end.
class StaleListTest : public testsupport::GLTest {};

TEST_F(StaleListTest, TexturesThatAStaleListRevivesGoAtTheNextLoad) {
    LoadedModel model;
    const std::string good = VORLAN_FIXTURES "/load/textured-left.bod";
    GLuint highest = 0;
    auto loadGood = [&] {
        ASSERT_TRUE(model.LoadBOD(good, "/no/textures/"));
        for (int32_t slot = 0; slot < kTextureSlotCount; ++slot) highest = std::max(highest, model.Textures()[slot]);
    };
    loadGood();
    const int afterGoodLoad = LiveTextures(highest);
    ASSERT_GT(afterGoodLoad, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_THROW(model.LoadBOD(RegressionPath("error-after-textures-stale-list-revives-them.bod"), "/no/"),
                     ConversionError);
        glCallList(model.ModelList());
        glFinish();
        loadGood();
    }
    EXPECT_EQ(LiveTextures(highest), afterGoodLoad);
}

}  // namespace
