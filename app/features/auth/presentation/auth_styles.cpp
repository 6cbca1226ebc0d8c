/*
 * Supplies the shared look of the sign-in pages: style sheets for three kinds of button, a plain
 * label, a centred scrolling column and a top bar. The style functions read the current theme when
 * called and return finished text, so a button styled earlier keeps its old colours until the
 * style is built and set again.
 */
#include "features/auth/presentation/auth_styles.h"

#include "core/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// The alpha multiplies the colour's own, so a translucent theme colour stays translucent. An
// opaque colour at 0.08 comes out as "#14RRGGBB", alpha first, the order Qt style sheets read.
QString rgba(QColor color, qreal alpha = 1.0)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color.name(QColor::HexArgb);
}

} // namespace

QString filledButtonStyle()
{
    const ColorScheme &c = AppTheme::current().colors;
    // The radius is a number, so it goes in through a second arg() call, which fills %5, the
    // lowest marker still left.
    const int radius = int(AppTheme::current().style.filledButtonCornerRadius);
    // Disabled keeps a primary tint so that the white progress ring stays visible.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                          " border-radius: %5px; padding: 0 24px; font-weight: 500; }"
                          "QPushButton:hover { background: %3; }"
                          "QPushButton:disabled { background: %4; color: %2; }")
        .arg(rgba(c.primary), rgba(c.onPrimary), rgba(c.primary.darker(110)), rgba(c.primary, 0.55))
        .arg(radius);
}

QString outlinedButtonStyle()
{
    const ColorScheme &c = AppTheme::current().colors;
    return QStringLiteral("QPushButton { background: transparent; color: %1;"
                          " border: 1px solid %2; border-radius: 20px; padding: 0 24px;"
                          " min-height: 40px; font-weight: 500; }"
                          "QPushButton:hover { background: %3; }"
                          "QPushButton:disabled { color: %4; border-color: %5; }")
        .arg(rgba(c.primary), rgba(c.outline), rgba(c.primary, 0.08), rgba(c.onSurface, 0.38),
            rgba(c.onSurface, 0.12));
}

QString textButtonStyle()
{
    const ColorScheme &c = AppTheme::current().colors;
    // A radius of 20 is half the minimum height of 40, which makes the ends of the hover
    // background fully round.
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                          " border-radius: 20px; padding: 0 12px; min-height: 40px;"
                          " font-weight: 500; }"
                          "QPushButton:hover { background: %2; }"
                          "QPushButton:disabled { color: %3; }")
        .arg(rgba(c.primary), rgba(c.primary, 0.08), rgba(c.onSurface, 0.38));
}

QLabel *plainLabel(QWidget *parent, int pixelSize, bool bold)
{
    auto *label = new QLabel(parent);
    // Plain text keeps Qt from detecting markup, so a text containing tags is shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// Returns the layout of the inner column, to which the caller adds its widgets; the column is at
// most maxWidth wide and stays centred.
QVBoxLayout *centredScrollColumn(
    QScrollArea *scroll, int maxWidth, int sideMargin, int verticalMargin)
{
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(sideMargin, verticalMargin, sideMargin, verticalMargin);
    auto *column = new QWidget(content);
    column->setMaximumWidth(maxWidth);
    row->addStretch(1);
    // The 1:100:1 stretch gives a narrow page almost wholly to the column. On a wide one the
    // column stops at its maximum and the sides share the rest: 1000 pixels inside the margins
    // with a maximum of 400 leave 300 on each side.
    row->addWidget(column, 100);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // The scroll area takes ownership of the content here. Qt requires the content's layout to be
    // set before this call, otherwise the content would not be visible.
    scroll->setWidget(content);
    return layout;
}

// Writes the new label through title, which must not be null; the bar owns the label. The back
// widget is optional.
QWidget *pageAppBar(QWidget *parent, QLabel **title, QWidget *back)
{
    auto *bar = new QWidget(parent);
    bar->setFixedHeight(64);
    auto *layout = new QHBoxLayout(bar);
    // The left margin is narrower with a back button, whose own area already sets its icon in from
    // the edge.
    layout->setContentsMargins(back ? 4 : 16, 0, 16, 0);
    layout->setSpacing(8);
    if (back) {
        QColor hover = AppTheme::current().colors.onSurface;
        hover.setAlphaF(0.08);
        back->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 20px; }"
                                           "QToolButton:hover { background: %1; }")
                                .arg(hover.name(QColor::HexArgb)));
        // The bar becomes the parent, so the back widget is deleted together with it.
        back->setParent(bar);
        layout->addWidget(back);
    }
    *title = plainLabel(bar, 22);
    (*title)->setWordWrap(false);
    // The stretch gives the title all the width the back button leaves.
    layout->addWidget(*title, 1);
    return bar;
}

} // namespace lapidor
