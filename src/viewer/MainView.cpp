// TForm1 as the view that the controllers see (WindowView): status texts, the caption, the file list, the option
// controls, busy, the GL context, and the guard around handlers. Kept apart from the window's life cycle in
// Main.cpp, which drives the controllers: the controllers reach the window only through these methods.
#include "Main.h"

#include "KOLDlg.h"
#include "NameOrder.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QOpenGLContext>
#include <QSignalBlocker>
#include <QStatusBar>

#include <stdexcept>

using namespace vorlan;

namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// List entries sort the Russian way, without regard to case; each keeps its name's bytes.
class FileItem : public QListWidgetItem {
public:
    explicit FileItem(const std::string& name)
        : QListWidgetItem(QFile::decodeName(QByteArray(name.data(), qsizetype(name.size())))) {
        setData(Qt::UserRole, QByteArray(name.data(), qsizetype(name.size())));
    }
    bool operator<(const QListWidgetItem& other) const override {
        return vorlan::viewer::NameOrderLess(text(), other.text());
    }
};

std::string ItemName(const QListWidgetItem* item) { return item->data(Qt::UserRole).toByteArray().toStdString(); }

}  // namespace

void TForm1::Guard(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        Dialogs().ShowMessage(this, kApplicationTitle, viewer::ErrorBoxText(e), MessageIcon::Error);
    } catch (...) {
        // Nothing may leave a handler into Qt, whatever was thrown.
        Dialogs().ShowMessage(this, kApplicationTitle, "Unknown error.", MessageIcon::Error);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The view's methods.

QOpenGLWidget& TForm1::DrawingArea() { return *View; }

void TForm1::ShowStatus(const std::string& text) { StatusLine->setText(Q(text)); }

std::string TForm1::StatusText() const { return StatusLine->text().toStdString(); }

void TForm1::SetCaption(const std::string& text) { setWindowTitle(Q(text)); }

void TForm1::AddStatusField(QWidget* field) { Status->addPermanentWidget(field); }

void TForm1::SetBusy(bool busy) {
    if (busy) {
        View->setCursor(Qt::BusyCursor);
    } else {
        View->unsetCursor();
    }
}

QAbstractButton* TForm1::OptionControl(const char* name) const {
    auto* control = P2->findChild<QAbstractButton*>(QString::fromLatin1(name));
    if (!control) throw std::logic_error(std::string("no option control ") + name);
    return control;
}

void TForm1::SetSwitch(const SwitchOption& option, bool on) {
    if (option.Control) {
        OptionControl(option.Control)->setChecked(on);
    } else if (state_.View.*option.Field != on) {
        // An option without a box: its handler runs as a box's would.
        settings_->SwitchClick(option, on);
    }
}

void TForm1::SetDrawingMode(const DrawingMode* mode) {
    for (const DrawingMode& each : kDrawingModes) {
        QAbstractButton* button = OptionControl(each.Control);
        const bool on = &each == mode;
        if (button->isChecked() == on) continue;
        if (on) {
            button->setChecked(true);  // turns the others off
        } else {
            // An exclusive radio button cannot be turned off by itself; a drawing mode that matches none of them
            // leaves all of them off.
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
    }
}

void TForm1::ShowEntries(const std::vector<std::string>& names) {
    Files->clear();
    for (const std::string& name : names) Files->addItem(new FileItem(name));
}

int TForm1::EntryCount() const { return Files->count(); }

int TForm1::SelectedRow() const {
    const QList<QListWidgetItem*> selected = Files->selectedItems();
    return selected.isEmpty() ? -1 : Files->row(selected.first());
}

std::string TForm1::SelectedEntry() const {
    const QList<QListWidgetItem*> selected = Files->selectedItems();
    return selected.isEmpty() ? std::string() : ItemName(selected.first());
}

void TForm1::SelectRow(int row) { Files->setCurrentRow(row); }

void TForm1::SelectEntryQuietly(const std::string& name) {
    // Moving the selection back is no request to load.
    const QSignalBlocker blocker(Files);
    QListWidgetItem* entry = nullptr;
    for (int i = 0; i < Files->count() && !name.empty() && !entry; ++i)
        if (ItemName(Files->item(i)) == name) entry = Files->item(i);
    Files->clearSelection();
    if (entry) {
        entry->setSelected(true);
        Files->setCurrentItem(entry, QItemSelectionModel::NoUpdate);
        Files->scrollToItem(entry);
    }
    Files->viewport()->update();
}

bool TForm1::MakeCurrent() {
    if (!contextReady_) return false;  // before the context exists the GL side of a handler has nothing to act on
    View->makeCurrent();
    // makeCurrent reports nothing: a context that could not be made current is not the current one.
    return QOpenGLContext::currentContext() == View->context();
}

void TForm1::RequireContext() {
    if (!MakeCurrent()) throw std::runtime_error("There is no OpenGL context to load the model into");
}
