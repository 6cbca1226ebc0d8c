/*
 * Builds one pressable card for a bundle and fills it once, in the constructor; nothing here
 * updates it later, so a changed bundle needs a new card. The card keeps its own copy of the
 * bundle. The name, code and count getters read back from the labels, while the tag list and the
 * inactive mark come from members the constructor sets. A press travels from the base card's
 * activated signal to openRequested, carrying the id from that copy.
 */
#include "features/bundles/presentation/bundle_card.h"

#include "core/theme/kit_colors.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/pill.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/tone_icon.h"
#include "features/bundles/presentation/bundle_price_block.h"
#include "features/bundles/presentation/bundle_screen_texts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lapidor {

BundleCard::BundleCard(const CatalogBundle &bundle, const S &s, QWidget *parent)
    : PressableCard(parent)
    , m_bundle(bundle)
    , m_name(new ElidedLabel(&ColorScheme::onSurface, 16, this, QFont::Bold))
{
    const BundleCardTexts texts = BundleCardTexts::of(s);
    setObjectName(QStringLiteral("bundle-card-") + bundle.id);
    setAccessibleName(bundle.name);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);
    top->addWidget(
        new ToneIcon(
            QStringLiteral("inventory_2"), 24, [] { return kit::colors().primary; }, this),
        0, Qt::AlignVCenter);
    m_name->setObjectName(QStringLiteral("bundle-card-name"));
    m_name->setFullText(bundle.name);
    top->addWidget(m_name, 1, Qt::AlignVCenter);
    // The mark exists only for an inactive bundle. Otherwise m_inactive keeps its null default,
    // which is what showsInactiveMark() tests.
    if (!bundle.active) {
        m_inactive = new ToneIcon(
            QStringLiteral("cancel"), 20, [] { return kit::colors().outline; }, this);
        m_inactive->setObjectName(QStringLiteral("bundle-card-inactive"));
        m_inactive->setToolTip(texts.inactive);
        m_inactive->setAccessibleName(texts.inactive);
        top->addWidget(m_inactive, 0, Qt::AlignVCenter);
    }

    m_code = new ThemedLabel(texts.codePrefix + bundle.code, &ColorScheme::secondary, 13, this);
    m_code->setObjectName(QStringLiteral("bundle-card-code"));
    m_count = new ThemedLabel(QString::number(bundle.items.size()) + texts.itemsSuffix,
        &ColorScheme::onSurfaceVariant, 13, this);
    m_count->setObjectName(QStringLiteral("bundle-card-count"));
    // Plain text shows a code that contains markup, such as "<b>", letter for letter instead of
    // formatting it.
    for (ThemedLabel *label : { m_code, m_count })
        label->setTextFormat(Qt::PlainText);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(6);
    column->addLayout(top);
    column->addWidget(m_code);
    column->addWidget(m_count);
    // The stretch takes the spare height, so the tags and the price stay at the bottom when the
    // card is taller than its content.
    column->addStretch(1);
    if (!bundle.tags.isEmpty()) {
        auto *tags = new QWidget(this);
        tags->setObjectName(QStringLiteral("bundle-card-tags"));
        auto *flow = new FlowLayout(tags, 6, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        // mid() copes with short lists: five tags give the first three, one tag gives that one.
        // tagTexts() returns this cut list, not all the bundle's tags.
        m_tags = bundle.tags.mid(0, shownTags);
        for (const QString &tag : std::as_const(m_tags))
            flow->addWidget(Pill::tag(tag, 11, tags));
        column->addWidget(tags);
    }
    m_price = new BundlePriceBlock(bundle, BundlePriceBlock::Size::Card, this);
    column->addWidget(m_price);

    connect(this, &PressableCard::activated, this, [this] { Q_EMIT openRequested(m_bundle.id); });
}

QString BundleCard::nameText() const
{
    return m_name->fullText();
}

QString BundleCard::codeText() const
{
    return m_code->text();
}

QString BundleCard::countText() const
{
    return m_count->text();
}

} // namespace lapidor
