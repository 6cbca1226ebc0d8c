#pragma once

#include <QString>

#include <functional>

class QStackedWidget;
class QWidget;

namespace lapidor {

// A form screen's two pages: page 0 waits for the record ("<name>-progress", loadingText
// under the spinner), page 1 is the form: its body ("<name>-body"), filled by build, in a
// form-wide column that scrolls ("<name>-scroll") and takes no focus itself.
QStackedWidget *formPages(const QString &name, const QString &loadingText,
    const std::function<void(QWidget *body)> &build, QWidget *parent);

} // namespace lapidor
