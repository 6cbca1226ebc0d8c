#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QToolButton;

namespace lapidor {

class ThemedLabel;

// One catalogue item of the add-item sheet: a check box, the name and the subtitle, and while
// it is selected a quantity stepper. A click on the row or its check box asks for a toggle; a
// price-on-request row is disabled and explains why in its tooltip.
//
// Object names: "add-item-row-<id>", inside "add-item-check", "add-item-minus", "add-item-qty"
// and "add-item-plus".
class AddOrderItemRow : public QWidget
{
    Q_OBJECT

public:
    AddOrderItemRow(const QString &itemId, const QString &name, const QString &subtitle,
        bool priceOnRequest, QWidget *parent = nullptr);

    // Ticked with its quantity, or not.
    void showSelection(bool selected, double quantity);

    QString subtitle() const;

Q_SIGNALS:
    void toggleRequested();
    // −1 for minus, +1 for plus.
    void stepRequested(int step);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCheckBox *m_check;
    ThemedLabel *m_subtitle;
    QWidget *m_stepper;
    QLabel *m_quantity;
};

} // namespace lapidor
