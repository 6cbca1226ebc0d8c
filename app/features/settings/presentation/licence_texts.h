#pragma once

#include <QString>
#include <QStringList>

namespace lapidor {

// The licence files under assets/licenses/ one after the other, separated by a blank line. A
// file that cannot be read is logged and named in a Russian line instead.
QString licenceTexts(const QStringList &files);

} // namespace lapidor
