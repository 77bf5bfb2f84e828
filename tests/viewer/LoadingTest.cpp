// Loads that never freeze the window: while a file is read the window goes on drawing and answering, shows
// the load's progress and a busy cursor, and Esc or a new request cancels it. A texture load that waits for the
// test makes a load last exactly as long as the test wants.
#include "ModelLoading.h"
#include "ServerKeys.h"
#include "ViewerTestSupport.h"
#include "WindowComforts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

using namespace vorlan;

using namespace viewertest;
using testsupport::TempDir;

namespace {

// A model file whose read does not end until the test lets it: its first line names a texture whose load waits
// for the test, through the texture hook of the window's model. Letting it go ends the read in any case (the
// destructor does when the test did not), so that no thread is left waiting.
class SlowModelFile {
public:
    // before: the text ahead of the held line, which sets how far the read has come when it waits.
    SlowModelFile(std::string path, const std::string& text, const std::string& before = {})
        : path_(std::move(path)),
          gate_(std::make_shared<Gate>()) {
        static int next = 9000;
        number_ = ++next;
        created_ = testsupport::WriteFile(
            path_, before + "MATERIAL:0;" + std::to_string(number_) + ";0;0;0;0;0;0;0;0;0;\n" + text);
        Held()[std::to_string(number_) + ".jpg"] = gate_;
    }
    ~SlowModelFile() { Finish(); }
    bool Created() const { return created_; }
    const std::string& Path() const { return path_; }

    // The read goes on.
    void Finish() {
        const std::lock_guard<std::mutex> lock(gate_->mutex);
        gate_->open = true;
        gate_->opened.notify_all();
    }

    // Makes the window's loads wait at the textures of slow files.
    static void HoldReadsOf(TForm1& form) {
        form.Model.SetTextureWatch([](const std::string& name, int32_t) {
            const std::string base = name.substr(name.rfind('/') + 1);
            const auto held = Held().find(base);
            if (held != Held().end()) {
                Gate& gate = *held->second;
                std::unique_lock<std::mutex> lock(gate.mutex);
                gate.opened.wait_for(lock, std::chrono::seconds(30), [&] { return gate.open; });
            }
        });
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    // Filled on the test's thread before any read that looks at it starts.
    static std::map<std::string, std::shared_ptr<Gate>>& Held() {
        static std::map<std::string, std::shared_ptr<Gate>> held;
        return held;
    }

    std::string path_;
    std::shared_ptr<Gate> gate_;
    int number_ = 0;
    bool created_ = false;
};

class LoadingTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeDialogs dialogs;
    std::string settings() const { return dir.file("viewer.ini"); }

