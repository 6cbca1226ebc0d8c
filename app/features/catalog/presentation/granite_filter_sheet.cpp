/*
 * Lets the user tick stone names in a working copy of the filter and write it back with one
 * button. The body switches between placeholder, message and rows as showStones receives the state
 * of the stone list. Toggling and reset change m_selected and then call refresh, which brings the
 * ticks and both buttons in line with it. Only apply writes to the shared filters, after which it
 * asks to be closed.
 */
#include "features/catalog/presentation/granite_filter_sheet.h"

#include "core/state/consumer.h"
#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/sheet_parts.h"
#include "features/catalog/presentation/stone_color.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Six grey rows standing in for the stones while they load.
class StonePlaceholder final : public QWidget
{
public:
    explicit StonePlaceholder(QWidget *parent) : QWidget(parent) { setMinimumHeight(6 * 64); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(0.4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::colors().outlineVariant);
        int y = 12;
        // Rows are 64 px apart: 12 px, a 40 px circle, 12 px. The 12 px bar starts 14 px below the
        // circle's top, so both share a centre line.
        for (const int bar : { 180, 140, 210, 160, 190, 130 }) {
            painter.drawEllipse(QRectF(16, y, 40, 40));
            painter.drawRoundedRect(QRectF(72, y + 14, bar, 12), 4, 4);
            y += 64;
        }
    }
};

// A repeated name would make the count on the buttons larger than the number of ticked rows.
QStringList withoutRepeats(QStringList names)
{
    names.removeDuplicates(); // keeps the first of each, in order
    return names;
}

} // namespace

BottomSheet *GraniteFilterSheet::open(QWidget *anchor, ProviderContainer &container)
{
    return openCatalogSheet(anchor, new GraniteFilterSheet(container), 0.5);
}

GraniteFilterSheet::GraniteFilterSheet(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
    , m_selected(withoutRepeats(container.read(catalogFiltersProvider).stoneNames))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(8);
    QHBoxLayout *header = addSheetHeader(column, QStringLiteral("Тип гранита"), this);
    m_reset = addSheetReset(header, QStringLiteral("granite"), this);
    // Clears the working copy only; the catalogue keeps its filter until apply.
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_selected.clear();
        refresh();
    });

    m_body = new QStackedWidget(this);
    m_loading = new StonePlaceholder(m_body);
    m_loading->setObjectName(QStringLiteral("granite-loading"));
    m_body->addWidget(m_loading);
    m_message = new ThemedLabel(&ColorScheme::onSurfaceVariant, m_body);
    m_message->setObjectName(QStringLiteral("granite-message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_body->addWidget(m_message);
    auto *scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rowsPage = new QWidget;
    m_rows = new QVBoxLayout(m_rowsPage);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // Holds a short list at the top. showStones relies on this stretch being the last item: it
    // clears down to one item and inserts rows from index 0.
    m_rows->addStretch();
    scroll->setWidget(m_rowsPage);
    m_body->addWidget(scroll);
    column->addWidget(m_body, 1);

    m_apply = addSheetApply(column, QStringLiteral("granite"), this);
    connect(m_apply, &QPushButton::clicked, this, &GraniteFilterSheet::apply);

    observe(this, m_container, catalogDistinctStoneNamesProvider,
        [this](const AsyncValue<QStringList> &stones) { showStones(stones); });
    // showStones does not touch the buttons, so their first state is set here.
    refresh();
}

void GraniteFilterSheet::showStones(const AsyncValue<QStringList> &stones)
{
    // The value is tested before the error, so a state carrying both still shows the names.
    if (const QStringList *names = stones.valueOrNull()) {
        while (m_rows->count() > 1)
            delete m_rows->takeAt(0)->widget();
        if (names->isEmpty()) {
            m_message->setRole(&ColorScheme::onSurfaceVariant);
            m_message->setText(QStringLiteral("Нет данных о типах камня"));
            m_body->setCurrentWidget(m_message);
            return;
        }
        int at = 0;
        for (const QString &name : *names) {
            auto *row = new SheetOptionRow(name, m_rowsPage);
            row->setObjectName(QStringLiteral("granite-row"));
            row->setSwatch(stoneColorFromName(name));
            // A chosen name that is not in the list gets no row but stays in m_selected, so it is
            // still counted and written by apply.
            row->setChecked(m_selected.contains(name));
            connect(row, &QAbstractButton::clicked, this, [this, name] { toggle(name); });
            m_rows->insertWidget(at++, row);
        }
        // The scroll area is the third page added to the stack, after the placeholder and the
        // message; a page inserted before it would shift this index.
        m_body->setCurrentIndex(2);
        return;
    }
    if (stones.hasError()) {
        m_message->setRole(&ColorScheme::error);
        m_message->setText(QStringLiteral("Ошибка: ") + userErrorText(stones.error()));
        m_body->setCurrentWidget(m_message);
        return;
    }
    m_body->setCurrentWidget(m_loading);
}

void GraniteFilterSheet::toggle(const QString &name)
{
    togglePicked(m_selected, name);
    refresh();
}

void GraniteFilterSheet::refresh()
{
    showPickedCount(m_reset, m_apply, m_selected.size());
    // Rows are matched by their text, which must therefore remain the exact stone name. m_selected
    // decides the tick, whatever state the click left on the row.
    for (auto *row : m_rowsPage->findChildren<SheetOptionRow *>())
        row->setChecked(m_selected.contains(row->text()));
}

void GraniteFilterSheet::apply()
{
    const auto notifier = m_container.read(catalogFiltersProvider.notifier());
    // Copies the filters as they are now, not as they were when the sheet opened, so changes made
    // to the other fields meanwhile are kept.
    notifier->setState(notifier->state().copyWith({ .stoneNames = m_selected }));
    Q_EMIT closeRequested();
}

} // namespace lapidor
