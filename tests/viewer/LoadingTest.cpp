// Loads that never freeze the window: while a file is read the window goes on drawing and answering, shows
// the load's progress and a busy cursor, and Esc or a new request cancels it. A texture load that waits for the
// test makes a load last exactly as long as the test wants.
#include "ModelLoading.h"
#include "ViewerTestSupport.h"

#include <QGuiApplication>
#include <QListWidget>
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

using namespace vorlan;

using namespace viewertest;
using testsupport::TempDir;

namespace {

// A model file whose read does not end until the test lets it: its first line names a texture whose load waits
// for the test, through the texture hook of the window's model. Letting it go ends the read in any case (the
// destructor does when the test did not), so that no thread is left waiting.
class SlowModelFile {
public:
    SlowModelFile(std::string path, const std::string& text) : path_(std::move(path)), gate_(std::make_shared<Gate>()) {
        static int next = 9000;
        number_ = ++next;
        created_ =
            testsupport::WriteFile(path_, "MATERIAL:0;" + std::to_string(number_) + ";0;0;0;0;0;0;0;0;0;\n" + text);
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
