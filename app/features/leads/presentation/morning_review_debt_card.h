#pragma once

#include "core/state/providers.h"
#include "features/leads/domain/lead.h"
#include "features/leads/domain/review_debt.h"
#include "features/leads/domain/review_marks.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace lapidor {

class ProviderContainer;

// Resolves one row of a morning: its day, kind, reference and the title of the dialog.
using ReviewResolver
    = std::function<void(QString day, ReviewKind kind, QString ref, QString title)>;

// The rows of earlier mornings that were shown and never resolved, each with "Разобрать". It
// also sends the server the keys of today's rows, each once while the requests succeed: a key
// whose snapshot failed is sent again on the next change of the inputs.
//
// Object names: "morning-review-debt" (the count line), "morning-debt-<day>-<ref>" (each row)
// with its "morning-debt-resolve" button, "morning-review-debt-more",
// "morning-review-debt-unknown".
class MorningReviewDebtCard : public QWidget
{
    Q_OBJECT

public:
    MorningReviewDebtCard(
        ProviderContainer &container, ReviewResolver onResolve, QWidget *parent = nullptr);

    // Today's day text, the keys of all rows shown today and the leads the summary was built
    // from; sends the keys not sent yet.
    void setInputs(QString day, QStringList keys, QList<Lead> leads);

    // The keys sent by this card and not failed since.
    const QSet<QString> &sentKeys() const { return m_sent; }

    // The line above the rows, e.g. "Долг разбора за 14 дней: 3 (дней: 2) · протухло: 4".
    static QString countLine(const ReviewDebt &debt);

private:
    void snapshot();
    void follow(const QString &day);
    void render();

    ProviderContainer &m_container;
    ReviewResolver m_onResolve;
    QString m_day;
    QStringList m_keys;
    QList<Lead> m_leads;
    QSet<QString> m_sent;
    ProviderSubscription m_debtSubscription;
    // None while loading or after a failure; an inner none when the debt is unknown.
    std::optional<std::optional<ReviewDebt>> m_debt;
    QVBoxLayout *m_layout;
};

} // namespace lapidor
