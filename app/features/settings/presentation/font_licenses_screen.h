#pragma once

#include <QWidget>

namespace lapidor {

// The fonts the configurator's engraving offers and who holds their rights. A page without a
// route. Object name of the list: "font-licenses".
class FontLicensesScreen : public QWidget
{
    Q_OBJECT

public:
    explicit FontLicensesScreen(QWidget *parent = nullptr);

Q_SIGNALS:
    void backRequested();
};

} // namespace lapidor
