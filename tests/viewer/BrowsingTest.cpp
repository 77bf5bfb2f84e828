// Browsing a model folder and loading from the list and the open dialog.
#include "ViewerTestSupport.h"

#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

using namespace vorlan;

using namespace viewertest;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace fs = std::filesystem;

namespace {

class BrowsingTest : public ::testing::Test {
protected:
    TempDir dir;
    TempDir models;
    FakeDialogs dialogs;
    std::string settings() const { return dir.file("viewer.ini"); }

    std::vector<std::string> Listed(TForm1& form) {
        std::vector<std::string> names;
        names.reserve(static_cast<size_t>(form.Files->count()));
        for (int i = 0; i < form.Files->count(); ++i) names.push_back(Text(form.Files->item(i)->text()));
        return names;
    }
    // Clicks the entry and waits for the load it starts.
    void SelectInList(TForm1& form, const std::string& name) {
        const auto found = form.Files->findItems(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        QTest::mouseClick(form.Files->viewport(), Qt::LeftButton, {},
                          form.Files->visualItemRect(found.first()).center());
        ASSERT_TRUE(WaitForLoad(form));
    }
};

TEST_F(BrowsingTest, ListsModelFilesOfTheChosenFolderOnly) {
    fs::copy_file(Samples() + "/cube.bod", models.file("MODEL.BOD"));
    fs::copy_file(Samples() + "/ship.pbd", models.file("Model.Pbd"));
    fs::copy_file(Samples() + "/pyramid.bod", models.file("a.bod"));
    WriteFile(models.file("model.bod.txt"), "x");
    WriteFile(models.file("model.bo"), "x");
    fs::create_directory(models.file("x.bod"));

    auto form = StartViewer(settings());
    dialogs.FolderAnswers.push_back(models.path());
    form->Btn2->click();
    ASSERT_EQ(dialogs.FolderRequests.size(), 1u);
    EXPECT_EQ(dialogs.FolderRequests[0].Title, "Выберите папку с моделями");
    EXPECT_EQ(dialogs.FolderRequests[0].FileName, "");  // the model folder read at start
    EXPECT_EQ(form->Settings.BODPath, models.path() + "/");
    EXPECT_EQ(Listed(*form), (std::vector<std::string>{"a.bod", "MODEL.BOD", "Model.Pbd"}));
    EXPECT_EQ(form->StatusText(), "Найдено 3 модели");
    EXPECT_EQ(form->Files->selectedItems().size(), 0);

    // The same folder again refills the list and counts again; the dialog starts at the folder it gave.
    form->Files->clear();
    dialogs.FolderAnswers.push_back(models.path());
    form->Btn2->click();
    EXPECT_EQ(dialogs.FolderRequests[1].FileName, models.path() + "/");
    EXPECT_EQ(form->Files->count(), 3);

    // A cancelled folder dialog changes nothing.
    form->Btn2->click();
    EXPECT_EQ(form->Settings.BODPath, models.path() + "/");
    EXPECT_EQ(form->StatusText(), "Найдено 3 модели");

    // An empty folder lists nothing and says so.
    TempDir empty;
    dialogs.FolderAnswers.push_back(empty.path());
    form->Btn2->click();
    EXPECT_EQ(form->Files->count(), 0);
    EXPECT_EQ(form->StatusText(), "Найдено 0 моделей");
}

TEST_F(BrowsingTest, LoadsFromTheListAndReportsFailures) {
    fs::copy_file(Samples() + "/ship.pbd", models.file("Ship.pbd"));
    fs::copy_file(Samples() + "/cube.bod", models.file("cube.bod"));
    WriteFile(models.file("broken.pbd"), "not a package");
    // Textured, so that a failed load that touched the model's textures would show.
    WriteFile(settings(),
              "[Path]\nBODPath=" + models.path() + "/\nTexturePath=" + Samples() + "/\n[Config]\nTexture=On\n");

    auto form = StartViewer(settings());
    ASSERT_EQ(form->Files->count(), 3);  // listed at start from the stored folder
    const QImage builtIn = Picture(*form);

    SelectInList(*form, "Ship.pbd");
    EXPECT_TRUE(dialogs.Messages.empty());
    EXPECT_TRUE(std::regex_match(form->StatusText(), std::regex("Модель Ship\\.pbd загружена за [0-9]+ мс")))
        << form->StatusText();
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [Ship.pbd]");
    EXPECT_GT(DifferingPixels(builtIn, Picture(*form)), 500);

    // Moving the selection with the keys loads as well.
    QTest::keyClick(form->Files, Qt::Key_Up);
    ASSERT_TRUE(WaitForLoad(*form));
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [cube.bod]");

    SelectInList(*form, "broken.pbd");
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Text, "Ошибка чтения файла!");
    EXPECT_EQ(dialogs.Messages[0].Title, "Ошибка!");
    EXPECT_EQ(form->StatusText(), "");
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer");

