/*
 * Helpers that let widget tests drive input, wait for the interface and read back what it shows.
 * The waits all go through waitUntil(), which keeps the event loop turning, so the state they look
 * at can change meanwhile. The notice helpers build on latestSnack(), which prefers queued notices
 * to the current one, while shownSnackText() asks only about the current one.
 */
#include "support/widget_helpers.h"

#include "core/widgets/in_window_dialog.h"
#include "core/widgets/snack_bar.h"

#include <QLabel>

#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <QWidget>

namespace lapidor::test {

bool renderToPng(QWidget *widget, const QString &path)
{
    if (!widget)
        return false;
    // A widget that was never shown has had neither its style applied nor its layout run; both
    // must happen before the grab, or the picture would show unplaced children.
    widget->ensurePolished();
    if (QLayout *layout = widget->layout())
        layout->activate();
    return widget->grab().save(path, "PNG");
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Builds the message for requireChild(), which has already ruled out a null root. Two kinds of
// near miss are collected: children with the right name but another type, and named children of
// the wanted type or a subclass. A QLabel called "save" where a QPushButton was wanted adds "that
// name belongs to: QLabel".
QString detail::describeMissingChild(
    const QObject *root, const QString &objectName, const QMetaObject &wanted)
{
    QStringList sameName;
    QStringList sameType;
    for (const QObject *child : root->findChildren<QObject *>()) {
        if (child->objectName() == objectName)
            sameName << QString::fromLatin1(child->metaObject()->className());
        else if (child->metaObject()->inherits(&wanted) && !child->objectName().isEmpty())
            sameType << child->objectName();
    }
    QString message
        = QStringLiteral("No %1 named \"%2\" under %3 \"%4\"")
              .arg(QString::fromLatin1(wanted.className()), objectName,
                  QString::fromLatin1(root->metaObject()->className()), root->objectName());
    if (!sameName.isEmpty())
        message += QStringLiteral("; that name belongs to: ") + sameName.join(QStringLiteral(", "));
    if (!sameType.isEmpty())
        message
            += QStringLiteral("; named %1 children: ").arg(QString::fromLatin1(wanted.className()))
            + sameType.join(QStringLiteral(", "));
    return message;
}

void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        // The text travels in the event itself, so no key code is needed and Key_unknown serves
        // for every character. Each QChar is sent as its own press and release.
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void retypeText(QLineEdit *line, const QString &text)
{
    line->setFocus();
    line->selectAll();
    // With everything selected, one Backspace empties the line whatever its length.
    QTest::keyClick(line, Qt::Key_Backspace);
    typeText(line, text);
}

SnackBar *latestSnack(const QWidget *host)
{
    const QList<SnackBar *> waiting = SnackBar::waiting(host);
    if (!waiting.isEmpty())
        return waiting.last();
    // The window's own notice, shown over it whether or not the window is on screen.
    return SnackBar::current(host);
}

QString latestSnackText(const QWidget *host)
{
    SnackBar *bar = latestSnack(host);
    return bar ? bar->text() : QString();
}

QString shownSnackText(const QWidget *host)
{
    SnackBar *bar = SnackBar::current(host);
    // A current notice may exist while its window is hidden; that one counts as not shown.
    return bar && bar->isVisible() ? bar->text() : QString();
}

QString snackTextUnder(const QWidget *root)
{
    // The window owns its notices, whichever page showed them.
    return latestSnackText(root);
}

bool snackShows(const QWidget *host, const QString &text)
{
    // The text must match exactly, and it is the newest notice that is compared, even if it is
    // still queued.
    const bool shown = waitUntil([&] { return snackTextUnder(host) == text; });
    if (!shown)
        qWarning().noquote() << "the newest notice is" << snackTextUnder(host);
    return shown;
}

InWindowDialog *openDialogNamed(const QWidget *host, const QString &name)
{
    InWindowDialog *found = nullptr;
    waitUntil([&] {
        // The search is repeated on each check, so a dialog created during the wait is found too.
        // If several visible ones share the name, the last in child order wins.
        for (InWindowDialog *dialog : host->findChildren<InWindowDialog *>(name))
            if (dialog->isVisible())
                found = dialog;
        return found != nullptr;
    });
    return found;
}

QStringList labelTexts(const QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}

} // namespace lapidor::test
