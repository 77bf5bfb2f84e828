// The Qt dialog facade: filters, colours, and the real dialogs driven from a timer, so nothing waits on a user.
#include "ViewerTestSupport.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

using namespace vorlan;

using testsupport::TempDir;
using testsupport::WriteFile;
using viewertest::Text;

namespace {

// Runs `act` on the modal dialog of type D once it is up; a dialog that never comes up (or is left open) is
// rejected after a few seconds, so the test fails instead of hanging.
template <typename D>
void WhenShown(std::function<void(D*)> act) {
    // The timer has no parent and is freed with deleteLater once it has acted or given up; it
    // polls every 20 ms, so the 250 ticks allowed come to about five seconds.
    auto* poll = new QTimer;
    // The tick counter sits behind a shared pointer because the lambda below is not mutable and
    // cannot change a plain captured int.
    auto started = std::make_shared<int>(0);
    // Using the timer as the connection's context ties the connection's life to the timer's, so no
    // tick arrives after deleteLater has run.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, started] {
        // A modal widget of another type makes the cast yield null, so it only counts as a tick
        // without the dialog.
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
            // Deletion is queued before act runs, so an ASSERT that returns early from act still
            // stops the polling.
            poll->deleteLater();
            act(dialog);
            // When act leaves the dialog open, it is rejected so that the modal call in the test
            // returns.
            if (dialog->isVisible()) dialog->reject();
        } else if (++*started > 250) {
            poll->deleteLater();
            ADD_FAILURE() << "the dialog did not come up";
            // Closing whatever modal widget is up lets the blocking call return, so the test fails
            // instead of waiting.
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
        }
    });
    // Start this before the call that opens the modal dialog; the dialog's own event loop then
    // delivers the ticks.
    poll->start(20);
}

TEST(DialogFacade, FiltersBecomeQtNameFilters) {
    // Entries come in pairs, a description and then its pattern, and "*.*" becomes "*".
    EXPECT_EQ(FilterToNameFilters("Упакованные модели (*.pbd)|*.pbd|Неупакованные модели (*.bod)|*.bod|Все файлы|*.*"),
              (QStringList{"Упакованные модели (*.pbd)", "Неупакованные модели (*.bod)", "Все файлы (*)"}));
    // Patterns joined by ';' become one space-separated list inside the parentheses.
    EXPECT_EQ(FilterToNameFilters("Models|*.bod;*.pbd"), QStringList{"Models (*.bod *.pbd)"});
    // A trailing description with no pattern after it is dropped.
    EXPECT_EQ(FilterToNameFilters("Odd|*.x|Dangling"), QStringList{"Odd (*.x)"});
    EXPECT_TRUE(FilterToNameFilters("").isEmpty());
    // The models' open dialog starts on both kinds together.
    EXPECT_EQ(FilterToNameFilters(kModelFileFilter),
              (QStringList{"Все модели (*.bod *.pbd)", "Упакованные модели (*.pbd)", "Неупакованные модели (*.bod)",
                           "Все файлы (*)"}));
}

TEST(DialogFacade, ColourValues) {
    // The colour value keeps red in its low byte, so 0xBF8080 splits into red 0x80, green 0x80 and
    // blue 0xBF.
    EXPECT_EQ(ColorRefToQColor(0xBF8080), QColor(128, 128, 191));
    EXPECT_EQ(QColorToColorRef(QColor(1, 2, 3)), 0x030201);
    // A value that is not negative is passed through as it is.
    EXPECT_EQ(ResolveSystemColor(0x123456), 0x123456);
    // A negative value names a system colour by its low byte: 15 is the button face.
    EXPECT_EQ(ResolveSystemColor(int32_t(0x8000000F)),
              QColorToColorRef(QApplication::palette().color(QPalette::Active, QPalette::Button)));
    EXPECT_EQ(ResolveSystemColor(int32_t(0x80000005)),
              QColorToColorRef(QApplication::palette().color(QPalette::Active, QPalette::Base)));
    // A low byte that maps to no palette role resolves to 0.
    EXPECT_EQ(ResolveSystemColor(int32_t(0x800000FE)), 0);
}

