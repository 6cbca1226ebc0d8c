/*
 * Lays out a caption and choice chips whose checked state follows m_selected rather than the
 * clicks. A click travels out as chosen(key) and comes back, if the screen agrees, through
 * setSelected, which rewrites the state of the choice chips. Action chips share the flow layout
 * but stay out of m_chips, so a change of selection does not touch them.
 */
#include "features/configurator/presentation/widgets/chips_row.h"

#include "core/widgets/chip.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/themed_label.h"
#include "features/configurator/domain/monument_section.h"

namespace lapidor {

QList<ChipsRow::Option> ChipsRow::optionsOf(const QList<ChoiceOption> &choices)
{
    QList<Option> list;
    for (const ChoiceOption &choice : choices)
        list.append({ choice.key, choice.text });
    return list;
}

ChipsRow::ChipsRow(const QString &label, const QList<Option> &options, const QString &selected,
    QWidget *parent)
    : QWidget(parent)
    , m_selected(selected)
{
    auto *flow = new FlowLayout(this, 6, 4);
    flow->setContentsMargins(0, 0, 0, 4);
    auto *caption = new ThemedLabel(label, &ColorScheme::onSurfaceVariant, 12, this);
    // The caption is as high as a chip, so its text sits on the chips' middle line.
    caption->setFixedHeight(32);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    flow->addWidget(caption);
    for (const Option &option : options) {
        auto *chip = new Chip(option.second, Chip::Kind::Choice, this);
        chip->setObjectName(option.first);
        chip->setChecked(option.first == selected);
        flow->addWidget(chip);
        m_chips.append({ option.first, chip });
        const QString key = option.first;
        // The checked state is put back before the report: with "a" selected, a click on "b"
        // checks it, the handler unchecks it, and then chosen("b") goes out. Emitting last lets a
        // receiver call setSelected at once without its result being overwritten.
        connect(chip, &Chip::clicked, this, [this, chip, key] {
            // The click toggled the chip; the screen's choice decides what is on.
            chip->setChecked(key == m_selected);
            Q_EMIT chosen(key);
        });
    }
}

void ChipsRow::setSelected(const QString &key)
{
    // A key that matches no chip is still stored and leaves the choice chips all off.
    m_selected = key;
    for (const auto &[chipKey, chip] : m_chips)
        chip->setChecked(chipKey == key);
}

Chip *ChipsRow::addActionChip(const QString &name, const QString &text, const QString &iconName)
{
    auto *action = new Chip(text, Chip::Kind::Choice, this);
    action->setCheckable(false);
    action->setObjectName(name);
    action->setIconName(iconName);
    layout()->addWidget(action);
    return action;
}

Chip *ChipsRow::chip(const QString &key) const
{
    for (const auto &[chipKey, chip] : m_chips)
        if (chipKey == key)
            return chip;
    return nullptr;
}

} // namespace lapidor
