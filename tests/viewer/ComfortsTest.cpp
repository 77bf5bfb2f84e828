// What the window offers beyond its designed controls: drops, the wheel, the keys, full screen and saving the
// picture.
#include "ViewerTestSupport.h"
#include "WindowComforts.h"

#include <QLabel>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace vorlan;
using namespace viewertest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace fs = std::filesystem;

namespace {

class ComfortsTest : public ::testing::Test {
protected:
    TempDir dir;
    TempDir models;
    FakeDialogs dialogs;
    std::string settings() const { return dir.file("viewer.ini"); }
};

// A drag over the drawing area and a drop there. The drawing area takes no drops itself, so the window system
// hands them to the first widget up from it that does: the window.
bool DropOnView(TForm1& form, const QList<QUrl>& urls) {
    EXPECT_FALSE(form.View->acceptDrops() || form.View->parentWidget()->acceptDrops());
    EXPECT_TRUE(form.acceptDrops());
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = form.View->mapTo(&form, form.View->rect().center());
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(&form, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(false);
    QApplication::sendEvent(&form, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(&form, &drop);
    return drop.isAccepted();
}

QUrl LocalUrl(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

// A turn of the wheel over the drawing area: angle in eighths of a degree (120 a notch), or the pixels of a
// touchpad's smooth scrolling; positive is away from the user.
void Wheel(TForm1& form, int angle, int pixels = 0) {
    const QPointF at(form.View->width() / 2.0, form.View->height() / 2.0);
    QWheelEvent event(at, form.View->mapToGlobal(at), QPoint(0, pixels), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.View, &event);
}

// A key pressed with the focus on `focus`, through the window's shortcuts as a real key press goes.
// Presses a key with the focus on `focus`, and waits for a load that the key started to end.
void Press(QWidget* focus, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    focus->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([focus] { return focus->hasFocus(); }, 2000));
    QTest::keyClick(focus, key, modifiers);
    if (auto* form = qobject_cast<TForm1*>(focus->window())) {
        EXPECT_TRUE(WaitForLoad(*form));
    }
}

// Keys reach a window only once it is active; a compositor without a seat (the Wayland run) never activates one
// and has no keyboard to press.
bool KeysReach(TForm1& form) { return form.isActiveWindow(); }
constexpr const char* kNoKeyboard = "the window never gets the keyboard here (a compositor without a seat)";

bool SameCamera(const CameraState& a, const CameraState& b) {
    return a.EyeDir.X == b.EyeDir.X && a.EyeDir.Y == b.EyeDir.Y && a.EyeDir.Z == b.EyeDir.Z && a.UpDir.X == b.UpDir.X &&
           a.UpDir.Y == b.UpDir.Y && a.UpDir.Z == b.UpDir.Z && a.ViewDistance == b.ViewDistance;
}

// The box around the pixels that are not the background.
QRect ModelBounds(const QImage& image, QRgb background) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!SameColor(image.pixel(x, y), background)) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST_F(ComfortsTest, DroppedModelLoadsAndDroppedFolderFillsTheList) {
    fs::copy_file(Samples() + "/cube.bod", models.file("Куб.BOD"));
    fs::copy_file(Samples() + "/pyramid.bod", models.file("a.bod"));
    WriteFile(models.file("notes.txt"), "x");
    auto form = StartViewer(settings());

    // A model file, its extension in any case: loaded as if chosen in the open dialog.
    ASSERT_TRUE(DropOnView(*form, {LocalUrl(models.file("Куб.BOD"))}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(form->windowTitle()) == "Vorlan model viewer - [Куб.BOD]"; }));
    EXPECT_EQ(form->ModelDialog.FileName, models.file("Куб.BOD"));
    EXPECT_EQ(form->Files->count(), 0);  // the model folder stays

    // A folder: the model folder, as chosen with its button.
    ASSERT_TRUE(DropOnView(*form, {LocalUrl(models.path())}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Files->count() == 2; }));
    EXPECT_EQ(form->Settings.BODPath, models.path() + "/");
    EXPECT_EQ(form->StatusText(), "Найдено 2 модели");

