#pragma once

#include "core/updates/update_release.h"

#include <QDialog>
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

// Offers a release: "Обновить" opens its address with the open operation and closes the
// dialog when the system took it; otherwise the dialog stays open with a failure line for
// another try.
class UpdateDialog : public QDialog
{
    Q_OBJECT

public:
    using OpenOperation = std::function<QCoro::Task<bool>(QUrl)>;

    UpdateDialog(UpdateRelease release, OpenOperation open, QWidget *parent = nullptr);

    bool isOpening() const { return m_opening; }
    bool hasFailed() const { return m_failed; }

    // Ignored while opening: the buttons are disabled then, and Escape must not get round them.
    void reject() override;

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
