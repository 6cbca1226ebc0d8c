/*
 * Shows a searchable bottom sheet of catalogue items and hands back the one chosen. The provider
 * for the sheet's kind feeds showList, which keeps the items of the allowed groups; refresh then
 * narrows them by the search text, picks which of the views is visible and fills the list model.
 * The delegate paints straight from that model and asks the picture cache for images, whose
 * arrival makes the rows repaint. A chosen row is emitted once through picked, which closes the
 * sheet. The coroutine pick turns that signal and the sheet's finishing into one optional answer,
 * empty when the sheet ends without a choice.
 */
#include "features/configurator/presentation/catalog_picker_sheet.h"

#include "core/async/shared_future.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/numbers.h"
#include "core/utils/unit_labels.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/network_image.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/configurator/data/configurator_catalog_providers.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace configurator {

// The items shown, one row each.
class PickerItemModel final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    void setItems(QList<CatalogItem> items)
    {
        // The reset tells the view that every index it holds is void, so the list may be swapped
        // whole between these two calls.
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
    }
    const QList<CatalogItem> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The list is flat: a valid parent is itself an item and has no children.
        return parent.isValid() ? 0 : int(m_items.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_items.size())
            return {};
        const CatalogItem &item = m_items.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return item.name;
        // The whole description goes to assistive tools here, because a grid tile paints the code
        // and price but not the name.
        case Qt::AccessibleTextRole:
            return item.name + u", "_s + item.code + u", "_s + pickerPriceText(item);
        default:
            return {};
        }
    }

    // A picture arrived: the rows showing it paint again.
    void pictureArrived(const QString &url)
    {
        for (int row = 0; row < m_items.size(); ++row) {
            // Only the first image of an item is painted, so only that address is compared;
            // several items may share it, hence no early exit.
            if (!m_items.at(row).images.isEmpty() && m_items.at(row).images.first() == url)
                Q_EMIT dataChanged(index(row), index(row));
        }
    }

private:
    QList<CatalogItem> m_items;
};

// The tiles' pictures, loaded once each through the application's image loader (http and
// https addresses only) and kept while the sheet is open.
class PickerPictures final
{
public:
    // When failed is false there is an image to draw, since a null image is stored as failed too.
    struct Picture
    {
        QImage image;
        bool failed = false;
    };

    PickerPictures(std::shared_ptr<NetworkImageLoader> loader, QObject *context,
        std::function<void(const QString &)> arrived)
        : m_loader(std::move(loader)), m_context(context), m_arrived(std::move(arrived))
    {
    }

    // The picture of url, loaded (or failed) or still on its way (nullptr); the first ask
    // starts the load at about the size given (device pixels).
    const Picture *picture(const QString &url, QSize target)
    {
        auto it = m_pictures.constFind(url);
        // The pointer leads into the hash and holds only until the next insert, so a caller uses
        // it at once and doesn't keep it. The size asked for first stays decisive: a later ask
        // with a larger target gets the stored picture.
        if (it != m_pictures.constEnd())
            return &it.value();
        if (m_pending.contains(url))
            return nullptr;
        const QString scheme = QUrl(url).scheme().toLower();
        // Without a loader, or with another scheme, the failure is stored at once, so later paints
        // get it from the hash and no load is tried.
        if (!m_loader || (scheme != u"http"_s && scheme != u"https"_s)) {
            m_pictures.insert(url, Picture { QImage(), true });
            return &m_pictures[url];
        }
        // Marked before the load starts, so repeated paints don't start it again, and a callback
        // that ran inside load() would still find the mark to remove.
        m_pending.insert(url);
        m_loader->load(url, target, m_context, [this, url](const QImage &image, bool failed) {
            m_pending.remove(url);
            // The result is stored before m_arrived is called, because the repaint it asks for
            // looks the picture up again.
            m_pictures.insert(url, Picture { image, failed || image.isNull() });
            m_arrived(url);
        });
        return nullptr;
    }

private:
    std::shared_ptr<NetworkImageLoader> m_loader;
    QObject *m_context;
    std::function<void(const QString &)> m_arrived;
    QHash<QString, Picture> m_pictures;
    QSet<QString> m_pending;
};

