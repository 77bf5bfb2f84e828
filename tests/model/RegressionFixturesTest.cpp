// Files that once got through the loader wrongly, kept under tests/fixtures/regressions/ and named after the
// fault each one caught.
#include <gtest/gtest.h>

#include <string>

#include "BODLoader.h"
#include "TestSupport.h"

namespace {

std::string Regression(const std::string& name) { return testsupport::ReadFile(VORLAN_FIXTURES "/regressions/" + name); }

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

}  // namespace
