#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "features/catalog/domain/catalog_item.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLineEdit;
class QListView;

namespace lapidor {

class BottomSheet;
class ProviderContainer;
class StateView;
class ThemedLabel;
template<typename T>
class FutureProvider;

namespace configurator {
class PickerItemModel;
class PickerPictures;
} // namespace configurator

// Which list the configurator's catalogue picker shows.
enum class PickerKind { model, fence, service };
QString pickerKindText(PickerKind kind); // "_PickerKind.model"
// The list of each kind: stela models, fence models, landscaping services.
const FutureProvider<QList<CatalogItem>> &pickerListProvider(PickerKind kind);

// What the picker shows, fixed while it is open.
struct CatalogPickerSettings
{
    PickerKind kind = PickerKind::model;
    QString title;
    bool asGrid = true;
    std::optional<QSet<QString>> groupFilter; // only items of these groups when set
};

// The stela model picker for a number of persons: single and exclusive models for one person,
// double ones for more.
CatalogPickerSettings stelaModelPickerSettings(int personCount);
CatalogPickerSettings fenceModelPickerSettings();
CatalogPickerSettings landscapingServicePickerSettings();

// The items whose name, else whose code, contains the trimmed query in any letter case; all
// items for a blank query.
QList<CatalogItem> filterPickerItems(const QList<CatalogItem> &items, const QString &query);
// The unit price as the picker shows it: whole BYN, halves away from zero ("1235 BYN").
QString pickerPriceText(const CatalogItem &item);

// The picker's body: a heading, a search field and the items as a grid of tiles or a list of
// rows, or a progress ring, the failure with "Повторить", "Пусто в каталоге" or "Ничего не
// найдено". Typing applies the query 250 ms after the last key (on the clock); Enter applies it
// at once; the clear button empties it at once. Clicking an item (or Enter on it) picks it.
//
// Object names: "picker-title", "picker-search", "picker-clear" (the clear action),
// "picker-items" (the view), "picker-state" (loading and failure), "picker-note" (the empty
// and nothing-found text).
class CatalogPickerSheet : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds searchDelay { 250 };
    static constexpr int gridColumns = 3;
    static constexpr int gridGap = 8;
    static constexpr double tileAspect = 0.62; // width to height

    CatalogPickerSheet(ProviderContainer &container, CatalogPickerSettings settings,
        QWidget *parent = nullptr);
    ~CatalogPickerSheet() override;

    enum class View { Loading, Error, Empty, NothingFound, Items };
    View view() const { return m_view; }
    QString query() const { return m_query; }
    // The items shown now, in order.
    QList<CatalogItem> shownItems() const;
    QLineEdit *searchField() const { return m_search; }
    QAction *clearAction() const { return m_clear; }
    QListView *itemView() const { return m_items; }
    StateView *stateView() const { return m_state; }

    // Makes text the query in force (cancels a pending one).
    void applyQuery(const QString &text);
    // Reloads the list shown.
    void retry();

    // Opens the picker over the anchor's window; a pick emits picked and closes it.
    static BottomSheet *open(
        QWidget *anchor, ProviderContainer &container, CatalogPickerSettings settings);
    // Opens the picker over the anchor's window and waits: the item picked, or none when the
    // sheet was dismissed.
    static QCoro::Task<std::optional<CatalogItem>> pick(
        QWidget *anchor, ProviderContainer &container, CatalogPickerSettings settings);

    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void picked(const lapidor::CatalogItem &item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showList(const AsyncValue<QList<CatalogItem>> &list);
    void refresh();
    void onTextEdited();
    void pickRow(int row);
    void fitHeight();
    void fitGrid();

    ProviderContainer &m_container;
    CatalogPickerSettings m_settings;
    std::shared_ptr<Clock> m_clock;
    TimerHandle m_searchTimer;
    QString m_query;
    View m_view = View::Loading;
    std::optional<QList<CatalogItem>> m_inGroups; // the list after the group filter
    ThemedLabel *m_title;
    QLineEdit *m_search;
    QAction *m_clear;
    StateView *m_state;
    ThemedLabel *m_note;
    QListView *m_items;
    configurator::PickerItemModel *m_model;
    configurator::PickerPictures *m_pictures;
    int m_fitHeight = 0;
    bool m_done = false;
};

// Person-count question the screen asks before a single model reduces the persons to
// newCount: true to go on.
using ConfirmPersonReduce = std::function<QCoro::Task<bool>(int newCount)>;

// Whether picking the item asks to reduce the persons to one first: a stela model whose group is
// not a double one while there are several persons.
bool pickReducesPersons(PickerKind kind, const CatalogItem &item, int personCount);

// Picks a stela model (kind model) or a fence model (kind fence) for the design: opens the
// picker with the settings for personCount and waits. A single model picked while there are
// several persons asks confirmReduce(1) first; declined, or the anchor gone meanwhile, gives
// none. The caller applies the item.
QCoro::Task<std::optional<CatalogItem>> pickModel(QPointer<QWidget> anchor,
    ProviderContainer &container, PickerKind kind, int personCount,
    ConfirmPersonReduce confirmReduce);

} // namespace lapidor
