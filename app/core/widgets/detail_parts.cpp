/*
 * Builds the small ready-made widgets of a record page. The functions keep no state: each makes a
 * widget under the parent it is given and returns it for the caller to place. Chips made by the
 * first function can be gathered by the second into a wrapping row.
 */
#include "core/widgets/detail_parts.h"

#include "core/theme/kit_colors.h"
#include "core/widgets/card.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/pill.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/tone_icon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lapidor {

Pill *detailChip(const QString &icon, const QString &text, QWidget *parent)
{
    Pill *pill = Pill::tag(text, 13, parent);
    if (!icon.isEmpty())
        pill->setIconName(icon);
    return pill;
}

QWidget *detailChipRow(const QList<QWidget *> &chips, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *flow = new FlowLayout(row, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Reparenting hands each chip to the row, so the chips are deleted with it. A null entry in
    // the list is not allowed.
    for (QWidget *chip : chips) {
        chip->setParent(row);
        flow->addWidget(chip);
    }
    return row;
}

QWidget *detailInfoCard(const QString &icon, const QString &caption, const QString &value,
    const QString &namePrefix, QWidget *parent)
{
    auto *card = new Card(parent);
    // With the prefix "client-" and the caption "Phone" the card is "client-Phone" and its value
    // "client-value". Cards sharing a prefix share the value's name too, so look the value up
    // inside its card.
    card->setObjectName(namePrefix + caption);
    auto *row = new QHBoxLayout(card);
    row->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ThemedLabel(caption, &ColorScheme::onSurfaceVariant, 12, card));
    auto *valueLabel = new ThemedLabel(value, &ColorScheme::onSurface, 16, card, QFont::Medium);
    valueLabel->setObjectName(namePrefix + QStringLiteral("value"));
    valueLabel->setTextFormat(Qt::PlainText);
    valueLabel->setWordWrap(true);
    texts->addWidget(valueLabel);
    // The colour is passed as a function, not as a value fixed here.
    row->addWidget(new ToneIcon(
                       icon, 24, [] { return kit::colors().primary; }, card),
        0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    return card;
}

ThemedLabel *detailHeading(const QString &text, QWidget *parent)
{
    return new ThemedLabel(text, &ColorScheme::onSurface, 16, parent, QFont::Bold);
}

} // namespace lapidor
