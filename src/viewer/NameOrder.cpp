#include "NameOrder.h"

#include <QCollator>
#include <QLocale>
#include <QString>

namespace vorlan::viewer {

bool NameOrderLess(const QString& a, const QString& b) {
    // Making a collator is far dearer than a comparison, and a folder's list compares many times.
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Russian, QLocale::Russia)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int order = collator.compare(a, b);
    return order != 0 ? order < 0 : a < b;
}

}  // namespace vorlan::viewer
