#include "features/platform_owner/domain/owner_error.h"

#include "core/network/backend_api_exception.h"
#include "core/utils/json.h"

#include <QStringList>

namespace lapidor {

namespace {

QString fallbackText()
{
    return QStringLiteral("Не удалось выполнить действие. Проверьте соединение и обновите список "
                          "перед повторной попыткой.");
}

QString fromBody(const QString &body)
{
    Json decoded;
    try {
        decoded = jsonParse(body.toUtf8());
    } catch (...) {
        return fallbackText();
    }
    if (!decoded.is_object())
        return fallbackText();
    const auto message = decoded.find("message");
    if (message == decoded.end())
        return fallbackText();
    if (message->is_string())
        return asString(*message);
    if (message->is_array()) {
        QStringList lines;
        for (const Json &item : *message)
            lines.append(item.is_string() ? asString(item) : jsonDumpString(item));
        return lines.join(u'\n');
    }
    return fallbackText();
}

} // namespace

QString ownerError(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const BackendApiException &e) {
        if (e.statusCode() == 401 || e.statusCode() == 403)
            return QStringLiteral("Нет права управлять организациями. Войдите в аккаунт владельца.");
        return fromBody(e.body());
    } catch (...) {
        return fallbackText();
    }
}

} // namespace lapidor
