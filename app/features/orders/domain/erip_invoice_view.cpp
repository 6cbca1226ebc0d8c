/*
 * Reads the server's ERIP invoices into view objects and answers which one is open and which roles
 * may act on them. The small readers at the top treat null like a missing member and give a
 * neutral value for content they cannot use, so fromJson has a single check of its own that
 * throws, the one on createdAt.
 */
#include "features/orders/domain/erip_invoice_view.h"

#include "core/utils/shown_text.h"

#include "core/utils/errors.h"
#include "core/utils/json.h"
#include "features/catalog/domain/catalog_record_fields.h"
#include "features/orders/domain/payment.h"

namespace lapidor {

namespace {

const Json *eripMember(const Json &json, const char *key)
{
    if (!json.is_object())
        return nullptr;
    const auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

QString eripMemberText(const Json &json, const char *key)
{
    const Json *value = eripMember(json, key);
    return value ? shownMember(key, catalog::detail::jsonText(*value)) : QString();
}

// 0 stands for an unknown status. Numbers lose their fraction, so 2.9 reads as 2, while text must
// be a whole number: "2" gives 2 and "2.9" gives 0.
int eripStatusFrom(const Json *value)
{
    if (!value)
        return 0;
    if (value->is_number()) {
        // NaN fails both comparisons and gives 0 as well.
        const double number = value->get<double>();
        // Out of int's range reads as unknown rather than overflowing.
        return number > -2147483649.0 && number < 2147483648.0 ? int(number) : 0;
    }
    bool ok = false;
    const int status = catalog::detail::jsonText(*value).trimmed().toInt(&ok);
    return ok ? status : 0;
}

std::optional<DateTime> eripDateFrom(const Json *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = asString(*value);
    if (text.isEmpty())
        return std::nullopt;
    return DateTime::tryParse(text);
}

} // namespace

EripInvoiceView EripInvoiceView::fromJson(const Json &json)
{
    // Checked before anything else is read; the date itself is not stored in the view.
    if (!eripDateFrom(eripMember(json, "createdAt")))
        throw FormatException(QStringLiteral("erip invoice: createdAt"));
    EripInvoiceView view;
    view.id = eripMemberText(json, "id");
    view.invoiceNo = eripMemberText(json, "invoiceNo");
    view.accountNo = eripMemberText(json, "accountNo");
    const Json *amount = eripMember(json, "amount");
    view.amount = amount ? paymentAmountFromJson(*amount) : 0.0;
    const QString currency = eripMemberText(json, "currency");
    view.currency = currency.isEmpty() ? QStringLiteral("BYN") : currency;
    view.status = eripStatusFrom(eripMember(json, "status"));
    view.statusLabel = eripMemberText(json, "statusLabel");
    const Json *open = eripMember(json, "isOpen");
    // Just a JSON true opens the invoice; 1 or the text "true" leaves it closed and so not
    // cancellable.
    view.isOpen = open && open->is_boolean() && open->get<bool>();
    view.invoiceUrl = eripMemberText(json, "invoiceUrl");
    // Unlike createdAt, an unreadable expiry is simply none.
    view.expiresAt = eripDateFrom(eripMember(json, "expiresAt"));
    return view;
}

std::optional<EripInvoiceView> openEripInvoice(const QList<EripInvoiceView> &invoices)
{
    for (const EripInvoiceView &invoice : invoices) {
        if (invoice.isOpen)
            return invoice;
    }
    return std::nullopt;
}

bool canManageEripInvoices(const QString &role)
{
    // Role names are compared exactly, including case, so an empty or unknown role is refused.
    return role == u"ADMIN" || role == u"MANAGER" || role == u"ACCOUNTANT";
}

bool canCancelEripInvoice(const QString &role)
{
    return role == u"ADMIN" || role == u"ACCOUNTANT";
}

} // namespace lapidor
