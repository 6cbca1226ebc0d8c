#pragma once

#include "core/state/async_value.h"
#include "features/templates/domain/epitaph_records.h"

#include <QList>
#include <QWidget>

class QStackedWidget;
class QToolButton;
class QPushButton;

namespace lapidor {

class Chip;
class EpitaphCard;
class EpitaphPage;
class HorizontalStrip;
class LazyColumn;
class PageHeader;
class ProgressRing;
class ProviderContainer;
class S;
class ReloadFailureBanner;
class StateView;
class ThemedLabel;

// The epitaph library ("/epitaph"): category chips over the epitaphs of the interface
// language; a card opens the epitaph's page, and both copy its text. Its texts follow the
// interface language; the chosen category belongs to epitaphCategoryProvider and outlives
// the screen.
//
// Object names: "epitaph-screen", "epitaph-refresh", "epitaph-categories-loading",
// "epitaph-categories-error" with "epitaph-categories-error-text" and
// "epitaph-categories-retry", "epitaph-chip-all", "epitaph-chip" (one per category),
// "epitaph-list", "epitaph-state".
class EpitaphScreen : public QWidget
{
    Q_OBJECT

public:
    explicit EpitaphScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~EpitaphScreen() override;

    PageHeader *header() const { return m_header; }
    StateView *stateView() const { return m_state; }
    LazyColumn *list() const { return m_list; }
    // "Все" first, then one chip per category, as shown now; empty while the bar is not loaded.
    QList<Chip *> chips() const { return m_chips; }
    // The cards made so far, in list order.
    QList<EpitaphCard *> cards() const;
    bool showsList() const;
    // The bar's failure text; empty while it shows none.
    QString categoriesErrorText() const;
    // The page open over the library, or null.
    EpitaphPage *openPage() const;

private:
    const S &texts() const;
    void applyTexts();
    void refresh();
    void showCategories(const AsyncValue<QList<Json>> &value);
    void syncChips();
    void showEpitaphs(const AsyncValue<EpitaphListResult> &value);
    void openEpitaph(const Json &epitaph);
    void copyEpitaph(const QString &text);

    ProviderContainer &m_container;
    PageHeader *m_header;
    QToolButton *m_refresh;
    QStackedWidget *m_bar;
    QWidget *m_barLoadingRow;
    ProgressRing *m_barLoading;
    QWidget *m_barError;
    ThemedLabel *m_barErrorText;
    QPushButton *m_barRetry;
    HorizontalStrip *m_strip;
    QList<Chip *> m_chips;
    QList<std::optional<QString>> m_chipCategories;
    QStackedWidget *m_body;
    StateView *m_state;
    ReloadFailureBanner *m_reloadFailed;
    LazyColumn *m_list;
    // A list (or its empty view) is on screen: a reload keeps it.
    bool m_listShown = false;
};

} // namespace lapidor
