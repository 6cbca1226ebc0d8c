#pragma once

#include <QString>

class QWidget;

namespace lapidor {

class AppRouter;
class ProviderContainer;

// Asks whether to deactivate the template, on the screen's window, once the current turn has
// ended (so that the menu that asked has closed first); nothing when the screen has gone by
// then. "Удалить" disables both buttons for good and deletes the template; on success the
// library's lists load again, the screen is left and "Шаблон удален" shows; a failure closes
// the dialog and shows "Ошибка: " with what went wrong, and the screen stays.
//
// Object names: "template-delete-dialog" with "template-delete-cancel" and
// "template-delete-confirm".
void showTemplateDeleteDialog(
    QWidget *screen, ProviderContainer &container, AppRouter &router, const QString &templateId);

} // namespace lapidor
