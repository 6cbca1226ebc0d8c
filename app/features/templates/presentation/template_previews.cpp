/*
 * Draws the small previews of a template: its text, its picture and its category.
 * TemplateQuoteText does its own wrapping, and both its height and its painting come from lines()
 * and lineStep(), so the space asked for matches what is drawn at the same width. The other pieces
 * configure shared widgets, taking icon and label from the category helpers.
 */
#include "features/templates/presentation/template_previews.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/pill.h"
#include "features/templates/presentation/template_screen_texts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace lapidor {

// ---- TemplateQuoteText ----

TemplateQuoteText::TemplateQuoteText(
    int pixelSize, double lineHeight, int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_pixelSize(pixelSize)
    , m_lineHeight(lineHeight)
    , m_maxLines(maxLines)
{
    // Wrapping makes the height depend on the width, so the policy announces it to layouts.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TemplateQuoteText::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    // New text may wrap into another number of lines, so the layout has to ask for the size again.
    // Alignment and colour leave the size alone and need only a repaint.
    updateGeometry();
    update();
}

void TemplateQuoteText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void TemplateQuoteText::setRole(QColor ColorScheme::*role)
{
    m_role = role;
    update();
}

QFont TemplateQuoteText::textFont() const
{
    QFont font = this->font();
    font.setPixelSize(m_pixelSize);
    font.setItalic(true);
    return font;
}

// Rounded to whole pixels once, so all lines are equally far apart: 13 px at 1.4 is 18.2, giving
// 18, and four lines take 72.
int TemplateQuoteText::lineStep() const
{
    return int(std::lround(m_pixelSize * m_lineHeight));
}

QStringList TemplateQuoteText::lines(int width) const
{
    // A limit of zero or less becomes the largest int, which in practice means no limit.
    return elidedLines(
        m_text, textFont(), width, m_maxLines > 0 ? m_maxLines : std::numeric_limits<int>::max());
}

int TemplateQuoteText::heightForWidth(int width) const
{
    return int(lines(width).size()) * lineStep();
}

QSize TemplateQuoteText::sizeHint() const
{
    const int width = 280;
    return { width, heightForWidth(width) };
}

QSize TemplateQuoteText::minimumSizeHint() const
{
    // Height 0 lets a tight layout squeeze the text below heightForWidth; lines beyond the
    // widget's edge are then clipped.
    return { 40, 0 };
}

void TemplateQuoteText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(textFont());
    // The role is looked up at each paint, so the text takes whatever colours kit::colors() gives
    // at that moment.
    painter.setPen(kit::colors().*m_role);
    const QFontMetrics metrics(painter.font());
    const int step = lineStep();
    // Each line centred in its own band, as a line height does.
    const int inset = (step - metrics.height()) / 2;
    int y = 0;
    for (const QString &line : lines(width())) {
        painter.drawText(QRect(0, y + inset, width(), metrics.height()), m_alignment, line);
        y += step;
    }
}

// ---- TemplateEpitaphPreview ----

TemplateEpitaphPreview::TemplateEpitaphPreview(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(new TemplateQuoteText(13, 1.4, 4, this))
{
    setObjectName(QStringLiteral("template-epitaph-preview"));
    m_text->setText(text);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);
    // This stretch and its equal below the text share the spare height, keeping icon and text in
    // the middle together.
    column->addStretch(1);
    column->addWidget(new MutedIcon(QStringLiteral("format_quote"), 28, this), 0, Qt::AlignHCenter);
    // Added without an alignment so the text gets the full column width, the tile's less 24, to
    // wrap in; its own alignment centres the lines.
    column->addWidget(m_text);
    column->addStretch(1);
}

QString TemplateEpitaphPreview::text() const
{
    return m_text->text();
}

void TemplateEpitaphPreview::paintEvent(QPaintEvent *)
{
    // Rounded like the pictures beside it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::colors().surfaceVariant);
    painter.drawRoundedRect(rect(), 8, 8);
}

// ---- TemplateImagePreview ----

TemplateImagePreview::TemplateImagePreview(
    ProviderContainer &container, const std::optional<QString> &imageUrl, QWidget *parent)
    : NetworkImageView(container, parent)
{
    setObjectName(QStringLiteral("template-image-preview"));
    setFit(Fit::Cover);
    setPlaceholders(QStringLiteral("image"), QStringLiteral("hourglass_empty"),
        QStringLiteral("broken_image"), QString(), 40);
    // A missing address and one of blanks alone both arrive as an empty string.
    setSource(imageUrl.value_or(QString()).trimmed());
}

// ---- TemplateCategoryBadge ----

TemplateCategoryBadge::TemplateCategoryBadge(TemplateCategory category, int size, QWidget *parent)
    : IconBadge(templateCategoryIcon(category), size, size - 2 * (size / 4), parent)
{
    // The badge is given only an icon, so the label reaches assistive technology through the
    // accessible name.
    setAccessibleName(templateCategoryLabel(category));
}

QWidget *templateCategoryChip(TemplateCategory category, int pixelSize, QWidget *parent)
{
    Pill *chip = Pill::tag(templateCategoryLabel(category), pixelSize, parent);
    chip->setObjectName(QStringLiteral("template-category-chip"));
    chip->setIconName(templateCategoryIcon(category));
    return chip;
}

} // namespace lapidor
