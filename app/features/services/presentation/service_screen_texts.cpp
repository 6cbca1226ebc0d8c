/*
 * Turns a service into its price text and icon name, and a failure into the sentence a screen
 * shows. The three specific failure functions differ only in the texts they pass to
 * serviceFailureText, which logs the error and then tests it in a fixed order: time-out, backend
 * status, lost connection, anything else.
 */
#include "features/services/presentation/service_screen_texts.h"

#include "core/network/backend_rejection.h"
#include "core/network/network_exception.h"
#include "core/state/async_value.h"
#include "core/utils/money_text.h"
#include "features/services/domain/service_records.h"

#include <QLoggingCategory>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcServiceScreens, "lapidor.services.screens", QtWarningMsg)

std::optional<NetworkException::Kind> networkKindOf(const std::exception_ptr &error)
{
    // An exception_ptr can be examined by type only by rethrowing it, so the pointer must not be
    // null. Anything other than a NetworkException gives no kind.
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &e) {
        return e.kind();
    } catch (...) {
        return std::nullopt;
    }
}

QString timeoutMessageOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &e) {
        return e.message();
    } catch (...) {
        return {};
    }
}

} // namespace

QString servicePriceText(const CatalogService &service)
{
    return formatMoneyExact(service.price) + servicePriceSuffix(service);
}

QString serviceCategoryIcon(const QString &categoryText)
{
    const std::optional<ServiceCategory> category = serviceCategoryFromName(categoryText);
    // The argument is raw text, so a category unknown to this program still gets an icon.
    if (!category)
        return QStringLiteral("miscellaneous_services");
    switch (*category) {
    case ServiceCategory::installation:
        return QStringLiteral("build");
    case ServiceCategory::engraving:
        return QStringLiteral("edit");
    case ServiceCategory::photoCeramics:
        return QStringLiteral("camera_alt");
    case ServiceCategory::landscaping:
        return QStringLiteral("park");
    case ServiceCategory::restoration:
        return QStringLiteral("auto_fix_high");
    case ServiceCategory::delivery:
        return QStringLiteral("local_shipping");
    case ServiceCategory::care:
        return QStringLiteral("spa");
    }
    // Needed for an enum value that matches no case; without it such a value would run off the end
    // of the function.
    return QStringLiteral("miscellaneous_services");
}

QString serviceFailureText(const std::exception_ptr &error, const ServiceFailureTexts &texts)
{
    qCWarning(lcServiceScreens) << "service screen failure:" << describeError(error);
    const std::optional<NetworkException::Kind> network = networkKindOf(error);
    // A time-out is settled before any status is looked at. The caller's text wins, and the
    // exception's own message is used only where that text is none.
    if (network == NetworkException::Kind::Timeout)
        return texts.timeout.value_or(timeoutMessageOf(error));
    if (const std::optional<int> status = backendStatusOf(error)) {
        // For example, 503 gives the "temporarily unavailable" text, while 404 or 500 falls to the
        // caller's general one.
        switch (*status) {
        case 401:
            return QStringLiteral("Сессия истекла — войдите заново");
        case 403:
            return texts.forbidden;
        case 502:
        case 503:
        case 504:
            return QStringLiteral("Сервис временно недоступен, попробуйте позже");
        default:
            return texts.other;
        }
    }
    if (network == NetworkException::Kind::Socket)
        return QStringLiteral("Нет связи — проверьте интернет");
    return texts.other;
}

QString serviceListFailureText(const std::exception_ptr &error)
{
    // Two initialisers leave the timeout member at its default text, so a time-out here reads as a
    // lost link to the server.
    return serviceFailureText(error,
        { QStringLiteral("Нет доступа к каталогу услуг"),
            QStringLiteral("Не удалось загрузить услуги, попробуйте позже") });
}

QString serviceLoadFailureText(const std::exception_ptr &error)
{
    return serviceFailureText(error,
        { QStringLiteral("Нет доступа к этой услуге"),
            QStringLiteral("Не удалось загрузить услугу") });
}

QString serviceDeleteFailureText(const std::exception_ptr &error)
{
    // The explicit nullopt replaces the member's default text; leaving it out would bring that
    // default back and hide the time-out's own message.
    return serviceFailureText(error,
        { QStringLiteral("Нет доступа к этой услуге"), QStringLiteral("Не удалось удалить услугу"),
            std::nullopt });
}

} // namespace lapidor
