/*
 * Collects what an order document prints into one OrderDocData value. gatherOrderDocData awaits
 * its reads one after another: paid amount, legal requisites, organisation requisites, ERIP block
 * and custom lines. An exception from the paid amount, the organisation requisites or the custom
 * lines ends the gathering, while the legal and ERIP helpers catch read failures, log a warning
 * and return less. The coroutines take the order and strings by value because they use them after
 * suspension; the container is a reference and must outlive them.
 */
#include "features/orders/presentation/order_document_data.h"

#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/state/async_value.h"
#include "core/state/container.h"
#include "core/utils/app_assets.h"
#include "core/utils/errors.h"
#include "features/custom_fields/data/custom_fields_providers.h"
#include "features/customers/domain/phone_key.h"
#include "features/orders/data/erip_invoice_datasource.h"
#include "features/orders/data/erip_providers.h"
#include "features/orders/data/erip_settings_store.h"
#include "features/orders/data/order_payments.h"
#include "features/orders/documents/order_doc_data.h"
#include "features/orders/domain/document_data_rules.h"
#include "features/orders/domain/order.h"
#include "features/settings/data/org_requisites_providers.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QSet>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcOrderDocData, "lapidor.orders.doc", QtWarningMsg)

std::optional<QString> docPresentText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// "{BYN: 40000, USD: 10000}"
QString docKopeckBuckets(const QMap<QString, qint64> &buckets)
{
    QStringList parts;
    for (auto it = buckets.cbegin(); it != buckets.cend(); ++it)
        parts.append(it.key() + u": "_s + QString::number(it.value()));
    return u"{"_s + parts.join(u", "_s) + u"}"_s;
}

// The completed payments with a usable amount; all of them invalid is a failure.
QList<Json> docValidCompletedPayments(const QList<Json> &rows)
{
    // Two passes tell "no completed payment" from "no usable one". The first keeps rows whose
    // status is the string COMPLETED, the second those whose amount is a finite JSON number, so an
    // amount sent as text is dropped. Three completed rows with one bad amount give two rows and a
    // warning about 1.
    QList<Json> completed;
    for (const Json &row : rows) {
        const auto status = row.find("status");
        if (status != row.end() && status->is_string() && asString(*status) == u"COMPLETED")
            completed.append(row);
    }
    QList<Json> valid;
    for (const Json &row : std::as_const(completed)) {
        const auto amount = row.find("amount");
        if (amount != row.end() && amount->is_number() && std::isfinite(amount->get<double>()))
            valid.append(row);
    }
    if (valid.size() < completed.size())
        qCWarning(lcOrderDocData).noquote()
            << u"order doc: %1 invalid payments dropped"_s.arg(completed.size() - valid.size());
    // No completed rows is a normal answer: nothing has been paid yet. If completed rows exist but
    // none is usable, an empty list would print the order as unpaid, so the document fails
    // instead.
    if (!completed.isEmpty() && valid.isEmpty())
        throw StateError(u"All payments invalid for order doc"_s);
    return valid;
}

// Works in whole kopecks and converts at the end, which keeps the sum free of floating-point
// drift: 40000 becomes 400.0.
QCoro::Task<double> docPaidAmount(ProviderContainer &container, Order order)
{
    const OrderPaymentList payments
        = co_await container.read(orderPaymentsProvider(order.id).future());
    // Checked before summing, because a cut list could give too low a paid amount with nothing to
    // show it.
    if (orderPaymentsTruncated(payments)) {
        qCWarning(lcOrderDocData).noquote() << u"order doc: payments list truncated for order "_s
                + order.id + u", paid amount unknown, document not generated"_s;
        throw OrderDocPaymentsTruncated();
    }
    const QList<Json> valid = docValidCompletedPayments(payments.rows);
    const QMap<QString, qint64> buckets = completedKopecksByCurrency(valid, order.currency);
    const qint64 kopecks = completedTotalKopecks(valid, order.currency);
    if (buckets.size() > 1)
        qCWarning(lcOrderDocData).noquote()
            << u"order doc: foreign-currency payments excluded from paid (order "_s + order.currency
                + u", buckets "_s + docKopeckBuckets(buckets) + u")"_s;
    co_return double(kopecks) / 100.0;
}

// Only for the legal-entity contract; unreadable requisites leave the contract blank.
QCoro::Task<std::optional<LegalRequisites>> docLegalRequisites(
    ProviderContainer &container, QString customerId)
{
    try {
        const CustomValues values = co_await container.read(
            customValuesProvider(CustomRecordKey { CustomFieldEntity::customer, customerId })
                .future());
        const QList<CustomField> definitions
            = co_await container.read(customFieldsProvider.future());
        co_return legalFromCustomValues(customValuesByCode(definitions, values));
    } catch (...) {
        qCWarning(lcOrderDocData).noquote()
            << u"legal values not read: "_s + describeError(std::current_exception());
    }
    co_return std::nullopt;
}

