#include "KOLDlg.h"

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPalette>
#include <QUrl>

namespace {

QString FromBytes(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
QString FromFileName(const std::string& name) {
    return QFile::decodeName(QByteArray(name.data(), qsizetype(name.size())));
}
std::string ToFileName(const QString& name) { return QFile::encodeName(name).toStdString(); }

std::vector<std::string> SplitBars(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return parts;
}

DialogFacade*& CurrentFacade() {
    static DialogFacade* current = nullptr;
    return current;
}

QtDialogFacade& QtFacade() {
    // Made on first use, which is after the application object exists; kept for the whole run.
    static QtDialogFacade facade;
    return facade;
}

}  // namespace

QStringList FilterToNameFilters(const std::string& filter) {
    QStringList result;
    if (filter.empty()) return result;
    const std::vector<std::string> parts = SplitBars(filter);
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        QString description = FromBytes(parts[i]).trimmed();
        QStringList patterns = FromBytes(parts[i + 1]).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        }
        const QString joined = patterns.join(QLatin1Char(' '));
        const QString given = FromBytes(parts[i + 1]).trimmed();
        // Qt reads the patterns from the brackets at the end; a description that shows them already keeps its
        // own wording, as long as they are the same patterns.
        if (description.endsWith(QLatin1Char('(') + given + QLatin1Char(')')) && given == joined) {
            result << description;
        } else {
            const qsizetype open = description.lastIndexOf(QLatin1Char('('));
            if (open > 0 && description.endsWith(QLatin1Char(')'))) description = description.left(open).trimmed();
            result << (description.isEmpty() ? joined : description + QStringLiteral(" (") + joined + QLatin1Char(')'));
        }
    }
    return result;
}

// The extension a name without one gets, given with or without its dot.
void SetDefaultSuffix(QFileDialog& dialog, const TOpenSave& record) {
    if (record.DefaultExtension.empty()) return;
    std::string ext = record.DefaultExtension;
    if (ext.front() == '.') ext.erase(0, 1);
    dialog.setDefaultSuffix(FromBytes(ext));
}

int32_t ResolveSystemColor(int32_t color) {
    if (color >= 0) return color;
    const QPalette palette = QApplication::palette();
    QPalette::ColorRole role;
    switch (color & 0xFF) {
        case 1:   // desktop
        case 15:  // button face
            role = QPalette::Button;
            break;
        case 4:  // menu
            role = QPalette::Window;
            break;
        case 5:  // window
            role = QPalette::Base;
            break;
        case 7:  // menu text
            role = QPalette::WindowText;
            break;
        case 8:  // window text
            role = QPalette::Text;
            break;
        case 13: role = QPalette::Highlight; break;
        case 14: role = QPalette::HighlightedText; break;
        case 16: role = QPalette::Dark; break;             // button shadow
        case 17: role = QPalette::PlaceholderText; break;  // grey text
        case 18: role = QPalette::ButtonText; break;
        case 20: role = QPalette::Light; break;     // button highlight
        case 21: role = QPalette::Shadow; break;    // dark shadow
        case 22: role = QPalette::Midlight; break;  // 3-D light
        case 23: role = QPalette::ToolTipText; break;
        case 24: role = QPalette::ToolTipBase; break;
        case 26: role = QPalette::Link; break;  // hot-tracked item
        default: return 0;
    }
    return QColorToColorRef(palette.color(QPalette::Active, role));
}