namespace {

constexpr int pickerRowHeight = 64;
// The strip under a tile's picture: 6 of space, 18 for the code, 1 between and 16 for the price
// make 41, which leaves 5 at the bottom.
constexpr int pickerTileTextHeight = 46;
constexpr int pickerTileRadius = 12;

// Paints the items: a card with the picture, the code and the price in the grid; the name,
// "code · unit" and the price in a row of the list.
class PickerItemDelegate final : public QStyledItemDelegate
{
public:
    PickerItemDelegate(const PickerItemModel *model, PickerPictures *pictures, bool grid,
        QObject *parent)
        : QStyledItemDelegate(parent), m_model(model), m_pictures(pictures), m_grid(grid)
    {
    }

    void setCellSize(QSize size) { m_cell = size; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // A grid cell has the size fitGrid last set; a row takes the offered width and a fixed
        // height. Neither depends on the item, which the view's uniform item sizes rely on.
        return m_grid ? m_cell : QSize(option.rect.width(), pickerRowHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        if (!index.isValid() || index.row() >= m_model->items().size())
            return;
        const CatalogItem &item = m_model->items().at(index.row());
        // The view's painter serves other items too, so the pen, font and render hint set here are
        // put back afterwards.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (m_grid)
            paintTile(painter, option, item);
        else
            paintRow(painter, option, item);
        painter->restore();
    }

private:
    // Called last by both paint paths, so the hover tint and the focus outline lie over the
    // picture and text.
    static void paintState(QPainter *painter, const QStyleOptionViewItem &option,
        const QPainterPath &shape)
    {
        const ColorScheme &c = kit::colors();
        if (option.state & QStyle::State_MouseOver)
            painter->fillPath(shape, kit::withAlpha(c.onSurface, kit::hoverOpacity));
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(c.primary, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(shape);
        }
    }

    void paintTile(QPainter *painter, const QStyleOptionViewItem &option,
        const CatalogItem &item) const
    {
        const ColorScheme &c = kit::colors();
        // Each tile gives up half a gap on every side, so two neighbours stand a whole gridGap
        // apart while the view itself uses no spacing.
        const QRectF box = QRectF(option.rect).adjusted(CatalogPickerSheet::gridGap / 2.0,
            CatalogPickerSheet::gridGap / 2.0, -CatalogPickerSheet::gridGap / 2.0,
            -CatalogPickerSheet::gridGap / 2.0);
        QPainterPath card;
        card.addRoundedRect(box, pickerTileRadius, pickerTileRadius);
        painter->fillPath(card, kit::surfaceContainer());

        const QRectF pictureBox(box.left(), box.top(), box.width(),
            std::max(0.0, box.height() - pickerTileTextHeight));
        // The card shape rounds the picture's upper corners and the second clip stops it above the
        // text strip. The restore lifts both clips; otherwise the code and price below would be
        // cut away.
        painter->save();
        painter->setClipPath(card);
        painter->setClipRect(pictureBox, Qt::IntersectClip);
        paintPicture(painter, pictureBox, item);
        painter->restore();

        const QRectF codeBox(box.left() + 8, pictureBox.bottom() + 6, box.width() - 16, 18);
        painter->setPen(c.onSurface);
        painter->setFont(sizedFont(option.font, 12, QFont::DemiBold));
        painter->drawText(codeBox, Qt::AlignLeft | Qt::AlignVCenter,
            painter->fontMetrics().elidedText(item.code, Qt::ElideRight, int(codeBox.width())));
        const QRectF priceBox(codeBox.left(), codeBox.bottom() + 1, codeBox.width(), 16);
        painter->setPen(c.onSurfaceVariant);
        painter->setFont(sizedFont(option.font, 12));
        painter->drawText(priceBox, Qt::AlignLeft | Qt::AlignVCenter,
            painter->fontMetrics().elidedText(pickerPriceText(item), Qt::ElideRight,
                int(priceBox.width())));
        paintState(painter, option, card);
    }

    void paintPicture(QPainter *painter, const QRectF &area, const CatalogItem &item) const
    {
        const ColorScheme &c = kit::colors();
        QString icon = u"image"_s;
        if (!item.images.isEmpty()) {
            // The loader is asked in device pixels: an area of 112 by 140 at a ratio of 2 asks for
            // 224 by 280, which keeps the picture sharp on dense screens.
            const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            const PickerPictures::Picture *picture = m_pictures->picture(
                item.images.first(), (area.size() * dpr).toSize());
            if (picture && !picture->failed) {
                // Covers the area, centred.
                const QSizeF size = QSizeF(picture->image.size()).scaled(area.size(),
                    Qt::KeepAspectRatioByExpanding);
                // A 200 by 100 picture in a 100 by 100 area keeps its size and starts 50 to the
                // left of the area. The overhang is cut by the clip that paintTile sets.
                const QRectF target(area.center().x() - size.width() / 2,
                    area.center().y() - size.height() / 2, size.width(), size.height());
                painter->drawImage(target, picture->image);
                return;
            }
            // Null means still loading, a stored failure gives the broken picture; an item with no
            // images keeps the plain icon chosen above.
            icon = picture ? u"broken_image"_s : u"hourglass_empty"_s;
        }
        painter->fillRect(area, c.surfaceVariant);
        const QPixmap pixmap = materialIcon(icon, 32, c.onSurfaceVariant).pixmap(32, 32);
        painter->drawPixmap(QPointF(area.center().x() - 16, area.center().y() - 16), pixmap);
    }

    void paintRow(QPainter *painter, const QStyleOptionViewItem &option,
        const CatalogItem &item) const
    {
        const ColorScheme &c = kit::colors();
        const QRectF box = QRectF(option.rect).adjusted(2, 2, -2, -2);
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        const QString price = pickerPriceText(item);
        painter->setFont(sizedFont(option.font, 14, QFont::Medium));
        // The price is measured first and never shortened; the name and code get what is left. Of
        // the 16 added, 12 stay free at the right edge and 4 are slack for the text.
        const qreal priceWidth = painter->fontMetrics().horizontalAdvance(price) + 16;
        const QRectF priceBox(box.right() - priceWidth, box.top(), priceWidth - 12, box.height());
        painter->setPen(c.onSurface);
        painter->drawText(priceBox, Qt::AlignRight | Qt::AlignVCenter, price);

        // The text starts 16 inside the box and ends 8 before the price: the 24 taken off the
        // width is the sum of both.
        const QRectF text(box.left() + 16, box.top() + 10, priceBox.left() - box.left() - 24,
            box.height() - 20);
        painter->setFont(sizedFont(option.font, 15));
        painter->drawText(QRectF(text.left(), text.top(), text.width(), 22),
            Qt::AlignLeft | Qt::AlignVCenter,
            painter->fontMetrics().elidedText(item.name, Qt::ElideRight, int(text.width())));
        painter->setPen(c.onSurfaceVariant);
        painter->setFont(sizedFont(option.font, 13));
        painter->drawText(QRectF(text.left(), text.top() + 22, text.width(), 20),
            Qt::AlignLeft | Qt::AlignVCenter,
            painter->fontMetrics().elidedText(
                item.code + u" · "_s + unitLabel(item.uom), Qt::ElideRight, int(text.width())));
        paintState(painter, option, shape);
    }

    const PickerItemModel *m_model;
    PickerPictures *m_pictures;
    bool m_grid;
    // Stands in until the first fitGrid computes the real cell from the width of the view.
    QSize m_cell { 120, 194 };
};

// The sheet takes this share of the window's height; the rest is its handle and margins.
constexpr double pickerHeightShare = 0.85;
// The floor for low windows, where the share less the handle and margins would leave too little of
// the list.
constexpr int pickerLeastHeight = 320;
constexpr int pickerChromeHeight = 100;

// These are compared whole with an item's group, so they must match the catalogue's group codes
// exactly.
const QString pickerSingleGroup = u"monuments-single"_s;
const QString pickerExclusiveGroup = u"monuments-exclusive"_s;
const QString pickerDoubleGroup = u"monuments-double"_s;

} // namespace

} // namespace configurator

