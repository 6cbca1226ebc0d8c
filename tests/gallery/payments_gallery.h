/*
 * Shows the payments screen and the payments card of a single order. The data comes from
 * overridden providers rather than from a repository: the screen gets typed payments with a
 * summary, the card gets raw JSON rows. Two flags choose the state of the screen, one acting on
 * the summary and the other on the list, while the card is varied by the rows and the order total
 * it is given.
 */
#pragma once

#include "core/network/backend_api_exception.h"
#include "core/auth/auth_providers.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/order_payments.h"
#include "features/orders/data/payment_providers.h"
#include "features/orders/presentation/order_payments_card.h"
#include "features/orders/presentation/payments_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"

namespace lapidor::test {

// The id and the date both follow from n, so n must be unique within a list.
inline Payment galleryPayment(int n, double amount, const QString &status, const QString &method,
    const QString &currency, const std::optional<QString> &number, const QString &orderId,
    const std::optional<QString> &reference = {})
{
    Payment payment;
    payment.id = u"p"_qs + QString::number(n);
    payment.orderId = orderId;
    payment.orderNumber = number;
    payment.amount = amount;
    payment.status = status;
    payment.method = method;
    payment.currency = currency;
    payment.reference = reference;
    // n % 27 + 1 keeps the day within 1 to 27 for any n from 0 up: payment 1 falls on 2 March, 5
    // on 6 March, 27 on 1 March.
    payment.createdAt = DateTime::utc(2026, 3, n % 27 + 1, 9);
    payment.updatedAt = payment.createdAt;
    return payment;
}

// Five rows stand for the first of several pages: 132 payments at 50 a page make 2.64, rounded up
// to 3 pages. The rows mix statuses, methods and currencies; the third has no order number and a
// long order id, the second a long reference.
inline QCoro::Task<PaymentListResponse> galleryPaymentsPage()
{
    PaymentListResponse page;
    page.items = {
        galleryPayment(1, 1250, u"COMPLETED"_qs, u"CASH"_qs, u"BYN"_qs, u"ORD-1041"_qs, u"o1"_qs),
        galleryPayment(2, 300, u"COMPLETED"_qs, u"BANK_TRANSFER"_qs, u"USD"_qs, u"ORD-1042"_qs,
            u"o2"_qs, u"Платёжное поручение № 5521 от ООО «Гранит-Сервис», назначение: предоплата"_qs),
        galleryPayment(3, 450.5, u"PENDING"_qs, u"ONLINE"_qs, u"BYN"_qs, std::nullopt,
            u"c8f1a2b3-77aa-4c1d-9e0f-0123456789ab"_qs, u"ЕРИП 889001"_qs),
        galleryPayment(4, 90, u"REFUNDED"_qs, u"CARD"_qs, u"BYN"_qs, u"ORD-1038"_qs, u"o4"_qs),
        galleryPayment(5, 60, u"FAILED"_qs, u"CARD"_qs, u"EUR"_qs, u"ORD-1036"_qs, u"o5"_qs),
    };
    page.pageSize = 50;
    page.total = 132;
    page.pages = 3;
    co_return page;
}

// Each currency carries two amounts. The second is nonzero for BYN alone, and only when partial is
// set; its 450.5 equals the amount of the pending payment in galleryPaymentsPage.
inline QCoro::Task<PaymentsSummary> galleryPaymentsSummary(bool partial)
{
    PaymentsSummary summary;
    summary.totals = { { u"BYN"_qs, { 48250.75, partial ? 450.5 : 0.0 } }, { u"USD"_qs, { 1200, 0 } },
        { u"EUR"_qs, { 340, 0 } } };
    summary.isPartial = partial;
    co_return summary;
}

inline QCoro::Task<PaymentListResponse> galleryPaymentsForbidden()
{
    throw BackendApiException(403, u"Forbidden"_qs);
    // Not reached, but its co_return makes the function a coroutine. Without it the exception
    // would leave the call itself instead of being delivered through the task.
    co_return PaymentListResponse {};
}

// The flags are independent: with forbidden set the list fails, yet the summary is still answered.
inline std::unique_ptr<QWidget> galleryPayments(bool partial, bool forbidden)
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        paymentsListProvider.overrideWith([forbidden](Ref &) {
            // Both branches yield the same task type, and only the chosen coroutine is started.
            return forbidden ? galleryPaymentsForbidden() : galleryPaymentsPage();
        }),
        paymentsSummaryProvider.overrideWith([partial](Ref &) { return galleryPaymentsSummary(partial); }),
    });
    host->hold(new PaymentsScreen(*host->container, *host->router));
    return host;
}

