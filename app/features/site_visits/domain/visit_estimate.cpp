/*
 * Turns the answers of a visit checklist into proposed works, pairs each with a price-list
 * service, and builds order lines from the result. The link between a proposal and a service is
 * text: a proposal carries lower-case stems, and matchService looks for them inside service names.
 * visitLineToItem then takes the proposal, the match if there is one, and the visit whose day goes
 * into the notes. The visit functions stand apart from that path and choose which visits to offer,
 * by comparing the tails of phone numbers. Nothing here keeps state between calls.
 */
#include "features/site_visits/domain/visit_estimate.h"

#include "features/customers/domain/phone_key.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "features/orders/domain/order.h"
#include "features/site_visits/domain/site_visit.h"
#include "features/site_visits/domain/visit_checklist.h"

#include <algorithm>

namespace lapidor::site_visits {

using namespace Qt::Literals::StringLiterals;

namespace {

template <typename T> QString estimateLabels(const QList<T> &values)
{
    QStringList labels;
    for (const T value : values)
        labels += label(value);
    return labels.join(u", "_s);
}

// The phone's digits, at most the last nine: the part that names the subscriber whatever
// country code or trunk prefix was typed.
QString estimatePhoneTail(const std::optional<QString> &phone)
{
    // An absent phone turns into an empty tail, which visitOfPhone depends on. Of eleven digits
    // the first two are dropped, so numbers typed with +7 and with 8 give the same tail.
    const QString digits = phoneDigits(phone.value_or(QString()));
    return digits.size() <= 9 ? digits : digits.right(9);
}

// One stem is enough. The comparison is case-sensitive, so callers lower the name first. An empty
// stem list gives false, which is why a line without preferred stems never matches in the first
// pass of matchService.
bool estimateNameHolds(const QString &name, const QStringList &stems)
{
    return std::any_of(
        stems.cbegin(), stems.cend(), [&name](const QString &stem) { return name.contains(stem); });
}

// These stems only rank services that already match "фундамент"; alone they select nothing. A new
// proposal kind needs a case here, or its line falls back to the first foundation service.
QStringList estimateFoundationPreference(FoundationProposal proposal)
{
    switch (proposal) {
    case FoundationProposal::pad:
        return { u"столбч"_s, u"под стел"_s };
    case FoundationProposal::strip:
        return { u"ленточ"_s };
    case FoundationProposal::slab:
        return { u"плит"_s, u"монолит"_s };
    case FoundationProposal::piles:
        return { u"сва"_s };
    case FoundationProposal::none:
        break;
    }
    return {};
}

} // namespace

// Unanswered questions add no line, so an empty checklist gives an empty list. Each optional is
// tested before it is dereferenced.
QList<VisitEstimateLine> visitEstimateProposals(const VisitChecklist &checklist)
{
    QList<VisitEstimateLine> lines;
    if (checklist.demolition && *checklist.demolition != DemolitionScope::none) {
        const bool full = *checklist.demolition == DemolitionScope::full;
        QStringList note;
        // Not answered and answered "none" are treated alike here: both leave the standing items
        // out of the note.
        const QList<ExistingItem> items = checklist.existingItems.value_or(QList<ExistingItem>());
        if (!items.isEmpty())
            note += u"стоит: "_s + estimateLabels(items);
        if (checklist.existingCondition)
            note += u"состояние: "_s + label(*checklist.existingCondition).toLower();
        lines += VisitEstimateLine { u"demolition-"_s + code(*checklist.demolition).toLower(),
            u"Демонтаж "_s + (full ? u"полный"_s : u"частичный"_s), 1, u"pcs"_s, note.join(u"; "_s),
            { u"демонтаж"_s }, { full ? u"полн"_s : u"частич"_s } };
        // Nested on purpose of the result: waste removal is proposed only beside a demolition
        // line. Comparing the optional with true rejects both an absent answer and "no".
        if (checklist.wasteRemoval == true) {
            lines += VisitEstimateLine { u"waste"_s, u"Вывоз мусора после демонтажа"_s, 1, u"pcs"_s,
                u"демонтаж с вывозом"_s, { u"вывоз"_s }, {} };
        }
    }
    if (checklist.foundation && *checklist.foundation != FoundationProposal::none) {
        QStringList note;
        if (checklist.soilType)
            note += u"грунт: "_s + label(*checklist.soilType).toLower();
        if (checklist.soilSettlement)
            note += u"осадка: "_s + label(*checklist.soilSettlement).toLower();
        lines += VisitEstimateLine { u"foundation-"_s + code(*checklist.foundation).toLower(),
            u"Фундамент: "_s + label(*checklist.foundation).toLower(), 1, u"pcs"_s,
            note.join(u"; "_s), { u"фундамент"_s },
            estimateFoundationPreference(*checklist.foundation) };
    }
    if (checklist.liftNeeded == true) {
        lines += VisitEstimateLine { u"lift"_s, u"Подъёмник / манипулятор"_s, 1, u"pcs"_s,
            u"замерщик отметил «нужен подъёмник»"_s, { u"подъём"_s, u"манипулятор"_s, u"кран"_s },
            {} };
    }
    // An absent distance counts as 0, and only a positive one makes a line. The distance becomes
    // the quantity: 30 gives 30 m, so the unit price is per metre.
    const int carry = checklist.carryDistanceM.value_or(0);
    if (checklist.vehicleAccess && *checklist.vehicleAccess != VehicleAccess::toPlot && carry > 0) {
        lines
            += VisitEstimateLine { u"carry"_s, u"Ручной пронос до участка"_s, double(carry), u"m"_s,
                   u"подъезд: "_s + label(*checklist.vehicleAccess).toLower() + u", "_s
                       + QString::number(carry) + u" м"_s,
                   { u"пронос"_s, u"поднос"_s }, {} };
    }
    return lines;
}

// Two full passes, so a later service with a preferred stem beats an earlier one with only a
// keyword. For a slab line, "Фундамент ленточный" followed by "Фундамент монолитный" gives the
// second.
std::optional<VisitEstimateService> matchService(
    const VisitEstimateLine &line, const QList<VisitEstimateService> &services)
{
    for (const VisitEstimateService &service : services) {
        const QString name = service.name.toLower();
        if (estimateNameHolds(name, line.keywords) && estimateNameHolds(name, line.preferKeywords))
            return service;
    }
    for (const VisitEstimateService &service : services) {
        if (estimateNameHolds(service.name.toLower(), line.keywords))
            return service;
    }
    return std::nullopt;
}

AddOrderItemDto visitLineToItem(const VisitEstimateLine &line,
    const std::optional<VisitEstimateService> &service, const SiteVisit &visit, double unitPrice)
{
    // The day the surveyor was there, in local time whatever zone the server wrote.
    const DateTime day = visit.plannedAt.toLocal();
    // Day 5 of month 3 is padded to "05.03". The note is appended after the arg() calls, so a "%1"
    // inside it cannot be taken for a placeholder.
    QString notes = u"Выезд %1.%2.%3"_s.arg(day.day(), 2, 10, QLatin1Char('0'))
                        .arg(day.month(), 2, 10, QLatin1Char('0'))
                        .arg(day.year());
    if (!line.note.isEmpty())
        notes += u": "_s + line.note;

    AddOrderItemDto item;
    // Without a service both identifiers derive from the line's code: "waste" gives
    // "custom:visit-waste" and "VISIT-WASTE".
    item.catalogItemId = service ? service->id : u"custom:visit-"_s + line.code;
    item.code = service ? service->code : u"VISIT-"_s + line.code.toUpper();
    item.name = service ? service->name : line.title;
    item.uom = service ? service->unit : line.unit;
    item.quantity = line.qty;
    item.unitPrice = unitPrice;
    // The server prices a price-list line from the list unless told otherwise: a price the user
    // changed on the page goes as the line's own.
    if (service && unitPrice != service->price)
        item.customPrice = unitPrice;
    item.notes = notes;
    return item;
}

bool visitOfPhone(const SiteVisit &visit, const std::optional<QString> &phone)
{
    // The empty check keeps a customer without a phone from matching visits that have none either,
    // since two empty tails are equal.
    const QString tail = estimatePhoneTail(phone);
    return !tail.isEmpty() && estimatePhoneTail(visit.phone) == tail;
}

// Other people's done visits are kept, only placed after the customer's. Without a usable phone no
// visit counts as the customer's, and the whole list is simply newest first.
QList<SiteVisit> doneVisitsForPhone(
    const QList<SiteVisit> &visits, const std::optional<QString> &phone)
{
    const auto isCustomers
        = [&phone](const SiteVisit &visit) { return visitOfPhone(visit, phone); };
    QList<SiteVisit> done;
    for (const SiteVisit &visit : visits) {
        if (visit.status == VisitStatus::done)
            done.append(visit);
    }
    std::stable_sort(done.begin(), done.end(), [&](const SiteVisit &a, const SiteVisit &b) {
        const bool aMine = isCustomers(a);
        const bool bMine = isCustomers(b);
        if (aMine != bMine)
            return aMine;
        // Operands are swapped to put the later date first. Equal dates give false both ways, and
        // the stable sort then keeps their input order.
        return b.plannedAt < a.plannedAt;
    });
    return done;
}

// An order without a customer is handled like a customer without a phone.
QList<SiteVisit> visitsForOrder(const QList<SiteVisit> &visits, const Order &order)
{
    return doneVisitsForPhone(
        visits, order.customer ? order.customer->phone : std::optional<QString>());
}

} // namespace lapidor::site_visits