    static QProgressBar* Progress(TForm1& form) { return form.findChild<QProgressBar*>("LoadProgress"); }
    static bool Busy(TForm1& form) {
        return Progress(form)->isVisible() && form.View->cursor().shape() == Qt::BusyCursor;
    }
};

TEST_F(LoadingTest, TheWindowGoesOnDuringALoadAndEscCancelsIt) {
    auto form = StartViewer(settings(), {Samples() + "/pyramid.bod"});
    ASSERT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [pyramid.bod]");
    const QImage pyramid = Picture(*form);
    // After the window: let go before the window waits for its read.
    SlowModelFile slow(dir.file("slow.bod"), testsupport::ReadFile(Samples() + "/cube.bod"));
    ASSERT_TRUE(slow.Created());
    SlowModelFile::HoldReadsOf(*form);

    dialogs.OpenAnswers.push_back(slow.Path());
    form->Btn1->click();
    EXPECT_TRUE(form->LoadRunning());
    EXPECT_EQ(form->StatusText(), "Загрузка модели slow.bod...");
    ASSERT_NE(Progress(*form), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Busy(*form); }, 5000)) << "no progress bar or busy cursor";

    // The model on show is drawn, and turned by the mouse, while the file is read.
    EXPECT_EQ(DifferingPixels(pyramid, Picture(*form)), 0);
    MoveMouse(*form, 200, 200, Qt::NoButton);
    MoveMouse(*form, 260, 230, Qt::LeftButton);
    const QImage turned = Picture(*form);
    EXPECT_GT(DifferingPixels(pyramid, turned), 100);

    // Esc is a key of the window: it reaches it once the window is active again (the drag may not leave it so).
    // A compositor without a seat (the Wayland run) has no keyboard: there the key's own handler runs.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        form->Loading().Cancel();
    } else {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_Escape);
    }
    EXPECT_FALSE(form->LoadRunning());
    EXPECT_EQ(form->StatusText(), "Загрузка модели slow.bod отменена");
    EXPECT_FALSE(Progress(*form)->isVisible());
    EXPECT_NE(form->View->cursor().shape(), Qt::BusyCursor);

    // A whole model arriving after the cancel is not put in place.
    slow.Finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Loading().ThreadsRunning() == 0; }, 10000));
    QApplication::processEvents();
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [pyramid.bod]");
    EXPECT_EQ(form->StatusText(), "Загрузка модели slow.bod отменена");
    EXPECT_EQ(DifferingPixels(turned, Picture(*form)), 0);
    EXPECT_TRUE(dialogs.Messages.empty());
}

// A close request during a load is not held up by it: the window goes at once, the load is cancelled and not
// put in place, and the window is freed as soon as the read has stopped.
TEST_F(LoadingTest, ClosingDuringALoadCancelsIt) {
    auto form = StartViewer(settings());
    SlowModelFile slow(dir.file("slow.bod"), testsupport::ReadFile(Samples() + "/cube.bod"));
    ASSERT_TRUE(slow.Created());
    SlowModelFile::HoldReadsOf(*form);
    dialogs.OpenAnswers.push_back(slow.Path());
    form->Btn1->click();
    ASSERT_TRUE(form->LoadRunning());
    QPointer<TForm1> window = form.release();  // closing frees the window itself
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->LoadRunning());
    slow.Finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 10000));
    EXPECT_TRUE(dialogs.Messages.empty());
}

// Comment lines of about `bytes` in all: text that the reader must get through before a held line.
std::string Filler(size_t bytes) {
    const std::string line = "// " + std::string(95, 'x') + "\n";
    std::string text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes) text += line;
    return text;
}