// The order id is fixed to ord-pay, the order for which galleryOrderPaymentsCard builds its card;
// the two have to stay equal.
inline Json galleryPaymentRow(const char *id, double amount, const char *status,
    const char *method, const char *currency, const char *paidAt)
{
    return Json { { "id", id }, { "orderId", "ord-pay" }, { "amount", amount }, { "method", method },
        { "status", status }, { "currency", currency }, { "reference", nullptr }, { "paidAt", paidAt } };
}

// An order's payments card as the order detail shows it.
inline std::unique_ptr<QWidget> galleryOrderPaymentsCard(
    OrderPaymentList list, std::optional<double> total)
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        isOwnerProvider.overrideWithValue(true),
        isOnlineProvider.overrideWithValue(true),
        orderPaymentsProvider.overrideWith([list](const QString &) {
            return FutureProvider<OrderPaymentList>::Builder(
                [list](Ref &) -> QCoro::Task<OrderPaymentList> { co_return list; });
        }),
    });
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    auto *card = new OrderPaymentsCard(*host->container, u"ord-pay"_qs, content);
    // The total is optional; the rows may be in other currencies than the BYN given here.
    card->setOrderTotals(u"BYN"_qs, total);
    column->addWidget(card);
    column->addStretch();
    host->hold(pageScrollArea(content, u"order-payments-page"_qs, nullptr));
    return host;
}

inline QList<GalleryScreen> paymentsGalleryScreens()
{
    // Completed BYN payments come to 1500 of the 4850 passed below, so the order is partly paid.
    // The USD, pending and refunded rows show what stands beside that sum.
    OrderPaymentList prepaid;
    prepaid.rows = {
        galleryPaymentRow("p1", 1500, "COMPLETED", "CASH", "BYN", "2026-03-02T09:15:00Z"),
        galleryPaymentRow("p2", 200, "COMPLETED", "BANK_TRANSFER", "USD", "2026-03-05T11:40:00Z"),
        galleryPaymentRow("p3", 350.5, "PENDING", "ONLINE", "BYN", ""),
        galleryPaymentRow("p4", 120, "REFUNDED", "CARD", "BYN", "2026-03-01T08:00:00Z"),
    };
    // One payment of 4870.25 exceeds the total of 4850 by 20.25. Its time, 21:30 UTC on 11 April,
    // is already 12 April in a UTC+3 zone.
    OrderPaymentList overpaid;
    overpaid.rows = { galleryPaymentRow("p5", 4870.25, "COMPLETED", "INSTALLMENT", "BYN",
        "2026-04-11T21:30:00Z") };
    overpaid.truncated = true;
    // The lambdas keep their own copies of the lists, since they are called after this function
    // has ended.
    return {
        { QStringLiteral("order-payments-card"),
            [prepaid] { return galleryOrderPaymentsCard(prepaid, 4850.0); } },
        { QStringLiteral("order-payments-card-overpaid"),
            [overpaid] { return galleryOrderPaymentsCard(overpaid, 4850.0); } },
        { QStringLiteral("payments"), [] { return galleryPayments(false, false); } },
        { QStringLiteral("payments-offline"), [] { return galleryPayments(true, false); } },
        { QStringLiteral("payments-forbidden"), [] { return galleryPayments(false, true); } },
    };
}

} // namespace lapidor::test
