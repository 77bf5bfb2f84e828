// The settings file: the first run's file, values applied at start, and options found again after a restart.
#include "ViewerTestSupport.h"

#include <QCheckBox>
#include <QPointer>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace vorlan;

using namespace viewertest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeDialogs dialogs;
    std::string settings() const { return dir.file("viewer.ini"); }
};

TEST_F(SettingsTest, FirstRunWritesEveryKeyWithItsDefault) {
    StartViewer(settings()).reset();
    EXPECT_EQ(ReadFile(settings()),
              "[Path]\n"
              "BODPath=\n"
              "TexturePath=\n"
              "[Config]\n"
              "BackgroundColor=12550272\n"
              "ModelType=Fill\n"
              "Light=Off\n"
              "Texture=Off\n"
              "MaterialColor=On\n"
              "RotateX=On\n"
              "RotateY=On\n"
              "Transparency=Off\n"
              "ViewPosition=External\n");
}

// How values of the file set the controls, and what is written back at exit.
TEST_F(SettingsTest, ValuesSetTheControlsExactlyAndWithCase) {
    struct Case {
        const char* key;
        const char* value;
        const char* control;
        bool checked;
        const char* written;
    };
    const Case cases[] = {
        {"Light", "On", "Lights", true, "On"},
        {"Light", "  On\t", "Lights", true, "On"},  // trimmed before the comparison
        {"Light", "on", "Lights", false, "on"},     // no change of the box: kept as read
        {"Light", "off", "Lights", false, "off"},
        {"MaterialColor", "off", "MaterialColor", false, "Off"},  // unchecks the box: its handler's form
        {"MaterialColor", "On", "MaterialColor", true, "On"},
        {"Texture", "On", "UseTextures", true, "On"},
        {"Transparency", "ON", "Transp", false, "ON"},
        {"Transparency", "On", "Transp", true, "On"},
        {"RotateX", "Yes", "RotateX", false, "Yes"},  // no handler: kept as read
        {"RotateY", "Off", "RotateY", false, "Off"},
        {"ViewPosition", "Internal", "ViewPosition", false, "Internal"},
        {"ViewPosition", "Outside", "ViewPosition", false, "Internal"},  // any other text: the inside view
        {"ModelType", "Points", "Points", true, "Points"},
        {"ModelType", "Lines", "Lines", true, "Lines"},
        {"ModelType", "fill", "Fills", false, "fill"},  // matches none: no radio button on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        WriteFile(settings(), std::string("[Config]\n") + c.key + "=" + c.value + "\n");
        {
            auto form = StartViewer(settings());
            auto* control = form->findChild<QAbstractButton*>(c.control);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->isChecked(), c.checked);
            if (std::string(c.key) == "ModelType" && !c.checked) {
                EXPECT_FALSE(form->Points->isChecked() || form->Lines->isChecked() || form->Fills->isChecked());
            }
        }
        const platform::IniFile written = platform::IniFile::Load(settings());
        EXPECT_EQ(written.ReadString("Config", c.key, "(missing)"), c.written);
    }
}

// Every row of the option table: the state other than the default, read from its key, shows in its control, and
// goes back into the file as it was.
TEST_F(SettingsTest, EveryOptionOfTheTableRoundTripsThroughTheFile) {
    struct Row {
        std::string section, key, value, control;  // control: "" for an option without one
        bool checked;
    };
    std::vector<Row> rows;
    for (const SwitchOption& option : kSwitchOptions)
        rows.push_back({option.Section, option.Key, option.Text(!option.Default), option.Control ? option.Control : "",
                        !option.Default});
    for (const DrawingMode& mode : kDrawingModes)
        rows.push_back({kDrawingModeSection, kDrawingModeKey, mode.Text, mode.Control, true});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key + "=" + row.value);
        WriteFile(settings(), "[" + row.section + "]\n" + row.key + "=" + row.value + "\n");
        {
            auto form = StartViewer(settings());
            if (!row.control.empty()) {
                auto* control = form->findChild<QAbstractButton*>(QString::fromStdString(row.control));
                ASSERT_NE(control, nullptr);
                EXPECT_EQ(control->isChecked(), row.checked);
            }
        }
        EXPECT_EQ(platform::IniFile::Load(settings()).ReadString(row.section, row.key, "(missing)"), row.value);
    }
}

TEST_F(SettingsTest, FoldersAndColourComeBackAsTheyWere) {
    WriteFile(settings(),
              "[Other]\nKeep=1\n[Path]\nBODPath=/models/\nTexturePath=/textures/\n[Config]\nBackgroundColor=-5\n");
    auto form = StartViewer(settings());
    EXPECT_EQ(form->Settings.BODPath, "/models/");
    EXPECT_EQ(form->Settings.BackgroundColor, -5);
    form.reset();
    const std::string text = ReadFile(settings());
    EXPECT_EQ(text.rfind("[Other]\nKeep=1\n[Path]\nBODPath=/models/\nTexturePath=/textures/\n[Config]\n"
                         "BackgroundColor=-5\nModelType=Fill\n",
                         0),
              0u)
        << text;
}

