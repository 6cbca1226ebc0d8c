/*
 * Supplies the parts that catalogue sheets share: the header, the reset and apply buttons, the
 * toggling of a picked value, the opening of the sheet and a checkable option row. The functions
 * keep no state; the caller holds the list of picks, connects the returned buttons and calls
 * showPickedCount() after each change. SheetOptionRow paints itself from its checked state and an
 * optional colour swatch or icon.
 */
#include "features/catalog/presentation/sheet_parts.h"

#include "core/theme/kit_colors.h"
#include "core/widgets/bottom_sheet.h"
#include "core/theme/material_icons.h"
#include "core/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int rowHeight = 56;

} // namespace

// Returns the row so that addSheetReset() can append its button; the title takes all spare width
// and pushes the button to the right edge.
QHBoxLayout *addSheetHeader(QVBoxLayout *column, const QString &title, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new ThemedLabel(title, &ColorScheme::onSurface, 20, parent, QFont::Bold);
    label->setObjectName(QStringLiteral("sheet-title"));
    row->addWidget(label, 1);
    column->addLayout(row);
    return row;
}

QPushButton *addSheetReset(QHBoxLayout *header, const QString &prefix, QWidget *parent)
{
    auto *reset = new QPushButton(QStringLiteral("Сбросить"), parent);
    reset->setObjectName(prefix + QStringLiteral("-reset"));
    reset->setProperty("variant", QStringLiteral("text"));
    header->addWidget(reset);
    return reset;
}

// The button has no text until showPickedCount() is called.
QPushButton *addSheetApply(QVBoxLayout *column, const QString &prefix, QWidget *parent)
{
    auto *apply = new QPushButton(parent);
    apply->setObjectName(prefix + QStringLiteral("-apply"));
    apply->setProperty("variant", QStringLiteral("filled"));
    column->addWidget(apply);
    return apply;
}

// With 0 picked the reset button is hidden and the apply button offers to show everything; with 3
// it reads "Применить (3)".
void showPickedCount(QPushButton *reset, QPushButton *apply, qsizetype picked)
{
    reset->setVisible(picked > 0);
    apply->setText(picked == 0 ? QStringLiteral("Показать все")
                               : QStringLiteral("Применить (%1)").arg(picked));
}

// removeOne() returns false when the value is not there, and only then is it added. New picks go
// to the end: toggling A twice in [A, B] gives [B], then [B, A].
void togglePicked(QStringList &picked, const QString &value)
{
    if (!picked.removeOne(value))
        picked.append(value);
}

// heightShare is a fraction of the window's height: 0.5 in a window 800 high asks for at least
// 400. With 0 the body keeps its own minimum height.
BottomSheet *openCatalogSheet(QWidget *anchor, QWidget *body, double heightShare)
{
    auto *sheet = new BottomSheet(anchor);
    if (heightShare > 0)
        body->setMinimumHeight(int(anchor->window()->height() * heightShare));
    sheet->setContent(body);
    sheet->open();
    return sheet;
}

SheetOptionRow::SheetOptionRow(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setProperty("kitShapeRadius", 8);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SheetOptionRow::setIconName(const QString &materialName)
{
    m_icon = materialName;
    update();
}

void SheetOptionRow::setSwatch(const QColor &colour)
{
    m_swatch = colour;
    // A swatch makes the row 64 high instead of 56, so the layout has to ask for the size again;
    // an icon changes no size and needs only a repaint.
    updateGeometry();
    update();
}

QSize SheetOptionRow::sizeHint() const
{
    return { 240, m_swatch.isValid() ? 64 : rowHeight };
}

QSize SheetOptionRow::minimumSizeHint() const
{
    return { 120, sizeHint().height() };
}

void SheetOptionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    const bool on = isChecked();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    if (isDown() || underMouse())
        painter.fillPath(shape, kit::withAlpha(c.onSurface, isDown() ? kit::pressedOpacity : kit::hoverOpacity));
    if (hasFocus())
        painter.fillPath(shape, kit::withAlpha(c.onSurface, kit::focusOpacity));

    const QColor content = on ? c.primary : c.onSurface;
    // Left edge of the text, moved on by what is drawn before it: 72 after a swatch, 56 after an
    // icon, 16 with neither. A valid swatch takes precedence over an icon.
    int x = 16;
    if (m_swatch.isValid()) {
        const QRectF circle(x, (height() - 40) / 2.0, 40, 40);
        const qreal border = on ? 3 : 1;
        painter.setPen(QPen(on ? c.primary : QColor(0xBD, 0xBD, 0xBD), border));
        painter.setBrush(m_swatch);
        // Half the border's width is taken off each side, so the stroke stays inside the 40 px
        // circle whether it is 1 or 3 wide.
        painter.drawEllipse(circle.adjusted(border / 2, border / 2, -border / 2, -border / 2));
        x += 40 + 16;
    } else if (!m_icon.isEmpty()) {
        const QRect icon(x, (height() - 24) / 2, 24, 24);
        materialIcon(m_icon, 24, on ? c.primary : c.onSurfaceVariant).paint(&painter, icon);
        x += 24 + 16;
    }
    // Right edge of the text. In a row 240 wide it is 224, or 188 when checked, since the mark
    // takes 24 and its gap 12.
    int right = width() - 16;
    if (on) {
        const QRect check(right - 24, (height() - 24) / 2, 24, 24);
        materialIcon(m_swatch.isValid() ? QStringLiteral("check_circle") : QStringLiteral("check"), 24,
            c.primary).paint(&painter, check);
        right -= 24 + 12;
    }
    QFont font = this->font();
    font.setPixelSize(16);
    font.setWeight(on ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(content);
    // In a very narrow row the edges could cross, so the width is kept from going below zero.
    const QRect textRect(x, 0, std::max(0, right - x), height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
        painter.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

} // namespace lapidor
