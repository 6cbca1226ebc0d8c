#pragma once

#include "core/auth/auth_state.h"

#include <QFrame>
#include <QList>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace lapidor {

// The organisations an e-mail address belongs to, one row each ("tenant-choice-<slug>"), and
// a cancel button. A row or the button is disabled while the page is busy.
class TenantChoiceCard : public QFrame
{
    Q_OBJECT

public:
    explicit TenantChoiceCard(QWidget *parent = nullptr);

    void setChoices(const QList<TenantOption> &choices);
    void setBusy(bool busy);

Q_SIGNALS:
    void chosen(const QString &slug);
    void cancelled();

private:
    QVBoxLayout *m_rows;
    QList<QPushButton *> m_buttons;
    QPushButton *m_cancel;
    QList<TenantOption> m_choices;
    bool m_busy = false;
};

} // namespace lapidor
