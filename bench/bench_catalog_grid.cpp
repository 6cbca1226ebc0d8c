// The catalogue grid in a 1400x900 window: CatalogItemList fed by catalogLoadMoreProvider from
// an in-memory repository, beside a bare QListView in icon mode whose QStyledItemDelegate paints
// the same names and prices over a QStandardItemModel. Measured on both: appending one batch of
// 20 (run to completion, events drained, the viewport repainted) with 200 and with 2,000
// families shown, and scrolling by one viewport with 2,000 shown. Every append starts from
// exactly 200 or 2,000 (the lists are rebuilt between samples, untimed). The two sides
// alternate, each pair in swapped order from the last; the figures are medians.
// Run: QT_QPA_PLATFORM=offscreen build-rel/bench/lapidor_bench_catalog_grid [pairs]
#include "core/platform/secure_store.h"
#include "core/state/container.h"
#include "core/storage/secure_storage_provider.h"
#include "core/theme/kit_colors.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/network_image.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/domain/catalog_repository.h"
#include "features/catalog/presentation/catalog_card_price.h"
#include "features/catalog/presentation/catalog_item_list.h"
#include "features/catalog/presentation/catalog_load_more.h"
#include "features/favorites/data/favorites_providers.h"

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace lapidor;

namespace {

constexpr int windowWidth = 1400;
constexpr int windowHeight = 900;
// Taken from the notifier's own page size, so the bare list grows by as many rows per append as
// the program does.
constexpr int batch = CatalogLoadMoreNotifier::pageSize;
// Far above the 2,020 families an append sample reaches, so hasMore stays true and the loops that
// grow the list can reach their count.
constexpr qint64 serverTotal = 100'000;

// Family n of the catalogue: one variant of a family per page row, every page new families.
CatalogItem familyItem(int n)
{
    // Names cycle through six kinds and stones through four, so the texts differ in length from
    // card to card but are the same on every run.
    static const QStringList kinds { QStringLiteral("Памятник вертикальный"),
        QStringLiteral("Стела с резным крестом"), QStringLiteral("Плита надгробная"),
        QStringLiteral("Памятник двойной «Семейный»"), QStringLiteral("Ограда кованая"),
        QStringLiteral("Ваза гранитная") };
    static const QStringList stones { QStringLiteral("Габбро-диабаз"),
        QStringLiteral("Гранит Покостовский"), QStringLiteral("Мрамор белый"),
        QStringLiteral("Гранит Дымовский") };
    CatalogItem item;
    item.id = QStringLiteral("item-%1").arg(n);
    item.code = QStringLiteral("PM-%1-1").arg(n);
    item.group = QStringLiteral("monuments");
    item.name = kinds.at(n % kinds.size()) + QStringLiteral(" №") + QString::number(n);
    item.uom = QStringLiteral("шт");
    // Prices repeat every 37 families and each third one has a "from" price. For n = 9 the base is
    // 18500 + 6750 = 25250 and priceFrom is 22750; for n = 7 the base is 23750 and priceFrom stays
    // unset.
    item.basePrice = 18500 + 750.0 * (n % 37);
    if (n % 3 == 0)
        item.priceFrom = item.basePrice - 2500;
    item.material = stones.at(n % stones.size());
    item.stoneName = item.material;
    item.inStock = n % 2 == 0;
    // The family code is unique to n, so no two rows share a family. getVariantSiblings reads n
    // back out of this form.
    item.productFamily = QStringLiteral("PM-%1").arg(n);
    item.createdAt = DateTime::parse(QStringLiteral("2025-01-01T10:00:00.000Z"));
    item.updatedAt = item.createdAt;
    return item;
}

// The server as the list sees it: pages of 20 items of new families, many pages.
class MemoryRepository : public CatalogRepository
{
public:
    QCoro::Task<CatalogCursorResponse> getItems(int pageSize, CatalogItemsQuery query) override
    {
        CatalogCursorResponse response;
        // Pages count from 1: with a page size of 20, page 3 starts at 40 and returns families 40
        // to 59. Nothing is stored; the items are made on each call.
        const int first = (query.page - 1) * pageSize;
        for (int n = first; n < first + pageSize; ++n)
            response.items.append(familyItem(n));
        response.total = serverTotal;
        response.hasMore = first + pageSize < serverTotal;
        if (response.hasMore)
            response.nextPage = query.page + 1;
        co_return response;
    }
    QCoro::Task<CatalogItem> getItem(QString id) override
    {
        // Everything after the first dash is parsed, so "item-42" gives 42. An id without a number
        // there gives 0 and therefore family 0.
        co_return familyItem(id.section(QLatin1Char('-'), 1).toInt());
    }
    QCoro::Task<QList<CatalogGroup>> getGroups() override { co_return QList<CatalogGroup> {}; }
    QCoro::Task<QList<CatalogItem>> getVariantSiblings(QString familyCode) override
    {
        // Expects a family code such as "PM-42". An item code such as "PM-42-1" would leave
        // "42-1", which does not parse and falls back to 0.
        const int n = familyCode.section(QLatin1Char('-'), 1).toInt();
        co_return QList<CatalogItem> { familyItem(n) };
    }
    QCoro::Task<int> getVariantCount(QString familyCode) override
    {
        // A count from 1 to 3 that depends only on the code's length: "PM-7" has four characters
        // and gives 2, "PM-42" has five and gives 3. An empty code gives 0.
        co_return familyCode.isEmpty() ? 0 : 1 + int(familyCode.size() % 3);
    }
    // Without a co_return this is an ordinary function, so the exception leaves the call itself,
    // before there is a task to await. The other writing methods behave the same way.
    QCoro::Task<CatalogItem> createItem(CreateCatalogItemDto) override { throw unsupported(); }
    QCoro::Task<CatalogItem> createItemWithId(QString, CreateCatalogItemDto) override
    {
        throw unsupported();
    }
    QCoro::Task<CatalogItem> updateItem(QString, Json) override { throw unsupported(); }
    QCoro::Task<void> deleteItem(QString) override { throw unsupported(); }
    QString generateItemId() const override { return QStringLiteral("new-item"); }

private:
    static std::runtime_error unsupported() { return std::runtime_error("read-only catalogue"); }
};

// Reads find nothing and writes are dropped, so no saved state carries over from one run to the
// next.
class MemoryStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<void> write(QString, QString) override { co_return; }
    QCoro::Task<void> remove(QString) override { co_return; }
};

