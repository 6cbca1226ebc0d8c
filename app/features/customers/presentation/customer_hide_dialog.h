#pragma once

#include <QString>

class QWidget;

namespace lapidor {

class AppRouter;
class ProviderContainer;

// Asks "Скрыть клиента?" once the current frame is done (so an open menu has closed), and
// hides the customer on "Скрыть": the dialog is busy meanwhile; on success the customer's
// providers are refreshed, the router goes back when it can and "Клиент скрыт" appears on
// the page that remains; a failure closes the dialog with "Ошибка: …". Nothing happens when
// the screen is gone before the dialog would open; the hiding finishes if it goes later.
//
// Object names: "customer-hide-dialog", its buttons "customer-hide-cancel",
// "customer-hide-confirm".
void showCustomerHideDialog(
    QWidget *screen, ProviderContainer &container, AppRouter &router, const QString &customerId);

} // namespace lapidor
