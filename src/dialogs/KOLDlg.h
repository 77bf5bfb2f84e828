// The dialog facade: the open-file, folder and colour dialogs behind three calls, plus the program's message
// boxes. Callers describe a file or folder dialog with a TOpenSave record and get the answer back in it.
//
// Every call goes through the current DialogFacade. The program uses QtDialogFacade (real Qt dialogs, one
// remembered state per dialog for the whole run); tests install their own facade so that nothing ever waits
// on a modal box.
#pragma once

#include <QStringList>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QWidget;
class QColor;

// Texts are bytes (UTF-8 on Linux); file names go to and from Qt through QFile::decodeName/encodeName.
struct TOpenSave {
    QWidget* OwnerWindow = nullptr;   // the dialog is modal to this window; nullptr: no owner
    std::string Title;                // open dialog: window title; folder dialog: its caption; "" for the default
    std::string FileName;             // in: the file (folder) to start at; out: the chosen one
    std::string Filter;               // "description|pattern|description|pattern...", open dialog only
    std::string DefaultExtension;     // added to a typed name without one, open and save dialogs; "" for none
    std::vector<std::string> Places;  // folders offered in the sidebar and history, the latest first; open, folder
};

// The open dialog's file types for models: both kinds together first, so that the dialog starts showing every
// model, then each kind, then every file.
inline constexpr const char* kModelFileFilter =
    "Все модели (*.bod *.pbd)|*.bod;*.pbd|Упакованные модели (*.pbd)|*.pbd|Неупакованные модели (*.bod)|*.bod|"
    "Все файлы|*.*";

enum class MessageIcon { Error, Information };

class DialogFacade {
public:
    virtual ~DialogFacade() = default;
    // True when a file was chosen; FileName then holds its full path. Cancel leaves the record as it was.
    virtual bool OpenFile(TOpenSave& record) = 0;
    // True when a folder was chosen; FileName then holds it, ending with "/". Places as for the open dialog.
    virtual bool ChooseFolder(TOpenSave& record) = 0;
    // True when a name to save under was chosen; FileName then holds its full path. Title, FileName (the
    // suggested name), Filter and DefaultExtension as for the open dialog. A facade without a save dialog
    // answers as if it were cancelled.
    virtual bool SaveFile(TOpenSave&) { return false; }
    // The chosen COLORREF (0x00BBGGRR), or color unchanged when cancelled.
    virtual int32_t ChooseColor(QWidget* owner, int32_t color) = 0;
    // A modal box with one OK button.
    virtual void ShowMessage(QWidget* owner, const std::string& title, const std::string& text, MessageIcon icon) = 0;
};

// Real Qt dialogs. Between calls it remembers the open dialog's chosen file type and last file, the colour
// dialog's 16 custom colours (white at start, never saved) and last colour, and the folder dialog's last folder.
class QtDialogFacade : public DialogFacade {
public:
    QtDialogFacade();
    bool OpenFile(TOpenSave& record) override;
    bool ChooseFolder(TOpenSave& record) override;
    bool SaveFile(TOpenSave& record) override;
    int32_t ChooseColor(QWidget* owner, int32_t color) override;
    void ShowMessage(QWidget* owner, const std::string& title, const std::string& text, MessageIcon icon) override;

    int filterIndex() const { return filterIndex_; }

private:
    int filterIndex_ = 0;                    // the file type chosen in the last successful open; 0 selects the first
    std::string lastFile_;                   // the last file chosen; emptied by a cancelled open
    std::string lastFolder_;                 // the last folder chosen
    std::array<uint32_t, 16> customColors_;  // COLORREFs
    int32_t lastColor_ = 0;
};

// The facade in use; the Qt one unless a test has installed another. Set returns the previous one; nullptr
// puts the Qt one back. The facade is not owned.
DialogFacade& Dialogs();
DialogFacade* SetDialogFacade(DialogFacade* facade);

bool ExecuteOpenDialog(TOpenSave& record);
bool ExecuteFolderDialog(TOpenSave& record);
bool ExecuteSaveDialog(TOpenSave& record);
int32_t ExecuteColorDialog(QWidget* owner, int32_t color);

// Helpers of the Qt facade, public so that they can be checked on their own.

// "Packed (*.pbd)|*.pbd|All files|*.*" -> Qt name filters {"Packed (*.pbd)", "All files (*)"}: the pattern is
// put in brackets unless the description already ends with it, ";" between patterns becomes a blank, and "*.*"
// (meant as every file, names without a dot included) becomes "*". An odd last part is a description without
// pattern and is dropped.
QStringList FilterToNameFilters(const std::string& filter);
// A negative COLORREF names a system colour by its low byte; the common indices map onto the application
// palette, the others give black. Non-negative values come back unchanged.
int32_t ResolveSystemColor(int32_t color);
QColor ColorRefToQColor(int32_t colorref);
int32_t QColorToColorRef(const QColor& color);
