#pragma once

#include <QByteArray>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

class QToolButton;

namespace lapidor {

class ProviderContainer;

// Makes a workbook's bytes from the organisation's name. It runs on a worker thread: it holds
// copies of plain values only and touches no object of the UI thread.
using XlsxBuild = std::function<QByteArray(const QString &orgName)>;

// The download action of a page header that exports a month as an XLSX file: the icon button,
// and while an export runs a ring in its place whose tooltip says what is going on, so that a
// second click starts nothing. 48 by 48, like the other header actions.
//
// Object names: the button `name`, the ring's place `name` + "-busy".
class XlsxExportAction : public QStackedWidget
{
    Q_OBJECT

public:
    // Notices show on page, which the action belongs to.
    XlsxExportAction(QWidget *page, const QString &toolTip, const QString &busyText,
        const QString &name, QWidget *parent);

    QToolButton *button() const { return m_button; }
    // Whether there is something to export: the button is enabled only then, and only while
    // no export runs.
    void setAvailable(bool available);
    bool isBusy() const { return m_busy; }

    // One export, unless one runs already: the organisation's name is read, `build` makes the
    // workbook from it on a worker thread, and the bytes go to the spreadsheet share action under
    // fileName (which writes the file on a worker too). The ring shows meanwhile. A failure
    // shows failurePrefix and the failure's text on the page. Stops at the next step when the
    // page has gone.
    QCoro::Task<void> run(
        ProviderContainer &container, XlsxBuild build, QString fileName, QString failurePrefix);

private:
    void setBusy(bool busy);

    QPointer<QWidget> m_page;
    QToolButton *m_button;
    QWidget *m_busyPlace;
    bool m_available = false;
    bool m_busy = false;
};

} // namespace lapidor
