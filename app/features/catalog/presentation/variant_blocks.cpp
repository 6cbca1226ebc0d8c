#include "features/catalog/presentation/variant_blocks.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int barGap = 12;
constexpr int barRadius = 6;
// The bars of the placeholder, top to bottom; a width of 0 spans the whole row.
struct Bar
{
    int width;
    int height;
    int gapBefore;
};
// The gaps and heights add up to the widget's height: 32 + (12 + 18) + (24 + 58) + (12 + 58) =
// 214.
constexpr Bar placeholderBars[] = {
    { 180, 32, 0 },
    { 120, 18, barGap },
    { 0, 58, 2 * barGap },
    { 0, 58, barGap },
};

constexpr int errorIconSize = 24;

} // namespace

VariantPendingPlaceholder::VariantPendingPlaceholder(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("variant-pending"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed to the sum of the table, so a bar added there is not cut off at the
    // bottom.
    setFixedHeight(sizeHint().height());
}

QSize VariantPendingPlaceholder::sizeHint() const
{
    int height = 0;
    for (const Bar &bar : placeholderBars)
        height += bar.gapBefore + bar.height;
    return { 240, height };
}

void VariantPendingPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::colors().surfaceVariant);
    int y = 0;
    for (const Bar &bar : placeholderBars) {
        y += bar.gapBefore;
        // A bar with a set width shrinks with a narrow widget: at 150 pixels the 180 bar becomes
        // 150 and the 120 bar stays as it is.
        const int width = bar.width > 0 ? qMin(bar.width, this->width()) : this->width();
        painter.drawRoundedRect(QRectF(0, y, width, bar.height), barRadius, barRadius);
        y += bar.height;
    }
}

VariantLoadErrorBlock::VariantLoadErrorBlock(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("variant-error"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);

    auto *heading = new ThemedLabel(QStringLiteral("Не удалось загрузить варианты исполнения"),
        &ColorScheme::error, 16, this, QFont::DemiBold);
    heading->setObjectName(QStringLiteral("variant-error-title"));
    heading->setWordWrap(true);
    // Room for the icon painted before the heading.
    heading->setContentsMargins(errorIconSize + 8, 0, 0, 0);
    // Keeps the heading at least as tall as the icon, so the icon does not reach into the text
    // below.
    heading->setMinimumHeight(errorIconSize);
    layout->addWidget(heading);

    auto *text = new ThemedLabel(
        QStringLiteral("Цена и характеристики выбранного варианта сейчас недоступны, поэтому "
                       "добавить его в заказ нельзя. Повторите попытку."),
        &ColorScheme::onSurface, 14, this);
    text->setObjectName(QStringLiteral("variant-error-text"));
    text->setWordWrap(true);
    layout->addWidget(text);

    auto *retry = new QPushButton(QStringLiteral("Повторить"), this);
    retry->setObjectName(QStringLiteral("variant-retry"));
    retry->setProperty("variant", QStringLiteral("outlined"));
    retry->setIcon(materialIcon(QStringLiteral("refresh"), 18));
    connect(retry, &QPushButton::clicked, this, &VariantLoadErrorBlock::retryRequested);
    auto *row = new QHBoxLayout;
    row->addWidget(retry);
    row->addStretch();
    layout->addLayout(row);
}

// Qt paints a parent before its children, so the frame and icon lie beneath the labels and the
// button.
void VariantLoadErrorBlock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    painter.setPen(QPen(kit::withAlpha(c.error, 0.3), 1));
    painter.setBrush(kit::blend(c.surface, c.error, 0.08));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // Starts from the layout's top margin and moves down only when a line of the block's own font
    // is taller than the icon: height 30 gives 16 + 3 = 19, height 20 gives 16.
    const int top = 16 + qMax(0, (fontMetrics().height() - errorIconSize) / 2);
    // The left edge equals the layout's left margin. The icon ends at 40 and the heading's inset
    // of 32 starts its text at 48, leaving 8 between them.
    materialIcon(QStringLiteral("error_outline"), errorIconSize, c.error)
        .paint(&painter, QRect(16, top - 2, errorIconSize, errorIconSize));
}

} // namespace lapidor
