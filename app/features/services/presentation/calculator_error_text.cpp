/*
 * Logs a failure, then finds the sentence for the user by rethrowing it and matching its type:
 * network, backend status, anything else.
 */
#include "features/services/presentation/calculator_error_text.h"

#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/state/async_value.h"

#include <QLoggingCategory>

namespace lapidor {

Q_LOGGING_CATEGORY(lcCalculator, "lapidor.calculator")

QString calculatorFailureText(const std::exception_ptr &error, const CalculatorFailureTexts &texts)
{
    qCWarning(lcCalculator) << "calculator failure:" << describeError(error);
    try {
        // The pointer must not be null, since rethrowing a null one is undefined. The catch-all
        // has to stay last, after the typed handlers.
        std::rethrow_exception(error);
    } catch (const NetworkException &e) {
        if (e.isTimeout())
            return texts.timeout;
        if (e.kind() == NetworkException::Kind::Socket)
            return QStringLiteral("Нет связи — проверьте интернет");
        return texts.other;
    } catch (const BackendApiException &e) {
        switch (e.statusCode()) {
        case 401:
            return QStringLiteral("Сессия истекла — войдите заново");
        case 403:
            return texts.forbidden;
        // These three share one text that asks to try later; a 500 is not among them and gets
        // texts.other.
        case 502:
        case 503:
        case 504:
            return QStringLiteral("Сервис временно недоступен, попробуйте позже");
        default:
            return texts.other;
        }
    } catch (...) {
        return texts.other;
    }
}

} // namespace lapidor