    // A file that went away after the list was made: the open error in the application's box, and the
    // window stays with the model on show and its list entry.
    SelectInList(*form, "Ship.pbd");
    const QImage ship = Picture(*form);
    fs::remove(models.file("cube.bod"));
    SelectInList(*form, "cube.bod");
    ASSERT_EQ(dialogs.Messages.size(), 2u);
    EXPECT_EQ(dialogs.Messages[1].Title, "Vorlan Model viewer");
    EXPECT_EQ(dialogs.Messages[1].Text, "Cannot open file " + models.file("cube.bod") + ".");
    EXPECT_EQ(form->StatusText(), "Модель cube.bod не загружена");
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [Ship.pbd]");
    ASSERT_EQ(form->Files->selectedItems().size(), 1);
    EXPECT_EQ(Text(form->Files->selectedItems().first()->text()), "Ship.pbd");
    EXPECT_EQ(DifferingPixels(ship, Picture(*form)), 0);
}

TEST_F(BrowsingTest, OpenDialogLoadsAndRemembersTheFile) {
    auto form = StartViewer(settings());
    dialogs.OpenAnswers.push_back(Samples() + "/pyramid.bod");
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    ASSERT_EQ(dialogs.OpenRequests.size(), 1u);
    EXPECT_EQ(dialogs.OpenRequests[0].Title, "Выберите модель");
    EXPECT_EQ(dialogs.OpenRequests[0].Filter, std::string(kModelFileFilter));
    EXPECT_EQ(dialogs.OpenRequests[0].OwnerWindow, form.get());
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [pyramid.bod]");
    EXPECT_EQ(form->StatusText().rfind("Модель pyramid.bod загружена за ", 0), 0u);

    // Cancelled: nothing changes, and the next time the dialog starts at the last file chosen.
    form->Btn1->click();
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [pyramid.bod]");
    form->Btn1->click();
    EXPECT_EQ(dialogs.OpenRequests[2].FileName, Samples() + "/pyramid.bod");
    EXPECT_EQ(form->Files->count(), 0);  // the open dialog changes neither the folder nor the list
}

TEST_F(BrowsingTest, TextureFolderServesTheNextLoad) {
    auto form = StartViewer(settings());
    const std::string status = form->StatusText();
    dialogs.FolderAnswers.push_back(Samples());
    form->Btn3->click();
    EXPECT_EQ(dialogs.FolderRequests[0].Title, "Выберите папку с текстурами");
    EXPECT_EQ(form->Settings.TexturePath, Samples() + "/");
    EXPECT_EQ(form->StatusText(), status);  // no status text of its own

    form->UseTextures->click();
    dialogs.OpenAnswers.push_back(Samples() + "/cube.bod");
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    const QImage textured = Picture(*form);
    // The same model without its texture folder draws the grey stand-in texture instead.
    form->Settings.TexturePath = dir.path() + "/";
    dialogs.OpenAnswers.push_back(Samples() + "/cube.bod");
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    EXPECT_GT(DifferingPixels(textured, Picture(*form)), 500);
}

}  // namespace
