#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "features/templates/domain/template_records.h"

#include <QList>
#include <QWidget>

#include <memory>

class QAction;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace lapidor {

class DebouncedSearch;

class AppRouter;
class Chip;
class LazyColumn;
class MutedIcon;
class ProviderContainer;
class ReloadFailureBanner;
class StateView;
class TemplateCard;
class TemplateGrid;
class TemplateListTile;
class ThemedLabel;

// The organisation's engraving templates ("/templates"): search after 400 ms of quiet, category
// chips, and the templates as a grid of cards on a wide page or a list of tiles on a narrow
// one. The filters belong to templateFiltersProvider and outlive the screen.
//
// Object names: "templates-screen", "templates-refresh", "templates-search" (clear action
// "templates-search-clear"), "templates-chip-all", "templates-chip-<category>",
// "templates-state", "templates-empty" with "templates-empty-text", "templates-empty-reset",
// "templates-empty-add"; "templates-list", "templates-grid", "templates-add".
class EngravingTemplatesScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds searchDelay { 400 };
    // Wider than this the templates show as a grid.
    static constexpr int gridMinWidth = 600;

    EngravingTemplatesScreen(
        ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
    ~EngravingTemplatesScreen() override;

    QLineEdit *searchField() const { return m_search; }
    StateView *stateView() const { return m_state; }
    bool showsGrid() const;
    // The cards or tiles made so far, in list order; the other kind is empty.
    QList<TemplateCard *> cards() const;
    QList<TemplateListTile *> tiles() const;
    // The names of the templates shown, in order (made or not yet).
    QStringList shownNames() const;
    // The empty view's text; empty while it is not shown.
    QString emptyText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildChips(QWidget *row);
    void syncChips();
    void resetFilters();
    void refresh();
    void showTemplates(const AsyncValue<QList<EngravingTemplate>> &value);
    void showContent();
    void showEmpty();
    void open(const QString &id);
    bool wantsGrid() const;

    ProviderContainer &m_container;
    AppRouter &m_router;
    std::shared_ptr<Clock> m_clock;
    QLineEdit *m_search;
    DebouncedSearch *m_searchBox;
    Chip *m_all = nullptr;
    QList<Chip *> m_categoryChips;
    QStackedWidget *m_body;
    StateView *m_state;
    ReloadFailureBanner *m_reloadFailed;
    QWidget *m_empty;
    MutedIcon *m_emptyIcon = nullptr;
    MutedIcon *m_emptySearchIcon = nullptr;
    ThemedLabel *m_emptyText;
    QPushButton *m_emptyReset;
    QPushButton *m_emptyAdd;
    LazyColumn *m_list;
    TemplateGrid *m_grid;
    QPushButton *m_fab;
    QList<EngravingTemplate> m_templates;
    bool m_hasTemplates = false;
};

} // namespace lapidor
