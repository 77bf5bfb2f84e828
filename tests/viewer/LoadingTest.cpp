// Loads that never freeze the window: while a file is read the window goes on drawing and answering, shows
// the load's progress and a busy cursor, and Esc or a new request cancels it. The reads come from a named pipe
// that the test holds open, so a load lasts exactly as long as the test wants.
#include "ModelLoading.h"
#include "ViewerTestSupport.h"

#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

using namespace vorlan;

using namespace viewertest;
using testsupport::TempDir;

namespace {

// A named pipe standing in for a model file whose read does not end until the test lets it. Letting it go
// ends the read in any case (the destructor does when the test did not), so that no thread is left waiting.
class SlowModelFile {
public:
    explicit SlowModelFile(std::string path) : path_(std::move(path)) {
        created_ = ::mkfifo(path_.c_str(), 0600) == 0;
    }
    ~SlowModelFile() { Finish("", 2000); }
    bool Created() const { return created_; }
    const std::string& Path() const { return path_; }

    // Waits for a reader to open the pipe, then gives it these bytes and the end of the file.
    void Finish(const std::string& text, int timeoutMs = 10000) {
        if (finished_ || !created_) return;
        int fd = -1;
        // A reader waiting in open() already counts as one: a writer's open succeeds from then on.
        const auto opened = [&] { return (fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; };
        if (!QTest::qWaitFor(opened, timeoutMs)) return;
        finished_ = true;
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EAGAIN) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }

private:
    std::string path_;
    bool created_ = false;
    bool finished_ = false;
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
    SlowModelFile slow(dir.file("slow.bod"));  // after the window: let go before the window waits for its read
    ASSERT_TRUE(slow.Created());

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

    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->LoadRunning());
    EXPECT_EQ(form->StatusText(), "Загрузка модели slow.bod отменена");
    EXPECT_FALSE(Progress(*form)->isVisible());
    EXPECT_NE(form->View->cursor().shape(), Qt::BusyCursor);

    // A whole model arriving after the cancel is not put in place.
    slow.Finish(testsupport::ReadFile(Samples() + "/cube.bod"));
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
    std::unique_ptr<TForm1> form;  // before the pipes: they are let go before the window waits for its reads
    SlowModelFile slowInList(models.file("slow.bod"));
    SlowModelFile slowOpened(dir.file("opened.bod"));
    ASSERT_TRUE(slowInList.Created() && slowOpened.Created());
    form = StartViewer(settings());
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
    slowOpened.Finish(testsupport::ReadFile(Samples() + "/house.bod"));
    ASSERT_TRUE(WaitForLoad(*form));
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [opened.bod]");

    slowInList.Finish(testsupport::ReadFile(Samples() + "/pyramid.bod"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Loading().ThreadsRunning() == 0; }, 10000));
    QApplication::processEvents();
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [opened.bod]");
    EXPECT_TRUE(dialogs.Messages.empty());
}

}  // namespace