using configurator::PickerItemDelegate;
using configurator::PickerItemModel;
using configurator::PickerPictures;

QString pickerKindText(PickerKind kind)
{
    switch (kind) {
    case PickerKind::model:
        return u"_PickerKind.model"_s;
    case PickerKind::fence:
        return u"_PickerKind.fence"_s;
    case PickerKind::service:
        return u"_PickerKind.service"_s;
    }
    // Reached only by a value outside the enumerators, which gives an empty text.
    return {};
}

const FutureProvider<QList<CatalogItem>> &pickerListProvider(PickerKind kind)
{
    switch (kind) {
    case PickerKind::fence:
        return fenceModelsProvider;
    case PickerKind::service:
        return landscapingServicesProvider;
    case PickerKind::model:
        break;
    }
    // Models, and any value the switch doesn't name, end here, so a valid reference is returned in
    // every case. The constructor and retry both ask this function, which keeps the list observed
    // and the list invalidated the same.
    return configuratorModelsProvider;
}

CatalogPickerSettings stelaModelPickerSettings(int personCount)
{
    // Counts of 0 and 1 both open the single and exclusive groups; 2 and more open the double
    // group only.
    const bool single = personCount < 2;
    CatalogPickerSettings settings;
    settings.kind = PickerKind::model;
    settings.title = u"Модели — "_s + (single ? u"одиночные"_s : u"двойные"_s);
    settings.asGrid = true;
    settings.groupFilter = single
        ? QSet<QString> { configurator::pickerSingleGroup, configurator::pickerExclusiveGroup }
        : QSet<QString> { configurator::pickerDoubleGroup };
    return settings;
}

