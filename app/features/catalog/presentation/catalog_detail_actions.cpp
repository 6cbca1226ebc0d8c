/*
 * Builds the column of action buttons under an item and carries out what they start. The
 * constructor decides which buttons exist, and the handlers work later on the widget's own copy of
 * the item. Sharing puts text on the clipboard and confirms it with a snack bar, while the other
 * actions hand over to the router, the order code, a page opened over the host page, or the
 * consultation sheet built here.
 */
#include "features/catalog/presentation/catalog_detail_actions.h"

#include "core/app/feature_entries.h"
#include "core/platform/clipboard_service_provider.h"
#include "core/router/app_router.h"
#include "core/theme/material_icons.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/catalog/presentation/catalog_order_line.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

const QString copiedText = QStringLiteral("Текст скопирован в буфер обмена");

} // namespace

// The item is taken by value and moved into m_item because the handlers use it long after the
// caller's object may be gone. The container and the router are held only by reference, so they
// must outlive this widget.
CatalogDetailActions::CatalogDetailActions(ProviderContainer &container, AppRouter &router,
    CatalogItem item, QWidget *page, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_item(std::move(item))
    , m_page(page)
{
    setObjectName(QStringLiteral("detail-actions"));
    setProperty("kitFullWidthButtons", true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const auto entries = m_container.read(featureEntriesProvider);

    auto *share = iconTextButton(QStringLiteral("Поделиться"), QStringLiteral("share"),
        QStringLiteral("detail-share"), QStringLiteral("outlined"), this);
    // The local variable share hides the method of the same name inside the lambda, hence the
    // explicit this.
    connect(share, &QPushButton::clicked, this, [this] { this->share(); });
    column->addWidget(share);

    // The entries are checked once, while the column is built: a feature that appears later does
    // not add its button to an existing widget.
    if (entries && entries->addToOrder) {
        auto *order = iconTextButton(QStringLiteral("Добавить в заказ"),
            QStringLiteral("shopping_cart"), QStringLiteral("detail-add-to-order"),
            QStringLiteral("filled"), this);
        connect(order, &QPushButton::clicked, this, [this] { addToOrder(); });
        column->addWidget(order);
    }

    auto *configure = iconTextButton(QStringLiteral("Рассчитать стоимость"),
        QStringLiteral("calculate"), QStringLiteral("detail-configure"), QStringLiteral("outlined"),
        this);
    connect(configure, &QPushButton::clicked, this,
        [this] { m_router.push(QStringLiteral("/configurator"), m_item.id); });
    column->addWidget(configure);

    // The editor is opened with the first image, so an item without images must not get this
    // button; first() on an empty list is not allowed.
    if (entries && entries->stelaFormEditorScreen
        && m_item.group.contains(QLatin1String("monument")) && !m_item.images.isEmpty()) {
        auto *stela = iconTextButton(QStringLiteral("Разметка формы (3D)"), QStringLiteral("gesture"),
            QStringLiteral("detail-stela-form"), QStringLiteral("outlined"), this);
        connect(stela, &QPushButton::clicked, this, [this] {
            // Read again at the press, since the entries may differ from those seen at
            // construction. m_page is a QPointer and turns null when the page is destroyed, and
            // then the press does nothing.
            const auto entries = m_container.read(featureEntriesProvider);
            if (m_page && entries && entries->stelaFormEditorScreen) {
                openPageOver(m_page,
                    entries->stelaFormEditorScreen(m_container, m_item.code, m_item.images.first()));
            }
        });
        column->addWidget(stela);
    }

    auto *consult = iconTextButton(QStringLiteral("Получить консультацию"),
        QStringLiteral("chat_bubble"), QStringLiteral("detail-consult"), QStringLiteral("outlined"),
        this);
    connect(consult, &QPushButton::clicked, this,
        [this] { showConsultationSheet(this, m_item); });
    column->addWidget(consult);
}

QString CatalogDetailActions::shareText(const CatalogItem &item)
{
    // With neither material nor stone name, the last line is a lone space. trimmed() removes it
    // together with the line break before it, which leaves just the name and the price.
    const QString text = item.name + QLatin1Char('\n')
        + formatItemPrice(item.priceFrom, item.priceTo, item.priceUnknown(), item.basePrice)
        + QLatin1Char('\n') + item.material.value_or(QString()) + QLatin1Char(' ')
        + item.stoneName.value_or(QString());
    return text.trimmed();
}

void CatalogDetailActions::share()
{
    // The desktop has no share sheet for text: the clipboard takes it.
    m_container.read(clipboardServiceProvider)->setText(shareText(m_item));
    notify(copiedText);
}

void CatalogDetailActions::addToOrder()
{
    addCatalogItemToOrder(m_container, window(), m_item);
}

void CatalogDetailActions::notify(const QString &text)
{
    SnackBar::show(window(), text, *m_container.read(clockProvider));
}

// Static, so it needs no CatalogDetailActions instance. The item is read only while the sheet is
// being built and no connection keeps a reference to it, so it may go away once this returns.
BottomSheet *CatalogDetailActions::showConsultationSheet(QWidget *anchor, const CatalogItem &item)
{
    auto *sheet = new BottomSheet(anchor);
    sheet->setObjectName(QStringLiteral("consultation-sheet"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(4);
    auto *title = new ThemedLabel(QStringLiteral("Получить консультацию"), &ColorScheme::onSurface,
        18, content, QFont::Bold);
    title->setContentsMargins(16, 0, 16, 0);
    auto *about = new ThemedLabel(
        QStringLiteral("По товару: ") + item.name, &ColorScheme::onSurfaceVariant, 14, content);
    about->setContentsMargins(16, 0, 16, 8);
    about->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(about);
    // Each row becomes one tile in the loop below, and all tiles behave alike; a row that should
    // do something different needs its own handler.
    const struct
    {
        const char *icon;
        QString title;
        QString subtitle;
    } entries[] = {
        { "phone", QStringLiteral("Позвонить менеджеру"), QStringLiteral("Ответим в рабочее время") },
        { "chat", QStringLiteral("Написать в чат"), QStringLiteral("Ответим в течение часа") },
    };
    for (const auto &entry : entries) {
        auto *tile = new ListTile(entry.title, content);
        tile->setLeadingIcon(QString::fromLatin1(entry.icon));
        tile->setSubtitle(entry.subtitle);
        // Neither starts a call or a chat: the sheet only tells the way.
        QObject::connect(tile, &ListTile::activated, sheet, [sheet] { sheet->close(); });
        column->addWidget(tile);
    }
    sheet->setContent(content);
    sheet->open();
    return sheet;
}

} // namespace lapidor