// The open server invoice's number, link and QR over the block built from the settings.
QCoro::Task<EripInvoice> docWithOpenServerInvoice(
    std::shared_ptr<EripInvoiceBackendDatasource> datasource, QString orderId, EripInvoice block)
{
    // The early exits return the settings block unchanged: no datasource, a failed list, or no
    // open invoice.
    if (!datasource)
        co_return block;
    std::optional<EripInvoiceView> open;
    try {
        open = openEripInvoice(co_await datasource->listForOrder(orderId));
    } catch (...) {
        qCWarning(lcOrderDocData).noquote()
            << u"erip invoice not read: "_s + describeError(std::current_exception());
        co_return block;
    }
    if (!open)
        co_return block;
    // Fetched in a try of its own, so a QR that can't be read or decoded costs the picture alone;
    // the account number and link of the open invoice are still used.
    std::optional<QByteArray> image;
    try {
        image = decodeEripQrImage(co_await datasource->qrBase64(open->id));
    } catch (...) {
        qCWarning(lcOrderDocData).noquote()
            << u"erip qr not read: "_s + describeError(std::current_exception());
    }
    co_return block.withOpenInvoice(open->accountNo, open->invoiceUrl, image);
}

// Builds the block from the stored settings, then lays the open server invoice over it. Returns
// none when there is no store, the settings can't be read, or buildEripInvoice yields nothing.
QCoro::Task<std::optional<EripInvoice>> docEripBlock(ProviderContainer &container, QString orderId,
    QString number, DateTime now, double total, double paid)
{
    std::optional<EripInvoice> block;
    try {
        const std::shared_ptr<EripSettingsStore> store = container.read(eripSettingsStoreProvider);
        if (!store)
            co_return std::nullopt;
        const EripSettings settings = co_await store->load();
        // Asks for what remains: a total of 1000 with 400 paid gives 600, and with 1200 paid gives
        // 0 instead of a negative sum. With nothing paid the total passes through.
        const double due = paid > 0 ? std::max(0.0, total - paid) : total;
        block = buildEripInvoice(settings, number, now, due);
    } catch (...) {
        qCWarning(lcOrderDocData).noquote()
            << u"erip settings not read: "_s + describeError(std::current_exception());
        co_return std::nullopt;
    }
    if (!block)
        co_return std::nullopt;
    co_return co_await docWithOpenServerInvoice(
        container.read(eripInvoiceDatasourceProvider), orderId, *block);
}

} // namespace

OrderDocPaymentsTruncated::OrderDocPaymentsTruncated()
    : std::runtime_error("order payments list truncated")
{
}

// Joins both key forms in one pass. For a field with id f1 and code unp, the values f1 = A and unp
// = B give unp = A in either iteration order: fromFields blocks a raw key that comes after the
// field, and insert overwrites one that came before. byId points into definitions, which must stay
// unchanged during the call.
QMap<QString, QString> customValuesByCode(
    const QList<CustomField> &definitions, const CustomValues &values)
{
    QMap<QString, const CustomField *> byId;
    for (const CustomField &field : definitions) {
        // Ids of fields of other entities are left out, so such keys count as unknown and pass
        // through under their own name.
        if (field.entity == CustomFieldEntity::customer && !field.id.isEmpty())
            byId.insert(field.id, &field);
    }
    QMap<QString, QString> byCode;
    QSet<QString> fromFields;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto field = byId.constFind(it.key());
        if (field == byId.cend()) {
            if (!fromFields.contains(it.key()))
                byCode.insert(it.key(), it.value());
            continue;
        }
        const CustomField &definition = **field;
        // A skipped field isn't entered in fromFields, so a raw value stored under the same code
        // still stands.
        if (definition.code.isEmpty() || !definition.active)
            continue;
        byCode.insert(definition.code, it.value());
        fromFields.insert(definition.code);
    }
    return byCode;
}

// The passport number takes precedence over the personal number. Issuer and date are added
// independently: number AB1 with a date but no issuer gives "AB1 от 01.02.2015". An empty string
// counts as an unset field.
std::optional<QString> customerPassportLine(const Customer &customer)
{
    const QString number = customer.passportNumber.value_or(QString());
    if (!number.isEmpty()) {
        QString line = number;
        if (const QString by = customer.passportIssuedBy.value_or(QString()); !by.isEmpty())
            line += u", выдан "_s + by;
        if (const QString date = customer.passportIssueDate.value_or(QString()); !date.isEmpty())
            line += u" от "_s + date;
        return line;
    }
    if (const QString personal = customer.passportIdNumber.value_or(QString());
        !personal.isEmpty())
        return u"личный № "_s + personal;
    return std::nullopt;
}

