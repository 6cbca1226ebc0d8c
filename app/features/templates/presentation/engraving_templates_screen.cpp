/*
 * Shows the template library with a search field, category chips and a button for adding a
 * template. The field and the chips write to templateFiltersProvider, while the templates arrive
 * from templatesProvider in showTemplates(). That method leads to one page of the stacked m_body:
 * the load state, the empty page, the list or the grid. The last loaded templates stay in
 * m_templates, so a change of width can lay them out again without a new load.
 */
#include "features/templates/presentation/engraving_templates_screen.h"

#include "core/network/path_encoding.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/widgets/chip.h"
#include "core/widgets/content_width.h"
#include "core/widgets/debounced_search.h"
#include "core/widgets/horizontal_strip.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/page_header.h"
#include "core/widgets/paged_results.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/templates/data/template_providers.h"
#include "features/templates/presentation/template_card.h"
#include "features/templates/presentation/template_grid.h"
#include "features/templates/presentation/template_screen_texts.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Margin and height also go into floatingButtonRoom(), so the space left under the last card or
// tile follows the button's size.
constexpr int fabMargin = 16;
constexpr int fabHeight = 56;
const QString createLocation = QStringLiteral("/templates/create");

} // namespace

EngravingTemplatesScreen::EngravingTemplatesScreen(
    ProviderContainer &container, AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_clock(container.read(clockProvider))
    , m_body(new QStackedWidget(this))
    , m_state(new StateView(m_body))
    , m_reloadFailed(new ReloadFailureBanner(this))
    , m_empty(new QWidget(m_body))
    , m_list(new LazyColumn(m_body))
    , m_grid(new TemplateGrid(m_body))
{
    setObjectName(QStringLiteral("templates-screen"));

    auto *header = new PageHeader(templatetexts::libraryTitle, false, this);
    auto *refreshButton = iconButton(QStringLiteral("refresh"), QStringLiteral("Обновить"),
        QStringLiteral("templates-refresh"), header);
    header->addAction(refreshButton);
    connect(refreshButton, &QToolButton::clicked, this, [this] { refresh(); });

    auto *top = new QWidget(this);
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(16, 4, 16, 4);
    topColumn->setSpacing(8);
    m_searchBox = new DebouncedSearch(
        templatetexts::searchHint, QStringLiteral("Очистить поиск"),
        QStringLiteral("templates-search"), m_clock, searchDelay,
        [this](const QString &text) {
            // An empty field is stored as no search, not as an empty one: showEmpty() takes any
            // search that is set for a narrowed list.
            m_container.read(templateFiltersProvider.notifier())
                ->setSearch(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
        },
        top);
    m_search = m_searchBox->field();
    topColumn->addWidget(m_search);
    // Called after the search field is added, since the chips are appended to the same layout and
    // belong below it.
    buildChips(top);

    m_state->setObjectName(QStringLiteral("templates-state"));
    connect(m_state, &StateView::retryRequested, this, [this] { refresh(); });
    // The first page added to a QStackedWidget becomes the current one, so the screen starts on
    // the load state.
    m_body->addWidget(m_state);

    m_empty->setObjectName(QStringLiteral("templates-empty"));
    // Both icons sit in the column, and showEmpty() makes just one of them visible.
    m_emptyIcon = new MutedIcon(QStringLiteral("text_fields"), 64, m_empty);
    m_emptySearchIcon = new MutedIcon(QStringLiteral("search_off"), 64, m_empty);
    m_emptyText = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 16, m_empty);
    m_emptyText->setObjectName(QStringLiteral("templates-empty-text"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyReset = iconTextButton(templatetexts::resetFilter, QStringLiteral("filter_alt_off"),
        QStringLiteral("templates-empty-reset"), QStringLiteral("outlined"), m_empty);
    m_emptyAdd = iconTextButton(templatetexts::addTemplate, QStringLiteral("add"),
        QStringLiteral("templates-empty-add"), QStringLiteral("filled"), m_empty);
    auto *emptyColumn = new QVBoxLayout;
    emptyColumn->setSpacing(12);
    emptyColumn->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_emptySearchIcon, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_emptyReset, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_emptyAdd, 0, Qt::AlignHCenter);
    auto *emptyOuter = new QVBoxLayout(m_empty);
    // The stretches of 1 and 2 place the content above the middle: of 300 spare pixels, 100 go
    // above it and 200 below.
    emptyOuter->addStretch(1);
    emptyOuter->addLayout(emptyColumn);
    emptyOuter->addStretch(2);
    connect(m_emptyReset, &QPushButton::clicked, this, [this] { resetFilters(); });
    connect(m_emptyAdd, &QPushButton::clicked, this, [this] { m_router.push(createLocation); });
    m_body->addWidget(m_empty);

    m_list->setObjectName(QStringLiteral("templates-list"));
    m_body->addWidget(m_list);
    m_grid->setObjectName(QStringLiteral("templates-grid"));
    m_body->addWidget(m_grid);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(contentColumn(top, ContentWidth::Text, this));
    m_reloadFailed->setObjectName(QStringLiteral("templates-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this, [this] { refresh(); });
    column->addWidget(m_reloadFailed);
    column->addWidget(m_body, 1);

    // The button is in no layout. It is created after the other children of the screen, so it lies
    // on top of them, and placeFloatingButton() has to position it.
    m_fab = iconTextButton(templatetexts::addTemplate, QStringLiteral("add"),
        QStringLiteral("templates-add"), QStringLiteral("tonal"), this);
    m_fab->setIconSize(QSize(24, 24));
    m_fab->setMinimumHeight(fabHeight);
    connect(m_fab, &QPushButton::clicked, this, [this] { m_router.push(createLocation); });

    // Pulling the list down, on the desktop.
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works while the focus is on the screen or on a widget inside it, the search field
    // included.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] { refresh(); });

    // A search survives leaving and coming back.
    m_search->setText(m_container.read(templateFiltersProvider).search.value_or(QString()));

    // Observing starts only now because the callbacks use the chips and the pages built above.
    observe(this, m_container, templateFiltersProvider,
        [this](const TemplateFilters &) { syncChips(); });
    observe(this, m_container, templatesProvider,
        [this](const AsyncValue<QList<EngravingTemplate>> &value) { showTemplates(value); });
    placeFloatingButton(m_fab, fabMargin);
}

EngravingTemplatesScreen::~EngravingTemplatesScreen()
{
    // The timer goes with the screen; the filter stays with its provider.
    m_searchBox->cancel();
    // Child widgets are deleted by QWidget's destructor, after this body has run. With its
    // connections to the screen cut, the field cannot call into a partly destroyed object.
    disconnect(m_search, nullptr, this, nullptr);
}

// Expects row to have a layout already. The chips are created in the order of
// allTemplateCategories, and syncChips() relies on that.
void EngravingTemplatesScreen::buildChips(QWidget *row)
{
    auto *strip = new HorizontalStrip(32, 8, row);
    m_all = new Chip(templatetexts::allChip, Chip::Kind::Choice);
    m_all->setObjectName(QStringLiteral("templates-chip-all"));
    strip->addItem(m_all);
    connect(m_all, &Chip::clicked, this, [this] {
        m_container.read(templateFiltersProvider.notifier())->setCategory(std::nullopt);
        // The checks are set again from the filter, so a click on the chip that was already chosen
        // also ends with the right state.
        syncChips();
    });
    for (const TemplateCategory category : allTemplateCategories) {
        auto *chip = new Chip(templateCategoryLabel(category), Chip::Kind::Choice);
        chip->setObjectName(QStringLiteral("templates-chip-") + templateCategoryName(category));
        chip->setIconName(templateCategoryIcon(category));
        strip->addItem(chip);
        // Position i here must stand for allTemplateCategories[i].
        m_categoryChips.append(chip);
        connect(chip, &Chip::clicked, this, [this, category] {
            // The chosen chip again shows every category.
            const bool chosen = m_container.read(templateFiltersProvider).category == category;
            // With flowers chosen, a click on flowers stores none and a click on frame stores
            // frame.
            m_container.read(templateFiltersProvider.notifier())
                ->setCategory(chosen ? std::nullopt : std::optional<TemplateCategory>(category));
            syncChips();
        });
    }
    row->layout()->addWidget(strip);
}

void EngravingTemplatesScreen::syncChips()
{
    const TemplateFilters filters = m_container.read(templateFiltersProvider);
    // No category means the "all" chip; an empty optional equals none of the categories, so the
    // other chips are then unchecked.
    m_all->setChecked(!filters.category.has_value());
    for (int i = 0; i < m_categoryChips.size(); ++i)
        m_categoryChips[i]->setChecked(filters.category == allTemplateCategories[size_t(i)]);
}

void EngravingTemplatesScreen::resetFilters()
{
    // The field and the filter are reset together; otherwise the old text would stay visible above
    // an unfiltered list.
    m_searchBox->reset();
    m_container.read(templateFiltersProvider.notifier())->reset();
    syncChips();
}

void EngravingTemplatesScreen::refresh()
{
    // Drops the loaded value so that the templates are fetched again. The filters live in another
    // provider and are kept.
    m_container.invalidate(templatesProvider);
}

bool EngravingTemplatesScreen::wantsGrid() const
{
    // Measures the body, not the window. The comparison is strict: a width of exactly gridMinWidth
    // still gives the list.
    return m_body->width() > gridMinWidth;
}

bool EngravingTemplatesScreen::showsGrid() const
{
    return m_body->currentWidget() == m_grid;
}

// Empty unless the grid is the current page; grid tiles that are not template cards are skipped.
QList<TemplateCard *> EngravingTemplatesScreen::cards() const
{
    QList<TemplateCard *> made;
    if (showsGrid()) {
        for (QWidget *tile : m_grid->tiles())
            if (auto *card = qobject_cast<TemplateCard *>(tile))
                made.append(card);
    }
    return made;
}

QList<TemplateListTile *> EngravingTemplatesScreen::tiles() const
{
    // Finds just the tiles that exist as widgets at this moment. The spacer row at the end is a
    // plain QWidget and is not counted.
    return m_body->currentWidget() == m_list ? m_list->findChildren<TemplateListTile *>()
                                             : QList<TemplateListTile *>();
}

QStringList EngravingTemplatesScreen::shownNames() const
{
    QStringList names;
    // The names come from m_templates and not from widgets, so rows without a widget are included.
    // The page is checked because m_templates keeps its last list while another page is shown.
    if (m_body->currentWidget() == m_list || showsGrid()) {
        for (const EngravingTemplate &shown : m_templates)
            names.append(shown.name);
    }
    return names;
}

QString EngravingTemplatesScreen::emptyText() const
{
    // The label keeps its text after the page changes, so it counts only while the empty page is
    // current.
    return m_body->currentWidget() == m_empty ? m_emptyText->text() : QString();
}

void EngravingTemplatesScreen::showTemplates(const AsyncValue<QList<EngravingTemplate>> &value)
{
    const ListLoadView view { m_body, m_state, m_state, m_reloadFailed,
        QStringLiteral("Ошибка загрузки"), QString(), [this](const std::exception_ptr &error) {
            m_state->showError(templateLoadFailureText(error));
        } };
    // A running load is not treated as failed, even if the value still carries an error; the error
    // is read only in the failed case.
    const bool failed = !value.isLoading() && value.hasError();
    // When the value is not ready this returns early, and m_templates keeps the last loaded list.
    if (!listLoadReady(
            view, value.isLoading(), failed ? value.error() : std::exception_ptr(), m_hasTemplates))
        return;
    m_templates = value.value();
    // Set once and kept, so later calls can tell listLoadReady that a load has succeeded before,
    // even one that gave no templates.
    m_hasTemplates = true;
    if (m_templates.isEmpty()) {
        showEmpty();
        return;
    }
    showContent();
}

void EngravingTemplatesScreen::showContent()
{
    // The builders below run by index and hold this copy, so their indexes stay valid when
    // m_templates is replaced by a later load.
    const QList<EngravingTemplate> shown = m_templates;
    const int count = int(shown.size());
    // Turns null when the screen is destroyed. A builder that runs after that still returns its
    // widget, just without the connection to open().
    QPointer<EngravingTemplatesScreen> self(this);
    // The container is not owned here and must outlive the grid's builder.
    ProviderContainer *container = &m_container;
    if (wantsGrid()) {
        m_grid->setContent(
            count,
            [container, shown, self](int index) -> QWidget * {
                auto *card = new TemplateCard(*container, shown[index]);
                if (self)
                    connect(card, &TemplateCard::openRequested, self,
                        [self](const QString &id) { self->open(id); });
                return card;
            },
            floatingButtonRoom(fabHeight, fabMargin));
        m_body->setCurrentWidget(m_grid);
        return;
    }
    // One more row at the end: room to scroll the last tile out from under the add button.
    m_list->setContent(nullptr, count + 1, [shown, self, count](int index) -> QWidget * {
        // Tested first because this index lies past the templates: with 12 of them there are 13
        // rows, 0 to 11 are tiles and 12 is the spacer.
        if (index == count) {
            auto *room = new QWidget;
            room->setFixedHeight(floatingButtonRoom(fabHeight, fabMargin));
            return room;
        }
        auto *tile = new TemplateListTile(shown[index]);
        if (self)
            connect(tile, &TemplateListTile::openRequested, self,
                [self](const QString &id) { self->open(id); });
        return tile;
    });
    m_body->setCurrentWidget(m_list);
}

void EngravingTemplatesScreen::showEmpty()
{
    const TemplateFilters filters = m_container.read(templateFiltersProvider);
    // An empty result under a category or a search offers to reset the filter; an empty library
    // without filters offers to add a template.
    const bool narrowed = filters.category.has_value() || filters.search.has_value();
    m_emptyText->setText(narrowed ? templatetexts::nothingFound : templatetexts::noTemplates);
    m_emptySearchIcon->setVisible(narrowed);
    m_emptyIcon->setVisible(!narrowed);
    m_emptyReset->setVisible(narrowed);
    m_emptyAdd->setVisible(!narrowed);
    m_body->setCurrentWidget(m_empty);
}

void EngravingTemplatesScreen::open(const QString &id)
{
    // Encoding keeps the id within one path segment: a slash inside it would otherwise split the
    // route.
    m_router.push(QStringLiteral("/templates/") + encodePathSegment(id));
}

void EngravingTemplatesScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout moves the button, so it is placed again on every resize.
    placeFloatingButton(m_fab, fabMargin);
    // Crossing the width between grid and list lays the same templates out the other way.
    if (m_hasTemplates && !m_templates.isEmpty()
        && (m_body->currentWidget() == m_grid) != wantsGrid()) {
        // While the list or grid is shown, a resize that stays on one side of gridMinWidth does
        // not get here, so the tiles are not rebuilt for each step of a drag.
        showContent();
    }
}

} // namespace lapidor
