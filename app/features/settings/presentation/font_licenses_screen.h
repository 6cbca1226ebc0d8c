#pragma once

#include <QWidget>

namespace lapidor {

// The fonts the program ships, who holds their rights, and their licence texts. A page
// without a route. Object names: "font-license" (one per font), "font-license-text".
class FontLicensesScreen : public QWidget
{
    Q_OBJECT

public:
    explicit FontLicensesScreen(QWidget *parent = nullptr);

Q_SIGNALS:
    void backRequested();
};

} // namespace lapidor