// Checks in steps: Base64 text, announced size, decoding, actual size. A PNG is returned byte for
// byte, other formats are converted. docWithOpenServerInvoice catches the exceptions and goes on
// without a picture.
QByteArray decodeEripQrImage(const QString &base64)
{
    // By default Qt skips characters outside the Base64 alphabet; this flag makes them an error.
    // Trimming comes first so that a trailing line break isn't rejected.
    const auto decoded = QByteArray::fromBase64Encoding(
        base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        throw std::runtime_error("QR image is not Base64");
    // QBuffer works on this array by pointer, so it must stay alive and unchanged until the reader
    // is done.
    QByteArray bytes = *decoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const auto tooLarge = [](QSize size) {
        return size.width() > eripQrMaxSide || size.height() > eripQrMaxSide;
    };
    // The header tells the size before anything is decoded: a huge picture is never inflated.
    const QSize announced = reader.size();
    // The size is invalid when the format doesn't announce it; such an image is measured after
    // decoding instead. The limit is inclusive: a side of 2048 passes, 2049 fails.
    if (announced.isValid() && tooLarge(announced))
        throw std::runtime_error(u"QR image of %1x%2 is too large"_s.arg(announced.width())
                .arg(announced.height())
                .toStdString());
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(
            (u"QR image does not decode: "_s + reader.errorString()).toStdString());
    if (tooLarge(image.size()))
        throw std::runtime_error(u"QR image of %1x%2 is too large"_s.arg(image.width())
                .arg(image.height())
                .toStdString());
    if (reader.format() == "png")
        return *decoded;
    // The document embeds PNG only.
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        throw std::runtime_error("QR image cannot be written as PNG");
    return png;
}

QCoro::Task<OrderDocData> gatherOrderDocData(ProviderContainer &container, Order order,
    DocumentType type, QString number, std::optional<QString> contractNumber)
{
    // Read once, before the awaits, so the document date and the ERIP block use the same moment
    // however long the requests take.
    const DateTime now = container.read(clockProvider)->now();
    const double paid = co_await docPaidAmount(container, order);

    // Points into the coroutine's own copy of the order, so it stays valid across the awaits
    // below.
    const Customer *customer = order.customer ? &*order.customer : nullptr;
    std::optional<LegalRequisites> legal;
    if (type == DocumentType::contractJur)
        legal = co_await docLegalRequisites(container, order.customerId);

    const OrgRequisites requisites = co_await container.read(orgRequisitesProvider.future());
    double total = 0;
    // A stored total wins even when it is 0. Without one the lines are summed: 300 and 200 give
    // 500.
    if (order.totalAmount) {
        total = *order.totalAmount;
    } else {
        for (const OrderItem &item : std::as_const(order.items))
            total += item.totalPrice;
    }

    // The invoice is paid "по договору": its payment number comes from the contract's number.
    std::optional<EripInvoice> erip;
    // An invoice without a contract number gets no ERIP block, as there is no number to pay under.
    // invoiceOnly is paid under its own number, and the other document types carry no block.
    if (type == DocumentType::invoice && contractNumber)
        erip = co_await docEripBlock(container, order.id, *contractNumber, now, total, paid);
    else if (type == DocumentType::invoiceOnly)
        erip = co_await docEripBlock(container, order.id, number, now, total, paid);

    OrderDocData data;
    data.orgName = requisites.companyName;
    // Without a company name the tenant slug is printed, or an empty name if that is unset too.
    if (data.orgName.isEmpty())
        data.orgName = container.read(authProvider).tenantSlug.value_or(QString());
    data.orgUnp = docPresentText(requisites.unp);
    data.orgLegalForm = requisites.legalForm;
    data.bankName = docPresentText(requisites.bankName);
    data.account = docPresentText(requisites.account);
    data.logo = readAppAsset(u"assets/branding/logo_full.png"_s);
    const std::shared_ptr<CustomFieldsStore> fieldsStore
        = container.read(customFieldsStoreProvider);
    data.customLines = co_await loadDocCustomLines(
        [fieldsStore] { return fieldsStore; }, order.customerId, order.id);

    data.warrantyMonths = 12;
    data.number = number;
    data.contractNumber = contractNumber;
    data.date = now;
    data.currency = order.currency;
    // A missing customer record prints as a dash, and the phone, address and passport keep their
    // defaults.
    data.customerName = customer ? customer->fullName : u"—"_s;
    if (customer) {
        if (customer->phone)
            data.customerPhone = docPresentText(phoneDisplayText(*customer->phone));
        data.customerAddress = customer->address;
        data.customerPassport = customerPassportLine(*customer);
    }
    if (order.deceased)
        data.deceasedName = order.deceased->fullName;
    data.installPlace
        = installationPlace(order.cemetery, order.deceased ? &*order.deceased : nullptr);
    data.desiredDate = order.desiredDate;
    // Filled by position: the values must follow the field order of OrderDocItem, and a swap
    // between two of the same type would compile unnoticed.
    for (const OrderItem &item : std::as_const(order.items))
        data.items.append(OrderDocItem {
            item.name, item.uom, item.qty, item.unitPrice, item.totalPrice, item.discount });
    data.total = total;
    data.paid = paid;
    data.erip = erip;
    data.legal = legal;
    co_return data;
}

} // namespace lapidor
