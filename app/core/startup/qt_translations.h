#pragma once

#include <QLocale>
#include <QString>

class QObject;

namespace lapidor {

// Loads Qt's own texts (the standard dialogs' buttons and labels) in the locale's language
// from the folder of Qt's translations (qtbase_<language>.qm) and installs them in the
// application. The translator lives as long as owner. Without the file Qt speaks English and
// nothing else happens; the answer says whether they were installed.
bool installQtTranslations(QObject *owner, const QLocale &locale = QLocale(QLocale::Russian),
    const QString &folder = QString());

} // namespace lapidor
