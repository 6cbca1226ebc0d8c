#pragma once

#include <QToolButton>

namespace lapidor {

class ProviderContainer;
struct Order;
struct OrderItem;

// On an engraving line of the order detail: opens the signs dialog and stores what the user
// enters on the line. Enabled only while the order's lines are editable; a line still waiting
// for its signs shows its icon in the theme's error colour.
class EngravingSignsButton : public QToolButton
{
    Q_OBJECT

public:
    EngravingSignsButton(ProviderContainer &container, const Order &order, const OrderItem &item,
        QWidget *parent = nullptr);
    ~EngravingSignsButton() override;

    // Editable and without signs: drawn in the error colour.
    bool marksMissingSigns() const { return m_marksMissing; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void edit();

    ProviderContainer &m_container;
    struct Line;
    std::shared_ptr<const Line> m_line;
    bool m_marksMissing = false;
};

} // namespace lapidor
