#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace lapidor {

// The tabs under the stock screen's title: an icon and a label each, the chosen one in the
// primary colour over a 3 px line. It takes focus; Left and Right move the choice, a click
// chooses.
class InventoryTabBar : public QWidget
{
    Q_OBJECT

public:
    struct Tab
    {
        QString label;
        QString icon; // a Material icon name
    };

    explicit InventoryTabBar(QList<Tab> tabs, QWidget *parent = nullptr);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    int count() const { return int(m_tabs.size()); }
    QString label(int index) const { return m_tabs.value(index).label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect tabRect(int index) const;
    int indexAt(const QPoint &point) const;

    QList<Tab> m_tabs;
    int m_current = 0;
    int m_hovered = -1;
};

} // namespace lapidor