// Esc cancels a load wherever the read has got to, every time: held at the first line, in the middle and near
// the end of a file of several read pieces. Each point is tried with Esc handed to the window at once, and with
// Esc pressed through the X server while the window is busy, so that it waits in the window system's queue
// while the read ends: the end of the read is then already posted, and must not win over the key.
TEST_F(LoadingTest, EscCancelsAtEveryPointOfTheRead) {
    auto form = StartViewer(settings(), {Samples() + "/pyramid.bod"});
    ASSERT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [pyramid.bod]");
    const QImage pyramid = Picture(*form);
    SlowModelFile::HoldReadsOf(*form);
    const bool serverKeys = QGuiApplication::platformName() == QLatin1String("xcb") && form->isActiveWindow();
    const std::string cube = testsupport::ReadFile(Samples() + "/cube.bod");
    constexpr size_t kFileBytes = size_t(4) << 20;  // four read pieces

    const double points[] = {0.0, 0.64, 0.97};
    int loads = 0;
    for (int round = 0; round < 3; ++round) {
        for (const double point : points) {
            for (const bool queued : {false, true}) {
                if (queued && !serverKeys) continue;
                SCOPED_TRACE(::testing::Message()
                             << "round " << round << ", at " << point << (queued ? ", queued" : ""));
                const auto before = static_cast<size_t>(point * double(kFileBytes));
                SlowModelFile slow(dir.file("slow" + std::to_string(++loads) + ".bod"),
                                   Filler(kFileBytes - before) + cube, Filler(before));
                ASSERT_TRUE(slow.Created());
                const std::string name = "slow" + std::to_string(loads) + ".bod";
                dialogs.OpenAnswers.push_back(slow.Path());
                form->Btn1->click();
                ASSERT_TRUE(form->LoadRunning());
                // The bar shows how far the read got before it waits: the piece that holds the line.
                ASSERT_TRUE(QTest::qWaitFor([&] { return Progress(*form)->isVisible(); }, 5000));
                const int reached = static_cast<int>(point * 1000);
                EXPECT_TRUE(QTest::qWaitFor([&] { return Progress(*form)->value() >= reached; }, 5000))
                    << Progress(*form)->value();
                EXPECT_LE(Progress(*form)->value(), reached + 300);

                if (queued) {
                    form->activateWindow();
                    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
                    ASSERT_TRUE(PressEscapeThroughServer());
                    // The window is busy: the key waits while the read ends and posts its end.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    slow.Finish();
                    for (int i = 0; i < 1000 && !form->Loading().ReadEnded(); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    ASSERT_TRUE(form->Loading().ReadEnded());
                    ASSERT_TRUE(WaitForLoad(*form));
                } else {
                    form->activateWindow();
                    if (form->isActiveWindow()) {
                        QTest::keyClick(form.get(), Qt::Key_Escape);
                    } else {
                        form->Loading().Cancel();  // no keyboard here (a compositor without a seat)
                    }
                    EXPECT_FALSE(form->LoadRunning());
                    slow.Finish();
                }
                ASSERT_TRUE(QTest::qWaitFor([&] { return form->Loading().ThreadsRunning() == 0; }, 10000));
                QApplication::processEvents();
                EXPECT_EQ(form->StatusText(), "Загрузка модели " + name + " отменена");
                EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [pyramid.bod]");
                EXPECT_EQ(DifferingPixels(pyramid, Picture(*form)), 0);
                EXPECT_FALSE(Progress(*form)->isVisible());
            }
        }
    }
    EXPECT_TRUE(dialogs.Messages.empty());
}

// Every status text of a session shows whole at the window's designed size: the label is as wide as its text,
// and neither the statistics field nor the progress bar lies over it; the window keeps its size for them.
TEST_F(LoadingTest, StatusTextsShowWholeAtTheDesignedSize) {
    TempDir models;
    std::filesystem::copy_file(Samples() + "/house.bod", models.file("Загородный дом 2.bod"));
    testsupport::WriteFile(models.file("Повреждённая модель.bod"), "MATERIAL: 0; x; 1;\n");
    testsupport::WriteFile(models.file("Повреждённый пакет.pbd"), "this is no package at all");
    auto form = StartViewer(settings());
    ASSERT_EQ(form->size(), QSize(742, 523));
    QLabel* line = form->StatusLine;
    QWidget* fields[] = {form->Comforts->StatisticsField(), Progress(*form)};
    auto showsWhole = [&](const std::string& expected) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        SCOPED_TRACE(expected);
        EXPECT_EQ(Text(line->text()), expected);
        EXPECT_TRUE(line->isVisible());
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
        const int end = line->mapTo(form->Status, QPoint(line->width(), 0)).x();
        for (QWidget* field : fields) {
            if (field->isVisible()) {
                EXPECT_GE(field->mapTo(form->Status, QPoint(0, 0)).x(), end) << Text(field->objectName());
            }
        }
        EXPECT_EQ(form->size(), QSize(742, 523));
    };
    // The start: the GL renderer and its version, the longest text of all.
    EXPECT_NE(form->StatusText().find(", version "), std::string::npos) << form->StatusText();
    showsWhole(form->StatusText());

    dialogs.OpenAnswers.push_back(models.file("Загородный дом 2.bod"));
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    ASSERT_EQ(form->StatusText().rfind("Модель Загородный дом 2.bod загружена за ", 0), 0u) << form->StatusText();
    showsWhole(form->StatusText());

    SlowModelFile::HoldReadsOf(*form);
    SlowModelFile slow(models.file("Большая модель корабля.bod"), testsupport::ReadFile(Samples() + "/cube.bod"));
    ASSERT_TRUE(slow.Created());
    dialogs.OpenAnswers.push_back(slow.Path());
    form->Btn1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Busy(*form); }, 5000));
    showsWhole("Загрузка модели Большая модель корабля.bod...");
    // The bar moving draws no frame of the model on show.
    const uint64_t frames = form->View->FramesDrawn();
    QTest::qWait(300);
    EXPECT_EQ(form->View->FramesDrawn(), frames);
    form->Loading().Cancel();
    showsWhole("Загрузка модели Большая модель корабля.bod отменена");
    slow.Finish();

    for (const char* failing : {"Повреждённая модель.bod", "Повреждённый пакет.pbd"}) {
        dialogs.OpenAnswers.push_back(models.file(failing));
        form->Btn1->click();
        ASSERT_TRUE(WaitForLoad(*form));
        showsWhole(std::string("Модель ") + failing + " не загружена");
    }
    EXPECT_EQ(dialogs.Messages.size(), 2u);
}

