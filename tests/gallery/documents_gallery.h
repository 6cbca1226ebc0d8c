/*
 * Shows the documents page and the preview of a document with made-up orders, saved documents and
 * a PDF drawn on the spot. One host function overrides the providers for all the screens, and its
 * flag decides whether the preview gets a file or an error. Order 1 ties the data together: the
 * first in the picker, the chosen order and the text in the PDF all show ORD-1041 and the same
 * customer, so they have to be changed together.
 */
#pragma once

#include "core/network/backend_api_exception.h"
#include "core/providers/locale_provider.h"
#include "features/orders/data/documents_providers.h"
#include "features/orders/presentation/document_preview_screen.h"
#include "features/orders/presentation/documents_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

namespace lapidor::test {

// Everything follows from the number: 1 gives the id o1, the order number ORD-1041 and the date 2
// February. The remainder by 27 keeps the day between 1 and 27, so it is valid in February however
// large the number is.
inline Order galleryDocumentsOrder(int n, const QString &customer)
{
    Order order;
    order.id = u"o"_qs + QString::number(n);
    order.orderNumber = u"ORD-"_qs + QString::number(1040 + n);
    order.createdAt = DateTime::utc(2026, 2, n % 27 + 1, 10);
    order.updatedAt = order.createdAt;
    // An empty name leaves the order with no customer and no customer id, not with a nameless
    // customer.
    if (!customer.isEmpty()) {
        Customer c;
        c.id = u"c"_qs + QString::number(n);
        c.fullName = customer;
        order.customerId = c.id;
        order.customer = c;
    }
    return order;
}

inline QCoro::Task<OrderListResponse> galleryDocumentsOrders()
{
    // The second name is empty and gives the order without a customer; the fourth is long enough
    // to test the width of a row.
    const QStringList names { u"Ковалёва Наталья Сергеевна"_qs, QString(), u"Шмидт Андреас"_qs,
        u"Лукашевич Игорь Петрович, представитель семьи Лукашевичей из Гродно"_qs,
        u"Бондаренко Ольга"_qs, u"Мицкевич Дарья Олеговна"_qs };
    OrderListResponse response;
    // Counts orders from 1, so the first name goes to o1, the order the other screens use.
    for (int i = 0; i < names.size(); ++i)
        response.orders.append(galleryDocumentsOrder(i + 1, names[i]));
    // The reply claims more than the six orders it carries: 57 orders at 20 a page make 3 pages,
    // so the picker has further pages to offer.
    response.pageSize = 20;
    response.total = 57;
    response.pages = 3;
    co_return response;
}

inline QCoro::Task<QList<SavedDocument>> galleryDocumentsSaved()
{
    // Only the contract has a title, so the other two show what is displayed when there is none.
    const auto saved = [](const char *json) { return SavedDocument::fromJson(jsonParse(QByteArray(json))); };
    co_return QList<SavedDocument> {
        saved(R"({"type":"contract","title":"Договор № 12/2026","createdAt":"2026-02-03T10:00:00Z"})"),
        saved(R"({"type":"quote","createdAt":"2026-02-01T09:00:00Z"})"),
        saved(R"({"type":"offer","createdAt":"2026-01-28T15:00:00Z"})"),
    };
}

inline QCoro::Task<QByteArray> galleryDocumentPdf(bool fail)
{
    // Thrown inside a coroutine, so the error is stored in the task and reaches whoever awaits it,
    // as a failed request would.
    if (fail)
        throw BackendApiException(500, u"Internal"_qs);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(18);
        painter.setFont(font);
        // Positions are in the units of the writer, by default 1200 to the inch, so 600 is half an
        // inch.
        painter.drawText(600, 800, u"Договор юрлица"_qs);
        font.setPointSize(11);
        // The painter keeps its own copy of the font, so the smaller size has to be set again to
        // take effect.
        painter.setFont(font);
        painter.drawText(600, 1300, u"Заказ ORD-1041 · Ковалёва Наталья Сергеевна"_qs);
        painter.drawText(600, 1600, u"Итого: 2 450.00 BYN"_qs);
    }
    co_return bytes;
}

inline std::unique_ptr<GalleryHost> galleryDocumentsHost(bool failPreview)
{
    // The order id and the preview request are ignored, so each provider gives the same answer to
    // any argument.
    return std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        documentsOrderPickerListProvider.overrideWith([](const QString &) {
            return FutureProvider<OrderListResponse>::Builder([](Ref &) { return galleryDocumentsOrders(); });
        }),
        savedDocumentsProvider.overrideWith([](const QString &) {
            return FutureProvider<QList<SavedDocument>>::Builder([](Ref &) { return galleryDocumentsSaved(); });
        }),
        documentPreviewProvider.overrideWith([failPreview](const DocumentPreviewRequest &) {
            return FutureProvider<QByteArray>::Builder(
                [failPreview](Ref &) { return galleryDocumentPdf(failPreview); });
        }),
    });
}

// The documents page: the order picker, or the documents of a chosen order.
inline std::unique_ptr<QWidget> galleryDocuments(bool chosen)
{
    auto host = galleryDocumentsHost(false);
    // The order is chosen before the screen is built, so the screen finds it there from the start
    // and opens on its documents.
    if (chosen)
        host->container->read(selectedDocumentsOrderProvider.notifier())
            ->choose(galleryDocumentsOrder(1, u"Ковалёва Наталья Сергеевна"_qs));
    host->hold(new DocumentsScreen(*host->container));
    return host;
}

inline std::unique_ptr<QWidget> galleryDocumentPreview(bool fail)
{
    auto host = galleryDocumentsHost(fail);
    // The heading is passed in as text and is not taken from the order, so it has to be kept equal
    // to the line drawn in the PDF.
    host->hold(new DocumentPreviewScreen(*host->container, u"o1"_qs, DocumentType::contractJur,
        u"Заказ ORD-1041 · Ковалёва Наталья Сергеевна"_qs));
    return host;
}

inline QList<GalleryScreen> documentsGalleryScreens()
{
    return {
        { QStringLiteral("documents-picker"), [] { return galleryDocuments(false); } },
        { QStringLiteral("documents-order"), [] { return galleryDocuments(true); } },
        { QStringLiteral("document-preview"), [] { return galleryDocumentPreview(false); } },
        { QStringLiteral("document-preview-error"), [] { return galleryDocumentPreview(true); } },
    };
}

} // namespace lapidor::test
