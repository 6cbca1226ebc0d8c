/*
 * Draws and measures the application's widgets on top of Fusion, in the colours of the theme in
 * effect; what it does not handle goes on to the base style. Dynamic properties such as "variant",
 * "busy" and "invalid" choose a widget's look. As an event filter on the application it also
 * follows the focus: keyboard focus puts one reused focus frame around the control, and focus by
 * keyboard or mouse lets the wheel change a control's value. The sizes reported by pixelMetric()
 * and sizeFromContents() belong to the numbers used in the draw methods, so the two must be
 * changed together.
 */
#include "core/theme/kit_style.h"

#include "core/theme/app_theme.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace lapidor {

namespace {

// The ring lies outside the control: 2 px left free, then a 3 px line. Their sum is the focus
// frame's margin in pixelMetric(), and CE_FocusFrame computes its corner radius from both.
constexpr int ringGap = 2;
constexpr int ringWidth = 3;
// Also the side of an icon button and the least height of a menu item.
constexpr int buttonHeight = 40;
constexpr int fieldHeight = 48;

using kit::colors;
using kit::withAlpha;

// A null widget and an unset property both give the empty text, which has a meaning of its own:
// drawControl() then chooses filled or outlined.
QString variantOf(const QWidget *widget)
{
    return widget ? widget->property("variant").toString() : QString();
}

bool flag(const QWidget *widget, const char *name)
{
    return widget && widget->property(name).toBool();
}

// eventFilter() gives these widgets no ring. A combo box counts only while it is editable, because
// otherwise nothing is typed into it; a null widget is no text input.
bool isTextInput(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget)
           || qobject_cast<const QAbstractSpinBox *>(widget)
           || (qobject_cast<const QComboBox *>(widget)
               && static_cast<const QComboBox *>(widget)->isEditable());
}

// Controls whose value the wheel changes; a scroll bar scrolls, which is what a wheel is for.
bool holdsWheelValue(const QWidget *widget)
{
    // QScrollBar is itself a QAbstractSlider, so it has to be excluded by name.
    return (qobject_cast<const QAbstractSlider *>(widget)
               && !qobject_cast<const QScrollBar *>(widget))
        || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QComboBox *>(widget);
}

// A button, or a container of buttons, that runs across its width on purpose (a bottom sheet,
// a column of actions).
bool insideFullWidthContainer(const QWidget *widget)
{
    // The walk starts at the widget itself and does not stop at a window: a dialog's
    // parentWidget() is its owner, so a mark on the owner reaches the dialog's buttons too.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->property("kitFullWidthButtons").toBool())
            return true;
    return false;
}

// The corner radius of a control's shape, for its ring.
qreal shapeRadius(const QWidget *widget)
{
    if (!widget)
        return 4;
    // A radius named by the widget wins over the guesses below. Without one, a button is taken for
    // a pill: 120 by 40 gives min(40, 120) / 2 = 20.
    const QVariant radius = widget->property("kitShapeRadius");
    if (radius.isValid())
        return radius.toReal();
    if (qobject_cast<const QAbstractButton *>(widget))
        return std::min(widget->height(), widget->width()) / 2.0;
    if (qobject_cast<const QComboBox *>(widget))
        return AppTheme::current().style.inputCornerRadius;
    return 8;
}

