/*
 * Supplies two pieces shared by the picker and the order view: a state view that limits how often
 * retry can be used, and a card around one row. A tap arrives as retryRequested, onRetry drops it
 * while the pause runs, and an accepted one leaves as retryAccepted, the signal owners connect to.
 */
#include "features/orders/presentation/documents_screen_states.h"

#include "core/theme/material_icons.h"
#include "core/widgets/card.h"
#include "core/widgets/list_tile.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

DocumentsStateView::DocumentsStateView(
    std::shared_ptr<Clock> clock, const QString &retryText, QWidget *parent)
    : StateView(parent)
    , m_clock(std::move(clock))
{
    retryButton()->setText(retryText);
    retryButton()->setProperty("variant", QStringLiteral("outlined"));
    retryButton()->setIcon(materialIcon(QStringLiteral("refresh"), 18));
    connect(this, &StateView::retryRequested, this, &DocumentsStateView::onRetry);
}

void DocumentsStateView::onRetry()
{
    // The timer doubles as the busy flag: a request 1.5 seconds after an accepted one emits
    // nothing.
    if (m_pause.isActive())
        return;
    retryButton()->setEnabled(false);
    QPointer<DocumentsStateView> self(this);
    // The handle dies with the view, so the timer never outlives it.
    m_pause = m_clock->singleShot(retryPause, [self] {
        if (self)
            self->retryButton()->setEnabled(true);
    });
    // Emitted after the pause has begun, so a request made from a connected slot is already
    // ignored.
    Q_EMIT retryAccepted();
}

QWidget *documentsTileCard(ListTile *tile, QWidget *parent)
{
    auto *card = new Card(parent);
    card->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    tile->setParent(card);
    tile->setProperty("kitShapeRadius", 12);
    layout->addWidget(tile);
    return card;
}

} // namespace lapidor