CatalogPickerSettings fenceModelPickerSettings()
{
    // No group filter: showList keeps every item of the provider.
    return { PickerKind::fence, u"Выберите модель ограды"_s, true, std::nullopt };
}

CatalogPickerSettings landscapingServicePickerSettings()
{
    return { PickerKind::service, u"Услуги благоустройства"_s, false, std::nullopt };
}

QList<CatalogItem> filterPickerItems(const QList<CatalogItem> &items, const QString &query)
{
    // Spaces around the query are dropped and case is ignored, so " AB " finds the code "ab-12".
    // The rest is matched as one piece, not word by word, and a query of spaces alone returns the
    // whole list.
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return items;
    QList<CatalogItem> found;
    for (const CatalogItem &item : items) {
        if (item.name.toLower().contains(needle) || item.code.toLower().contains(needle))
            found << item;
    }
    return found;
}

QString pickerPriceText(const CatalogItem &item)
{
    const double price = catalogUnitPrice(item);
    // A price that is infinite or not a number has no integer value, so it is shown as 0 instead
    // of being converted.
    const qint64 whole = std::isfinite(price) ? roundToInt(price) : 0;
    return QString::number(whole) + u" BYN"_s;
}

CatalogPickerSheet::CatalogPickerSheet(
    ProviderContainer &container, CatalogPickerSettings settings, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_settings(std::move(settings))
    , m_clock(container.read(clockProvider))
{
    setObjectName(u"catalog-picker-sheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 12);
    column->setSpacing(10);

    m_title = new ThemedLabel(m_settings.title, &ColorScheme::onSurface, 18, this, QFont::Bold);
    m_title->setObjectName(u"picker-title"_s);
    // Plain text keeps any markup characters in the title from being read as formatting.
    m_title->setTextFormat(Qt::PlainText);
    column->addWidget(m_title);

    m_search = new QLineEdit(this);
    m_search->setObjectName(u"picker-search"_s);
    m_search->setPlaceholderText(u"Поиск по названию или коду…"_s);
    m_search->setAccessibleName(u"Поиск по названию или коду"_s);
    m_search->setMinimumHeight(44);
    m_search->addAction(materialIcon(u"search"_s, 20), QLineEdit::LeadingPosition);
    m_clear = m_search->addAction(materialIcon(u"close"_s, 20), QLineEdit::TrailingPosition);
    m_clear->setObjectName(u"picker-clear"_s);
    m_clear->setToolTip(u"Очистить"_s);
    m_clear->setVisible(false);
    connect(m_clear, &QAction::triggered, this, [this] {
        // Clearing the field emits textChanged, which starts the search delay; applyQuery right
        // after cancels it and shows the full list without a wait.
        m_search->clear();
        applyQuery(QString());
        m_search->setFocus();
    });
    connect(m_search, &QLineEdit::textChanged, this, &CatalogPickerSheet::onTextEdited);
    // Enter skips the delay and applies what is typed now.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { applyQuery(m_search->text()); });
    column->addWidget(m_search);

    // The state view, the note and the list share the space below the search field; refresh shows
    // exactly one of them at a time.
    m_state = new StateView(this);
    m_state->setObjectName(u"picker-state"_s);
    connect(m_state, &StateView::retryRequested, this, &CatalogPickerSheet::retry);
    column->addWidget(m_state, 1);

    m_note = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 15, this);
    m_note->setObjectName(u"picker-note"_s);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setTextFormat(Qt::PlainText);
    column->addWidget(m_note, 1);

    m_model = new PickerItemModel(this);
    m_items = new QListView(this);
    m_items->setObjectName(u"picker-items"_s);
    m_items->setModel(m_model);
    m_items->setFrameShape(QFrame::NoFrame);
    m_items->setMouseTracking(true);
    // The view may measure one item for all, which holds because the delegate's size doesn't vary
    // by item.
    m_items->setUniformItemSizes(true);
    m_items->setSelectionMode(QAbstractItemView::SingleSelection);
    m_items->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_items->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_items->viewport()->setAutoFillBackground(false);
    if (m_settings.asGrid) {
        m_items->setViewMode(QListView::IconMode);
        m_items->setFlow(QListView::LeftToRight);
        m_items->setWrapping(true);
        m_items->setResizeMode(QListView::Adjust);
        m_items->setMovement(QListView::Static);
        // The gaps are painted inside the cells, so spacing here would add to them and upset the
        // column count that fitGrid works out.
        m_items->setSpacing(0);
    }
    // The cache and then the delegate take raw pointers to what was made before them, so this
    // order must stay. The model is a child of the sheet and outlives the cache, which the
    // destructor deletes.
    m_pictures = new PickerPictures(m_container.read(networkImageLoaderProvider), this,
        [model = m_model](const QString &url) { model->pictureArrived(url); });
    m_items->setItemDelegate(new PickerItemDelegate(m_model, m_pictures, m_settings.asGrid, this));
    // The viewport's own resize, not the sheet's, decides how wide the tiles can be; eventFilter
    // answers it with fitGrid.
    m_items->viewport()->installEventFilter(this);
    connect(m_items, &QListView::clicked, this,
        [this](const QModelIndex &index) { pickRow(index.row()); });
    // One click may raise both clicked and activated, depending on the platform's style; pickRow
    // lets only the first through.
    connect(m_items, &QListView::activated, this,
        [this](const QModelIndex &index) { pickRow(index.row()); });
    column->addWidget(m_items, 1);

    setFocusProxy(m_search);
    // Subscribed last, since showList touches every widget made above.
    observe(this, m_container, pickerListProvider(m_settings.kind),
        [this](const AsyncValue<QList<CatalogItem>> &list) { showList(list); });
}

CatalogPickerSheet::~CatalogPickerSheet()
{
    // The delayed search captures this, so it must not fire once the sheet is going. The cache is
    // no QObject and has no parent to delete it.
    m_searchTimer.cancel();
    delete m_pictures;
}

QList<CatalogItem> CatalogPickerSheet::shownItems() const
{
    return m_view == View::Items ? m_model->items() : QList<CatalogItem>();
}

void CatalogPickerSheet::onTextEdited()
{
    // One pending application at a time: a new key starts the wait again.
    m_searchTimer = m_clock->singleShot(searchDelay, [this] { applyQuery(m_search->text()); });
}

void CatalogPickerSheet::applyQuery(const QString &text)
{
    // Cancelled even when the text is unchanged, so an older delayed search can't run after Enter
    // or the clear button.
    m_searchTimer.cancel();
    // An unchanged query stops here, because a refresh would reset the model and with it the
    // view's selection.
    if (text == m_query)
        return;
    m_query = text;
    m_clear->setVisible(!m_query.isEmpty());
    refresh();
}

void CatalogPickerSheet::retry()
{
    // Only the provider is reset; the loading state and the new list come back through the
    // observer to showList.
    m_container.invalidate(pickerListProvider(m_settings.kind));
}

void CatalogPickerSheet::showList(const AsyncValue<QList<CatalogItem>> &list)
{
    // The error is tested before the value, so a result that carries both shows the error. Without
    // a list, m_inGroups is emptied and m_view set here, because refresh leaves m_view alone in
    // that case.
    if (list.hasError()) {
        m_inGroups.reset();
        m_view = View::Error;
        m_state->showError(u"Не удалось загрузить каталог."_s, userErrorText(list.error()));
    } else if (const QList<CatalogItem> *items = list.valueOrNull()) {
        QList<CatalogItem> kept;
        for (const CatalogItem &item : *items) {
            // An unset filter keeps everything, while an empty set would keep nothing.
            if (!m_settings.groupFilter || m_settings.groupFilter->contains(item.group))
                kept << item;
        }
        m_inGroups = std::move(kept);
    } else {
        m_inGroups.reset();
        m_view = View::Loading;
        m_state->showLoading(QString());
    }
    refresh();
}

void CatalogPickerSheet::refresh()
{
    if (m_inGroups) {
        const QList<CatalogItem> found = filterPickerItems(*m_inGroups, m_query);
        // Empty means the allowed groups hold no items at all, and the search field is hidden as
        // useless. NothingFound means the query matched none of them, and the field stays so that
        // it can be changed.
        if (m_inGroups->isEmpty())
            m_view = View::Empty;
        else
            m_view = found.isEmpty() ? View::NothingFound : View::Items;
        m_note->setText(m_view == View::Empty ? u"Пусто в каталоге"_s : u"Ничего не найдено"_s);
        m_model->setItems(m_view == View::Items ? found : QList<CatalogItem>());
    } else {
        m_model->setItems({});
    }
    const bool listed = m_view == View::Items || m_view == View::NothingFound;
    m_title->setVisible(listed);
    m_search->setVisible(listed);
    m_state->setVisible(m_view == View::Loading || m_view == View::Error);
    m_note->setVisible(m_view == View::Empty || m_view == View::NothingFound);
    m_items->setVisible(m_view == View::Items);
    if (m_view == View::Items)
        fitGrid();
    // A list that arrives after the sheet opened still puts the typing into the search field.
    const QWidget *focused = QApplication::focusWidget();
    // Focus is taken only when no visible widget inside the sheet holds it, so a user already
    // working in the sheet isn't interrupted. A focused widget that has just been hidden counts as
    // no focus.
    if (listed && isVisible() && (!focused || !isAncestorOf(focused) || !focused->isVisible()))
        m_search->setFocus(Qt::OtherFocusReason);
}

void CatalogPickerSheet::pickRow(int row)
{
    if (m_done || row < 0 || row >= m_model->items().size())
        return;
    // Set before the signal, so a second click or a slot that leads back here can't emit picked
    // again. Stopping the timer keeps a late search from resetting the model after the choice.
    m_done = true;
    m_searchTimer.cancel();
    Q_EMIT picked(m_model->items().at(row));
}

void CatalogPickerSheet::fitGrid()
{
    if (!m_settings.asGrid)
        return;
    // Three columns with gaps of 8 between tiles: each cell carries half a gap on every side.
    // The view keeps room for its scroll bar when it wraps items.
    const int width = m_items->maximumViewportSize().width()
        - m_items->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_items->verticalScrollBar());
    // Integer division rounds down so that all columns fit: a width of 383 in three columns gives
    // cells of 127, 381 in all, and tiles of 119 with a gap of 8. The least width keeps the size
    // positive before the view has been laid out.
    const int cellWidth = std::max(60, width / gridColumns);
    const int tileWidth = cellWidth - gridGap;
    const QSize cell(cellWidth, int(std::lround(tileWidth / tileAspect)) + gridGap);
    // The cast relies on the constructor being the one place that sets the delegate. It learns the
    // cell first, so that the layout started by the new grid size finds both equal.
    static_cast<PickerItemDelegate *>(m_items->itemDelegate())->setCellSize(cell);
    // Setting the grid size lays the items out again, so an unchanged cell is skipped.
    if (m_items->gridSize() != cell)
        m_items->setGridSize(cell);
}

