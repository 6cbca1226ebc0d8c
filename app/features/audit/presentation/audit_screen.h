#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "core/utils/json.h"
#include "core/widgets/in_window_dialog.h"
#include "features/audit/domain/audit_filters.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace lapidor {

class ProviderContainer;
class ReloadFailureBanner;
class S;
class StateView;

// The organisation's audit log, page by page, filtered by kind of record and a day range.
//
// Object names: "audit-refresh", "audit-entity", "audit-from", "audit-to", "audit-state"
// (loading, no events, an error with a retry, or the tenant notice), "audit-event" for each
// card, "audit-prev", "audit-next", "audit-pager-text", "audit-date-picker" (the open picker, with
// its QCalendarWidget and the "audit-date-ok" button).
class AuditScreen : public QWidget
{
    Q_OBJECT

public:
    explicit AuditScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~AuditScreen() override;

    InWindowDialog *datePicker() const { return m_picker; }

private:
    void showList(const AsyncValue<Json> &value);
    void syncFilterRow(const AuditFilters &filters);
    void refresh();
    void goToPage(qint64 page);
    void applyFilters(const AuditFilters &filters);
    void openPicker(bool start);
    void entityEdited();

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    const S *m_s = nullptr;
    std::optional<DateTime> m_lastRefresh;
    // Set by an accepted refresh: the page on screen stays until the answer comes.
    bool m_refreshing = false;
    // A page of the log (or its empty view) is on screen: a refresh keeps it.
    bool m_pageShown = false;
    std::optional<QString> m_lastEntity;
    TimerHandle m_entityTimer;

    QToolButton *m_refresh = nullptr;
    QLineEdit *m_entity = nullptr;
    QLineEdit *m_from = nullptr;
    QLineEdit *m_to = nullptr;
    QStackedWidget *m_body = nullptr;
    StateView *m_state = nullptr;
    ReloadFailureBanner *m_reloadFailed = nullptr;
    QWidget *m_listPage = nullptr;
    QWidget *m_rowsHost = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_pager = nullptr;
    QToolButton *m_prev = nullptr;
    QToolButton *m_next = nullptr;
    QLabel *m_pagerText = nullptr;
    QPointer<InWindowDialog> m_picker;
};

} // namespace lapidor
