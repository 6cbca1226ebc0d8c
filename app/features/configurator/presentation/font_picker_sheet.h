#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace lapidor {

// The sheet of the engraving fonts, grouped, each previewed on a sample name; the current one
// checked. The epitaph's sheet also offers "Как основной текст" (the empty id). The id chosen,
// or none when the sheet was closed without a choice.
QCoro::Task<std::optional<QString>> pickEngraveFont(QWidget *anchor, bool epitaph, QString current);

} // namespace lapidor
