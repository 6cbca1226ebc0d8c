#pragma once

#include <QWidget>

namespace lapidor {

// The open-source components shipped with the application and their licence texts, read from
// "assets/licenses/". A page without a route. Object names: "third-party-list" (one row per
// component), "third-party-text" (the chosen component's licence).
class ThirdPartyLicensesScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ThirdPartyLicensesScreen(QWidget *parent = nullptr);

Q_SIGNALS:
    void backRequested();
};

} // namespace lapidor