QPainterPath roundedPath(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Draws a monochrome icon in one colour.
void drawTintedIcon(QPainter *painter, const QIcon &icon, const QRect &rect, const QColor &color)
{
    if (icon.isNull())
        return;
    // The pixmap is asked for in the device's own resolution, so that the icon stays sharp on a
    // scaled screen.
    const qreal dpr = painter->device()->devicePixelRatioF();
    QPixmap pixmap = icon.pixmap(rect.size(), dpr);
    {
        // The inner block ends this painter before the pixmap is drawn, since a pixmap should not
        // be read while it is still being painted on.
        QPainter tint(&pixmap);
        // SourceIn keeps the icon's alpha and replaces its colour, so the shape and its smooth
        // edges survive. An icon of several colours would become a flat silhouette.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), color);
    }
    painter->drawPixmap(rect, pixmap);
}

// A colour left unset is an invalid QColor, and drawControl() takes that as "do not draw": no
// container means no fill, no border means no outline.
struct ButtonColors
{
    QColor container; // transparent for outlined, text and icon buttons
    QColor content;
    QColor border;
};

ButtonColors buttonColors(const QString &variant, bool destructive, bool enabled)
{
    const ColorScheme &c = colors();
    ButtonColors result;
    // A disabled button loses its accent, destructive or not: the content is on-surface at 38 %,
    // and the fill or outline, where the variant has one, is the same colour at 12 %.
    if (!enabled) {
        result.content = withAlpha(c.onSurface, kit::disabledContentOpacity);
        if (variant == u"filled" || variant == u"tonal")
            result.container = withAlpha(c.onSurface, kit::disabledContainerOpacity);
        if (variant == u"outlined")
            result.border = withAlpha(c.onSurface, kit::disabledContainerOpacity);
        return result;
    }
    const QColor accent = destructive ? c.error : c.primary;
    if (variant == u"filled") {
        result.container = accent;
        result.content = destructive ? c.onError : c.onPrimary;
    } else if (variant == u"tonal") {
        result.container = destructive ? c.errorContainer : c.secondaryContainer;
        result.content = destructive ? c.onErrorContainer : c.onSecondaryContainer;
    } else if (variant == u"outlined") {
        result.content = accent;
        result.border = c.outline;
    } else if (variant == u"icon") {
        result.content = destructive ? c.error : c.onSurfaceVariant;
    } else {
        // Takes "text" and also any variant not named above, so a misspelt name shows as a text
        // button.
        result.content = accent;
    }
    return result;
}

void drawStateLayer(QPainter *painter, const QPainterPath &shape, const QColor &content,
    QStyle::State state)
{
    if (!(state & QStyle::State_Enabled))
        return;
    qreal opacity = 0;
    // Pressed is tested first because a button held down is usually under the pointer as well; the
    // two opacities do not add up.
    if (state & QStyle::State_Sunken)
        opacity = kit::pressedOpacity;
    else if (state & QStyle::State_MouseOver)
        opacity = kit::hoverOpacity;
    if (opacity > 0)
        painter->fillPath(shape, withAlpha(content, opacity));
}

// Used both to measure a button and to draw it. If only one of them used the medium weight, the
// measured width would no longer fit the drawn label.
QFont labelFont(QFont font)
{
    font.setWeight(QFont::Medium);
    return font;
}

// A down-pointing chevron centred in rect.
void drawChevron(QPainter *painter, const QRectF &rect, const QColor &color)
{
    // The size is fixed at 8 by 4 px around the centre; the rectangle only sets the place.
    const QPointF centre = rect.center();
    QPainterPath path;
    path.moveTo(centre + QPointF(-4, -2));
    path.lineTo(centre + QPointF(0, 2));
    path.lineTo(centre + QPointF(4, -2));
    painter->setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

// The frame shared by line edits, framed combo boxes and multi-line editors. The default radius is
// evaluated at each call, so it comes from the theme in effect at that moment.
void drawFieldFrame(QPainter *painter, const QRectF &rect, const QStyleOption *option,
    const QWidget *widget, bool filled, qreal radius = AppTheme::current().style.inputCornerRadius)
{
    const ColorScheme &c = colors();
    const bool enabled = option->state & QStyle::State_Enabled;
    const bool focused = option->state & QStyle::State_HasFocus;
    const bool invalid = flag(widget, "invalid");
    const QRectF shape = rect.adjusted(1, 1, -1, -1);
    if (filled)
        painter->fillPath(roundedPath(shape, radius),
            enabled ? c.surfaceVariant : withAlpha(c.onSurface, 0.04));
    // The order of the branches is the priority: disabled, invalid, focused, hovered. An invalid
    // field therefore keeps its error colour while it is being typed in.
    QColor border = c.outline;
    qreal width = 1;
    if (!enabled) {
        border = withAlpha(c.onSurface, kit::disabledContainerOpacity);
    } else if (invalid) {
        border = c.error;
        width = 2;
    } else if (focused) {
        border = c.primary;
        width = 2;
    } else if (option->state & QStyle::State_MouseOver) {
        border = c.onSurface;
    }
    painter->setPen(QPen(border, width));
    painter->setBrush(Qt::NoBrush);
    // The outer edge stays put while the border thickens inwards. A width of 1 is centred on the
    // shape's edge and reaches 0.5 px outside it; a width of 2 is moved in by 2 / 2 - 0.5 = 0.5 px
    // and again reaches 0.5 px outside.
    painter->drawRoundedRect(shape.adjusted(width / 2 - 0.5, width / 2 - 0.5, 0.5 - width / 2,
                                 0.5 - width / 2),
        radius, radius);
}

} // namespace

// QProxyStyle takes ownership of the Fusion style created here, so it is not deleted by this
// class.
KitStyle::KitStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("kit"));
}

// The frame's parent is a widget, not the style, so nothing else ties its life to the style's.
KitStyle::~KitStyle()
{
    delete m_ring;
}

// The widget that shows the ring now, or null when there is none: another style is in use, no
// frame has been made yet, or the frame is hidden.
QWidget *KitStyle::focusRingTarget()
{
    auto *style = qobject_cast<KitStyle *>(QApplication::style());
    if (!style || !style->m_ring || !style->m_ring->isVisible())
        return nullptr;
    return style->m_ring->widget();
}

void KitStyle::polish(QApplication *app)
{
    QProxyStyle::polish(app);
    // Installed on the application, the filter sees the events of its widgets before they do,
    // which is what lets guardWheel() hold a wheel turn back.
    app->installEventFilter(this);
}

void KitStyle::unpolish(QApplication *app)
{
    // Undoes polish(). The ring is taken off as well, because with the filter gone no focus change
    // would move or remove it.
    app->removeEventFilter(this);
    if (m_ring)
        m_ring->setWidget(nullptr);
    QProxyStyle::unpolish(app);
}

void KitStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // With WA_Hover Qt repaints a widget when the pointer enters or leaves it. Without that the
    // hover colours in the draw methods would show only after some other repaint.
    if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget)
        || qobject_cast<QSlider *>(widget) || qobject_cast<QScrollBar *>(widget)
        || qobject_cast<QLineEdit *>(widget))
        widget->setAttribute(Qt::WA_Hover);
    // Qt gives spin boxes and combo boxes the focus on a wheel turn, which would let the next
    // turn change their value.
    if (holdsWheelValue(widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
    // Qt's default (Minimum) lets a column stretch a button across its width; another policy
    // was chosen on purpose and stays.
    if (auto *button = qobject_cast<QPushButton *>(widget)) {
        const QString variant = variantOf(button);
        QSizePolicy policy = button->sizePolicy();
        // Maximum makes the size hint the upper limit, so a wide column leaves the button at its
        // own width. The variant and the full-width mark are read at this moment: set them before
        // the widget is polished, since a later change of property alone does not bring it back
        // here.
        if (policy.horizontalPolicy() == QSizePolicy::Minimum && !insideFullWidthContainer(button)
            && (variant.isEmpty() || variant == u"filled" || variant == u"tonal"
                || variant == u"outlined")) {
            policy.setHorizontalPolicy(QSizePolicy::Maximum);
            button->setSizePolicy(policy);
        }
    }
    // Multi-line fields are filled like the single-line ones: the frame paints the fill, so
    // the viewport must not cover it.
    auto *area = qobject_cast<QAbstractScrollArea *>(widget);
    // Both editor classes derive from QAbstractScrollArea, so area is not null once the first half
    // of the condition holds. An editor without a frame keeps its viewport fill, because
    // CE_ShapedFrame paints none for it.
    if ((qobject_cast<QTextEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget))
        && area->frameShape() != QFrame::NoFrame)
        area->viewport()->setAutoFillBackground(false);
}

bool KitStyle::guardWheel(QWidget *widget, QEvent *event) const
{
    // Also the way out for a null widget, which eventFilter() passes when the watched object is no
    // widget.
    if (!holdsWheelValue(widget))
        return false;
    // Focus alone is not enough: the widget must also be the one armed in eventFilter(). A spin
    // box focused by the program has no wheel owner behind it, so turning the wheel over it
    // scrolls the page and leaves its number alone.
    if (widget->hasFocus() && m_wheelOwner && m_wheelOwner == QApplication::focusWidget())
        return false;
    // Ignored and filtered: Qt hands a wheel event on to the parent (a scroll area scrolls).
    event->ignore();
    return true;
}

QIcon KitStyle::standardIcon(
    StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const
{
    // Maps Qt's standard pixmaps to names in the icon font; several may share one glyph, such as
    // the three folder icons. Built once, at the first call.
    static const QHash<int, QString> glyphs {
        { SP_ArrowBack, QStringLiteral("arrow_back") },
        { SP_ArrowForward, QStringLiteral("arrow_forward") },
        { SP_ArrowUp, QStringLiteral("arrow_upward") },
        { SP_FileDialogToParent, QStringLiteral("arrow_upward") },
        { SP_FileDialogNewFolder, QStringLiteral("create_new_folder") },
        { SP_FileDialogListView, QStringLiteral("view_list") },
        { SP_FileDialogDetailedView, QStringLiteral("view_headline") },
        { SP_DirIcon, QStringLiteral("folder") },
        { SP_DirClosedIcon, QStringLiteral("folder") },
        { SP_DirLinkIcon, QStringLiteral("folder") },
        { SP_DirOpenIcon, QStringLiteral("folder_open") },
        { SP_DirHomeIcon, QStringLiteral("home") },
        { SP_FileIcon, QStringLiteral("insert_drive_file") },
        { SP_FileLinkIcon, QStringLiteral("insert_drive_file") },
        { SP_ComputerIcon, QStringLiteral("computer") },
        { SP_DesktopIcon, QStringLiteral("desktop_windows") },
        { SP_DriveHDIcon, QStringLiteral("storage") },
        { SP_DriveNetIcon, QStringLiteral("settings_ethernet") },
        { SP_TrashIcon, QStringLiteral("delete") },
    };
    if (const auto glyph = glyphs.constFind(icon); glyph != glyphs.constEnd()) {
        const QIcon drawn = materialIcon(*glyph, 16);
        // A null icon falls through to the base style, so a button or file dialog still gets a
        // picture when the font gives none.
        if (!drawn.isNull())
            return drawn;
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

// Tells whether a focus change came from the keyboard. A shortcut counts at once; Tab and Backtab
// count only while no widget is being hidden, because Qt gives the same reason when it moves the
// focus away from a hidden one.
bool KitStyle::isKeyboardFocus(const QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ShortcutFocusReason)
        return true;
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
        return false;
    auto *style = qobject_cast<KitStyle *>(QApplication::style());
    // Under another application style there is no hiding mark to ask, and the reason is taken as
    // it is.
    return !style || !style->m_hiding;
}

// For a widget that paints its own indicator: it passes whether the ring shows now and gets back
// whether it should show after this event. A popup or a window change keeps the state; any other
// loss of focus ends it.
bool KitStyle::showsOwnRing(const QFocusEvent *event, bool shown)
{
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
        return shown;
    return event->type() == QEvent::FocusIn && isKeyboardFocus(event);
}

void KitStyle::drawOwnRing(QPainter &painter, const QRectF &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors().secondary, ringWidth));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the path moves in by half the width, 1.5 px, and the
    // whole line stays inside the widget's rectangle.
    const qreal inset = ringWidth / 2.0;
    painter.drawRect(rect.adjusted(inset, inset, -inset, -inset));
    painter.restore();
}

