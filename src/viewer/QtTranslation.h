// Qt's own texts (the buttons and labels of the file, folder and colour dialogs and of message boxes) in
// Russian, to match the window.
#pragma once

class QCoreApplication;

namespace vorlan::viewer {

// Loads Qt's Russian translation (qtbase_ru from Qt's translations folder) into the application, whatever the
// user's locale: the window speaks Russian in every locale. False when the translation is not installed; Qt's
// texts then stay English.
bool InstallQtTranslation(QCoreApplication& application);

}  // namespace vorlan::viewer
