#pragma once

#include "core/state/async_value.h"
#include "features/customers/domain/deceased.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace lapidor {

class AppRouter;
class DateTime;
class ProviderContainer;
class ThemedLabel;

// The server sends at most this many deceased persons of one customer.
inline constexpr int deceasedListLimit = 100;

// "dd.MM.yyyy — dd.MM.yyyy", "?" for a date not known; empty when neither is.
QString deceasedDateRange(
    const std::optional<DateTime> &birth, const std::optional<DateTime> &death);
// "Усопшие (3)", "Усопшие (100+)"; "Усопшие" without a loaded list.
QString deceasedSectionTitle(const QList<Deceased> *records);

// The customer card's deceased persons: a header with the count and "Добавить", then one card
// per person, "Нет добавленных усопших", or the error with "Повторить".
//
// Object names: "deceased-title", "deceased-add", "deceased-note", "deceased-empty",
// "deceased-error" (its button "deceased-retry"), and per person "deceased-card-<id>" holding
// "deceased-name", "deceased-dates", "deceased-cemetery".
class CustomerDeceasedSection : public QWidget
{
    Q_OBJECT

public:
    CustomerDeceasedSection(ProviderContainer &container, AppRouter &router, QString customerId,
        QWidget *parent = nullptr);

private:
    void show(const AsyncValue<QList<Deceased>> &records);
    QWidget *recordCard(const Deceased &record);
    QWidget *errorCard(const std::exception_ptr &error);

    ProviderContainer &m_container;
    AppRouter &m_router;
    QString m_customerId;
    ThemedLabel *m_title;
    QVBoxLayout *m_body;
    // A retry keeps the error on screen until the answer.
    bool m_retrying = false;
};

} // namespace lapidor
