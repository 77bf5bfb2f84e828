// The main window: its controls, its start with the built-in model, the model named on the command line, the
// error boxes and the mouse.
#include "SurfaceFormat.h"
#include "ViewerTestSupport.h"

#include <GL/gl.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QOpenGLContext>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

using namespace vorlan;

using namespace viewertest;
using testsupport::TempDir;

namespace {

class WindowTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeDialogs dialogs;
    std::string settings() const { return dir.file("viewer.ini"); }
};

TEST_F(WindowTest, StartsWithTheBuiltInModelOnTheDefaultBackground) {
    auto form = StartViewer(settings());
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan Model viewer");
    EXPECT_NE(form->StatusText().find(", version "), std::string::npos) << form->StatusText();
    EXPECT_GT(form->StatusText().size(), std::string(", version ").size());

    const QImage picture = Picture(*form);
    const qreal ratio = form->View->devicePixelRatioF();
    EXPECT_EQ(picture.size(), (form->View->size() * ratio));
    EXPECT_TRUE(SameColor(picture.pixel(1, 1), kDefaultBackground));
    EXPECT_TRUE(SameColor(picture.pixel(picture.width() - 2, picture.height() - 2), kDefaultBackground));
    // The model stands in the middle of the area and covers a good part of it.
    EXPECT_FALSE(SameColor(picture.pixel(picture.width() / 2, picture.height() / 2), kDefaultBackground));
    EXPECT_GT(ModelPixels(picture, kDefaultBackground), picture.width() * picture.height() / 50);
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(WindowTest, DrawingAreaHasTheSurfaceTheProgramAsksFor) {
    EXPECT_EQ(QSurfaceFormat::defaultFormat(), vorlan::ViewerSurfaceFormat()) << "the tests draw as the program";
    auto form = StartViewer(settings());
    ASSERT_NE(form->View->context(), nullptr);
    const QSurfaceFormat actual = form->View->context()->format();
    EXPECT_EQ(actual.redBufferSize(), 8);
    EXPECT_EQ(actual.greenBufferSize(), 8);
    EXPECT_EQ(actual.blueBufferSize(), 8);
    EXPECT_EQ(actual.alphaBufferSize(), 8);
    EXPECT_GE(actual.depthBufferSize(), 24);
    // Display lists and the fixed-function state need a compatibility context from GL 3.2 on.
    if (actual.version() >= qMakePair(3, 2)) {
        EXPECT_EQ(actual.profile(), QSurfaceFormat::CompatibilityProfile);
    }
}

TEST_F(WindowTest, ControlsCaptionsLayoutAndTabOrder) {
    auto form = StartViewer(settings());
    // The designed client area; with the designed panels the drawing area is 582 x 456 (viewport
    // (0, 25, 582, 456) of the client area), wider panels only where the font needs them.
    EXPECT_EQ(form->size(), QSize(742, 523));
    EXPECT_EQ(form->View->width(), 742 - form->P2->width());
    EXPECT_EQ(form->View->height(), 523 - form->P1->height() - form->Status->height());
    if (form->P2->width() == 160 && form->P1->height() == 42 && form->Status->height() == 25) {
        EXPECT_EQ(form->View->size(), QSize(582, 456));
    }

    struct Expected {
        const char* name;
        const char* caption;
        bool checked;
    };
    const Expected buttons[] = {{"Btn1", "Загрузить модель...", false},
                                {"Btn2", "Папка с моделями...", false},
                                {"Btn3", "Папка с текстурами...", false},
                                {"Btn4", "Цвет фона...", false},
                                {"Btn5", "О программе...", false}};
    for (const Expected& e : buttons) {
        auto* b = form->findChild<QPushButton*>(e.name);
        ASSERT_NE(b, nullptr) << e.name;
        EXPECT_EQ(Text(b->text()), e.caption);
        EXPECT_EQ(b->parentWidget(), form->P1);
    }
    const Expected boxes[] = {{"Points", "Точки", false},
                              {"Lines", "Линии", false},
                              {"Fills", "Заливка", true},
                              {"ViewPosition", "Вид снаружи", true},
                              {"RotateX", "Вращение по оси X", true},
                              {"RotateY", "Вращение по оси Y", true},
                              {"Lights", "\"Сияние\"", false},
                              {"UseTextures", "Текстурирование", false},
                              {"MaterialColor", "Исп. цвет материала", true},
                              {"Transp", "Прозрачность", false}};
    for (const Expected& e : boxes) {
        auto* b = form->findChild<QAbstractButton*>(e.name);
        ASSERT_NE(b, nullptr) << e.name;
        EXPECT_EQ(Text(b->text()), e.caption) << e.name;
        EXPECT_EQ(b->isChecked(), e.checked) << e.name;
    }
    EXPECT_EQ(Text(form->Box1->title()), "Отображение");
    EXPECT_TRUE(form->Box1->font().bold());
    EXPECT_FALSE(form->Points->font().bold());
    EXPECT_EQ(form->Points->parentWidget(), form->Box1);
    EXPECT_NE(form->findChild<QStatusBar*>("Status"), nullptr);
    EXPECT_NE(form->findChild<QListWidget*>("Files"), nullptr);

    // Layout: the top bar across, the right panel 160 wide, the drawing area in the rest, the About button at
    // the right edge; the file list grows with the window.
    EXPECT_GE(form->P1->height(), 42);
    EXPECT_EQ(form->P1->width(), form->width());
    EXPECT_GE(form->P2->width(), 160);
    for (QWidget* box : {static_cast<QWidget*>(form->MaterialColor), static_cast<QWidget*>(form->RotateX)})
        EXPECT_GE(box->width(), box->sizeHint().width()) << Text(box->objectName());  // captions not cut
    EXPECT_EQ(form->View->width(), form->width() - form->P2->width());
    EXPECT_EQ(form->P2->mapTo(form.get(), QPoint(0, 0)).y(), form->P1->height());
    EXPECT_GT(form->Btn5->mapTo(form.get(), QPoint(form->Btn5->width(), 0)).x(), form->width() - 16);
    const int listHeight = form->Files->height();
    form->resize(742, 673);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Files->height() != listHeight; }));
    EXPECT_EQ(form->Files->height(), listHeight + 150);

    // Tab order: the top bar, the group, the boxes, the list, and the material-colour box last.
    const std::vector<QWidget*> order = {
        form->Btn1,    form->Btn2,    form->Btn3,   form->Btn4,        form->Btn5,   form->Fills, form->ViewPosition,
        form->RotateX, form->RotateY, form->Lights, form->UseTextures, form->Transp, form->Files, form->MaterialColor};
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = order[i]->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus || !next->isVisible() ||
               (qobject_cast<QRadioButton*>(next) && !qobject_cast<QRadioButton*>(next)->isChecked()))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, order[i + 1]) << Text(order[i]->objectName()) << " -> " << Text(next->objectName());
    }

    // The radio buttons are one group.
    form->Points->click();
    EXPECT_TRUE(form->Points->isChecked());
    EXPECT_FALSE(form->Fills->isChecked());
}

