#pragma once

#include "support/test_failure.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <source_location>

class QLineEdit;
class QWidget;

namespace lapidor {
class InWindowDialog;
class SnackBar;
}

namespace lapidor::test {

// Paints the widget (laid out, even when hidden) into a PNG file, to look at it.
bool renderToPng(QWidget *widget, const QString &path);

// Processes events until condition holds; false when timeoutMs passed first. For waits on
// real I/O only: timers under test go through the fake clock. A wait for something that must
// happen keeps the default bound (the hang limit); a shorter one only says that nothing came.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = hangLimitMs);

// Types text into widget as key presses, any script (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget *widget, const QString &text);

// Replaces what line holds the way a user does: focus, select all, delete, type text.
void retypeText(QLineEdit *line, const QString &text);

// The newest notice of host's window: the last one waiting for its turn, else the one on
// screen; null when there is none. A notice given while another is up waits for it to go, so
// what an action just said is the newest, not yet the one shown.
SnackBar *latestSnack(const QWidget *host);
// Its text; empty when there is none.
QString latestSnackText(const QWidget *host);
// The text of the notice on screen now; empty when none is.
QString shownSnackText(const QWidget *host);

// The same: the window shows the notices of every page in it (a page pushed on root too).
QString snackTextUnder(const QWidget *root);

// Waits until a snack bar under host shows text; on a time-out logs what it shows instead.
bool snackShows(const QWidget *host, const QString &text);

// Waits for an open in-window dialog of this object name under host; null when none opens. A
// dialog that has closed lingers until deleted: only an open one counts.
InWindowDialog *openDialogNamed(const QWidget *host, const QString &name);

// The non-empty texts of every label under root, in child order.
QStringList labelTexts(const QWidget *root);

namespace detail {
QString describeMissingChild(
    const QObject *root, const QString &objectName, const QMetaObject &wanted);
}

// The descendant of root with this object name and type; fails the test, naming what is
// there instead, when there is none.
template <class T>
T *requireChild(const QObject *root, const QString &objectName,
    std::source_location where = std::source_location::current())
{
    if (!root)
        failTest(QStringLiteral("requireChild(\"%1\"): the root is null").arg(objectName), where);
    if (T *child = root->findChild<T *>(objectName))
        return child;
    failTest(detail::describeMissingChild(root, objectName, T::staticMetaObject), where);
}

} // namespace lapidor::test
