/*
 * Lets the user pick several purposes on a grid of cards and hands the choice to the catalogue
 * filters. The list m_selected holds the choice: a card click or the reset button changes it, then
 * refresh() brings the cards, the reset button and the apply text in line with it. The filters are
 * read once in the constructor and written only in apply(), so a sheet closed in another way
 * leaves them as they were.
 */
#include "features/catalog/presentation/purpose_filter_sheet.h"

#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "features/catalog/presentation/catalog_purposes.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/sheet_parts.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// A purpose: its icon above its text; the selected card is tinted, outlined and raised.
class PurposeCard final : public QAbstractButton
{
public:
    PurposeCard(const CatalogPurpose &purpose, QWidget *parent) : QAbstractButton(parent), m_icon(purpose.icon)
    {
        setText(purpose.text);
        setAccessibleName(purpose.text);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setProperty("kitShapeRadius", 12);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumHeight(96);
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 2);
        setGraphicsEffect(shadow);
        // Fires for clicks and for setChecked() alike, so a card also restyles when refresh()
        // changes it.
        connect(this, &QAbstractButton::toggled, this, [this] { restyle(); });
        // No toggle has happened yet, so this call gives the unchecked card its first look. It
        // must come after setGraphicsEffect(), because restyle() uses the effect without a null
        // check.
        restyle();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &c = kit::colors();
        const bool on = isChecked();
        QPainterPath shape;
        // The 2 px outline is centred on the path; with the path 1 px inside the widget the stroke
        // covers pixels 0 to 2 and is not cut off.
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        painter.fillPath(shape, on ? c.primaryContainer : c.surface);
        if (on)
            painter.strokePath(shape, QPen(c.primary, 2));
        if (isDown() || underMouse() || hasFocus())
            painter.fillPath(shape, kit::withAlpha(c.onSurface, isDown() ? kit::pressedOpacity : kit::hoverOpacity));
        const QColor content = on ? c.primary : c.onSurfaceVariant;
        // Icon and text are placed around the middle: at height 96 the icon spans 16 to 48 and the
        // text box starts at 52 and ends at 92.
        const QRect icon((width() - 32) / 2, height() / 2 - 32, 32, 32);
        materialIcon(m_icon, 32, content).paint(&painter, icon);
        QFont font = this->font();
        font.setPixelSize(15);
        font.setWeight(on ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(on ? c.primary : c.onSurface);
        painter.drawText(QRect(4, height() / 2 + 4, width() - 8, height() / 2 - 8), Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    void restyle()
    {
        auto *shadow = static_cast<QGraphicsDropShadowEffect *>(graphicsEffect());
        shadow->setEnabled(isChecked());
        shadow->setColor(kit::withAlpha(kit::colors().shadow, 0.3));
        update();
    }

    QString m_icon;
};

} // namespace

BottomSheet *PurposeFilterSheet::open(QWidget *anchor, ProviderContainer &container)
{
    return openCatalogSheet(anchor, new PurposeFilterSheet(container), 0);
}

PurposeFilterSheet::PurposeFilterSheet(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    m_selected = container.read(catalogFiltersProvider).purposes;
    // togglePicked() takes out one copy at a time, so a repeated purpose would stay selected after
    // a click and be counted twice.
    m_selected.removeDuplicates(); // keeps the first of each, in order
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(12);
    QHBoxLayout *header = addSheetHeader(column, QStringLiteral("Назначение"), this);
    m_reset = addSheetReset(header, QStringLiteral("purpose"), this);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_selected.clear();
        refresh();
    });

    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    int index = 0;
    for (const CatalogPurpose &purpose : catalogPurposes()) {
        auto *card = new PurposeCard(purpose, this);
        card->setObjectName(QStringLiteral("purpose-") + purpose.text);
        // Uses clicked, not toggled: refresh() calls setChecked(), which emits toggled, and would
        // otherwise lead back here. The text is captured by value because the loop variable is
        // gone by then.
        connect(card, &QAbstractButton::clicked, this, [this, text = purpose.text] {
            togglePicked(m_selected, text);
            refresh();
        });
        // Fills row by row: index 3 lands in row 1, column 1.
        grid->addWidget(card, index / 2, index % 2);
        ++index;
    }
    column->addLayout(grid);
    column->addStretch();

    m_apply = addSheetApply(column, QStringLiteral("purpose"), this);
    connect(m_apply, &QPushButton::clicked, this, &PurposeFilterSheet::apply);
    // Needs both buttons and all cards in place, so it ends the constructor.
    refresh();
}

void PurposeFilterSheet::refresh()
{
    showPickedCount(m_reset, m_apply, m_selected.size());
    for (const CatalogPurpose &purpose : catalogPurposes()) {
        // Finds the card by the object name given in the constructor; the two spellings must stay
        // the same.
        if (auto *card = findChild<QAbstractButton *>(QStringLiteral("purpose-") + purpose.text))
            card->setChecked(m_selected.contains(purpose.text));
    }
}

void PurposeFilterSheet::apply()
{
    const auto notifier = m_container.read(catalogFiltersProvider.notifier());
    // Starts from the filters as they are now, not as they were when the sheet opened.
    notifier->setState(notifier->state().copyWith({ .purposes = m_selected }));
    Q_EMIT closeRequested();
}

} // namespace lapidor