TEST_F(WindowTest, LoadsTheModelOfParameterOneAtFirstActivationOnly) {
    const std::string folder = dir.file("my models");
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(Samples() + "/pyramid.bod", folder + "/pyramid.bod");
    // The registered command passes the file in double quotes; the quotes are stripped.
    auto form = StartViewer(settings(), {"\"" + folder + "/pyramid.bod\"", "ignored.bod"});
    EXPECT_TRUE(dialogs.Messages.empty());
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [pyramid.bod]");
    EXPECT_EQ(form->StatusText().rfind("Модель pyramid.bod загружена за ", 0), 0u) << form->StatusText();
    const QImage loaded = Picture(*form);

    // Another model replaces it; activating the window again does not bring the command-line model back.
    dialogs.OpenAnswers.push_back(Samples() + "/cube.bod");
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [cube.bod]");
    // Another window takes the activation, as a dialog or a message box does, and the form gets it back.
    QWidget other;
    other.resize(120, 80);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(form->isActiveWindow());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Work that the activation queued runs before anything queued after it.
    bool drained = false;
    QTimer::singleShot(0, form.get(), [&drained] { drained = true; });
    ASSERT_TRUE(QTest::qWaitFor([&drained] { return drained; }));
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [cube.bod]");
    EXPECT_GT(DifferingPixels(loaded, Picture(*form)), 100);
}

