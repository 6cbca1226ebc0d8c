#pragma once

#include "features/notifications/domain/staff_notice.h"

#include <QAbstractButton>

class QLabel;

namespace lapidor {

// One notice in the list: a bell (ringing while unread), the title and the body below it.
// Only an unread row looks and acts tappable; the screen decides what a tap does.
class NoticeRow : public QAbstractButton
{
    Q_OBJECT

public:
    explicit NoticeRow(const StaffNotice &notice, QWidget *parent = nullptr);

    const StaffNotice &notice() const { return m_notice; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StaffNotice m_notice;
    QLabel *m_icon = nullptr;
};

} // namespace lapidor
