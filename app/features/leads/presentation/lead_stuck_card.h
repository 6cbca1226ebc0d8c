#pragma once

#include "features/leads/domain/lead.h"

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace lapidor {

class ProviderContainer;
class ThemedLabel;

// The leads the distribution handed on twice for a missed first answer and will not hand on
// again: the head gives each to a colleague by hand ("Передать"). Hidden while there are none.
// After a transfer, whether it went through or not, the leads are read again.
//
// Object names: "rotation-stuck" (the card), "rotation-stuck-<lead id>" (each line) with its
// "rotation-stuck-transfer" button.
class LeadStuckCard : public QWidget
{
    Q_OBJECT

public:
    LeadStuckCard(ProviderContainer &container, QList<Lead> leads, QWidget *parent = nullptr);

    const QList<Lead> &leads() const { return m_leads; }
    void setLeads(QList<Lead> leads);

    // The second line of a lead's row: who holds it and when it came.
    static QString ownerLine(const Lead &lead);

private:
    void rebuild();
    QCoro::Task<void> transfer(Lead lead);

    ProviderContainer &m_container;
    QList<Lead> m_leads;
    ThemedLabel *m_heading;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
};

} // namespace lapidor
