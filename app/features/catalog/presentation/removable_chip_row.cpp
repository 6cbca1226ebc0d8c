/*
 * Shows a list of strings as chips and reports which one the user wants gone. Removing is left to
 * the owner, who answers removeRequested by passing the shortened list to setEntries().
 */
#include "features/catalog/presentation/removable_chip_row.h"

#include "core/widgets/chip.h"
#include "features/catalog/presentation/catalog_flow_layout.h"

namespace lapidor {

RemovableChipRow::RemovableChipRow(QWidget *parent) : QWidget(parent)
{
    new CatalogFlowLayout(this, 8, 4);
    hide();
}

void RemovableChipRow::setEntries(const QStringList &entries)
{
    if (entries == m_entries && layout()->count() == entries.size())
        return;
    m_entries = entries;
    // A chip may be asking for this very change from inside its own event: it goes later.
    while (QLayoutItem *item = layout()->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            // Frees the name at once, so a lookup of "chip-0" cannot find a chip that is waiting
            // for deletion.
            old->setObjectName(QString());
            old->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < entries.size(); ++i) {
        auto *chip = new Chip(entries.at(i), Chip::Kind::Input, this);
        chip->setObjectName(QStringLiteral("chip-%1").arg(i));
        // The captured index stays right because any change of entries rebuilds every chip.
        connect(chip, &Chip::deleteRequested, this, [this, i] { Q_EMIT removeRequested(i); });
        layout()->addWidget(chip);
    }
    setVisible(!entries.isEmpty());
    updateGeometry();
}

} // namespace lapidor