TEST(DialogFacade, ColourDialogStartsAtTheColourAndKeepsItsCustomColours) {
    QtDialogFacade facade;
    WhenShown<QColorDialog>([](QColorDialog* d) {
        EXPECT_EQ(d->currentColor(), QColor(0x80, 0x80, 0xBF));
        // Before anything is set, all sixteen custom colours read as white.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(QColorDialog::customColor(i), QColor(Qt::white)) << i;
        QColorDialog::setCustomColor(3, QColor(10, 20, 30));
        d->setCurrentColor(QColor(255, 0, 0));
        d->accept();
    });
    // The red picked in the dialog comes back as 0x0000FF, because red goes into the low byte.
    EXPECT_EQ(facade.ChooseColor(nullptr, 0xBF8080), 0x0000FF);

    // Cancelled: the colour given comes back unchanged, even a system colour; the custom colour stayed.
    WhenShown<QColorDialog>([](QColorDialog* d) {
        EXPECT_EQ(QColorDialog::customColor(3), QColor(10, 20, 30));
        // The dialog opens at the resolved palette colour, even though the value passed in is the
        // raw negative one.
        EXPECT_EQ(d->currentColor(), QApplication::palette().color(QPalette::Active, QPalette::Button).toRgb());
        d->reject();
    });
    // On cancel the raw value comes back, not the colour it resolved to.
    EXPECT_EQ(facade.ChooseColor(nullptr, int32_t(0x8000000F)), int32_t(0x8000000F));
}

TEST(DialogFacade, OpenDialogRemembersTheFileTypeAndStartsAtTheLastFile) {
    TempDir dir;
    WriteFile(dir.file("a.bod"), "x");
    WriteFile(dir.file("b.pbd"), "x");
    QtDialogFacade facade;
    TOpenSave record;
    record.Title = "Выберите модель";
    record.Filter = "Packed (*.pbd)|*.pbd|Unpacked (*.bod)|*.bod|All|*.*";
    record.FileName = dir.file("b.pbd");

    WhenShown<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(Text(d->windowTitle()), "Выберите модель");
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);  // only a file that exists is taken
        EXPECT_EQ(Text(d->selectedNameFilter()), "Packed (*.pbd)");
        // The dialog opens in the folder of record.FileName.
        EXPECT_EQ(Text(d->directory().absolutePath()), dir.path());
        d->selectNameFilter(QStringLiteral("Unpacked (*.bod)"));
        d->selectFile(QStringLiteral("a.bod"));
        QMetaObject::invokeMethod(d, "accept");  // QFileDialog's own accept checks the choice as OK does
    });
    ASSERT_TRUE(facade.OpenFile(record));
    EXPECT_EQ(record.FileName, dir.file("a.bod"));
    // The index counts from zero, so the second filter, the one chosen, is 1.
    EXPECT_EQ(facade.filterIndex(), 1);

    // Next time: the type chosen is preselected; a cancel keeps the record's file.
    WhenShown<QFileDialog>([](QFileDialog* d) {
        EXPECT_EQ(Text(d->selectedNameFilter()), "Unpacked (*.bod)");
        d->reject();
    });
    EXPECT_FALSE(facade.OpenFile(record));
    EXPECT_EQ(record.FileName, dir.file("a.bod"));
}

TEST(DialogFacade, FolderDialogStartsAtTheFolderAndReturnsItWithASlash) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("models"));
    QtDialogFacade facade;
    TOpenSave record;
    // The folder is given with a trailing slash.
    record.FileName = dir.path() + "/";
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(Text(d->directory().absolutePath()), dir.path());
        // The folder is picked by its absolute path.
        d->selectFile(QString::fromStdString(dir.file("models")));
        QMetaObject::invokeMethod(d, "accept");
    });
    ASSERT_TRUE(facade.ChooseFolder(record));
    // The chosen folder comes back with a slash added to its end.
    EXPECT_EQ(record.FileName, dir.file("models") + "/");

    WhenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_FALSE(facade.ChooseFolder(record));
    EXPECT_EQ(record.FileName, dir.file("models") + "/");
}