    // Anything else is refused at the drag already, and nothing changes.
    const QList<QUrl> refused[] = {
        {LocalUrl(models.file("notes.txt"))},
        {LocalUrl(models.file("a.bod")), LocalUrl(models.file("Куб.BOD"))},
        {LocalUrl(models.file("gone.bod"))},
        {QUrl(QStringLiteral("https://example.org/a.bod"))},
        {},
    };
    for (const QList<QUrl>& urls : refused) {
        EXPECT_FALSE(DropOnView(*form, urls)) << Text(urls.value(0).toString());
        QTest::qWait(20);
        EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [Куб.BOD]");
        EXPECT_EQ(form->Settings.BODPath, models.path() + "/");
    }
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(ComfortsTest, WheelZoomsLikeTheRightDragAndStopsAtTheLimits) {
    auto form = StartViewer(settings());
    const QImage before = Picture(*form);
    ASSERT_FLOAT_EQ(form->Camera.ViewDistance, 20.0f);

    Wheel(*form, 120);  // a notch away from the user: nearer, as a drag upwards
    EXPECT_FLOAT_EQ(form->Camera.ViewDistance, 19.0f);
    EXPECT_GT(ModelPixels(Picture(*form), kDefaultBackground), ModelPixels(before, kDefaultBackground));
    Wheel(*form, -360);
    EXPECT_FLOAT_EQ(form->Camera.ViewDistance, 22.0f);
    Wheel(*form, -120 * 10);  // far beyond the limit: stops at it
    EXPECT_FLOAT_EQ(form->Camera.ViewDistance, 25.0f);
    Wheel(*form, -120);
    EXPECT_FLOAT_EQ(form->Camera.ViewDistance, 25.0f);
    Wheel(*form, 120, 35);  // a touchpad: its pixels count, 10 to the unit
    EXPECT_FLOAT_EQ(form->Camera.ViewDistance, 21.5f);
    Wheel(*form, 120 * 100);
    EXPECT_FLOAT_EQ(form->Camera.ViewDistance, 1.0f);

    // The inside view has no eye distance.
    form->ViewPosition->setChecked(false);
    Wheel(*form, -240);
    EXPECT_FLOAT_EQ(form->Camera.ViewDistance, 1.0f);
}

TEST_F(ComfortsTest, KeysWorkWhereverTheFocusIsButTheListKeepsItsOwn) {
    fs::copy_file(Samples() + "/cube.bod", models.file("a.bod"));
    fs::copy_file(Samples() + "/pyramid.bod", models.file("b.bod"));
    WriteFile(settings(), "[Path]\nBODPath=" + models.path() + "/\n");
    auto form = StartViewer(settings());
    if (!KeysReach(*form)) GTEST_SKIP() << kNoKeyboard;
    ASSERT_EQ(form->Files->count(), 2);
    const CameraState start = form->Camera;

    // F: the model (the built-in one) fills the view, within the limits of the distance.
    Wheel(*form, -120 * 10);
    const QImage far = Picture(*form);
    Press(form->Btn1, Qt::Key_F);
    EXPECT_LT(form->Camera.ViewDistance, 25.0f);
    const QImage fitted = Picture(*form);
    const QRect bounds = ModelBounds(fitted, kDefaultBackground);
    EXPECT_GT(bounds.width() * 100 / ModelBounds(far, kDefaultBackground).width(), 110);
    // The view turns about the model's centre, which stays in the middle of the picture: the model reaches to
    // within the margin of the nearest edge, and no further.
    const double gaps[] = {
        bounds.left() / (fitted.width() / 2.0), (fitted.width() - 1 - bounds.right()) / (fitted.width() / 2.0),
        bounds.top() / (fitted.height() / 2.0), (fitted.height() - 1 - bounds.bottom()) / (fitted.height() / 2.0)};
    EXPECT_LT(*std::min_element(std::begin(gaps), std::end(gaps)), 0.08);
    EXPECT_GT(*std::min_element(std::begin(gaps), std::end(gaps)), 0.0);

    // Ctrl+O: the open dialog.
    dialogs.OpenAnswers.push_back(Samples() + "/cube.bod");
    Press(form->Btn3, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs.OpenRequests.size(), 1u);
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [cube.bod]");

    // Page Down / Page Up: the next and previous model of the list, stopping at its ends.
    Press(form->Lights, Qt::Key_PageDown);
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [a.bod]");
    Press(form->Lights, Qt::Key_PageDown);
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [b.bod]");
    Press(form->Lights, Qt::Key_PageDown);
    EXPECT_EQ(form->Files->currentRow(), 1);
    Press(form->Lights, Qt::Key_PageUp);
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [a.bod]");

    // Home: the camera of the start, after a drag has turned it and the wheel moved it.
    MoveMouse(*form, 100, 100, Qt::NoButton);
    MoveMouse(*form, 160, 80, Qt::LeftButton);
    Wheel(*form, -240);
    ASSERT_FALSE(SameCamera(form->Camera, start));
    Press(form->Btn1, Qt::Key_Home);
    EXPECT_TRUE(SameCamera(form->Camera, start));

    // F11: full screen and back.
    Press(form->Btn1, Qt::Key_F11);
    EXPECT_TRUE(form->isFullScreen());
    Press(form->Btn1, Qt::Key_F11);
    EXPECT_FALSE(form->isFullScreen());

    // While the list has the focus, its own keys move in it and typing finds a name; the window's keys do not
    // act on them. F5 is not one of the list's keys.
    form->Camera = start;
    MoveMouse(*form, 100, 100, Qt::NoButton);
    MoveMouse(*form, 160, 80, Qt::LeftButton);
    const CameraState turned = form->Camera;
    Press(form->Files, Qt::Key_End);
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [b.bod]");
    Press(form->Files, Qt::Key_Home);
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [a.bod]");
    EXPECT_TRUE(SameCamera(form->Camera, turned));
    Press(form->Files, Qt::Key_B);  // typing: the first name that begins with "b"
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [b.bod]");
    Press(form->Files, Qt::Key_F);
    EXPECT_TRUE(SameCamera(form->Camera, turned));
    form->Status->clearMessage();
    Press(form->Files, Qt::Key_F5);
    EXPECT_EQ(form->StatusText().rfind("Модель b.bod загружена за ", 0), 0u) << form->StatusText();
    EXPECT_TRUE(SameCamera(form->Camera, turned));  // a reload keeps the camera
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(ComfortsTest, CtrlQClosesTheWindowAndSavesTheSettingsAsClosingDoes) {
    auto form = StartViewer(settings());
    if (!KeysReach(*form)) GTEST_SKIP() << kNoKeyboard;
    form->Transp->setChecked(true);
    QPointer<TForm1> window = form.release();  // closing frees the window itself
    Press(window->Btn1, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    EXPECT_NE(ReadFile(settings()).find("Transparency=On\n"), std::string::npos);
}

TEST_F(ComfortsTest, SavedPictureIsTheDrawingAreaAtItsDevicePixelSize) {
    fs::copy_file(Samples() + "/house.bod", models.file("house.bod"));
    auto form = StartViewer(settings(), {models.file("house.bod")});
    MoveMouse(*form, 100, 100, Qt::NoButton);
    MoveMouse(*form, 130, 110, Qt::LeftButton);

    // Ctrl+S, or its command where no key can be pressed.
    auto save = [&] {
        if (KeysReach(*form)) {
            Press(form->Btn1, Qt::Key_S, Qt::ControlModifier);
        } else {
            form->Comforts->SavePicture();
        }
    };
    dialogs.SaveAnswers.push_back(dir.file("shot.png"));
    save();
    ASSERT_EQ(dialogs.SaveRequests.size(), 1u);
    const TOpenSave& asked = dialogs.SaveRequests[0];
    EXPECT_EQ(asked.FileName, models.file("house.png"));  // the model's name, in its folder
    EXPECT_EQ(asked.DefaultExtension, "png");
    EXPECT_EQ(asked.OwnerWindow, form.get());
    EXPECT_EQ(form->StatusText(), "Рисунок shot.png сохранён");

    const QImage saved(QString::fromStdString(dir.file("shot.png")), "PNG");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), form->View->size() * form->View->devicePixelRatioF());
    EXPECT_TRUE(saved.convertToFormat(QImage::Format_RGB32) == Picture(*form));
    // Written whole under its name: nothing else was left beside it.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path())) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"shot.png"}));

    // The next picture starts in the folder of the last one; a cancel writes nothing.
    save();
    ASSERT_EQ(dialogs.SaveRequests.size(), 2u);
    EXPECT_EQ(dialogs.SaveRequests[1].FileName, dir.file("house.png"));
    EXPECT_FALSE(fs::exists(dir.file("house.png")));

    // A place that cannot be written: the box says so.
    dialogs.SaveAnswers.push_back(dir.file("no-such-folder/shot.png"));
    save();
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Text, "Не удалось записать файл " + dir.file("no-such-folder/shot.png") + ".");
}

}  // namespace
