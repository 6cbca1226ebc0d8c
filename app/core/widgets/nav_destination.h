#pragma once

#include <QAbstractButton>
#include <QIcon>

class QLabel;

namespace lapidor {

class NavArtFrame;

// One section in the navigation shell's drawer, rail or bottom bar: its picture (or plain
// icon in the bottom bar) and label, with a selection indicator behind.
class NavDestination : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Style { Drawer, Rail, BottomBar };

    // picturePath serves the drawer and the rail, the two icons the bottom bar.
    NavDestination(Style style, const QString &label, const QString &picturePath, const QIcon &icon,
        const QIcon &selectedIcon, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setLabel(const QString &label);
    QString label() const;
    Style style() const { return m_style; }
    // Whether it shows its focus ring now (it has keyboard focus).
    bool focusRingShown() const { return m_focusVisible && hasFocus(); }
    // The picture frame; null in the bottom bar.
    NavArtFrame *art() const { return m_art; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void applySelection();
    QRectF indicatorRect() const;

    Style m_style;
    bool m_selected = false;
    bool m_focusVisible = false;
    QIcon m_icon;
    QIcon m_selectedIcon;
    NavArtFrame *m_art = nullptr;
    QLabel *m_iconLabel = nullptr;
    QLabel *m_label = nullptr;
};

} // namespace lapidor
