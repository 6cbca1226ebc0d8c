#pragma once

class QWidget;

namespace lapidor {

class AppRouter;
class ProviderContainer;

// What a sign-in page does when the session changes, for as long as the page lives: once the
// session becomes signed in it goes to "/orders" (unless the router holds pages for that
// sign-in); a new error is shown as a floating snack bar in the error colour, unless access
// has expired (the page's banner shows that one).
void followSessionOnSignInPage(QWidget *page, ProviderContainer &container, AppRouter &router);

} // namespace lapidor