bool KitStyle::eventFilter(QObject *watched, QEvent *event)
{
    // Qt moves the focus on "by Tab" when the widget that holds it is hidden (the page of a
    // click gave way to another): that move is no keyboard focus. It happens between the
    // widget's Hide and HideToParent events.
    if (event->type() == QEvent::Hide && !m_hiding) {
        auto *hidden = qobject_cast<QWidget *>(watched);
        QWidget *focused = QApplication::focusWidget();
        if (hidden && !hidden->isWindow() && focused
            && (focused == hidden || hidden->isAncestorOf(focused))) {
            // While this mark is set, further Hide events, such as those of the children, are
            // passed over. It therefore stays with the widget hidden first and is cleared by that
            // same widget's HideToParent.
            m_hiding = hidden;
            // Should the second event not come, the mark goes with the next turn of the loop.
            QTimer::singleShot(0, this, [this] { m_hiding = nullptr; });
        }
    } else if (event->type() == QEvent::HideToParent && watched == m_hiding) {
        m_hiding = nullptr;
    }
    if (event->type() == QEvent::Wheel)
        return guardWheel(qobject_cast<QWidget *>(watched), event);
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
        return QProxyStyle::eventFilter(watched, event);
    // Focus events also reach objects that are no widgets, such as a QWindow; these and top-level
    // windows leave the ring and the wheel owner unchanged.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->isWindow())
        return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    // A popup or another window taking focus for a while leaves the ring as it was.
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
        return false;
    if (event->type() == QEvent::FocusOut) {
        // Only the widget that wears the ring can take it off; another widget's loss of focus has
        // no effect on it.
        if (m_ring && m_ring->widget() == widget)
            showRing(nullptr);
        return false;
    }
    const bool byKeyboard = isKeyboardFocus(static_cast<QFocusEvent *>(event));
    // Focus set by the program (a form showing its first error) does not arm the wheel; a
    // popup's list (a combo box's) holds the focus only while it is open.
    if (widget->window()->windowType() != Qt::Popup)
        m_wheelOwner = byKeyboard || reason == Qt::MouseFocusReason ? widget : nullptr;
    // A widget that draws its own indicator opts out with "kitFocusRing" = false.
    const QVariant wanted = widget->property("kitFocusRing");
    // An unset property means the ring is wanted; only an explicit false turns it off.
    const bool ring = !isTextInput(widget) && (!wanted.isValid() || wanted.toBool());
    // Focus by mouse or by program passes null here, so a ring left from earlier keyboard use goes
    // away as soon as something is clicked.
    showRing(byKeyboard && ring ? widget : nullptr);
    // The event is only observed; returning false lets the widget handle its focus as usual.
    return false;
}

// Moves the one ring to the target, or takes it off when the target is null. The frame is made at
// the first keyboard focus and reused after that.
void KitStyle::showRing(QWidget *target)
{
    if (!target) {
        QObject::disconnect(m_ringTargetGone);
        if (m_ring)
            m_ring->setWidget(nullptr);
        return;
    }
    if (!m_ring)
        m_ring = new QFocusFrame(target);
    // Drops the link to the previous target first. Otherwise the deletion of that widget, perhaps
    // much later, would take the ring off the one that has it now.
    QObject::disconnect(m_ringTargetGone);
    m_ring->setWidget(target);
    m_ring->show();
    // The frame keeps a plain pointer to its widget.
    m_ringTargetGone = connect(target, &QObject::destroyed, m_ring, [ring = m_ring] {
        if (ring)
            ring->setWidget(nullptr);
    });
}

