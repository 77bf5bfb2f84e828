// What the window tells and remembers about the models it shows: the statistics field, reloading when the files
// change, recent files, the line of a load error, the order of the list, and points and lines at any scale.
#include "DevFormats.h"
#include "ErrorContext.h"
#include "ModelStatistics.h"
#include "ViewerTestSupport.h"
#include "WindowComforts.h"

#include <QLabel>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>

using namespace vorlan;
using namespace viewertest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace fs = std::filesystem;

namespace {

class ModelComfortsTest : public ::testing::Test {
protected:
    TempDir dir;
    TempDir models;
    FakeDialogs dialogs;
    std::string settings() const { return dir.file("viewer.ini"); }
};

std::string Statistics(TForm1& form) { return Text(form.Comforts->StatisticsField()->text()); }

TEST(ModelStatistics, TextGroupsTheDigitsInThrees) {
    const struct {
        uint64_t value;
        const char* text;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1 000"}, {500556, "500 556"}, {1001112, "1 001 112"}};
    for (const auto& c : cases) EXPECT_EQ(vorlan::viewer::GroupDigits(c.value), c.text);
    EXPECT_EQ(vorlan::viewer::StatisticsText({1001112, 500556, 4, 5, 3}),
              "Треугольников: 1 001 112 · вершин: 500 556 · материалов: 4 · текстур: 3 из 5");
}

TEST_F(ModelComfortsTest, StatisticsFieldCountsTheModelOnShow) {
    TempDir noTextures;
    fs::copy_file(Samples() + "/pyramid.bod", models.file("pyramid.bod"));
    // Of the textures the pyramid names (20, 21, 23, 24 by its materials, 22 by its ground), 21 and 22 are here.
    for (const char* texture : {"21.jpg", "22.jpg"}) fs::copy_file(Samples() + "/" + texture, models.file(texture));
    WriteFile(settings(), "[Path]\nTexturePath=" + models.path() + "/\n");
    auto form = StartViewer(settings());
    EXPECT_EQ(Statistics(*form), "Треугольников: 36 · вершин: 34 · материалов: 1 · текстур: 0 из 0");

    // At the right of the status bar, beside the load report.
    QLabel* field = form->Comforts->StatisticsField();
    EXPECT_EQ(field->parentWidget(), form->Status);
    EXPECT_TRUE(field->isVisible());
    EXPECT_GT(field->mapTo(form->Status, QPoint(field->width(), 0)).x(), form->Status->width() - 30);

    dialogs.OpenAnswers.push_back(models.file("pyramid.bod"));
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    EXPECT_EQ(form->StatusText().rfind("Модель pyramid.bod загружена за ", 0), 0u);
    EXPECT_EQ(Statistics(*form), "Треугольников: 18 · вершин: 17 · материалов: 4 · текстур: 2 из 5");

    // A model refused for its version line draws nothing, and the field says so.
    dialogs.OpenAnswers.push_back(std::string(VORLAN_FIXTURES) + "/load/version-line.bod");
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    EXPECT_EQ(Statistics(*form), "Треугольников: 0 · вершин: 3 · материалов: 1 · текстур: 0 из 1");
}

TEST_F(ModelComfortsTest, ModelReloadsByItselfWhenItsFilesChangeKeepingCameraAndOptions) {
    const std::string model = models.file("m.bod");
    fs::copy_file(Samples() + "/pyramid.bod", model);
    for (const char* texture : {"20.jpg", "21.jpg", "23.jpg", "24.jpg"})
        fs::copy_file(Samples() + "/" + texture, models.file(texture));
    WriteFile(settings(), "[Path]\nTexturePath=" + models.path() + "/\n[Config]\nTexture=On\n");
    auto form = StartViewer(settings(), {model});
    const std::string pyramid = "Треугольников: 18 · вершин: 17 · материалов: 4 · текстур: 4 из 5";
    const std::string cube = "Треугольников: 14 · вершин: 12 · материалов: 3 · текстур: 0 из 3";
    ASSERT_EQ(Statistics(*form), pyramid);
    MoveMouse(*form, 100, 100, Qt::NoButton);
    MoveMouse(*form, 140, 90, Qt::LeftButton);
    form->Lines->setChecked(true);
    const CameraState camera = form->Camera;
    auto reloadedAs = [&](const std::string& statistics) {
        return QTest::qWaitFor([&] { return Statistics(*form) == statistics; }, 5000);
    };

    // Written in place, as a plain editor saves.
    WriteFile(model, ReadFile(Samples() + "/cube.bod"));
    EXPECT_TRUE(reloadedAs(cube)) << Statistics(*form);
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [m.bod]");

    // Written beside and renamed into place, twice: the watch follows the name to the new file each time.
    for (const auto& [source, statistics] :
         std::vector<std::pair<std::string, std::string>>{{"/pyramid.bod", pyramid}, {"/cube.bod", cube}}) {
        WriteFile(model + ".new", ReadFile(Samples() + source));
        fs::rename(model + ".new", model);
        EXPECT_TRUE(reloadedAs(statistics)) << source << ": " << Statistics(*form);
    }

    // A texture file of the model: here one that was missing comes.
    WriteFile(model, ReadFile(Samples() + "/pyramid.bod"));
    ASSERT_TRUE(reloadedAs(pyramid));
    const QImage grey = Picture(*form);
    WriteFile(models.file("22.jpg"), devformats::EncodeJPEG({255, 0, 0}, 1, 1));
    EXPECT_TRUE(reloadedAs("Треугольников: 18 · вершин: 17 · материалов: 4 · текстур: 5 из 5"));
    EXPECT_GT(DifferingPixels(grey, Picture(*form)), 0);

    EXPECT_EQ(form->Camera.EyeDir.X, camera.EyeDir.X);
    EXPECT_EQ(form->Camera.ViewDistance, camera.ViewDistance);
    EXPECT_TRUE(form->Lines->isChecked());
    EXPECT_TRUE(dialogs.Messages.empty());

    // A model file that goes away is waited for, not reported.
    fs::remove(model);
    QTest::qWait(vorlan::viewer::ModelWatcher::kSettleMilliseconds * 3);
    EXPECT_TRUE(dialogs.Messages.empty());
    WriteFile(model, ReadFile(Samples() + "/cube.bod"));
    EXPECT_TRUE(reloadedAs(cube));
}

TEST_F(ModelComfortsTest, RecentFilesAreRememberedAndOfferedInTheOpenDialog) {
    TempDir other;
    WriteFile(settings(), "[Other]\nKeep=1\n[Recent]\nFile1=/gone/old.bod\nFile2=\nFile3=/gone/old.bod\n");
    std::vector<std::string> files;
    for (int i = 0; i < 11; ++i) {
        files.push_back((i < 6 ? models : other).file("m" + std::to_string(i) + ".bod"));
        fs::copy_file(Samples() + "/cube.bod", files.back());
    }
    {
        auto form = StartViewer(settings());
        form->Btn1->click();
        ASSERT_TRUE(WaitForLoad(*form));
        ASSERT_EQ(dialogs.OpenRequests.size(), 1u);
        EXPECT_EQ(dialogs.OpenRequests[0].Places, (std::vector<std::string>{"/gone/"}));
        for (const std::string& file : files) {
            dialogs.OpenAnswers.push_back(file);
            form->Btn1->click();
            ASSERT_TRUE(WaitForLoad(*form));
        }
        // A model that does not load is not a recent one.
        dialogs.OpenAnswers.push_back(std::string(VORLAN_FIXTURES) + "/load/version-line.bod");
        form->Btn1->click();
        ASSERT_TRUE(WaitForLoad(*form));
        EXPECT_EQ(dialogs.Messages.size(), 1u);
        form->Btn1->click();
        ASSERT_TRUE(WaitForLoad(*form));
        EXPECT_EQ(dialogs.OpenRequests.back().Places,
                  (std::vector<std::string>{other.path() + "/", models.path() + "/"}));
    }
    // The ten latest, the latest first; the other sections as they were.
    std::string expected = "[Other]\nKeep=1\n[Recent]\n";
    for (int i = 0; i < 10; ++i) expected += "File" + std::to_string(i + 1) + "=" + files[size_t(10 - i)] + "\n";
    const std::string written = ReadFile(settings());
    EXPECT_EQ(written.substr(0, expected.size()), expected);
    EXPECT_NE(written.find("[Config]\n"), std::string::npos);

    // The next run offers them again.
    auto form = StartViewer(settings());
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    EXPECT_EQ(dialogs.OpenRequests.back().Places, (std::vector<std::string>{other.path() + "/", models.path() + "/"}));
    EXPECT_EQ(form->Comforts->Recent().Files().front(), files.back());
    // The model-folder and texture-folder dialogs offer the same folders.
    form->Btn2->click();
    form->Btn3->click();
    ASSERT_EQ(dialogs.FolderRequests.size(), 2u);
    for (const TOpenSave& request : dialogs.FolderRequests)
        EXPECT_EQ(request.Places, (std::vector<std::string>{other.path() + "/", models.path() + "/"}));
}

TEST(ErrorContext, TheBoxKeepsTheTextAndAddsTheFileAndTheLine) {
    using vorlan::viewer::ErrorBoxText;
    using vorlan::viewer::ModelLineError;
    using vorlan::viewer::WithLineContext;
    const ModelLineError fromLine(ConversionError("'X' is not a valid integer value"), "/models/house.bod", 12);
    EXPECT_EQ(ErrorBoxText(fromLine), "'X' is not a valid integer value.\nФайл house.bod, строка 12");
    EXPECT_EQ(ErrorBoxText(FileOpenError("Cannot open file /m/a.bod")), "Cannot open file /m/a.bod.");
    // An error that names no line leaves a load as it was raised.
    EXPECT_THROW(WithLineContext("a.bod", []() -> bool { throw FileOpenError("Cannot open file a.bod"); }),
                 FileOpenError);
}

TEST_F(ModelComfortsTest, ErrorBoxOfABadNumberNamesTheFileAndTheLine) {
    auto form = StartViewer(settings());
    dialogs.OpenAnswers.push_back(std::string(VORLAN_FIXTURES) + "/load/bad-number.bod");
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Title, "Vorlan Model viewer");
    // The error's own text as before, and under it where it came from: line 10 holds the bad number.
    EXPECT_EQ(dialogs.Messages[0].Text, "'X' is not a valid integer value.\nФайл bad-number.bod, строка 10");
    // An error from no line keeps the box as it was.
    dialogs.OpenAnswers.push_back(dir.file("absent.bod"));
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    ASSERT_EQ(dialogs.Messages.size(), 2u);
    EXPECT_EQ(dialogs.Messages[1].Text, "Cannot open file " + dir.file("absent.bod") + ".");
}

TEST_F(ModelComfortsTest, ListSortsNamesTheRussianWay) {
    for (const char* name : {"Ель.bod", "Ёлка.bod", "Жук.pbd", "елка.bod", "Дом.bod", "ёж.bod", "Ад.bod"})
        WriteFile(models.file(name), "x");
    WriteFile(settings(), "[Path]\nBODPath=" + models.path() + "/\n");
    auto form = StartViewer(settings());
    std::vector<std::string> listed;
    listed.reserve(static_cast<size_t>(form->Files->count()));
    for (int i = 0; i < form->Files->count(); ++i) listed.push_back(Text(form->Files->item(i)->text()));
    // Ё is Е for the order, case counts only between names that are otherwise the same.
    EXPECT_EQ(listed,
              (std::vector<std::string>{"Ад.bod", "Дом.bod", "ёж.bod", "елка.bod", "Ёлка.bod", "Ель.bod", "Жук.pbd"}));
}

// Run a second time at a scale of 2 (test_viewer_hidpi): points and lines are as many device pixels wide as the
// screen's pixel ratio.
TEST_F(ModelComfortsTest, PointsAndLinesScaleWithThePixelRatio) {
    auto form = StartViewer(settings());
    form->Lines->setChecked(true);
    const QImage lines = Picture(*form);
    const qreal ratio = form->View->devicePixelRatioF();
    EXPECT_EQ(lines.size(), form->View->size() * ratio);
    form->View->makeCurrent();
    GLfloat pointSize = 0, lineWidth = 0;
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    form->View->doneCurrent();
    EXPECT_FLOAT_EQ(pointSize, float(ratio));
    EXPECT_FLOAT_EQ(lineWidth, float(ratio));
    if (const char* expectedRatio = std::getenv("VORLAN_EXPECTED_PIXEL_RATIO")) {
        EXPECT_EQ(ratio, std::strtod(expectedRatio, nullptr));
    }
}

}  // namespace
