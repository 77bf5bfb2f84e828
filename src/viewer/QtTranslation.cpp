/*
 * Loads Qt's Russian qtbase translation from Qt's translations folder and installs it; a
 * translator whose load fails is deleted and never installed.
 */
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vorlan::viewer {

bool InstallQtTranslation(QCoreApplication& application) {
    // Parented to the application, which then owns it.
    auto* translator = new QTranslator(&application);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace vorlan::viewer
