/*
 * Shows a searchable list of stock items in a dialog and hands the picked one back to an awaiting
 * caller. Typing and changes of stockProvider both end in render(), which reads the provider
 * again, filters its items and chooses one of four stacked pages: loading, error, empty or list. A
 * tapped row emits picked with its item; the dialog function stores that item, accepts the dialog
 * and returns the item from its coroutine.
 */
#include "features/production/presentation/material_picker_dialog.h"

#include "core/state/consumer.h"
#include "core/theme/material_icons.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

ThemedLabel *pickerNotice(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new ThemedLabel(text, &ColorScheme::onSurfaceVariant, 14, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// Expects a query that is already trimmed and lower-cased, as the search handler prepares it; an
// upper-case letter in it would never match, since only the item's side is lowered here. An empty
// query lets every item through.
bool pickerMatches(const StockItem &item, const QString &query)
{
    return query.isEmpty() || item.name.toLower().contains(query)
        || item.code.toLower().contains(query);
}

} // namespace

MaterialPickerBody::MaterialPickerBody(
    ProviderContainer &container, QSet<QString> excluded, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_excluded(std::move(excluded))
{
    setObjectName(QStringLiteral("material-picker"));
    setMinimumHeight(bodySize);
    setMaximumHeight(bodySize);
    setMaximumWidth(bodySize);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("material-picker-search"));
    m_search->setPlaceholderText(QStringLiteral("Название или код"));
    m_search->setAccessibleName(QStringLiteral("Название или код"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(48);
    m_search->addAction(materialIcon(QStringLiteral("search"), 20), QLineEdit::LeadingPosition);
    column->addWidget(m_search);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // A text of spaces alone becomes an empty query and so shows the whole list again.
        m_query = text.trimmed().toLower();
        render();
    });

    m_pages = new QStackedWidget(this);
    m_state = new StateView(m_pages);
    m_state->setObjectName(QStringLiteral("material-picker-state"));
    m_error = pickerNotice(QStringLiteral("Справочник материалов не загрузился"),
        QStringLiteral("material-picker-error"), m_pages);
    m_empty = pickerNotice(
        QStringLiteral("Нет подходящих материалов. Заведите материал в разделе «Склад»."),
        QStringLiteral("material-picker-empty"), m_pages);
    m_listPage = new QWidget;
    m_rows = new QVBoxLayout(m_listPage);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    auto *scroll = pageScrollArea(m_listPage, QStringLiteral("material-picker-list"), m_pages);
    // On the dialog's own surface.
    m_listPage->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // The order matters: render() reaches the list page as widget(3), so a page inserted before
    // the scroll area would make it show the wrong one.
    m_pages->addWidget(m_state);
    m_pages->addWidget(m_error);
    m_pages->addWidget(m_empty);
    m_pages->addWidget(scroll);
    column->addWidget(m_pages, 1);
    setFocusProxy(m_search);

    // The delivered value is ignored because render() reads the provider itself, which lets typing
    // and stock changes share one path.
    observe(this, m_container, stockProvider,
        [this](const AsyncValue<StockLoadResult> &) { render(); });
}

// Picks the page from the provider's state and rebuilds the rows when the filtered items differ
// from those in m_shown. The error is tested first, so it takes precedence over any value that is
// also present.
void MaterialPickerBody::render()
{
    const AsyncValue<StockLoadResult> value = m_container.read(stockProvider);
    if (value.hasError()) {
        m_pages->setCurrentWidget(m_error);
        return;
    }
    const StockLoadResult *result = value.valueOrNull();
    if (!result) {
        m_state->showLoading(QString());
        m_pages->setCurrentWidget(m_state);
        return;
    }
    QList<StockItem> shown;
    for (const StockItem &item : result->items) {
        if (!m_excluded.contains(item.materialId) && pickerMatches(item, m_query))
            shown.append(item);
    }
    if (shown.isEmpty()) {
        // The old row widgets stay in the hidden page. Clearing m_shown makes the next non-empty
        // result count as different, so they are replaced before they could be seen with stale
        // content.
        m_shown.clear();
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    m_pages->setCurrentWidget(m_pages->widget(3));
    // Keeps the existing row widgets when a keystroke or a stock update leaves the result
    // unchanged.
    if (shown == m_shown)
        return;
    m_shown = shown;
    // takeAt hands over the layout item but does not delete its widget, so both are deleted here.
    // The trailing stretch has no widget, and deleting its null pointer does nothing.
    while (QLayoutItem *old = m_rows->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    for (int i = 0; i < shown.size(); ++i) {
        // A copy for the row's handler, which runs long after the local list is gone.
        const StockItem item = shown[i];
        auto *row = new ListTile(item.name, m_listPage);
        row->setObjectName(QStringLiteral("material-picker-row-%1").arg(i));
        row->setSubtitle(item.code + QStringLiteral(" · ") + item.uom);
        connect(row, &ListTile::activated, this, [this, item] { Q_EMIT picked(item); });
        m_rows->addWidget(row);
    }
    // Takes up the spare height so that a few rows stay at the top; the loop above removes it with
    // the rows on the next rebuild.
    m_rows->addStretch(1);
}

QCoro::Task<std::optional<StockItem>> showMaterialPickerDialog(
    QWidget *host, ProviderContainer &container, QSet<QString> excluded)
{
    QPointer<InWindowDialog> dialog = new InWindowDialog(host);
    dialog->setObjectName(QStringLiteral("material-picker-dialog"));
    dialog->setTitle(QStringLiteral("Материал со склада"));
    auto *body = new MaterialPickerBody(container, std::move(excluded));
    // Leaves 96 pixels of the window's width free, within 240 to 420: a window 400 wide gives 304,
    // one 1000 wide gives 420, and one 300 wide still gives 240.
    body->setMinimumWidth(
        std::min(MaterialPickerBody::bodySize, std::max(240, host->window()->width() - 96)));
    dialog->setContent(body);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    // Shared between the handler and this coroutine, so the choice can be read after the dialog
    // has closed. It stays empty until a row is picked.
    auto choice = std::make_shared<std::optional<StockItem>>();
    QObject::connect(body, &MaterialPickerBody::picked, dialog,
        [choice, d = dialog.data()](const StockItem &item) {
            *choice = item;
            d->accept();
        });
    const bool accepted = co_await showInWindow(dialog);
    co_return accepted ? *choice : std::nullopt;
}

} // namespace lapidor