// Loads go into the drawing area's context. A window that has none (never shown here) refuses with the error
// box instead of loading into whatever context is current and reporting a model that is not drawn.
TEST_F(WindowTest, LoadsWithoutTheDrawingAreasContextAreRefused) {
    auto shown = StartViewer(settings());  // its context is current now
    TForm1 hidden(platform::CommandLine({"vorlan-viewer", Samples() + "/pyramid.bod"}), dir.file("hidden.ini"));
    ASSERT_FALSE(hidden.HasRenderContext());

    hidden.Guard([&hidden] { hidden.FormActivate(); });
    dialogs.OpenAnswers.push_back(Samples() + "/cube.bod");
    hidden.Btn1->click();
    ASSERT_EQ(dialogs.Messages.size(), 2u);
    for (const ShownMessage& message : dialogs.Messages) {
        EXPECT_EQ(message.Title, "Vorlan Model viewer");
        EXPECT_EQ(message.Text, "There is no OpenGL context to load the model into.");
    }
    EXPECT_EQ(Text(hidden.windowTitle()), "Vorlan Model viewer");
    EXPECT_EQ(hidden.StatusText(), "");
}

TEST_F(WindowTest, MissingFileOnTheCommandLineShowsTheErrorBox) {
    auto form = StartViewer(settings(), {dir.file("absent.bod")});
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Title, "Vorlan Model viewer");
    EXPECT_EQ(dialogs.Messages[0].Icon, MessageIcon::Error);
    EXPECT_NE(dialogs.Messages[0].Text.find(dir.file("absent.bod")), std::string::npos) << dialogs.Messages[0].Text;
    // The caption stays, the status bar says the load failed, and the window goes on working.
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan Model viewer");
    EXPECT_EQ(form->StatusText(), "Модель absent.bod не загружена");
    form->Points->click();
    EXPECT_EQ(dialogs.Messages.size(), 1u);
}

TEST_F(WindowTest, PackageThatDoesNotUnpackShowsTheReadError) {
    testsupport::WriteFile(dir.file("broken.pbd"), "this is no package at all");
    auto form = StartViewer(settings(), {dir.file("broken.pbd")});
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Title, "Ошибка!");
    EXPECT_EQ(dialogs.Messages[0].Text, "Ошибка чтения файла!");
    EXPECT_EQ(dialogs.Messages[0].Icon, MessageIcon::Error);
    // Nothing changed: the window keeps the caption of the model on show (the built-in one) and says so.
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan Model viewer");
    EXPECT_EQ(form->StatusText(), "Модель broken.pbd не загружена");
}