bool CatalogPickerSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::Resize)
        fitHeight();
    if (watched == m_items->viewport() && event->type() == QEvent::Resize)
        fitGrid();
    // Both resizes are only observed; the event goes on to its receiver as usual.
    return QWidget::eventFilter(watched, event);
}

void CatalogPickerSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window is asked for on show, when the sheet sits in its final parent. Showing it again
    // does no harm: Qt keeps one entry for a filter installed twice on the same object.
    window()->installEventFilter(this);
    fitHeight();
}

void CatalogPickerSheet::fitHeight()
{
    // A window 800 high gives 680 less 100, so 580; one 400 high would give 240 and gets the least
    // height of 320.
    const int wanted = std::max(configurator::pickerLeastHeight,
        int(window()->height() * configurator::pickerHeightShare)
            - configurator::pickerChromeHeight);
    // Both the remembered and the actual height must match, so a height changed from elsewhere is
    // set again, while repeated window resizes cost no layout.
    if (wanted == m_fitHeight && height() == wanted)
        return;
    m_fitHeight = wanted;
    setFixedHeight(wanted);
    updateGeometry();
}

QSize CatalogPickerSheet::sizeHint() const
{
    // The layout's own height is ignored, so the sheet doesn't jump when the list, the note or the
    // loading state takes its turn.
    return { QWidget::sizeHint().width(), m_fitHeight };
}

