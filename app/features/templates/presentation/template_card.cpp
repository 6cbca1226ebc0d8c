/*
 * Builds the two widgets that present one engraving template, a grid card and a list tile, each
 * completely inside its constructor. Both keep their own copy of the record, so the id they report
 * does not depend on the caller's object. The category and the popular and active flags are read
 * once to choose the parts, so a changed template needs a new widget. A press on either arrives as
 * the base class's activated signal and goes out as openRequested with the template's id.
 */
#include "features/templates/presentation/template_card.h"

#include "core/theme/kit_colors.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/tone_icon.h"
#include "features/templates/presentation/template_previews.h"
#include "features/templates/presentation/template_screen_texts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// A function and not a constant, because ToneIcon takes its colour as a function pointer.
QColor starColor()
{
    return kit::pendingColor();
}

QColor inactiveColor()
{
    return kit::colors().outline;
}

ToneIcon *popularStar(int size, const QString &name, QWidget *parent)
{
    auto *star = new ToneIcon(QStringLiteral("star"), size, &starColor, parent);
    star->setObjectName(name);
    star->setAccessibleName(templatetexts::popular);
    return star;
}

} // namespace

// ---- TemplateCard ----

TemplateCard::TemplateCard(
    ProviderContainer &container, const EngravingTemplate &engravingTemplate, QWidget *parent)
    : PressableCard(parent)
    , m_template(engravingTemplate)
{
    setObjectName(QStringLiteral("template-card-") + m_template.id);
    setAccessibleName(m_template.name);
    setContentsMargins(8, 8, 8, 12);

    // The category alone picks the preview, so a motif that also has a text still shows its
    // picture here.
    if (m_template.category == TemplateCategory::epitaph) {
        // An epitaph shows its words, even when it also names a picture.
        m_preview = new TemplateEpitaphPreview(m_template.text.value_or(QString()), this);
    } else {
        auto *image = new TemplateImagePreview(container, m_template.imageUrl, this);
        image->setCornerRadius(8);
        m_preview = image;
    }
    // Together with the stretch of 1 in the column, this gives the preview the height that the
    // name and chip rows leave over.
    m_preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_preview->setMinimumHeight(40);

    auto *name = new ElidedLabel(&ColorScheme::onSurface, 14, this, QFont::DemiBold);
    name->setObjectName(QStringLiteral("template-card-name"));
    name->setFullText(m_template.name);
    auto *nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(4, 0, 4, 0);
    nameRow->setSpacing(4);
    // The stretch gives the name all spare width, which keeps the star at the row's right end.
    nameRow->addWidget(name, 1);
    if (m_template.popular)
        nameRow->addWidget(popularStar(16, QStringLiteral("template-card-star"), this));

    auto *chipRow = new QHBoxLayout;
    chipRow->setContentsMargins(4, 0, 4, 0);
    chipRow->addWidget(templateCategoryChip(m_template.category, 11, this));
    chipRow->addStretch(1);

    // The column adds no margin of its own: the card's 8 on the left and the rows' 4 put the name
    // 12 pixels from the edge.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_preview, 1);
    column->addLayout(nameRow);
    column->addLayout(chipRow);

    connect(this, &PressableCard::activated, this, [this] { Q_EMIT openRequested(m_template.id); });
}

// ---- TemplateListTile ----

TemplateListTile::TemplateListTile(const EngravingTemplate &engravingTemplate, QWidget *parent)
    : PressableCard(parent)
    , m_template(engravingTemplate)
{
    setObjectName(QStringLiteral("template-tile-") + m_template.id);
    setAccessibleName(m_template.name);

    auto *name
        = new ThemedLabel(m_template.name, &ColorScheme::onSurface, 16, this, QFont::DemiBold);
    name->setObjectName(QStringLiteral("template-tile-name"));
    // The name is stored data, so markup typed into it must show as characters.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    auto *category = new ThemedLabel(
        templateCategoryLabel(m_template.category), &ColorScheme::onSurfaceVariant, 12, this);
    category->setObjectName(QStringLiteral("template-tile-category"));

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(name);
    texts->addWidget(category);
    const QString text = m_template.text.value_or(QString());
    // Without words no label is made at all, so the tile has no blank line under the category.
    if (m_template.category == TemplateCategory::epitaph && !text.isEmpty()) {
        auto *lines = new TemplateQuoteText(12, 1.35, 2, this);
        lines->setObjectName(QStringLiteral("template-tile-text"));
        lines->setAlignment(Qt::AlignLeft);
        lines->setRole(&ColorScheme::onSurfaceVariant);
        lines->setText(text);
        texts->addWidget(lines);
    }

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(new TemplateCategoryBadge(m_template.category, 40, this), 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    if (m_template.popular)
        row->addWidget(
            popularStar(20, QStringLiteral("template-tile-star"), this), 0, Qt::AlignVCenter);
    // Unlike the star, this mark is present in both states; icon, colour and accessible name all
    // follow the same flag and must change together.
    auto *status = new ToneIcon(
        m_template.active ? QStringLiteral("check_circle") : QStringLiteral("cancel"), 22,
        m_template.active ? &kit::positiveColor : &inactiveColor, this);
    status->setObjectName(QStringLiteral("template-tile-status"));
    status->setAccessibleName(m_template.active ? templatetexts::active : templatetexts::inactive);
    row->addWidget(status, 0, Qt::AlignVCenter);

    connect(this, &PressableCard::activated, this, [this] { Q_EMIT openRequested(m_template.id); });
}

} // namespace lapidor