// A frame of a large model takes long: the drawing area draws only when what it shows changes. Time passing,
// moves of the mouse without a button, status texts, focus moving between the controls and the list draw
// nothing; a resize draws the new size once, a turn draws once.
TEST_F(WindowTest, DrawsOnlyWhenThePictureChanges) {
    auto form = StartViewer(settings(), {Samples() + "/house.bod"});
    QTest::qWait(300);
    const uint64_t start = form->View->FramesDrawn();
    QTest::qWait(300);
    MoveMouse(*form, 100, 100, Qt::NoButton);
    MoveMouse(*form, 150, 120, Qt::NoButton);
    form->ShowStatus("Модель house.bod загружена за 1 мс, и ещё немного текста");
    form->Files->setFocus();
    form->Btn1->setFocus();
    QTest::mouseMove(form->Files, QPoint(10, 10));
    QTest::qWait(300);
    EXPECT_EQ(form->View->FramesDrawn(), start);

    form->resize(form->width() + 20, form->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->View->FramesDrawn() > start; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(form->View->FramesDrawn(), start + 1);

    MoveMouse(*form, 200, 130, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->View->FramesDrawn() > start + 1; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(form->View->FramesDrawn(), start + 2);

    // A load draws its model once.
    dialogs.OpenAnswers.push_back(Samples() + "/cube.bod");
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    QTest::qWait(300);
    EXPECT_EQ(form->View->FramesDrawn(), start + 3);
}

// At a scale that leaves the screen too small for the designed size (2 on a 1280 x 1024 screen) the window
// opens within the screen's available area, status bar included; otherwise at its designed size.
TEST_F(WindowTest, OpensWithinTheScreen) {
    auto form = StartViewer(settings());
    const QRect available = form->screen()->availableGeometry();
    // A Wayland client is not told where its window stands, only its size: there the size must fit.
    const bool positioned = QGuiApplication::platformName() != "wayland";
    const QRect frame = positioned ? form->frameGeometry() : QRect(available.topLeft(), form->frameGeometry().size());
    EXPECT_TRUE(available.contains(frame))
        << frame.width() << "x" << frame.height() << " on " << available.width() << "x" << available.height();
    const QRect status(positioned ? form->Status->mapToGlobal(QPoint(0, 0))
                                  : available.topLeft() + form->Status->mapTo(form.get(), QPoint(0, 0)),
                       form->Status->size());
    EXPECT_TRUE(available.contains(status));
    // The buttons' captions still fit them.
    for (QPushButton* button : {form->Btn1, form->Btn2, form->Btn3, form->Btn4, form->Btn5})
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width()) << Text(button->text());
    if (available.width() >= 800 && available.height() >= 600) {
        EXPECT_EQ(form->size(), QSize(742, 523));
    }
    EXPECT_GT(form->View->width(), 0);
    EXPECT_GT(form->View->height(), 0);
}

TEST(ApplicationErrorText, EndsWithAFullStopUnlessTheLastCharacterIsAtMostADot) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Cannot open file x.bod", "Cannot open file x.bod."},
        {"Done!", "Done!"},
        {"(x)", "(x)"},
        {"end.", "end."},
        {"a-", "a-"},
        {"path/", "path/."},    // "/" comes after "."
        {"Ошибка", "Ошибка."},  // the last byte of a Cyrillic letter is above "."
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ApplicationErrorText(c.message), c.shown) << c.message;
}

TEST_F(WindowTest, LeftDragTurnsTheModelAndRightDragChangesTheDistance) {
    auto form = StartViewer(settings());
    const QImage before = Picture(*form);

    MoveMouse(*form, 200, 200, Qt::NoButton);
    MoveMouse(*form, 240, 220, Qt::LeftButton);
    const QImage turned = Picture(*form);
    EXPECT_GT(DifferingPixels(before, turned), 500);

    const float distance = form->Camera.ViewDistance;
    MoveMouse(*form, 240, 220, Qt::NoButton);
    MoveMouse(*form, 240, 260, Qt::RightButton);  // down: farther
    EXPECT_FLOAT_EQ(form->Camera.ViewDistance, distance + 4.0f);
    const QImage farther = Picture(*form);
    EXPECT_LT(ModelPixels(farther, kDefaultBackground), ModelPixels(turned, kDefaultBackground));
}

TEST_F(WindowTest, HandlerErrorsShowTheBoxAndTheWindowGoesOn) {
    auto form = StartViewer(settings());
    testsupport::WriteFile(dir.file("bad.bod"), "MATERIAL: 0; x; 1;\n");
    dialogs.OpenAnswers.push_back(dir.file("bad.bod"));
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Title, "Vorlan Model viewer");
    EXPECT_EQ(dialogs.Messages[0].Text, "'X' is not a valid integer value.\nФайл bad.bod, строка 1");
    // The load ended at the error: the built-in model and its caption stay, the status bar says so.
    EXPECT_EQ(form->StatusText(), "Модель bad.bod не загружена");
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan Model viewer");
    dialogs.OpenAnswers.push_back(Samples() + "/cube.bod");
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [cube.bod]");
}

