#pragma once

#include "features/orders/domain/order.h"
#include "features/site_visits/domain/site_visit.h"
#include "features/site_visits/domain/visit_estimate.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace lapidor {

class Clock;
class FormTextField;
class PageHeader;
class ProviderContainer;

namespace site_visits {

// "Выезд для сметы": the done visits of the last half year (the order's customer's first); a
// picked visit's proposed works, each with its price-list service and a unit price, go into the
// order as lines. A line the order accepted leaves the selection at once, so after a failure a
// second press adds only what is still missing. Opened over the order page with openPageOver.
//
// Object names: "estimate-progress", "estimate-message", rows "estimate-visit-<id>", lines
// "estimate-line-<code>" (the check box), "estimate-price-<code>", "estimate-add".
class VisitEstimateScreen : public QWidget
{
    Q_OBJECT

public:
    VisitEstimateScreen(ProviderContainer &container, Order order, QWidget *parent = nullptr);
    ~VisitEstimateScreen() override;

    QString title() const;

Q_SIGNALS:
    // Once: the number of lines added when the screen closes itself after adding, none when
    // it is left (or deleted) otherwise.
    void finished(std::optional<int> added);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QCoro::Task<void> load();
    void showBody();
    QWidget *visitList();
    QWidget *lineList();
    void pick(const SiteVisit &visit);
    void back();
    void updateAddButton();
    QCoro::Task<void> add();
    void notify(const QString &text);
    void finish(std::optional<int> added);

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    const Order m_order;
    PageHeader *m_header;
    QVBoxLayout *m_body;

    bool m_loading = true;
    std::exception_ptr m_failure; // of the visits' load
    QList<SiteVisit> m_visits;
    QList<VisitEstimateService> m_services;
    std::optional<SiteVisit> m_selected;
    QList<VisitEstimateLine> m_lines;
    QSet<QString> m_codes;
    QMap<QString, FormTextField *> m_prices;
    QMap<QString, QCheckBox *> m_checks;
    QPushButton *m_add = nullptr;
    bool m_busy = false;
    int m_added = 0; // over every press, so the order page learns all that came in
    bool m_finished = false;
};

// Pushes the screen over host and waits for its answer.
QCoro::Task<std::optional<int>> showVisitEstimate(
    QWidget *host, ProviderContainer &container, Order order);

} // namespace site_visits
} // namespace lapidor