QColor ColorRefToQColor(int32_t colorref) {
    const uint32_t c = uint32_t(colorref);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

int32_t QColorToColorRef(const QColor& color) {
    const QColor rgb = color.toRgb();
    return int32_t(uint32_t(rgb.red()) | (uint32_t(rgb.green()) << 8) | (uint32_t(rgb.blue()) << 16));
}

namespace {

// Recent folders offered in a file dialog's sidebar and at the top of its history. Qt's dialog keeps its sidebar
// and history in its own settings between runs; the places are offered for this time only and taken out of the
// sidebar again (Withdraw, after exec) before it is saved.
class OfferedPlaces {
public:
    OfferedPlaces(QFileDialog& dialog, const std::vector<std::string>& places)
        : dialog_(dialog),
          ownSidebar_(dialog.sidebarUrls()) {
        QStringList folders;
        for (const std::string& place : places) {
            folders << QDir::cleanPath(FromFileName(place));
            urls_ << QUrl::fromLocalFile(folders.back());
        }
        if (urls_.isEmpty()) return;
        QList<QUrl> sidebar = ownSidebar_;
        for (const QUrl& url : urls_)
            if (!sidebar.contains(url)) sidebar << url;
        dialog.setSidebarUrls(sidebar);
        QStringList history = folders;
        for (const QString& folder : dialog.history())
            if (!history.contains(folder)) history << folder;
        dialog.setHistory(history);
    }
    OfferedPlaces(const OfferedPlaces&) = delete;
    OfferedPlaces& operator=(const OfferedPlaces&) = delete;
    ~OfferedPlaces() = default;

    void Withdraw() {
        if (urls_.isEmpty()) return;
        QList<QUrl> sidebar = dialog_.sidebarUrls();
        sidebar.removeIf([&](const QUrl& url) { return urls_.contains(url) && !ownSidebar_.contains(url); });
        dialog_.setSidebarUrls(sidebar);
    }

private:
    QFileDialog& dialog_;
    const QList<QUrl> ownSidebar_;
    QList<QUrl> urls_;
};

}  // namespace

QtDialogFacade::QtDialogFacade() { customColors_.fill(0x00FFFFFF); }

bool QtDialogFacade::OpenFile(TOpenSave& record) {
    QFileDialog dialog(record.OwnerWindow);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);  // the file and its folder must exist
    if (!record.Title.empty()) dialog.setWindowTitle(FromBytes(record.Title));
    const QStringList filters = FilterToNameFilters(record.Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(filterIndex_, filters.first()));
    }
    SetDefaultSuffix(dialog, record);
    if (!record.FileName.empty()) {
        // Start in the folder of the file given, with its name in the name field.
        const QFileInfo info(FromFileName(record.FileName));
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    OfferedPlaces places(dialog, record.Places);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    places.Withdraw();
    if (!chosen) {
        lastFile_.clear();
        return false;
    }
    filterIndex_ = std::max<int>(0, int(filters.indexOf(dialog.selectedNameFilter())));
    lastFile_ = ToFileName(dialog.selectedFiles().first());
    record.FileName = lastFile_;
    return true;
}

bool QtDialogFacade::ChooseFolder(TOpenSave& record) {
    QFileDialog dialog(record.OwnerWindow);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!record.Title.empty()) dialog.setWindowTitle(FromBytes(record.Title));
    std::string initial = record.FileName;
    if (initial.size() > 1 && initial.back() == '/') initial.pop_back();
    // A folder that does not exist is passed over: the dialog opens at its own default place.
    if (!initial.empty() && QFileInfo(FromFileName(initial)).isDir()) dialog.setDirectory(FromFileName(initial));
    OfferedPlaces places(dialog, record.Places);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    places.Withdraw();
    if (!chosen) return false;
    std::string folder = ToFileName(dialog.selectedFiles().first());
    if (folder.empty() || folder.back() != '/') folder += '/';
    lastFolder_ = folder;
    record.FileName = folder;
    return true;
}

bool QtDialogFacade::SaveFile(TOpenSave& record) {
    QFileDialog dialog(record.OwnerWindow);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!record.Title.empty()) dialog.setWindowTitle(FromBytes(record.Title));
    const QStringList filters = FilterToNameFilters(record.Filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    SetDefaultSuffix(dialog, record);
    if (!record.FileName.empty()) {
        const QFileInfo info(FromFileName(record.FileName));
        // A folder that does not exist is passed over: the dialog opens at its own default place.
        if (QFileInfo(info.absolutePath()).isDir()) dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    record.FileName = ToFileName(dialog.selectedFiles().first());
    return true;
}

int32_t QtDialogFacade::ChooseColor(QWidget* owner, int32_t color) {
    QColorDialog dialog(owner);
    // Qt keeps custom colours in one table for the whole process; ours are put in and taken back around every
    // use so that they start white and belong to this dialog only.
    for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, ColorRefToQColor(int32_t(customColors_[size_t(i)])));
    dialog.setCurrentColor(ColorRefToQColor(ResolveSystemColor(color)));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    for (int i = 0; i < 16; ++i) customColors_[size_t(i)] = uint32_t(QColorToColorRef(QColorDialog::customColor(i)));
    if (!accepted) return color;
    lastColor_ = QColorToColorRef(dialog.selectedColor());
    return lastColor_;
}

void QtDialogFacade::ShowMessage(QWidget* owner, const std::string& title, const std::string& text, MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information, FromBytes(title),
                    FromBytes(text), QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

DialogFacade& Dialogs() {
    DialogFacade* current = CurrentFacade();
    return current ? *current : QtFacade();
}

DialogFacade* SetDialogFacade(DialogFacade* facade) {
    DialogFacade* previous = CurrentFacade();
    CurrentFacade() = facade;
    return previous;
}

bool ExecuteOpenDialog(TOpenSave& record) { return Dialogs().OpenFile(record); }
bool ExecuteFolderDialog(TOpenSave& record) { return Dialogs().ChooseFolder(record); }
bool ExecuteSaveDialog(TOpenSave& record) { return Dialogs().SaveFile(record); }
int32_t ExecuteColorDialog(QWidget* owner, int32_t color) { return Dialogs().ChooseColor(owner, color); }
