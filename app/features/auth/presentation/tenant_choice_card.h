#pragma once

#include "core/auth/auth_state.h"
#include "core/widgets/card.h"

#include <QList>

class QPushButton;
class QVBoxLayout;

namespace lapidor {

class ListTile;

// The organisations an e-mail address belongs to, one list row each ("tenant-choice-<slug>"),
// and a cancel button. A row or the button is disabled while the page is busy.
class TenantChoiceCard : public Card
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
    QList<ListTile *> m_tiles;
    QPushButton *m_cancel;
    QList<TenantOption> m_choices;
    bool m_busy = false;
};

} // namespace lapidor
