/*
 * Words a failed operation on custom fields for the user and shows it; a refusal keeps its own
 * message.
 */
#include "features/custom_fields/presentation/custom_fields_feedback.h"

#include "core/async/clock.h"
#include "core/state/providers.h"
#include "core/utils/errors.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"

#include <QWidget>

namespace lapidor {

std::optional<QString> customFieldsRefusal(const std::exception_ptr &error)
{
    // An exception_ptr reveals its type only when rethrown; a null one skips this and gives none.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ArgumentError &refusal) {
        return refusal.message();
    } catch (...) {
    }
    return std::nullopt;
}

QString notSavedText(const std::exception_ptr &error)
{
    return QStringLiteral("Не сохранено: ") + userErrorText(error);
}

void showCustomFieldsNotice(QWidget *anchor, ProviderContainer &container, const QString &text)
{
    // A caller may pass a QPointer whose dialog has already gone.
    if (!anchor)
        return;
    SnackBar::show(anchor->window(), text, *container.read(clockProvider));
}

} // namespace lapidor