TEST(DialogFacade, OpenAndFolderDialogsOfferThePlacesInTheirSidebarAndHistoryForThisTimeOnly) {
    TempDir recent, older;
    QtDialogFacade facade;
    const QUrl recentUrl = QUrl::fromLocalFile(QString::fromStdString(recent.path()));
    const QUrl olderUrl = QUrl::fromLocalFile(QString::fromStdString(older.path()));
    // Both dialogs run through the same checks below.
    const std::pair<const char*, std::function<bool(TOpenSave&)>> dialogs[] = {
        {"open", [&](TOpenSave& r) { return facade.OpenFile(r); }},
        {"folder", [&](TOpenSave& r) { return facade.ChooseFolder(r); }},
    };
    for (const auto& [name, run] : dialogs) {
        SCOPED_TRACE(name);
        TOpenSave record;
        // Places keep their order: the first one is both in the sidebar and first in the history.
        record.Places = {recent.path() + "/", older.path() + "/"};
        WhenShown<QFileDialog>([&](QFileDialog* d) {
            const QList<QUrl> sidebar = d->sidebarUrls();
            EXPECT_TRUE(sidebar.contains(recentUrl) && sidebar.contains(olderUrl));
            const QStringList history = d->history();
            ASSERT_GE(history.size(), 2);
            // Each history entry is the place without its trailing slash.
            EXPECT_EQ(Text(history[0]), recent.path());
            EXPECT_EQ(Text(history[1]), older.path());
            d->reject();
        });
        // Both OpenFile and ChooseFolder report a cancel as false.
        EXPECT_FALSE(run(record));

        // Qt keeps the sidebar between dialogs (and runs); the places of one use are not left in it.
        QFileDialog next;
        // A fresh dialog, made after the call has returned, shows that the facade has put the
        // shared sidebar back.
        EXPECT_FALSE(next.sidebarUrls().contains(recentUrl));
    }
}

TEST(DialogFacade, SaveDialogSuggestsTheNameAndAddsTheExtension) {
    TempDir dir;
    QtDialogFacade facade;
    TOpenSave record;
    record.Title = "Сохранить рисунок";
    record.Filter = "Рисунки PNG (*.png)|*.png";
    record.DefaultExtension = "png";
    record.FileName = dir.file("house.png");
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(Text(d->windowTitle()), "Сохранить рисунок");
        EXPECT_EQ(Text(d->selectedNameFilter()), "Рисунки PNG (*.png)");
        ASSERT_FALSE(d->selectedFiles().isEmpty());
        // The suggested file is selected in full when the dialog opens.
        EXPECT_EQ(Text(d->selectedFiles().first()), dir.file("house.png"));
        d->selectFile(QStringLiteral("picture"));  // typed without its extension
        QMetaObject::invokeMethod(d, "accept");
    });
    ASSERT_TRUE(facade.SaveFile(record));
    // The default extension is added to the typed name, and the file stays in the dialog's folder.
    EXPECT_EQ(record.FileName, dir.file("picture.png"));

    WhenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_FALSE(facade.SaveFile(record));
    // A cancel leaves the name from the last accepted save.
    EXPECT_EQ(record.FileName, dir.file("picture.png"));
}

// The test program loads Qt's Russian translation as the viewer does.
TEST(DialogFacade, QtsOwnButtonsSpeakRussian) {
    QtDialogFacade facade;
    // A default record, with empty title, filter and file, still brings up the dialog.
    TOpenSave record;
    WhenShown<QFileDialog>([](QFileDialog* d) {
        auto* buttons = d->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
        EXPECT_EQ(Text(buttons->button(QDialogButtonBox::Cancel)->text()), "Отмена");
        ASSERT_NE(buttons->button(QDialogButtonBox::Open), nullptr);
        // The accelerator's ampersand is part of the button text.
        EXPECT_EQ(Text(buttons->button(QDialogButtonBox::Open)->text()), "&Открыть");
        d->reject();
    });
    EXPECT_FALSE(facade.OpenFile(record));
    WhenShown<QColorDialog>([](QColorDialog* d) {
        auto* buttons = d->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
        EXPECT_EQ(Text(buttons->button(QDialogButtonBox::Cancel)->text()), "Отмена");
        d->reject();
    });
    // The colour returned does not matter here; only the buttons are checked.
    facade.ChooseColor(nullptr, 0);
}

}  // namespace