int KitStyle::styleHint(
    StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *data) const
{
    switch (hint) {
    // The frame is stacked over the control it surrounds, so the control cannot cover the ring.
    case SH_FocusFrame_AboveWidget:
        return 1;
    case SH_FocusFrame_Mask:
        // Qt's mask keeps only a band as wide as the margins around the control's rectangle,
        // which cuts the corners of a rounded ring (a pill button's ring lost its ends). The
        // frame draws nothing but the ring and lets the mouse through: it needs no mask.
        return 0;
    // Transient bars lie over the content and fade away; these keep a strip of their own, as wide
    // as PM_ScrollBarExtent.
    case SH_ScrollBar_Transient:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
}

int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_FocusFrameHMargin:
    case PM_FocusFrameVMargin:
        // The frame extends 5 px beyond the control on each side: around a 120 by 40 button it
        // measures 130 by 50.
        return ringGap + ringWidth;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        // drawPrimitive() takes 1 px off each side, which leaves a box of 16 px.
        return 18;
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return 20;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return 12;
    case PM_SliderLength:
    case PM_SliderControlThickness:
        // Just holds the halo that CC_Slider draws around the handle, a circle of radius 10.
        return 20;
    case PM_SliderThickness:
        return 24;
    case PM_ScrollBarExtent:
        return 12;
    case PM_ScrollBarSliderMin:
        // The least thumb length, applied in subControlRect(), so that the thumb of a very long
        // page can still be grabbed.
        return 32;
    case PM_DefaultFrameWidth:
        // Wider than the line that is drawn: the metric serves as padding here and keeps the text
        // off the rounded border.
        if (qobject_cast<const QLineEdit *>(widget))
            return 6;
        if (qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget))
            return 4;
        return QProxyStyle::pixelMetric(metric, option, widget);
    case PM_ButtonIconSize:
        return 18;
    case PM_SmallIconSize:
        // The leading and trailing icons of a text field.
        if (qobject_cast<const QLineEdit *>(widget))
            return 24;
        return QProxyStyle::pixelMetric(metric, option, widget);
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize KitStyle::sizeFromContents(
    ContentsType type, const QStyleOption *option, const QSize &size, const QWidget *widget) const
{
    switch (type) {
    case CT_PushButton: {
        // Whatever the icon or text, an icon button asks for a 40 by 40 square, in which its shape
        // becomes a circle.
        if (variantOf(widget) == u"icon")
            return { buttonHeight, buttonHeight };
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        const bool hasIcon = button && !button->icon.isNull();
        const bool hasText = button && !button->text.isEmpty();
        const int padding = variantOf(widget) == u"text" ? 12 : (hasIcon && hasText ? 16 : 24);
        // Measured in the label font, the one drawControl() sets, and not in the widget's plain
        // font.
        const QFontMetrics metrics(labelFont(widget ? widget->font() : QApplication::font()));
        const QSize text = hasText ? metrics.size(Qt::TextShowMnemonic, button->text) : QSize();
        // For a text 60 px wide without an icon: 60 + 2 * 24 + 8 = 116. With an 18 px icon the
        // padding is 16 and a gap of 8 is added: 60 + 32 + 8 + 18 + 8 = 126. drawControl() keeps
        // 24 px free, so both fit without being shortened.
        int width = text.width() + 2 * padding + 8;
        if (hasIcon)
            width += button->iconSize.width() + (hasText ? 8 : 0);
        // Short labels such as "OK" still get a button 64 px wide, and a large font can raise the
        // height above 40.
        return { std::max(width, 64), std::max(buttonHeight, text.height() + 16) };
    }
    case CT_LineEdit:
        return { size.width(), std::max(size.height(), fieldHeight) };
    case CT_MenuItem: {
        const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        // A separator keeps the base size; the minimum height below would turn a thin line into a
        // row of 40 px.
        if (item && item->menuItemType == QStyleOptionMenuItem::Separator)
            return base;
        return { base.width() + 24, std::max(base.height(), buttonHeight) };
    }
    case CT_ComboBox: {
        const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
        // The same least height as a line edit, so the two line up when placed side by side in a
        // form.
        return { base.width() + 16, std::max(base.height(), fieldHeight) };
    }
    default:
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
}

void KitStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    const ColorScheme &c = colors();
    switch (element) {
    case PE_FrameFocusRect:
        return; // the ring replaces it
    case PE_PanelLineEdit: {
        const auto *panel = qstyleoption_cast<const QStyleOptionFrame *>(option);
        // A line edit with its frame turned off reports no line width. It gets no fill either, so
        // that whatever it is placed on shows through.
        if (!panel || panel->lineWidth <= 0)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        drawFieldFrame(painter, option->rect, option, widget, true);
        painter->restore();
        return;
    }
    // PE_PanelLineEdit has already drawn the border together with the fill; drawing it here would
    // put Fusion's frame on top.
    case PE_FrameLineEdit:
        return;
    case PE_IndicatorCheckBox: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool enabled = option->state & State_Enabled;
        // The undecided state of a three-state box is filled like a checked one and differs only
        // in its mark, a dash instead of a tick.
        const bool on = option->state & (State_On | State_NoChange);
        const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        if (on) {
            const QColor fill = enabled ? c.primary : withAlpha(c.onSurface, 0.38);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(box, 2, 2);
            painter->setPen(QPen(enabled ? c.onPrimary : c.surface, 2, Qt::SolidLine,
                Qt::SquareCap, Qt::MiterJoin));
            painter->setBrush(Qt::NoBrush);
            if (option->state & State_NoChange) {
                painter->drawLine(QPointF(box.left() + 4, box.center().y()),
                    QPointF(box.right() - 4, box.center().y()));
            } else {
                // In an 18 px indicator at the origin the box runs from 1 to 17, and the tick goes
                // from (4.5, 9) down to about (7.7, 12.5) and up to (14, 5.5).
                QPainterPath tick;
                tick.moveTo(box.left() + 3.5, box.center().y());
                tick.lineTo(box.left() + box.width() * 0.42, box.bottom() - 4.5);
                tick.lineTo(box.right() - 3, box.top() + 4.5);
                painter->drawPath(tick);
            }
        } else {
            QColor border = enabled ? c.onSurfaceVariant : withAlpha(c.onSurface, 0.38);
            if (enabled && (option->state & State_MouseOver))
                border = c.onSurface;
            painter->setPen(QPen(border, 2));
            painter->setBrush(Qt::NoBrush);
            // The 2 px pen is centred on its path. Moving the path in by 1 makes the outer edge
            // equal to that of the filled box, so the box does not change size when it is toggled.
            painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
        }
        painter->restore();
        return;
    }
    case PE_IndicatorRadioButton: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool enabled = option->state & State_Enabled;
        const bool on = option->state & State_On;
        QColor color = on ? c.primary : c.onSurfaceVariant;
        if (!enabled)
            color = withAlpha(c.onSurface, 0.38);
        else if (!on && (option->state & State_MouseOver))
            color = c.onSurface;
        // A 20 px indicator gives a circle of radius 8, whose 2 px line ends at radius 7 on the
        // inside. The dot of radius 5 thus leaves a gap of 2 px.
        const QRectF ring = QRectF(option->rect).adjusted(2, 2, -2, -2);
        painter->setPen(QPen(color, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(ring);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(color);
            painter->drawEllipse(ring.center(), 5, 5);
        }
        painter->restore();
        return;
    }
    case PE_PanelMenu:
    case PE_FrameMenu:
        painter->fillRect(option->rect, kit::surfaceContainer());
        painter->setPen(c.outlineVariant);
        // A 1 px outline drawn with drawRect() reaches one pixel beyond the rectangle's width and
        // height, so both are reduced to keep it inside.
        painter->drawRect(QRect(option->rect).adjusted(0, 0, -1, -1));
        return;
    case PE_PanelTipLabel:
        painter->fillRect(option->rect, c.inverseSurface);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void KitStyle::drawControl(
    ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    const ColorScheme &c = colors();
    switch (element) {
    case CE_PushButton: {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (!button)
            break;
        QString variant = variantOf(widget);
        // Without a variant the dialog's default button is filled and the others are outlined.
        if (variant.isEmpty())
            variant = (button->features & QStyleOptionButton::DefaultButton)
                          ? QStringLiteral("filled")
                          : QStringLiteral("outlined");
        const bool busy = flag(widget, "busy");
        // A busy button keeps its enabled colours even while it is disabled, so it does not turn
        // grey during the work. Its label, icon and state layer are left out further down.
        const bool enabled = (option->state & State_Enabled) || busy;
        ButtonColors colours = buttonColors(variant, flag(widget, "destructive"), enabled);
        // A button on a surface of another tone (a notice's action) names its own content colour.
        if (const QVariant own = widget ? widget->property("kitContentColor") : QVariant();
            own.isValid() && (option->state & State_Enabled))
            colours.content = own.value<QColor>();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QRectF shape = option->rect;
        // When a layout stretches an icon button, the shape stays a circle in the middle: 60 by 40
        // gives a square of 40 that starts at x = 10.
        if (variant == u"icon") {
            const qreal side = std::min(shape.width(), shape.height());
            shape = QRectF(0, 0, side, side);
            shape.moveCenter(QRectF(option->rect).center());
        }
        const qreal radius = std::min(shape.height(), shape.width()) / 2;
        const QPainterPath path = roundedPath(shape, radius);
        if (colours.container.isValid())
            painter->fillPath(path, colours.container);
        if (colours.border.isValid()) {
            painter->setPen(QPen(colours.border, 1));
            // Moved in by half the pen's width, so the 1 px outline falls on whole pixels inside
            // the shape.
            painter->drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        }
        if (!busy)
            drawStateLayer(painter, path, colours.content, option->state);
        if (!busy) {
            const QFont font = labelFont(painter->font());
            painter->setFont(font);
            const QFontMetrics metrics(font);
            const QSize iconSize = button->icon.isNull() ? QSize() : button->iconSize;
            const int iconWidth = iconSize.isValid() ? iconSize.width() : 0;
            // Keeps 12 px free at either end, where the rounded ends would come close to the text.
            const int available = std::max(0, option->rect.width() - 24);
            int textWidth = button->text.isEmpty() ? 0 : metrics.horizontalAdvance(button->text);
            const int gap = iconWidth > 0 && textWidth > 0 ? 8 : 0;
            QString text = button->text;
            if (iconWidth + gap + textWidth > available && textWidth > 0) {
                // In a button 100 px wide 76 are available; an 18 px icon and the gap of 8 leave
                // 50 for the text. The width is then measured again, because the centring below
                // needs that of the shortened text.
                text = metrics.elidedText(text, Qt::ElideRight, available - iconWidth - gap);
                textWidth = metrics.horizontalAdvance(text);
            }
            // Icon, gap and text are centred as one group, not each on its own.
            int x = option->rect.x() + (option->rect.width() - (iconWidth + gap + textWidth)) / 2;
            if (iconWidth > 0) {
                const QRect iconRect(x, option->rect.y() + (option->rect.height() - iconSize.height()) / 2,
                    iconSize.width(), iconSize.height());
                // A brand mark keeps its own colour while the button is enabled.
                QColor iconColor = colours.content;
                if (const QVariant own = widget ? widget->property("kitIconColor") : QVariant();
                    own.isValid() && (option->state & State_Enabled))
                    iconColor = own.value<QColor>();
                drawTintedIcon(painter, button->icon, iconRect, iconColor);
                x += iconWidth + gap;
            }
            if (textWidth > 0) {
                painter->setPen(colours.content);
                // The rect runs to the edge: rounding in the measured width never cuts the text.
                const QRect textRect(x, option->rect.y(), option->rect.right() + 1 - x, option->rect.height());
                painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text);
            }
        }
        painter->restore();
        return;
    }
    case CE_ProgressBar: {
        const auto *bar = qstyleoption_cast<const QStyleOptionProgressBar *>(option);
        if (!bar)
            break;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool enabled = option->state & State_Enabled;
        const QRectF track(option->rect.x(), option->rect.center().y() - 1.5, option->rect.width(), 4);
        painter->setPen(Qt::NoPen);
        painter->setBrush(enabled ? c.secondaryContainer : withAlpha(c.onSurface, 0.12));
        painter->drawRoundedRect(track, 2, 2);
        // Computed in 64 bits: the distance between two int limits can exceed the range of int.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        QRectF done = track;
        if (range <= 0) {
            // Equal limits are Qt's sign for work of unknown length; the bar then shows a fixed
            // part of 40 %.
            done.setWidth(track.width() * 0.4); // busy without a measure
        } else {
            // A progress of 30 in 0 to 120 is a share of 0.25, or 50 px of a 200 px track. A value
            // outside the limits is held at an empty or a full bar.
            const qreal share = qBound(0.0, qreal(qint64(bar->progress) - bar->minimum) / range, 1.0);
            done.setWidth(track.width() * share);
        }
        if (bar->direction == Qt::RightToLeft || bar->invertedAppearance)
            done.moveRight(track.right());
        painter->setBrush(enabled ? c.primary : withAlpha(c.onSurface, 0.38));
        if (done.width() > 0)
            painter->drawRoundedRect(done, 2, 2);
        painter->restore();
        return;
    }
    case CE_MenuItem: {
        // Fusion's item, with a state layer in place of the selection colour.
        auto item = *qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        // What follows changes the palette of a copy, so the caller's option stays as it was and
        // Fusion draws its own layout with these colours.
        const QColor background = kit::surfaceContainer();
        // Blended to an opaque colour instead of a translucent one, for the same look as a state
        // layer on the menu's background.
        item.palette.setColor(QPalette::Highlight, kit::blend(background, c.onSurface, 0.10));
        item.palette.setColor(QPalette::HighlightedText, c.onSurface);
        item.palette.setColor(QPalette::Window, background);
        item.palette.setColor(QPalette::Button, background);
        item.palette.setColor(QPalette::Text, c.onSurface);
        item.palette.setColor(QPalette::WindowText, c.onSurface);
        item.palette.setColor(QPalette::ButtonText, c.onSurface);
        QProxyStyle::drawControl(element, &item, painter, widget);
        return;
    }
    case CE_ShapedFrame:
        // The fill painted here is what shows behind the text, since polish() stopped the viewport
        // from painting its own. Other frames, and editors without one, are left to the base
        // style.
        if ((qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget))
            && qstyleoption_cast<const QStyleOptionFrame *>(option)
            && qstyleoption_cast<const QStyleOptionFrame *>(option)->frameShape != QFrame::NoFrame) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            drawFieldFrame(painter, option->rect, option, widget, true, 4);
            painter->restore();
            return;
        }
        break;
    case CE_FocusFrame: {
        const auto *frame = qobject_cast<const QFocusFrame *>(widget);
        const QWidget *target = frame ? frame->widget() : nullptr;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(c.secondary, ringWidth));
        painter->setBrush(Qt::NoBrush);
        const qreal inset = ringWidth / 2.0;
        // Grows with the distance from the control so that the curves stay parallel: a button with
        // radius 20 gets 20 + 2 + 1.5 = 23.5, as the middle of the line runs 3.5 px outside it.
        const qreal radius = shapeRadius(target) + ringGap + inset;
        painter->drawRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset),
            radius, radius);
        painter->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
    QPainter *painter, const QWidget *widget) const
{
    const ColorScheme &c = colors();
    switch (control) {
    case CC_ToolButton: {
        const auto *tool = qstyleoption_cast<const QStyleOptionToolButton *>(option);
        // Tool buttons with a menu are left to the base style, which also draws their menu part.
        if (!tool || (tool->subControls & SC_ToolButtonMenu) || tool->features & QStyleOptionToolButton::HasMenu)
            break;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool enabled = option->state & State_Enabled;
        const bool on = option->state & State_On;
        QColor content = enabled ? (on ? c.onSecondaryContainer : c.onSurfaceVariant)
                                 : withAlpha(c.onSurface, 0.38);
        // A button over a photo asks for its own content colour (white over a dark shade).
        if (const QVariant own = widget ? widget->property("kitContentColor") : QVariant();
            enabled && own.isValid())
            content = own.value<QColor>();
        const QRectF shape = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = std::min(shape.width(), shape.height()) / 2;
        const QPainterPath path = roundedPath(shape, radius);
        if (on)
            painter->fillPath(path, enabled ? c.secondaryContainer : withAlpha(c.onSurface, 0.12));
        drawStateLayer(painter, path, content, option->state);
        const bool iconOnly = tool->toolButtonStyle == Qt::ToolButtonIconOnly || tool->text.isEmpty();
        if (iconOnly && !tool->icon.isNull()) {
            // An icon larger than the button is reduced to the button's size before it is centred.
            QRect iconRect(QPoint(), tool->iconSize.boundedTo(option->rect.size()));
            iconRect.moveCenter(option->rect.center());
            drawTintedIcon(painter, tool->icon, iconRect, content);
        } else {
            // Text is left to the base style's label. The content colour reaches it through the
            // palette of a copy, under both roles it might be read from.
            QStyleOptionToolButton label = *tool;
            label.palette.setColor(QPalette::ButtonText, content);
            label.palette.setColor(QPalette::WindowText, content);
            label.font = labelFont(tool->font);
            proxy()->drawControl(CE_ToolButtonLabel, &label, painter, widget);
        }
        painter->restore();
        return;
    }
    case CC_ComboBox: {
        const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
        if (!combo)
            break;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (combo->frame) {
            QStyleOption frame = *option;
            // drawFieldFrame() shows State_HasFocus as a thick primary border. Only an editable
            // box gets it back, because eventFilter() gives such a box no ring.
            frame.state &= ~State_HasFocus; // the ring shows keyboard focus
            if (combo->editable && (option->state & State_HasFocus))
                frame.state |= State_HasFocus;
            drawFieldFrame(painter, option->rect, &frame, widget, true);
            if (!combo->editable)
                drawStateLayer(painter,
                    roundedPath(QRectF(option->rect).adjusted(1, 1, -1, -1),
                        AppTheme::current().style.inputCornerRadius),
                    c.onSurface, option->state);
        }
        const QRect arrow = proxy()->subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
        drawChevron(painter, arrow, option->state & State_Enabled ? c.onSurfaceVariant
                                                               : withAlpha(c.onSurface, 0.38));
        painter->restore();
        return;
    }
    case CC_Slider: {
        const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (!slider)
            break;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool enabled = option->state & State_Enabled;
        const bool horizontal = slider->orientation == Qt::Horizontal;
        const QRect groove = proxy()->subControlRect(CC_Slider, option, SC_SliderGroove, widget);
        const QRect handle = proxy()->subControlRect(CC_Slider, option, SC_SliderHandle, widget);
        const QPointF centre = QRectF(handle).center();
        // Placed through the middle of the handle, not of the groove, so the two stay aligned
        // whatever groove the base style reports.
        QRectF track = horizontal ? QRectF(groove.left(), centre.y() - 2, groove.width(), 4)
                                  : QRectF(centre.x() - 2, groove.top(), 4, groove.height());
        painter->setPen(Qt::NoPen);
        painter->setBrush(enabled ? c.secondaryContainer : withAlpha(c.onSurface, 0.12));
        painter->drawRoundedRect(track, 2, 2);
        QRectF active = track;
        if (horizontal) {
            if (slider->upsideDown != (slider->direction == Qt::RightToLeft))
                active.setLeft(centre.x());
            else
                active.setRight(centre.x());
        } else {
            if (slider->upsideDown)
                active.setBottom(centre.y());
            else
                active.setTop(centre.y());
        }
        const QColor accent = enabled ? c.primary : withAlpha(c.onSurface, 0.38);
        painter->setBrush(accent);
        painter->drawRoundedRect(active, 2, 2);
        if (enabled && (option->state & (State_MouseOver | State_Sunken))
            && (slider->activeSubControls & SC_SliderHandle || option->state & State_Sunken)) {
            painter->setBrush(withAlpha(c.primary,
                option->state & State_Sunken ? kit::pressedOpacity : kit::hoverOpacity));
            // Drawn before the handle of radius 8, so only a rim of 2 px remains visible around
            // it.
            painter->drawEllipse(centre, 10, 10);
        }
        // The disabled handle is mixed to an opaque colour: a translucent one would let the track
        // show through it.
        painter->setBrush(enabled ? c.primary : kit::blend(c.surface, c.onSurface, 0.38));
        painter->drawEllipse(centre, 8, 8);
        painter->restore();
        return;
    }
    case CC_ScrollBar: {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (!bar)
            break;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect slider = proxy()->subControlRect(CC_ScrollBar, option, SC_ScrollBarSlider, widget);
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const bool hot = option->state & State_MouseOver;
        // The thumb grows from 6 to 8 px under the pointer, both within the 12 px strip, so the
        // layout does not move.
        const qreal thickness = hot ? 8 : 6;
        QRectF thumb = slider;
        if (horizontal)
            thumb = QRectF(slider.left() + 2, slider.center().y() - thickness / 2 + 0.5,
                slider.width() - 4, thickness);
        else
            thumb = QRectF(slider.center().x() - thickness / 2 + 0.5, slider.top() + 2, thickness,
                slider.height() - 4);
        qreal opacity = 0.38;
        if (option->state & State_Sunken && bar->activeSubControls & SC_ScrollBarSlider)
            opacity = 0.7;
        else if (hot)
            opacity = 0.55;
        // Nothing is painted when there is nothing to scroll, and no track is drawn in any case,
        // so the strip then shows only what lies behind it.
        if (bar->maximum > bar->minimum && option->state & State_Enabled) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(withAlpha(c.onSurface, opacity));
            painter->drawRoundedRect(thumb, thickness / 2, thickness / 2);
        }
        painter->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect KitStyle::subControlRect(
    ComplexControl control, const QStyleOptionComplex *option, SubControl sub, const QWidget *widget) const
{
    if (control == CC_ScrollBar) {
        if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option)) {
            // No arrow buttons: the thumb runs the whole length.
            const QRect rect = bar->rect;
            const bool horizontal = bar->orientation == Qt::Horizontal;
            const int length = horizontal ? rect.width() : rect.height();
            const qint64 range = qint64(bar->maximum) - bar->minimum;
            int thumb = length;
            // The thumb's share of the bar is that of the visible page in the whole content: 200
            // px, a range of 300 and a page of 100 give 200 * 100 / 400 = 50. The product is
            // formed in 64 bits so that it cannot overflow an int.
            if (range > 0)
                thumb = int(qint64(length) * bar->pageStep / (range + bar->pageStep));
            // std::clamp needs its lower limit not to exceed the upper one. On a bar of 20 px the
            // minimum of 32 is therefore reduced to 20, and the thumb fills the bar.
            thumb = std::clamp(thumb, std::min(length, proxy()->pixelMetric(PM_ScrollBarSliderMin, option, widget)), length);
            // The thumb moves only over the length it leaves free: with the numbers above 150 px,
            // so the position 150 of 300 starts it at 75.
            const int start = sliderPositionFromValue(
                bar->minimum, bar->maximum, bar->sliderPosition, length - thumb, bar->upsideDown);
            auto span = [&](int from, int size) {
                return horizontal ? QRect(rect.x() + from, rect.y(), size, rect.height())
                                  : QRect(rect.x(), rect.y() + from, rect.width(), size);
            };
            QRect result;
            // The two page areas and the thumb divide the bar without a gap: 0 to 75, 75 to 125
            // and 125 to 200 in that example.
            switch (sub) {
            case SC_ScrollBarGroove:
                result = rect;
                break;
            case SC_ScrollBarSlider:
                result = span(start, thumb);
                break;
            case SC_ScrollBarSubPage:
                result = span(0, start);
                break;
            case SC_ScrollBarAddPage:
                result = span(start + thumb, length - start - thumb);
                break;
            default:
                // The arrow buttons get an empty rectangle and so take up no room on the bar.
                return {};
            }
            // The spans are computed from left to right; this mirrors them inside the bar for a
            // right-to-left layout.
            return visualRect(bar->direction, rect, result);
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

} // namespace lapidor
