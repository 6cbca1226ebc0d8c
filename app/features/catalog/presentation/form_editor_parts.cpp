/*
 * Supplies a headed column layout and a row of removable chips for form editors. The chip row does
 * not edit itself: a chip's delete mark emits the remaining entries, and the chips change once
 * setEntries receives the new list.
 */
#include "features/catalog/presentation/form_editor_parts.h"

#include "core/widgets/chip.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/flow_layout.h"

#include <QVBoxLayout>

namespace lapidor {

// The layout is installed on the editor, which must not have one yet.
QVBoxLayout *editorColumn(QWidget *editor, const QString &heading, QFont::Weight weight)
{
    auto *layout = new QVBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new ThemedLabel(heading, &ColorScheme::onSurface, 16, editor, weight));
    return layout;
}

RemovableChipRow::RemovableChipRow(QWidget *parent) : QWidget(parent)
{
    new FlowLayout(this, 8, 4);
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
            // Old chips remain children until the event loop deletes them; without a name they
            // cannot be found in place of the new "chip-0".
            old->setObjectName(QString());
            old->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < entries.size(); ++i) {
        auto *chip = new Chip(entries.at(i), Chip::Kind::Input, this);
        chip->setObjectName(QStringLiteral("chip-%1").arg(i));
        // Removal goes by position, so a repeated entry loses just the chosen copy: deleting chip
        // 1 of A, B, A leaves A, A. The bound check covers an old chip that reports after the list
        // has shrunk.
        connect(chip, &Chip::deleteRequested, this, [this, i] {
            QStringList rest = m_entries;
            if (i < rest.size()) {
                rest.removeAt(i);
                Q_EMIT removed(rest);
            }
        });
        layout()->addWidget(chip);
    }
    setVisible(!entries.isEmpty());
    updateGeometry();
}

} // namespace lapidor