BottomSheet *CatalogPickerSheet::open(
    QWidget *anchor, ProviderContainer &container, CatalogPickerSettings settings)
{
    auto *sheet = new BottomSheet(anchor);
    sheet->setObjectName(u"catalog-picker-bottom-sheet"_s);
    auto *body = new CatalogPickerSheet(container, std::move(settings));
    sheet->setContent(body);
    // Gives the body a height before the sheet opens; showEvent works it out again from the window
    // it is then shown in.
    body->fitHeight();
    QPointer<BottomSheet> guard(sheet);
    connect(body, &CatalogPickerSheet::picked, sheet, [guard] {
        if (guard)
            guard->close();
    });
    sheet->open();
    return sheet;
}

QCoro::Task<std::optional<CatalogItem>> CatalogPickerSheet::pick(
    QWidget *anchor, ProviderContainer &container, CatalogPickerSettings settings)
{
    BottomSheet *sheet = open(anchor, container, std::move(settings));
    // Holds because open always sets a CatalogPickerSheet as the content.
    auto *body = static_cast<CatalogPickerSheet *>(sheet->content());
    // Shared by the lambdas, so the choice outlives the sheet; it stays empty when the sheet is
    // closed without a pick.
    auto chosen = std::make_shared<std::optional<CatalogItem>>();
    connect(body, &CatalogPickerSheet::picked, sheet,
        [chosen](const CatalogItem &item) { *chosen = item; });
    Completer<std::optional<CatalogItem>> answer;
    // The sheet also finishes when it is destroyed with its window.
    connect(sheet, &BottomSheet::finished, qApp, [chosen, answer]() mutable {
        // The answer waits for a later event-loop turn. The slot that closes the sheet was
        // connected to picked before the one storing the choice, so finished could come first; by
        // the queued call the choice is in place. It also resumes the caller outside the sheet's
        // own signal.
        QMetaObject::invokeMethod(
            qApp, [chosen, answer]() mutable { answer.complete(*chosen); }, Qt::QueuedConnection);
    });
    co_return co_await answer.future();
}