TEST_F(SettingsTest, BackgroundColourOfTheFileIsTheClearColour) {
    WriteFile(settings(), "[Config]\nBackgroundColor=255\n");  // pure red
    auto form = StartViewer(settings());
    EXPECT_TRUE(SameColor(Picture(*form).pixel(1, 1), qRgb(255, 0, 0)));
    // The colour button takes the dialog's colour at once.
    dialogs.ColorAnswer = 0xFF0000;  // blue
    form->Btn4->click();
    EXPECT_TRUE(SameColor(Picture(*form).pixel(1, 1), qRgb(0, 0, 255)));
    EXPECT_EQ(form->Settings.BackgroundColor, 0xFF0000);
    dialogs.ColorAnswer.reset();  // cancelled: the colour stays
    form->Btn4->click();
    EXPECT_EQ(form->Settings.BackgroundColor, 0xFF0000);
}

// Options changed with the mouse change the picture at once and are there again after a restart.
TEST_F(SettingsTest, RestartFindsTheOptionsAsTheyWereLeft) {
    WriteFile(settings(), "[Path]\nTexturePath=" + Samples() + "/\n");
    {
        QPointer<TForm1> form = StartViewer(settings(), {Samples() + "/house.bod"}).release();
        ASSERT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [house.bod]");
        QImage last = Picture(*form);
        for (QAbstractButton* control :
             std::vector<QAbstractButton*>{form->UseTextures, form->Transp, form->Lights, form->Lines, form->Points}) {
            QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(6, control->height() / 2));
            ASSERT_TRUE(control->isChecked()) << Text(control->objectName());
            const QImage now = Picture(*form);
            EXPECT_GT(DifferingPixels(last, now), 50) << Text(control->objectName());
            last = now;
        }
        QTest::mouseClick(form->RotateX, Qt::LeftButton, {}, QPoint(6, form->RotateX->height() / 2));
        ASSERT_FALSE(form->RotateX->isChecked());
        // Closing the window frees it, which writes the settings.
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(form.isNull());
    }
    const platform::IniFile written = platform::IniFile::Load(settings());
    EXPECT_EQ(written.ReadString("Config", "ModelType", ""), "Points");
    EXPECT_EQ(written.ReadString("Config", "Texture", ""), "On");
    EXPECT_EQ(written.ReadString("Config", "Light", ""), "On");
    EXPECT_EQ(written.ReadString("Config", "Transparency", ""), "On");
    EXPECT_EQ(written.ReadString("Config", "RotateX", ""), "On");  // the box has no handler: not saved

    auto form = StartViewer(settings());
    EXPECT_TRUE(form->Points->isChecked());
    EXPECT_FALSE(form->Fills->isChecked());
    EXPECT_TRUE(form->UseTextures->isChecked());
    EXPECT_TRUE(form->Lights->isChecked());
    EXPECT_TRUE(form->Transp->isChecked());
    EXPECT_TRUE(form->RotateX->isChecked());
    // Points: the built-in model is drawn as scattered dots, far fewer pixels than filled.
    WriteFile(dir.file("fill.ini"), "");
    auto filled = StartViewer(dir.file("fill.ini"));
    EXPECT_LT(ModelPixels(Picture(*form), kDefaultBackground) * 3, ModelPixels(Picture(*filled), kDefaultBackground));
}

TEST_F(SettingsTest, InsideViewFromTheFile) {
    WriteFile(settings(), "[Config]\nViewPosition=Internal\n");
    auto inside = StartViewer(settings());
    auto outside = StartViewer(dir.file("outside.ini"));
    EXPECT_FALSE(inside->ViewPosition->isChecked());
    EXPECT_GT(DifferingPixels(Picture(*inside), Picture(*outside)), 1000);
    // In the inside view a right drag does nothing.
    MoveMouse(*inside, 100, 100, Qt::NoButton);
    MoveMouse(*inside, 100, 150, Qt::RightButton);
    EXPECT_FLOAT_EQ(inside->Camera.ViewDistance, 20.0f);
}

// A settings file its owner made read-only stays as it is, and the viewer says so in one line.
TEST_F(SettingsTest, ReadOnlyFileIsLeftAloneWithOneLine) {
    const std::string text = "[Config]\nLight=On\n";
    ASSERT_TRUE(WriteFile(settings(), text));
    ASSERT_EQ(chmod(settings().c_str(), 0444), 0);
    auto form = StartViewer(settings());
    form->Lights->setChecked(false);  // a change that a save would write
    ::testing::internal::CaptureStderr();
    form.reset();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(settings()), text);
    const std::string line = "vorlan-viewer: the settings are not saved: " + settings() + ": it is read-only";
    EXPECT_NE(errors.find(line), std::string::npos) << errors;
    EXPECT_EQ(errors.find(line), errors.rfind("vorlan-viewer:")) << "more than one line: " << errors;
}

TEST_F(SettingsTest, SettingsInAConfigurationFolderThatDoesNotExistYetAreWritten) {
    const std::string path = dir.file("config/vorlan-viewer/vorlan-viewer.ini");
    StartViewer(path).reset();
    EXPECT_EQ(platform::IniFile::Load(path).ReadString("Config", "ViewPosition", ""), "External");
}

}  // namespace
