#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "features/catalog/domain/catalog_filters.h"
#include "features/catalog/domain/catalog_view_mode.h"
#include "features/catalog/presentation/catalog_load_more.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace lapidor {

class BusyButton;
class CatalogItemCard;
class CatalogListHeader;
class CatalogListTile;
class ProviderContainer;

// The item list of the catalogue: the paged families of catalogLoadMoreProvider as a grid of
// cards or as list rows, under the active filter chips and the found count, with a footer
// that loads 20 more. One scroll area lays everything out by hand and keeps widgets only for
// the rows in view (plus one row either side), reusing them as the list scrolls, so its cost
// does not grow with the number of families shown.
//
// Its scrolling steps: scrolling within 300 px of the end loads more when more pages exist and
// nothing loads; one load-more runs at a time, a failed one says so in a snack bar; the offset
// is remembered in catalogScrollOffsetProvider at most once per 200 ms and once more when the
// list goes away, and the list starts at the remembered offset. F5 reloads the list and the
// catalogue summary.
class CatalogItemList : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int sideSpace = 16;
    static constexpr int spacing = 12;
    static constexpr double aspectRatio = 0.7; // width to height
    static constexpr int loadMoreDistance = 300;
    static constexpr Milliseconds persistInterval { 200 };

    // 4 above 1024, 3 above 600, else 2; gridWidth is inside the side space.
    static int columnsForWidth(int gridWidth);

    explicit CatalogItemList(ProviderContainer &container, QWidget *parent = nullptr);
    ~CatalogItemList() override;

    // After a change of the filters or of the category: forgets the offset waiting to be
    // stored, stores 0 and returns to the top after the current event. The list reloads by
    // itself through catalogLoadMoreProvider.
    void resetScrollAndReload();
    // The footer's action: loads the next batch unless one is loading.
    QCoro::Task<void> runLoadMore();
    // Pull to refresh.
    void refresh();

    enum class View { Loading, Error, Empty, Items };
    View view() const { return m_view; }
    int columnCount() const { return m_columns; }
    // The cards and rows on screen now, in item order.
    QList<CatalogItemCard *> visibleCards() const;
    QList<CatalogListTile *> visibleRows() const;
    // Card and row widgets made so far (shown or kept for reuse).
    int widgetCount() const;
    CatalogListHeader *header() const { return m_header; }
    BusyButton *footerButton() const { return m_more; }
    QString footerText() const;
    QString errorText() const;
    QPushButton *retryButton() const { return m_retry; }
    bool isLoadingMore() const { return m_loadingMore; }

Q_SIGNALS:
    void itemOpened(const QString &itemId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Geometry
    {
        int headerHeight = 0;
        int gridTop = 0;
        int cellWidth = 0;
        int cellHeight = 0;
        int rowStride = 0;
        int rows = 0;
        int contentHeight = 0;
    };

    void showValue(const AsyncValue<CatalogLoadMoreState> &value);
    void relayout();
    void placeChildren();
    Geometry measure() const;
    QRect itemRect(const Geometry &g, int index) const;
    void realise(const Geometry &g);
    CatalogItemCard *takeCard();
    CatalogListTile *takeRow();
    QList<QWidget *> focusOrder() const;
    void ensureIndexVisible(int index);
    void focusChanged(QWidget *now);

    void onScroll();
    void persistScrollOffsetThrottled(double offset);
    void flushScrollOffset();
    void openPreview(const CatalogItem &item);

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    View m_view = View::Loading;
    std::optional<CatalogLoadMoreState> m_state;
    CatalogViewMode m_mode = CatalogViewMode::grid;
    int m_columns = 2;
    bool m_placing = false;

    double m_initialOffset = 0.0;
    bool m_initialOffsetApplied = false;
    bool m_loadingMore = false;
    TimerHandle m_persistTimer;
    std::optional<double> m_pendingOffset;

    CatalogListHeader *m_header;
    QWidget *m_footer;
    BusyButton *m_more;
    QLabel *m_shown;
    QWidget *m_empty;
    QWidget *m_error;
    QLabel *m_errorLabel;
    QPushButton *m_retry;

    QHash<int, CatalogItemCard *> m_cards; // by item index
    QHash<int, CatalogListTile *> m_rows;
    QList<CatalogItemCard *> m_spareCards;
    QList<CatalogListTile *> m_spareRows;
};

} // namespace lapidor
