#pragma once

#include "core/updates/update_release.h"
#include "core/widgets/in_window_dialog.h"

#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>

QT_BEGIN_NAMESPACE
class QLabel;
class QPushButton;
class QScrollArea;
QT_END_NAMESPACE

namespace lapidor {

// Offers a release in a dialog inside the anchor's window: "Обновить" opens its address with
// the open operation and closes the dialog when the system took it; otherwise the dialog stays
// open with a failure line for another try. While opening nothing but the outcome closes it.
class UpdateDialog : public InWindowDialog
{
    Q_OBJECT

public:
    using OpenOperation = std::function<QCoro::Task<bool>(QUrl)>;

    UpdateDialog(UpdateRelease release, OpenOperation open, QWidget *anchor);

    bool isOpening() const { return m_opening; }
    bool hasFailed() const { return m_failed; }

private:
    void startOpening();
    void refresh();
    static QCoro::Task<void> openRelease(
        QPointer<UpdateDialog> self, OpenOperation open, UpdateRelease release);

    UpdateRelease m_release;
    OpenOperation m_open;
    bool m_opening = false;
    bool m_failed = false;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_failure = nullptr;
    QPushButton *m_later = nullptr;
    QPushButton *m_update = nullptr;
};

} // namespace lapidor
