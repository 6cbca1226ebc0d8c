#pragma once

#include <QPointer>
#include <QProxyStyle>

class QFocusEvent;
class QFocusFrame;
class QPainter;
class QRectF;

namespace lapidor {

// The application's style: Fusion, with Qt's standard controls drawn from the theme of the
// moment (AppTheme::current()), so a theme switch only needs a repaint. Buttons take their look
// from the dynamic property "variant": filled, tonal, outlined, text or icon (unset: filled for
// a default button, outlined otherwise); "destructive" = true draws them in the error colour
// and "busy" = true keeps a disabled button's container. Line edits with "invalid" = true get
// the error border.
//
// Keyboard focus (Tab, Backtab, a shortcut) shows a 3 px ring in the secondary colour, 2 px
// outside the control; focus by mouse or by the program shows none. A widget with
// "kitShapeRadius" set tells the ring its corner radius; one with "kitFocusRing" = false
// draws its own indicator and gets no ring. Text fields show focus by their border instead.
//
// Sliders, spin boxes and combo boxes take the wheel only while they hold the focus they got by
// a click or from the keyboard: otherwise the wheel goes on to what lies under them (the page
// scrolls), so scrolling past a value never changes it. The wheel itself never gives them focus.
//
// Filled, tonal and outlined buttons are no wider than their content: a layout does not stretch
// them unless their owner chose another horizontal size policy, or they lie in a container with
// "kitFullWidthButtons" = true (a bottom sheet, whose actions run across it).
class KitStyle : public QProxyStyle
{
    Q_OBJECT

public:
    KitStyle();
    ~KitStyle() override;

    // The widget that the focus ring is drawn around now, if any.
    static QWidget *focusRingTarget();
    // Whether the focus came from the keyboard (Tab, Backtab, a shortcut) and so shows a ring.
    // A "Tab" that Qt makes itself, when the focused widget is hidden, does not count.
    static bool isKeyboardFocus(const QFocusEvent *event);
    // For a widget that draws its own ring ("kitFocusRing" = false), as the kit's ring goes:
    // whether it shows after this focus change (keyboard focus shows it; a popup or another
    // window taking the focus for a while leaves it as it was), and the ring just inside rect.
    static bool showsOwnRing(const QFocusEvent *event, bool shown);
    static void drawOwnRing(QPainter &painter, const QRectF &rect);

    void polish(QWidget *widget) override;
    void polish(QApplication *app) override;
    void unpolish(QApplication *app) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
        QPainter *painter, const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option,
        SubControl sub, const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
        const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr, QStyleHintReturn *returnData = nullptr) const override;
    // The icons Qt's own widgets ask of the style (the file dialog's folders, files and tool
    // buttons) from the icon font: a system without an icon theme has none of them.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRing(QWidget *target);
    bool guardWheel(QWidget *widget, QEvent *event) const;

    QPointer<QFocusFrame> m_ring;
    // The widget that got the focus last by a click or from the keyboard (null when the
    // program gave it); the wheel counts only while it still has it.
    QPointer<QWidget> m_wheelOwner;
    QMetaObject::Connection m_ringTargetGone;
    // The widget that held the focus while it is being hidden: Qt's move of the focus meanwhile
    // is no keyboard focus.
    QPointer<QWidget> m_hiding;
};

} // namespace lapidor
