#pragma once

#include "core/app/feature_entries.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/site_visits/domain/site_visit.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QProgressBar;
class QPushButton;

namespace lapidor {
class FlowLayout;
class FormTextField;
class Switch;
class ThemedLabel;
} // namespace lapidor

namespace lapidor::site_visits {

class SiteVisitsStore;

// What the planning dialog starts with; everything may be missing.
struct PlanVisitOptions
{
    std::optional<QString> address;
    std::optional<BurialPlace> burial;
    std::optional<QString> contactName;
    // A visit whose time counts as free: the one being moved.
    std::optional<QString> excludeVisitId;
    std::optional<QString> leadId;
    std::optional<QString> phone;
    std::optional<QString> surveyor;
    QString title = QStringLiteral("Запланировать выезд");
    // Sends the visit's fields with the Idempotency-Key of its creation; while it fails the
    // dialog stays open with the form and the reason. None: the dialog only gives the fields.
    std::function<QCoro::Task<void>(Json fields, QString idempotencyKey)> send;
    // The start of the reason a failed send shows.
    QString failurePrefix = QStringLiteral("Выезд не сохранён: ");
};

// The form of the planning dialog: the client, the burial place, the surveyor, the zone and a
// free start of the day found by a search. The starts belong to one surveyor and one zone:
// editing either drops them and the chosen start.
//
// Object names: "plan-visit-name", "plan-visit-phone", "plan-visit-cemetery",
// "plan-visit-section", "plan-visit-row", "plan-visit-place", "plan-visit-surveyor",
// "plan-visit-zone", "plan-visit-client-present", "plan-visit-search", "plan-visit-progress",
// "plan-visit-none", the chips "plan-visit-start-HH:mm", "plan-visit-error".
class PlanVisitForm : public QWidget
{
    Q_OBJECT

public:
    PlanVisitForm(DateTime day, DateTime notBefore, std::shared_ptr<SiteVisitsStore> store,
        const PlanVisitOptions &options, QWidget *parent = nullptr);
    ~PlanVisitForm() override;

    // Looks for the surveyor's free starts; searchFinished tells when it is over.
    void search();
    // The new visit's field map, or none with the reason shown in the form.
    std::optional<Json> submit();

    // None until a search has found something or nothing.
    const std::optional<QList<DateTime>> &starts() const { return m_starts; }
    const std::optional<DateTime> &chosenStart() const { return m_chosen; }
    void chooseStart(const DateTime &start);
    bool isSearching() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    VisitZone zone() const { return m_zone; }

Q_SIGNALS:
    void searchFinished();

private:
    QCoro::Task<void> runSearch(QString surveyor);
    void dropStarts();
    void setError(std::optional<QString> error);
    void showStarts();

    DateTime m_day;
    DateTime m_notBefore;
    std::shared_ptr<SiteVisitsStore> m_store;
    std::optional<QString> m_leadId;
    std::optional<QString> m_excludeVisitId;

    FormTextField *m_name;
    FormTextField *m_phone;
    FormTextField *m_cemetery;
    FormTextField *m_section;
    FormTextField *m_row;
    FormTextField *m_place;
    FormTextField *m_surveyor;
    QComboBox *m_zoneBox;
    Switch *m_present;
    QPushButton *m_searchButton;
    QProgressBar *m_progress;
    ThemedLabel *m_none;
    QWidget *m_chips;
    FlowLayout *m_chipFlow;
    ThemedLabel *m_errorLabel;

    VisitZone m_zone = VisitZone::city;
    std::optional<QList<DateTime>> m_starts;
    std::optional<DateTime> m_chosen;
    bool m_busy = false;
    std::optional<QString> m_error;
    // Bumped by every edit that drops the starts, so an answer to an older search is dropped too.
    int m_generation = 0;
};

// The planning dialog over the context's window. The field map of the new visit (plannedAt as
// ISO-8601 text) once options.send took it, or none when it is cancelled.
QCoro::Task<std::optional<Json>> showPlanVisitDialog(QWidget *context, DateTime day,
    DateTime notBefore, std::shared_ptr<SiteVisitsStore> store, PlanVisitOptions options = {});

// The dialog open over this window, or null; tests fill it in through it.
PlanVisitForm *openPlanVisitForm(const QWidget *window);

} // namespace lapidor::site_visits
