/*
 * Supplies the small building blocks from which the sections of the customer page are put
 * together, so that titles, buttons, messages and notes look alike. The functions keep no state:
 * each one creates its widgets under the given parent and returns the outermost one. The exception
 * is clear(), which empties a layout so that a section can fill it again.
 */
#include "features/customers/presentation/customer_detail_parts.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/card.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace customerparts {

bool present(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

QWidget *headerRow(ThemedLabel *title, QPushButton *action, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Title and button are usually created under another parent; here they move into the row,
    // which from now on owns them and deletes them with itself.
    title->setParent(row);
    action->setParent(row);
    // The title takes the spare width, which pushes the button to the right edge.
    layout->addWidget(title, 1);
    layout->addWidget(action);
    return row;
}

ThemedLabel *sectionTitle(const QString &text, QWidget *parent)
{
    return new ThemedLabel(text, &ColorScheme::onSurface, 16, parent, QFont::DemiBold);
}

QPushButton *addButton(const QString &text, const QString &name, QWidget *parent)
{
    return iconTextButton(text, QStringLiteral("add"), name, QStringLiteral("filled"), parent);
}

QWidget *progress(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 16, 0, 16);
    // Equal stretches on both sides keep the indicator in the middle at any width.
    layout->addStretch(1);
    layout->addWidget(new CircularProgress(box));
    layout->addStretch(1);
    return box;
}

Card *messageCard(const QString &text, const QString &name, bool centred, QWidget *parent)
{
    auto *card = new Card(parent);
    card->setObjectName(name);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *label = new ThemedLabel(text, &ColorScheme::onSurfaceVariant, 14, card);
    // The label's object name is derived from the card's: "deceased-empty" gives
    // "deceased-empty-text".
    label->setObjectName(name + QStringLiteral("-text"));
    label->setWordWrap(true);
    if (centred)
        label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return card;
}

ThemedLabel *note(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new ThemedLabel(text, &ColorScheme::onSurfaceVariant, 12, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

void clear(QLayout *layout)
{
    // The items behind a taken one move up, so index 0 is the right one each time until takeAt()
    // returns null for the empty layout.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Detaching removes the widget from its old parent at once, while deleteLater() keeps
            // the object alive until control is back in the event loop. A click handler of a
            // button inside it can therefore still finish.
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clear(inner);
        }
        // takeAt() gives up ownership of the item, so it is deleted here. For a nested layout the
        // item is the layout itself, which is why its contents are cleared first.
        delete item;
    }
}

} // namespace customerparts

} // namespace lapidor