// A new request while a load runs: the running one is cancelled and the new one is the one reported, whether
// the new one comes from the list or from the open dialog. The list's selection follows the model on show.
TEST_F(LoadingTest, ANewRequestCancelsTheRunningLoad) {
    TempDir models;
    std::filesystem::copy_file(Samples() + "/cube.bod", models.file("cube.bod"));
    std::filesystem::copy_file(Samples() + "/house.bod", models.file("house.bod"));
    ASSERT_TRUE(testsupport::WriteFile(settings(), "[Path]\nBODPath=" + models.path() + "/\n"));
    std::unique_ptr<TForm1> form;  // before the slow files: they are let go before the window waits for its reads
    SlowModelFile slowInList(models.file("slow.bod"), testsupport::ReadFile(Samples() + "/pyramid.bod"));
    SlowModelFile slowOpened(dir.file("opened.bod"), testsupport::ReadFile(Samples() + "/house.bod"));
    ASSERT_TRUE(slowInList.Created() && slowOpened.Created());
    form = StartViewer(settings());
    SlowModelFile::HoldReadsOf(*form);
    ASSERT_EQ(form->Files->count(), 3);
    auto select = [&](const char* name) {
        form->Files->setCurrentItem(form->Files->findItems(QString::fromLatin1(name), Qt::MatchExactly).first());
    };
    auto selected = [&] {
        const auto items = form->Files->selectedItems();
        return items.size() == 1 ? Text(items.first()->text()) : std::string("(none)");
    };

    select("house.bod");
    ASSERT_TRUE(WaitForLoad(*form));
    select("slow.bod");
    EXPECT_TRUE(form->LoadRunning());
    select("cube.bod");  // from the list: cancels the slow one
    ASSERT_TRUE(WaitForLoad(*form));
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [cube.bod]");
    EXPECT_EQ(form->StatusText().rfind("Модель cube.bod загружена за ", 0), 0u) << form->StatusText();
    EXPECT_EQ(selected(), "cube.bod");

    // From the list, then from the open dialog: the entry of the cancelled load is no longer selected.
    select("slow.bod");
    dialogs.OpenAnswers.push_back(slowOpened.Path());
    form->Btn1->click();
    EXPECT_EQ(selected(), "cube.bod");
    EXPECT_EQ(form->StatusText(), "Загрузка модели opened.bod...");
    slowOpened.Finish();
    ASSERT_TRUE(WaitForLoad(*form));
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [opened.bod]");

    slowInList.Finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Loading().ThreadsRunning() == 0; }, 10000));
    QApplication::processEvents();
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [opened.bod]");
    EXPECT_TRUE(dialogs.Messages.empty());
}

}  // namespace
