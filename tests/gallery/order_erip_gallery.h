/*
 * Shows two pages about paying for an order through ERIP: the invoice card with an open and a paid
 * invoice, and the QR dialog with its code already loaded. The card reads its invoices through a
 * provider that answers with fixed data for whatever order id. The dialog is fed directly: a code
 * is drawn here, encoded as PNG and handed over when the event loop gets to a queued call.
 */
#pragma once

#include "core/auth/auth_providers.h"
#include "core/providers/locale_provider.h"
#include "core/utils/qr_code.h"
#include "features/orders/data/erip_providers.h"
#include "features/orders/presentation/order_erip_card.h"
#include "features/orders/presentation/order_erip_qr_dialog.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"

#include <QBuffer>
#include <QImage>
#include <QVBoxLayout>

namespace lapidor::test {

// The paid invoice starts as a copy of the open one, so the number, account, amount, link and
// expiry are shared, and a change to them above shows in both rows. Only the id, status, label and
// open flag differ.
inline QList<EripInvoiceView> galleryEripInvoices()
{
    EripInvoiceView open;
    open.id = u"e-2"_qs;
    open.invoiceNo = u"51027"_qs;
    open.accountNo = u"77202500012"_qs;
    open.amount = 1250.5;
    open.status = 1;
    open.statusLabel = u"Ожидает оплату"_qs;
    open.isOpen = true;
    open.invoiceUrl = u"https://erip.demo.lapidor/invoice/51027"_qs;
    // 21:00 UTC on 7 March is midnight at the start of 8 March at UTC+3.
    open.expiresAt = DateTime::utc(2026, 3, 7, 21);
    EripInvoiceView paid = open;
    paid.id = u"e-1"_qs;
    paid.status = 3;
    paid.statusLabel = u"Оплачен"_qs;
    paid.isOpen = false;
    return { open, paid };
}

// An admin's card with an open invoice: every button but the issue.
inline std::unique_ptr<QWidget> galleryOrderEripCard()
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        currentRoleProvider.overrideWithValue(u"ADMIN"_qs),
        orderEripInvoicesProvider.overrideWith([](const QString &) {
            return FutureProvider<QList<EripInvoiceView>>::Builder(
                [](Ref &) -> QCoro::Task<QList<EripInvoiceView>> { co_return galleryEripInvoices(); });
        }),
    });
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(new OrderEripCard(*host->container, u"ord-erip"_qs));
    column->addStretch();
    host->hold(page);
    return host;
}

// The code as the server sends it: a small PNG with a module to a pixel or two.
inline QByteArray galleryEripQrPng()
{
    // The text is the same link that the open invoice carries.
    const QImage image = makeQrCodeImage(u"https://erip.demo.lapidor/invoice/51027"_qs, 74);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, since a buffer has no file suffix to take it from.
    image.save(&buffer, "PNG");
    return png;
}

// The QR dialog with the code come.
inline std::unique_ptr<QWidget> galleryOrderEripQrDialog()
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
    });
    auto *page = new QWidget;
    const S *s = host->container->read(sProvider);
    // Queued, so the dialog opens after the page has been given to the host. With page as the
    // context object, the call is dropped if the page is destroyed first.
    QMetaObject::invokeMethod(
        page,
        [page, s] {
            auto *dialog = new OrderEripQrDialog(page, *s);
            dialog->showImage(galleryEripQrPng(), u"77202500012"_qs);
            dialog->open();
        },
        Qt::QueuedConnection);
    host->hold(page);
    return host;
}

inline QList<GalleryScreen> orderEripGalleryScreens()
{
    return {
        { QStringLiteral("order-erip-card"), galleryOrderEripCard },
        { QStringLiteral("order-erip-qr"), galleryOrderEripQrDialog },
    };
}

} // namespace lapidor::test