// Handles what is pending without waiting for more. The second pass picks up events that were
// posted while the first one ran.
void drain()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Times only what happens before run returns, so a step has to drain its events and repaint by
// itself to have that work counted. The steady clock is not moved by changes to the system time.
template <class F> double microseconds(F &&run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

// Takes its own copy, so sorting leaves the caller's samples in pair order. Needs at least one
// value. {3, 1, 2} gives 2 and {1, 2, 3, 10} gives 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Both sides answer the same three steps.
class Side
{
public:
    virtual ~Side() = default;
    virtual int shown() = 0;
    // Untimed: exactly count items shown, scrolled to just short of where the program would
    // load more by itself.
    virtual void prepareAppend(int count) = 0;
    // Timed: adds one batch and returns only when events are drained and the viewport is
    // repainted.
    virtual void append() = 0;
    // Untimed: count items shown; back to the top when the end comes near.
    virtual void prepareScroll(int count) = 0;
    virtual void scrollOnePage() = 0;
};

// Scrolls one page down.
void scrollPage(QAbstractScrollArea &area)
{
    QScrollBar *bar = area.verticalScrollBar();
    bar->setValue(bar->value() + bar->pageStep());
    // repaint() paints before it returns, whereas update() would only queue the painting and could
    // leave it outside the timed step.
    area.viewport()->repaint();
}

// Back to the top when the next pages would come near the end, where the program loads more.
void rewindIfNearEnd(QAbstractScrollArea &area, int reserve)
{
    QScrollBar *bar = area.verticalScrollBar();
    // Keeps two pages plus the reserve free below the position. With a maximum of 10000, a page
    // step of 900 and a reserve of 600, any value above 7600 goes back to 0. Draining here keeps
    // the jump's cost out of the next timed step.
    if (bar->value() + 2 * bar->pageStep() > bar->maximum() - reserve) {
        bar->setValue(0);
        drain();
    }
}

// The program's real list widget on a real provider container, with only storage, image cache
// folder, repository and favourites overridden. Items arrive through the provider, so growing
// means loading batches and shrinking means starting again.
class ProgramSide : public Side
{
public:
    ProgramSide()
        : m_container(std::vector<Override> {
              secureStorageProvider.overrideWithValue(std::make_shared<MemoryStore>()),
              networkImageCacheDirProvider.overrideWithValue(m_images.path()),
              catalogRepositoryProvider.overrideWith(
                  [repository = std::make_shared<MemoryRepository>()](Ref &) {
                      // The repository is made once, in the capture, so a rebuild of the provider
                      // gets the same object again.
                      return std::shared_ptr<CatalogRepository>(repository);
                  }),
              isFavoriteProvider.overrideWith([](const QString &id) {
                  // Ids ending in 7 are favourites, one family in ten, so cards in both states are
                  // among those painted.
                  return FutureProvider<bool>::Builder([id](Ref &) -> QCoro::Task<bool> {
                      co_return id.endsWith(QLatin1Char('7'));
                  });
              }),
          })
    {
        m_window.resize(windowWidth, windowHeight);
        m_list = new CatalogItemList(m_container, &m_window);
        m_list->setGeometry(0, 0, windowWidth, windowHeight);
        m_window.show();
        // The window is shown first, then events are run until the first items are up; the
        // constructor returns with a list that is ready to measure.
        waitForFirstBatch();
    }

    int shown() override
    {
        // While the provider has no value this reports 0, which growTo reads as "below the count".
        const AsyncValue<CatalogLoadMoreState> value = m_container.read(catalogLoadMoreProvider);
        return value.valueOrNull() ? int(value.valueOrNull()->items.size()) : 0;
    }

    void prepareAppend(int count) override
    {
        growTo(count);
        QScrollBar *bar = m_list->verticalScrollBar();
        // One pixel further from the end than loadMoreDistance, so that scrolling here does not
        // start a load and the timed append does the loading. The maximum is read after growTo has
        // drained the layout events.
        bar->setValue(bar->maximum() - CatalogItemList::loadMoreDistance - 1);
        drain();
        m_list->viewport()->repaint();
    }

    void append() override
    {
        // waitFor runs an event loop until the load task has finished. The drain then lets queued
        // work run, and the repaint puts the new state on screen within the timing.
        QCoro::waitFor(m_list->runLoadMore());
        drain();
        m_list->viewport()->repaint();
    }

    void prepareScroll(int count) override
    {
        // The position is kept between samples, so successive steps move on down the list. If a
        // scroll did load another batch, growTo brings the list back to count.
        growTo(count);
        rewindIfNearEnd(*m_list, CatalogItemList::loadMoreDistance);
    }

    void scrollOnePage() override
    {
        scrollPage(*m_list);
        drain();
    }

    CatalogItemList &list() { return *m_list; }

private:
    void waitForFirstBatch()
    {
        for (;;) {
            const AsyncValue<CatalogLoadMoreState> value = m_container.read(catalogLoadMoreProvider);
            // Both sides have to be ready: the provider done loading with a value, and the widget
            // switched to its item view. There is no timeout; the loop runs until this holds.
            if (!value.isLoading() && value.hasValue() && m_list->view() == CatalogItemList::View::Items)
                return;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
    }

    void growTo(int count)
    {
        // The provider can only add batches, so a list that is too long is reloaded from the first
        // one. From 220 with count 200 it drops to 20 and takes nine more loads. Counts must be
        // multiples of the batch to be met exactly.
        if (shown() > count) {
            m_list->verticalScrollBar()->setValue(0);
            m_container.invalidate(catalogLoadMoreProvider);
            drain();
            waitForFirstBatch();
        }
        while (shown() < count)
            QCoro::waitFor(m_list->runLoadMore());
        drain();
    }

    // Order matters. The container's overrides use the path of m_images, so the folder comes
    // first. Destruction runs backwards: the window deletes its child list while the container
    // still exists.
    QTemporaryDir m_images;
    ProviderContainer m_container;
    QWidget m_window;
    CatalogItemList *m_list;
};

// Paints a card's background, the name in two lines at most and the price under it.
class CardDelegate : public QStyledItemDelegate
{
public:
    // The role under which BareSide::append stores the finished price text and paint reads it;
    // both must use the same one.
    static constexpr int priceRole = Qt::UserRole + 1;

    explicit CardDelegate(QSize cell, QObject *parent) : QStyledItemDelegate(parent), m_cell(cell) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        const ColorScheme &c = kit::colors();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The view hands over the whole grid cell, gap included. Trimming the spacing at the right
        // and bottom leaves the card itself.
        const QRect cell = option.rect.adjusted(0, 0, -CatalogItemList::spacing,
            -CatalogItemList::spacing);
        painter->setBrush(c.surface);
        painter->setPen(QPen(c.outlineVariant, 1));
        // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside
        // the card.
        painter->drawRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        QFont font = option.font;
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(c.onSurface);
        // The text takes the bottom quarter: in a card 400 high it starts at 300 and is 90 high,
        // with 10 pixels free at either side.
        const QRect text(cell.left() + 10, cell.top() + cell.height() * 3 / 4,
            cell.width() - 20, cell.height() / 4 - 10);
        const QFontMetrics metrics(font);
        // Eliding at twice the width limits the name to about two wrapped lines: a text area 200
        // wide cuts it at 400 pixels.
        const QString name = metrics.elidedText(
            index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width() * 2);
        QRect used;
        // drawText reports the area it filled in used, so the price lands 4 pixels below the name
        // whether that took one line or two.
        painter->drawText(text, Qt::TextWordWrap | Qt::AlignTop | Qt::AlignLeft, name, &used);
        painter->setPen(c.primary);
        painter->drawText(QRect(text.left(), used.bottom() + 4, text.width(), metrics.height()),
            Qt::AlignLeft | Qt::AlignTop,
            metrics.elidedText(index.data(priceRole).toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return m_cell;
    }

private:
    QSize m_cell;
};

// The baseline: a plain list view over a standard item model, filled with the same families in the
// same order. Its preparation grows the model through the same append that is timed.
class BareSide : public Side
{
public:
    explicit BareSide(QSize cell)
    {
        m_window.resize(windowWidth, windowHeight);
        m_view = new QListView(&m_window);
        m_view->setGeometry(0, 0, windowWidth, windowHeight);
        m_view->setViewMode(QListView::IconMode);
        m_view->setMovement(QListView::Static);
        m_view->setResizeMode(QListView::Adjust);
        m_view->setUniformItemSizes(true);
        m_view->setFrameShape(QFrame::NoFrame);
        // The gap is part of the grid cell here and is cut off again by the delegate. This has to
        // come before the delegate is made, which takes its size from gridSize().
        m_view->setGridSize(cell + QSize(CatalogItemList::spacing, CatalogItemList::spacing));
        m_view->setItemDelegate(new CardDelegate(m_view->gridSize(), m_view));
        m_view->setModel(&m_model);
        m_window.show();
        drain();
    }

    int shown() override { return m_model.rowCount(); }

    void prepareAppend(int count) override
    {
        growTo(count);
        QScrollBar *bar = m_view->verticalScrollBar();
        bar->setValue(bar->maximum() - CatalogItemList::loadMoreDistance - 1);
        drain();
        m_view->viewport()->repaint();
    }

    void append() override
    {
        QList<QStandardItem *> rows;
        // Rows are only ever removed from the end, so the row count is also the number of the next
        // family and row n shows family n.
        const int first = m_model.rowCount();
        for (int n = first; n < first + batch; ++n) {
            const CatalogItem item = familyItem(n);
            auto *row = new QStandardItem(item.name);
            // The price is formatted once, on appending, and counts towards that step; painting
            // only reads the string.
            row->setData(formatCardPrice(item.priceFrom, item.priceUnknown(), item.basePrice),
                CardDelegate::priceRole);
            row->setEditable(false);
            rows.append(row);
        }
        // Each call makes the model announce one inserted row, and the model takes ownership of
        // the item.
        for (QStandardItem *row : rows)
            m_model.appendRow(row);
        drain();
        m_view->viewport()->repaint();
    }

    void prepareScroll(int count) override
    {
        growTo(count);
        rewindIfNearEnd(*m_view, CatalogItemList::loadMoreDistance);
    }

    void scrollOnePage() override
    {
        scrollPage(*m_view);
        drain();
    }

private:
    void growTo(int count)
    {
        if (m_model.rowCount() > count)
            m_model.removeRows(count, m_model.rowCount() - count);
        while (m_model.rowCount() < count)
            append();
        drain();
    }

    // Declared before the window, so the model outlives the view that the window deletes.
    QStandardItemModel m_model;
    QWidget m_window;
    QListView *m_view;
};

// The three lists run in parallel: index i in each belongs to pair i.
struct Figures
{
    std::vector<double> program, bare, ratios;
};

// Pairs of one step on both sides, each pair in swapped order.
Figures measure(Side &program, Side &bare, int pairs, const std::function<void(Side &)> &prepare,
    const std::function<void(Side &)> &step)
{
    Figures f;
    for (int i = 0; i < pairs; ++i) {
        // Both sides are prepared before either is timed, so no preparation falls between the two
        // measurements of a pair.
        prepare(program);
        prepare(bare);
        double p = 0, b = 0;
        // Even pairs time the bare list first and odd ones the program, so neither side gains from
        // always coming second.
        if (i % 2) {
            p = microseconds([&] { step(program); });
            b = microseconds([&] { step(bare); });
        } else {
            b = microseconds([&] { step(bare); });
            p = microseconds([&] { step(program); });
        }
        f.program.push_back(p);
        f.bare.push_back(b);
        f.ratios.push_back(p / b);
    }
    return f;
}

// The printed ratio need not be the quotient of the two medians. Pairs of 100/100, 200/50 and
// 300/200 have ratios 1, 4 and 1.5, so 1.50 is printed, while the medians 200 and 100 would give
// 2.
void report(const char *name, const Figures &f)
{
    std::printf("%-26s program median %8.0f us; bare list median %8.0f us; ratio %.2f "
                "(median of the pairs' ratios; goal: within 3x)\n",
        name, median(f.program), median(f.bare), median(f.ratios));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without an argument 21 pairs are run. Text that is not a number reads as 0 and is raised to
    // 1, so median() has a sample to work on.
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    ThemeController theme(ThemeMode::Light, [] { return false; });

    ProgramSide program;
    // The bare cells are the program's cards.
    const int gridWidth = program.list().viewport()->width() - 2 * CatalogItemList::sideSpace;
    const int columns = CatalogItemList::columnsForWidth(gridWidth);
    // Gaps lie only between columns, hence columns - 1. A grid 1360 wide with 4 columns and a
    // spacing of 16 would give (1360 - 48) / 4 = 328; pixels left over by the division are
    // dropped.
    const int cellWidth = (gridWidth - CatalogItemList::spacing * (columns - 1)) / columns;
    const QSize cell(cellWidth, qRound(cellWidth / CatalogItemList::aspectRatio));
    BareSide bare(cell);

    const auto append = [](Side &side) { side.append(); };
    const auto at = [](int count) { return [count](Side &side) { side.prepareAppend(count); }; };
    // The figures are thrown away; these pairs take first-time costs, such as loading fonts, out
    // of the samples that count.
    measure(program, bare, 3, at(200), append); // warm-up
    const Figures append200 = measure(program, bare, pairs, at(200), append);
    // After each sample the program holds 2,020 families, so the next preparation reloads the list
    // from its first batch. That makes the untimed part of this step much longer than the timed
    // one.
    const Figures append2000 = measure(program, bare, pairs, at(2000), append);
    const Figures scroll = measure(program, bare, pairs,
        [](Side &side) { side.prepareScroll(2000); }, [](Side &side) { side.scrollOnePage(); });

    std::printf("catalogue grid %dx%d, %d columns of %dx%d cards, %d interleaved pairs per step\n",
        windowWidth, windowHeight, columns, cell.width(), cell.height(), pairs);
    report("append 20 at 200 shown:", append200);
    report("append 20 at 2,000 shown:", append2000);
    report("scroll one viewport:", scroll);
    // Shows how the program's append grows with the list's length: 1.00 means that ten times as
    // many families make no difference.
    std::printf("program append at 2,000 / at 200: %.2f (goal: at most 1.5)\n",
        median(append2000.program) / median(append200.program));
    return 0;
}