bool pickReducesPersons(PickerKind kind, const CatalogItem &item, int personCount)
{
    // A group without "double" in its code is taken to hold one person: an exclusive model with 2
    // persons gives true, the same model with 1 person gives false, and a fence or service always
    // gives false.
    return kind == PickerKind::model && !item.group.contains(u"double"_s) && personCount > 1;
}

QCoro::Task<std::optional<CatalogItem>> pickModel(QPointer<QWidget> anchor,
    ProviderContainer &container, PickerKind kind, int personCount,
    ConfirmPersonReduce confirmReduce)
{
    if (!anchor)
        co_return std::nullopt;
    const bool stela = kind == PickerKind::model;
    CatalogPickerSettings settings
        = stela ? stelaModelPickerSettings(personCount) : fenceModelPickerSettings();
    settings.asGrid = true;
    const std::optional<CatalogItem> item
        = co_await CatalogPickerSheet::pick(anchor, container, std::move(settings));
    // The widget may be destroyed while the coroutine is suspended, so the guarded pointer is
    // tested again after each wait, and a choice for a vanished screen is dropped.
    if (!item || !anchor)
        co_return std::nullopt;
    if (pickReducesPersons(kind, *item, personCount)) {
        // An empty callback counts as consent; a refusal ends with no item, just like closing the
        // sheet.
        const bool go = confirmReduce ? co_await confirmReduce(1) : true;
        if (!go || !anchor)
            co_return std::nullopt;
    }
    co_return item;
}

} // namespace lapidor
