/*
 * Reads one notice from the server's JSON, answering none for a value without a usable id and
 * letting a wrongly typed optional text throw.
 */
#include "features/notifications/domain/staff_notice.h"

namespace lapidor {

std::optional<StaffNotice> StaffNotice::fromMap(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto id = value.find("id");
    if (id == value.end() || !id->is_string())
        return std::nullopt;

    const std::optional<QString> title = jsonOptString(value, "title");
    const std::optional<QString> body = jsonOptString(value, "body");
    // The results of this read, "createdAt" and "leadId" are dropped; the calls matter for the
    // type error they raise.
    jsonOptString(value, "kind");
    jsonOptString(value, "createdAt");
    const std::optional<QString> readAt = jsonOptString(value, "readAt");
    jsonOptString(value, "leadId");

    StaffNotice notice;
    notice.id = QString::fromStdString(id->get<std::string>());
    // Cut where they are read: a title of megabytes would be laid out on every paint.
    notice.title = saneText(title.value_or(QString()));
    notice.body = saneText(body.value_or(QString()));
    if (readAt && !readAt->isEmpty())
        notice.readAt = DateTime::tryParse(*readAt);
    return notice;
}

} // namespace lapidor