TEST_F(WindowTest, AboutBox) {
    auto form = StartViewer(settings());
    form->Btn5->click();
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    const ShownMessage& box = dialogs.Messages[0];
    EXPECT_EQ(box.Title, "О программе");
    EXPECT_EQ(box.Icon, MessageIcon::Information);
    const QStringList lines = QString::fromStdString(box.Text).split(QStringLiteral("\r\n"));
    // The six lines of the program's own About box, then after an empty line the keys.
    ASSERT_GT(lines.size(), 7);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Vorlan Model viewer")) && lines[0].contains(QStringLiteral("1.2")));
    EXPECT_TRUE(lines[1].isEmpty());
    EXPECT_TRUE(lines[4].isEmpty());
    EXPECT_TRUE(lines[3].contains(QStringLiteral("Qt")) && lines[3].contains(QStringLiteral("zlib")));
    EXPECT_TRUE(lines[6].isEmpty());
    const QString keys = lines.mid(7).join(QLatin1Char(' '));
    for (const char* key :
         {"Ctrl+O", "F5", "Ctrl+S", "Home", "F11", "Page Up", "Page Down", "Ctrl+Q", "F \u2014", "1, 3, 7", "Ctrl",
          "5 \u2014", "E \u2014", "X \u2014", "G \u2014", "A \u2014", "Z \u2014", "F1", "Shift"})
        EXPECT_TRUE(keys.contains(QString::fromUtf8(key))) << key;
}

}  // namespace

namespace {

// Each window owns the model it shows, with texture names and a display list in its own context: two windows
// with textured models draw their own textures, and closing one frees only its own names.
TEST_F(WindowTest, TwoWindowsEachOwnTheirModelAndItsTextures) {
    TempDir otherDir;
    auto ini = [](const std::string& folder, const std::string& textures) {
        return "[Path]\nBODPath=" + folder + "/\nTexturePath=" + textures + "/\n[Config]\nTexture=On\n";
    };
    ASSERT_TRUE(testsupport::WriteFile(settings(), ini(Samples(), Samples())));
    ASSERT_TRUE(testsupport::WriteFile(otherDir.file("viewer.ini"), ini(Samples(), Samples())));

    auto first = StartViewer(settings(), {Samples() + "/cube.bod"});
    const QImage cubeAlone = Picture(*first);
    ASSERT_GT(ModelPixels(cubeAlone, kDefaultBackground), 1000);

    auto second = StartViewer(otherDir.file("viewer.ini"), {Samples() + "/house.bod"});
    const QImage house = Picture(*second);
    EXPECT_GT(DifferingPixels(cubeAlone, house), 1000);
    EXPECT_EQ(DifferingPixels(cubeAlone, Picture(*first)), 0) << "the second window changed the first's picture";

    // The first window's texture names are textures of its context, and stay so when the second one goes.
    std::vector<uint32_t> names;
    for (int32_t slot = 0; slot < kTextureSlotCount; ++slot)
        if (first->Model.Textures()[slot] != 0) names.push_back(first->Model.Textures()[slot]);
    ASSERT_FALSE(names.empty());
    auto liveTextures = [&] {
        first->View->makeCurrent();
        int live = 0;
        for (uint32_t name : names) live += glIsTexture(name) ? 1 : 0;
        return live;
    };
    const int liveBefore = liveTextures();
    EXPECT_GT(liveBefore, 0);
    second.reset();
    QApplication::processEvents();
    EXPECT_EQ(liveTextures(), liveBefore);
    EXPECT_EQ(DifferingPixels(cubeAlone, Picture(*first)), 0) << "closing the second window changed the first";
}

}  // namespace
