// Browsing a model folder and loading from the list and the open dialog.
#include "ModelLoading.h"
#include "ViewerTestSupport.h"
#include "WindowComforts.h"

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

    // A package that does not unpack changes nothing: the model on show keeps its caption and its entry.
    const QImage cube = Picture(*form);
    SelectInList(*form, "broken.pbd");
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Text, "Ошибка чтения файла!");
    EXPECT_EQ(dialogs.Messages[0].Title, "Ошибка!");
    EXPECT_EQ(form->StatusText(), "Модель broken.pbd не загружена");
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [cube.bod]");
    ASSERT_EQ(form->Files->selectedItems().size(), 1);
    EXPECT_EQ(Text(form->Files->selectedItems().first()->text()), "cube.bod");
    EXPECT_EQ(DifferingPixels(cube, Picture(*form)), 0);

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

// A texture folder chosen while a model file is on show loads it again with that folder's textures, the camera
// where it was; the statistics field says how many textures were found. With the built-in model on show the
// folder only serves the next load.
TEST_F(BrowsingTest, ChoosingATextureFolderReloadsTheModelOnShow) {
    auto form = StartViewer(settings());
    const std::string status = form->StatusText();
    dialogs.FolderAnswers.push_back(dir.path());
    form->Btn3->click();
    EXPECT_EQ(dialogs.FolderRequests[0].Title, "Выберите папку с текстурами");
    EXPECT_EQ(form->Settings.TexturePath, dir.path() + "/");
    EXPECT_FALSE(form->LoadRunning());
    EXPECT_EQ(form->StatusText(), status);

    // A copy away from the samples' pictures: a texture missing from the texture folder is looked for beside the
    // model, and beside this copy there is none.
    fs::copy_file(Samples() + "/cube.bod", models.file("cube.bod"));
    form->UseTextures->click();
    dialogs.OpenAnswers.push_back(models.file("cube.bod"));
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    const std::string missing = Text(form->Comforts->StatisticsField()->text());
    EXPECT_NE(missing.find("текстур: 0 из "), std::string::npos) << missing;
    MoveMouse(*form, 100, 100, Qt::NoButton);
    MoveMouse(*form, 160, 130, Qt::LeftButton);  // a turn that the reload must keep
    const vorlan::CameraState turned = form->Camera;
    const QImage grey = Picture(*form);

    dialogs.FolderAnswers.push_back(Samples());
    form->Btn3->click();
    ASSERT_TRUE(WaitForLoad(*form));
    EXPECT_EQ(form->StatusText().rfind("Модель cube.bod загружена за ", 0), 0u) << form->StatusText();
    const std::string found = Text(form->Comforts->StatisticsField()->text());
    EXPECT_EQ(found.find("текстур: 0 из "), std::string::npos) << found;
    EXPECT_EQ(form->Camera.EyeDir.X, turned.EyeDir.X);
    EXPECT_EQ(form->Camera.EyeDir.Y, turned.EyeDir.Y);
    EXPECT_EQ(form->Camera.EyeDir.Z, turned.EyeDir.Z);
    EXPECT_GT(DifferingPixels(grey, Picture(*form)), 500);  // the textures now drawn
    EXPECT_TRUE(dialogs.Messages.empty());
}

// Both folder dialogs offer the folders of the recent models, as the open dialog does.
TEST_F(BrowsingTest, FolderDialogsOfferRecentFolders) {
    fs::copy_file(Samples() + "/cube.bod", models.file("cube.bod"));
    auto form = StartViewer(settings(), {models.file("cube.bod")});
    form->Btn2->click();
    form->Btn3->click();
    ASSERT_EQ(dialogs.FolderRequests.size(), 2u);
    for (const TOpenSave& request : dialogs.FolderRequests) {
        EXPECT_EQ(request.Places, form->ModelDialog.Places) << request.Title;
        ASSERT_FALSE(request.Places.empty()) << request.Title;
        EXPECT_EQ(request.Places.front(), models.path() + "/") << request.Title;
    }
}

// However a model is opened, the list's selection moves to its entry when the model folder lists it (and off
// the list when it does not), so that Page Down steps on from the model on show.
TEST_F(BrowsingTest, TheListFollowsTheModelOnShowHoweverItWasOpened) {
    for (const char* name : {"a.bod", "b.bod", "c.bod", "d.bod"})
        fs::copy_file(Samples() + "/cube.bod", models.file(name));
    WriteFile(settings(), "[Path]\nBODPath=" + models.path() + "/\n");
    // The command line, by a name relative to the working folder.
    const fs::path working = fs::current_path();
    fs::current_path(models.path());
    auto form = StartViewer(settings(), {"c.bod"});
    fs::current_path(working);
    auto selected = [&] {
        const auto items = form->Files->selectedItems();
        return items.size() == 1 ? Text(items.first()->text()) : std::string("(none)");
    };
    EXPECT_EQ(selected(), "c.bod");
    auto pageDown = [&] {
        form->Comforts->StepThroughList(+1);
        ASSERT_TRUE(WaitForLoad(*form));
    };
    pageDown();
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [d.bod]");

    // The open dialog (Ctrl+O; a drop and a recent file load as if chosen there).
    dialogs.OpenAnswers.push_back(models.file("a.bod"));
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    EXPECT_EQ(selected(), "a.bod");
    pageDown();
    EXPECT_EQ(Text(form->windowTitle()), "Vorlan model viewer - [b.bod]");

    // A model from another folder: no entry is selected, and the list is left as it is.
    dialogs.OpenAnswers.push_back(Samples() + "/pyramid.bod");
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    EXPECT_EQ(selected(), "(none)");

    // A reload of a listed model, and a model named through a link to the folder.
    const std::string link = dir.file("models-link");
    fs::create_directory_symlink(models.path(), link);
    dialogs.OpenAnswers.push_back(link + "/d.bod");
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    EXPECT_EQ(selected(), "d.bod");
    form->Files->clearSelection();
    form->Comforts->ReloadModel();
    ASSERT_TRUE(WaitForLoad(*form));
    EXPECT_EQ(selected(), "d.bod");
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(BrowsingTest, TextureFolderServesTheNextLoad) {
    auto form = StartViewer(settings());
    const std::string status = form->StatusText();
    dialogs.FolderAnswers.push_back(Samples());
    form->Btn3->click();
    EXPECT_EQ(dialogs.FolderRequests[0].Title, "Выберите папку с текстурами");
    EXPECT_EQ(form->Settings.TexturePath, Samples() + "/");
    EXPECT_EQ(form->StatusText(), status);  // no status text of its own

    // A copy away from the samples' pictures, so that only the texture folder can supply them.
    fs::copy_file(Samples() + "/cube.bod", models.file("cube.bod"));
    form->UseTextures->click();
    dialogs.OpenAnswers.push_back(models.file("cube.bod"));
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    const QImage textured = Picture(*form);
    // The same model without its texture folder draws the grey stand-in texture instead.
    form->Settings.TexturePath = dir.path() + "/";
    dialogs.OpenAnswers.push_back(models.file("cube.bod"));
    form->Btn1->click();
    ASSERT_TRUE(WaitForLoad(*form));
    EXPECT_GT(DifferingPixels(textured, Picture(*form)), 500);
}

}  // namespace
