#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {
struct AddOrderItemDto;
struct Order;
} // namespace lapidor

namespace lapidor::site_visits {

struct SiteVisit;
struct VisitChecklist;

// One extra work a visited plot needs, proposed for the order's estimate.
struct VisitEstimateLine
{
    QString code; // unique within one proposal list: "demolition-full", "waste", "carry", ...
    QString title;
    double qty = 1;
    QString unit; // "pcs" or "m"
    QString note; // details from the checklist, may be empty
    QStringList keywords; // lower-case stems: a service matches when its name holds one
    QStringList preferKeywords; // stems that pick the better of several matches

    friend bool operator==(const VisitEstimateLine &, const VisitEstimateLine &) = default;
};

// A price-list entry a line can be matched with.
struct VisitEstimateService
{
    QString code;
    QString id;
    QString name;
    double price = 0; // per unit
    QString unit;

    friend bool operator==(const VisitEstimateService &, const VisitEstimateService &) = default;
};

// The lines the checklist calls for, in the order demolition, waste removal, foundation, lift,
// carrying by hand.
QList<VisitEstimateLine> visitEstimateProposals(const VisitChecklist &checklist);

// The first service whose lower-case name holds one of the line's keywords and one of its
// preferred ones; failing that, the first that holds a keyword; else none.
std::optional<VisitEstimateService> matchService(
    const VisitEstimateLine &line, const QList<VisitEstimateService> &services);

// The order line of a proposal at the unit price: the service's identity when one matched,
// a free "custom:visit-…" line otherwise; the note names the visit's day.
AddOrderItemDto visitLineToItem(const VisitEstimateLine &line,
    const std::optional<VisitEstimateService> &service, const SiteVisit &visit, double unitPrice);

// Whether the visit is the customer's: the phones' last nine digits (all of them when shorter)
// agree, and the customer's phone has digits at all.
bool visitOfPhone(const SiteVisit &visit, const std::optional<QString> &phone);

// The done visits, the customer's (the last nine digits of the phone agree) first, each group
// newest first.
QList<SiteVisit> doneVisitsForPhone(
    const QList<SiteVisit> &visits, const std::optional<QString> &phone);
// The same for the phone of the order's customer.
QList<SiteVisit> visitsForOrder(const QList<SiteVisit> &visits, const Order &order);

} // namespace lapidor::site_visits
