#pragma once

#include "core/state/providers.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace lapidor {

class ProviderContainer;
struct AddOrderItemDto; // the orders feature's line payload

// A burial place as a site visit recorded it; every part may be missing (the site visits
// feature reads, writes and parses it).
struct BurialPlace
{
    std::optional<QString> cemetery;
    std::optional<QString> section;
    std::optional<QString> row;
    std::optional<QString> place;
    std::optional<QString> plotAccountNumber;

    bool isEmpty() const { return !cemetery && !section && !row && !place && !plotAccountNumber; }
    friend bool operator==(const BurialPlace &, const BurialPlace &) = default;
};

// One order as a customer's card lists it.
struct CustomerOrderSummary
{
    QString id;
    QString orderNumber;
    QString status; // the wire code: "NEW", "QUOTE", ... "CANCELLED"
    std::optional<double> totalAmount;
    QString currency;
};

// The first page of a customer's orders and how many there are in all.
struct CustomerOrdersPage
{
    QList<CustomerOrderSummary> orders;
    int total = 0;
};

// A supplier's individual stone product as the order lines need it (the catalogue's package).
struct SupplierProductChoice
{
    QString article;
    QString model;
    QString shape;
    QStringList materials;
    double lengthMm = 0;
    double widthMm = 0;
    QString thicknessLabel;
    QString sourceUrl;
};

// A done site visit as other features read it: when it was planned, whom it was for and its plot
// checklist in the wire form (the site visits feature reads the checklist).
struct DoneSiteVisit
{
    DateTime plannedAt;
    QString contactName;
    Json checklist;
};

// A surveyor's site visit as the installation calendar shows it (the site visits feature).
struct CalendarVisit
{
    QString id;
    QString contactName;
    std::optional<QString> address;
    QString surveyor; // the surveyor's name
    DateTime plannedAt;
    int durationMin = 0;
    // The visit status's code ("planned", "confirmed", "enroute", "onsite", "done", "failed",
    // "canceled", "rescheduled") and its label for the tile ("Запланирован", ...).
    QString status;
    QString statusLabel;

    DateTime endsAt() const { return plannedAt.addSeconds(qint64(durationMin) * 60); }
    // Failed, canceled and rescheduled visits stay off the calendar.
    bool shownOnCalendar() const
    {
        return status != QLatin1String("failed") && status != QLatin1String("canceled")
            && status != QLatin1String("rescheduled");
    }
    friend bool operator==(const CalendarVisit &, const CalendarVisit &) = default;
};

// A place on a map; either coordinate may be missing (the map leaves such points out).
struct MapPoint
{
    std::optional<double> latitude;
    std::optional<double> longitude;
    friend bool operator==(const MapPoint &, const MapPoint &) = default;
};

struct MapCentre
{
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const MapCentre &, const MapCentre &) = default;
};

// Entry points one feature offers another that has no route of its own. Features fill them
// from app/composition/; a screen shows an entry only when its target is set, so a feature
// that is not built yet simply leaves its buttons and menu entries out.
struct FeatureEntries
{
    // The add-to-order flow for ready lines; `host` shows its sheets and snack bars. Passes
    // failures on to the caller.
    std::function<QCoro::Task<void>(QWidget *host, ProviderContainer &container,
        QList<AddOrderItemDto> lines)>
        addToOrder;
    // Pages pushed over the current one; each returns a new widget the caller owns.
    std::function<QWidget *(ProviderContainer &container)> supplierDocumentsScreen;
    std::function<QWidget *(ProviderContainer &container)> stelaFormsScreen;
    // "Тренажёр" of the settings (the training feature); the page closes itself.
    std::function<QWidget *(ProviderContainer &container)> trainingScreen;
    // The owner's staff page, "Сотрудники" in the settings (the staff feature).
    std::function<QWidget *(ProviderContainer &container)> staffScreen;
    // The stela form editor for a catalogue item's code and its photo.
    std::function<QWidget *(ProviderContainer &container, QString code, QString imageUrl)>
        stelaFormEditorScreen;

    // The first 100 orders of a customer (the orders feature); failures pass to the caller.
    std::function<QCoro::Task<CustomerOrdersPage>(ProviderContainer &container, QString customerId)>
        customerOrders;
    // The lead feed of all a customer's leads under this title (the leads feature).
    std::function<QWidget *(ProviderContainer &container, QString customerId, QString title)>
        customerLeadFeedScreen;
    // "Место из выезда": the burial place of a done site visit, chosen by the user, or none
    // (the site visits feature). The phone puts that customer's visits first.
    std::function<QCoro::Task<std::optional<BurialPlace>>(QWidget *host,
        ProviderContainer &container, std::optional<QString> phone, BurialPlace current)>
        visitPlacePicker;

    // "Участок из выезда": a done visit of the last half year chosen by the user, or none when
    // the dialog was closed (the site visits feature). `subtitle` gives a row's second line;
    // a row whose `disabledReason` gives a text shows that text instead and cannot be chosen.
    std::function<QCoro::Task<std::optional<DoneSiteVisit>>(QWidget *host,
        ProviderContainer &container, std::function<QString(const DoneSiteVisit &)> subtitle,
        std::function<std::optional<QString>(const DoneSiteVisit &)> disabledReason)>
        pickDoneVisit;

    // The supplier products page in pick mode over host: the chosen product, or none when the
    // user went back (the catalogue feature).
    std::function<QCoro::Task<std::optional<SupplierProductChoice>>(QWidget *host,
        ProviderContainer &container)>
        supplierProductPicker;
    // "Из выезда": the site visit estimate for an order, pushed over host; the number of lines
    // it added to the order, or none (the site visits feature).
    std::function<QCoro::Task<std::optional<int>>(QWidget *host, ProviderContainer &container,
        QString orderId)>
        visitEstimate;
    // The card of the order's manager and their pay (the payroll feature).
    std::function<QWidget *(ProviderContainer &container, QString orderId)> orderManagerCard;
    // Entries of the settings hub shown to the owner only, in this order; each call makes a
    // new entry for the settings list (the orders feature's ERIP settings).
    QList<std::function<QWidget *(ProviderContainer &container, QWidget *parent)>>
        ownerSettingsTiles;

    // Cards of other features on the dashboard, placed in this order below its figure cards;
    // each call makes a new card. `page` is the dashboard, over which a card opens pages.
    QList<std::function<QWidget *(ProviderContainer &container, QWidget *page)>> dashboardCards;
    // Run first by the dashboard's refresh, before it reads its own figures again.
    std::function<void(ProviderContainer &container)> dashboardRefresh;

    // The site visits planned from `from` up to `to` (local midnights), as the calendar shows
    // them; empty when nobody is signed in. Failures pass to the caller (the site visits
    // feature).
    std::function<QCoro::Task<QList<CalendarVisit>>(
        ProviderContainer &container, DateTime from, DateTime to)>
        calendarVisits;
    // The surveyor's page of one day's visits, pushed by the installation calendar, which
    // reloads its visits when the page closes (the site visits feature).
    std::function<QWidget *(ProviderContainer &container, QDate day)> surveyorDayScreen;
    // The offline map page over points (the stops of a route), centred on `centre` or else on
    // the first usable point (the site visits feature).
    std::function<QWidget *(ProviderContainer &container, QList<MapPoint> points,
        std::optional<MapCentre> centre)>
        offlineMapScreen;
};

// What the application registers; defined in app/composition/.
std::shared_ptr<const FeatureEntries> defaultFeatureEntries();

// The entries of this run; tests override it with their own.
extern const Provider<std::shared_ptr<const FeatureEntries>> featureEntriesProvider;

} // namespace lapidor
