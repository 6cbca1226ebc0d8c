/*
 * Runs the epitaph library: a bar of category chips above a lazily built list of cards, with a
 * page opened over both. Observers on the providers call showCategories(), syncChips() and
 * showEpitaphs() to bring the widgets up to date, while clicks go the other way and select a
 * category or invalidate a provider. The bar and the list load and fail separately, each with its
 * own retry. m_chips and m_chipCategories are parallel lists that must change together, and
 * m_listShown tells a first load from a reload.
 */
#include "features/templates/presentation/epitaph_screen.h"

#include "core/async/clock.h"
#include "core/platform/clipboard_service_provider.h"
#include "core/providers/locale_provider.h"
#include "core/state/consumer.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/chip.h"
#include "core/widgets/content_width.h"
#include "core/widgets/horizontal_strip.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/templates/data/epitaph_providers.h"
#include "features/templates/presentation/epitaph_card.h"
#include "features/templates/presentation/epitaph_page.h"
#include "features/templates/presentation/epitaph_texts.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

// Members are initialised in the order the class declares them, so m_header, m_bar,
// m_barLoadingRow, m_barError and m_body must stay declared before the widgets that take them as
// parents. The observers come last, because their callbacks use the finished widgets.
EpitaphScreen::EpitaphScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_header(new PageHeader(QString(), false, this))
    , m_refresh(iconButton(
          QStringLiteral("refresh"), QString(), QStringLiteral("epitaph-refresh"), m_header))
    , m_bar(new QStackedWidget(this))
    , m_barLoadingRow(new QWidget(m_bar))
    , m_barLoading(new ProgressRing(m_barLoadingRow))
    , m_barError(new QWidget(m_bar))
    , m_barErrorText(new ThemedLabel(QString(), &ColorScheme::error, 14, m_barError))
    , m_barRetry(textButton(QString(), QStringLiteral("epitaph-categories-retry"), m_barError))
    , m_strip(new HorizontalStrip(32, 8, m_bar))
    , m_body(new QStackedWidget(this))
    , m_state(new StateView(m_body))
    , m_reloadFailed(new ReloadFailureBanner(this))
    , m_list(new LazyColumn(m_body))
{
    setObjectName(QStringLiteral("epitaph-screen"));
    m_header->addAction(m_refresh);
    connect(m_refresh, &QToolButton::clicked, this, [this] { refresh(); });

    // The category bar: loading, failure with its own retry, or the chips.
    m_barLoading->setObjectName(QStringLiteral("epitaph-categories-loading"));
    auto *loadingLayout = new QHBoxLayout(m_barLoadingRow);
    loadingLayout->setContentsMargins(0, 6, 0, 6);
    loadingLayout->addWidget(m_barLoading, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_bar->addWidget(m_barLoadingRow);
    m_barError->setObjectName(QStringLiteral("epitaph-categories-error"));
    m_barErrorText->setObjectName(QStringLiteral("epitaph-categories-error-text"));
    // Plain text keeps angle brackets in an error message from being read as markup.
    m_barErrorText->setTextFormat(Qt::PlainText);
    m_barErrorText->setWordWrap(true);
    auto *errorRow = new QHBoxLayout(m_barError);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(8);
    errorRow->addWidget(m_barErrorText, 1);
    errorRow->addWidget(m_barRetry, 0, Qt::AlignVCenter);
    // Reloads the categories alone; a list that loaded well is left as it is.
    connect(m_barRetry, &QPushButton::clicked, this,
        [this] { m_container.invalidate(epitaphCategoriesProvider); });
    m_bar->addWidget(m_barError);
    m_bar->addWidget(m_strip);
    // The bar is as high as what it shows, not as its highest page.
    m_bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // A stacked widget's size hint takes in its hidden pages too, unless their policy is Ignored.
    // With, say, a hidden error row of 60 pixels and a current strip of 32, the error row counts
    // as 0 and the bar asks for 32.
    connect(m_bar, &QStackedWidget::currentChanged, this, [this] {
        for (int i = 0; i < m_bar->count(); ++i) {
            m_bar->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                i == m_bar->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        }
        m_bar->adjustSize();
    });

    auto *top = new QWidget(this);
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(16, 4, 16, 8);
    topColumn->addWidget(m_bar);

    m_state->setObjectName(QStringLiteral("epitaph-state"));
    connect(m_state, &StateView::retryRequested, this,
        [this] { m_container.invalidate(epitaphListProvider); });
    m_state->retryButton()->setIcon(materialIcon(QStringLiteral("refresh"), 18));
    m_body->addWidget(m_state);
    m_list->setObjectName(QStringLiteral("epitaph-list"));
    m_body->addWidget(m_list);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(contentColumn(top, ContentWidth::Text, this));
    m_reloadFailed->setObjectName(QStringLiteral("epitaph-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this,
        [this] { m_container.invalidate(epitaphListProvider); });
    column->addWidget(m_reloadFailed);
    column->addWidget(m_body, 1);

    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works while the focus is in this screen or one of its children, not across the whole
    // window.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] { refresh(); });

    // The header and buttons were built without words and get them here; later language changes
    // arrive through the sProvider observer.
    applyTexts();
    observe(
        this, m_container, sProvider, [this](const S *) { applyTexts(); }, false);
    observe(this, m_container, epitaphCategoriesProvider,
        [this](const AsyncValue<QList<Json>> &value) { showCategories(value); });
    // The value passed in is ignored: syncChips() reads the provider itself, so the click handler
    // and showCategories() can call it as well.
    observe(this, m_container, epitaphCategoryProvider,
        [this](const std::optional<QString> &) { syncChips(); });
    observe(this, m_container, epitaphListProvider,
        [this](const AsyncValue<EpitaphListResult> &value) { showEpitaphs(value); });
}

EpitaphScreen::~EpitaphScreen() = default;

const S &EpitaphScreen::texts() const
{
    return *m_container.read(sProvider);
}

void EpitaphScreen::applyTexts()
{
    const S &s = texts();
    m_header->setTitle(epitaphtexts::title(s));
    m_refresh->setToolTip(s.refresh());
    m_refresh->setAccessibleName(s.refresh());
    m_barRetry->setText(epitaphtexts::retry(s));
    m_state->retryButton()->setText(epitaphtexts::retry(s));
    // Only the first chip has a translated label, as showCategories() always adds "all" first; the
    // others carry names from the data. Before the first load there is no chip to relabel.
    if (!m_chips.isEmpty())
        m_chips.first()->setText(epitaphtexts::all(s));
}

// Invalidates the categories along with the list, because the chips show counts that could
// otherwise lag behind it.
void EpitaphScreen::refresh()
{
    m_container.invalidate(epitaphListProvider);
    m_container.invalidate(epitaphCategoriesProvider);
}

// Loading is tested before error and value, so the ring shows for as long as the value counts as
// loading. The chips themselves are rebuilt only when a value has arrived.
void EpitaphScreen::showCategories(const AsyncValue<QList<Json>> &value)
{
    if (value.isLoading()) {
        m_bar->setCurrentWidget(m_barLoadingRow);
        return;
    }
    if (value.hasError()) {
        m_barErrorText->setText(epitaphtexts::errorText(
            texts(), value.error(), epitaphtexts::categoriesTenantMissing(texts())));
        m_bar->setCurrentWidget(m_barError);
        return;
    }
    m_strip->clear();
    m_chips.clear();
    m_chipCategories.clear();
    // A category of std::nullopt marks the "all" chip. It differs from an empty string, so a
    // category with an empty name would still get a chip and a choice of its own.
    auto addChip = [this](const QString &label, std::optional<QString> category) {
        auto *chip = new Chip(label, Chip::Kind::Choice);
        chip->setObjectName(
            category ? QStringLiteral("epitaph-chip") : QStringLiteral("epitaph-chip-all"));
        m_strip->addItem(chip);
        m_chips.append(chip);
        m_chipCategories.append(category);
        connect(chip, &Chip::clicked, this, [this, category] {
            m_container.read(epitaphCategoryProvider.notifier())->select(category);
            // Choosing the chosen chip again keeps it chosen.
            syncChips();
        });
    };
    addChip(epitaphtexts::all(texts()), std::nullopt);
    for (const Json &category : value.value()) {
        const QString name = epitaphCategoryName(category);
        // A category "Peace" with 12 epitaphs is labelled "Peace (12)", but the bare name is what
        // gets selected and compared, so a changed count does not lose the choice.
        addChip(name + QStringLiteral(" (") + QString::number(epitaphCategoryCount(category))
                + QLatin1Char(')'),
            name);
    }
    // The choice lives in the provider and not in the chips, so new chips have to be marked again.
    syncChips();
    m_bar->setCurrentWidget(m_strip);
}

// Checks the chip whose category equals the selected one: with "Peace" selected and the categories
// nullopt, "Peace", "Love", only the second is checked. If the selected category is no longer
// among them, no chip is. The scroll is posted to the event loop with the chip as its context, so
// it is dropped if the chip is destroyed first.
void EpitaphScreen::syncChips()
{
    const std::optional<QString> selected = m_container.read(epitaphCategoryProvider);
    for (int i = 0; i < m_chips.size(); ++i) {
        const bool chosen = m_chipCategories[i] == selected;
        m_chips[i]->setChecked(chosen);
        // A category chosen on an earlier visit may lie beyond the bar's visible part.
        if (chosen) {
            // Once the bar is laid out.
            QTimer::singleShot(0, m_chips[i],
                [strip = m_strip, chip = m_chips[i]] { strip->ensureWidgetVisible(chip); });
        }
    }
}

void EpitaphScreen::showEpitaphs(const AsyncValue<EpitaphListResult> &value)
{
    const S &s = texts();
    // The interface's error prefix ("Ошибка: ") is the banner's title.
    QString failure = s.errorText(QString());
    // Only a trailing colon and space are cut: "Ошибка: " becomes "Ошибка", and a prefix without
    // them stays whole.
    if (failure.endsWith(QStringLiteral(": ")))
        failure.chop(2);
    const ListLoadView view { m_body, m_state, m_state, m_reloadFailed, failure, QString(),
        [this, &s](const std::exception_ptr &error) {
            m_state->showError(
                epitaphtexts::errorText(s, error, epitaphtexts::listTenantMissing(s)));
        } };
    // The error is read only once loading is over; otherwise an empty exception_ptr is passed,
    // meaning no failure.
    const bool failed = !value.isLoading() && value.hasError();
    // value.value() may be read only past this check, when there is a result to show.
    if (!listLoadReady(
            view, value.isLoading(), failed ? value.error() : std::exception_ptr(), m_listShown))
        return;
    // Set before the test for an empty result, since the empty view counts as shown content too.
    m_listShown = true;
    const QList<Json> items = value.value().items;
    if (items.isEmpty()) {
        m_state->showEmpty(
            epitaphtexts::emptyTitle(s), epitaphtexts::emptyText(s), QStringLiteral("menu_book"));
        m_body->setCurrentWidget(m_state);
        return;
    }
    // The column calls the builder later, as cards are needed. It therefore holds the items by
    // value and the screen through a QPointer, which turns null when the screen is destroyed.
    QPointer<EpitaphScreen> self(this);
    const S *shownTexts = &s;
    m_list->setContent(nullptr, int(items.size()), [items, self, shownTexts](int index) {
        auto *card = new EpitaphCard(*shownTexts, items[index]);
        if (self) {
            // With the screen as context the connection ends with it, so self is valid whenever
            // the lambda runs.
            connect(card, &EpitaphCard::openRequested, self,
                [self](const Json &epitaph) { self->openEpitaph(epitaph); });
            connect(card, &EpitaphCard::copyRequested, self,
                [self](const QString &text) { self->copyEpitaph(text); });
        }
        return card;
    });
    m_body->setCurrentWidget(m_list);
}

// The page is made without a parent and handed to openPageOver() together with the screen it
// covers. Its copy requests take the same path as those of the cards.
void EpitaphScreen::openEpitaph(const Json &epitaph)
{
    auto *page = new EpitaphPage(texts(), epitaph);
    connect(page, &EpitaphPage::copyRequested, this,
        [this](const QString &text) { copyEpitaph(text); });
    openPageOver(this, page);
}

// Serves the cards and the open page alike; the result of setText() decides which message appears.
void EpitaphScreen::copyEpitaph(const QString &text)
{
    const S &s = texts();
    const bool copied = m_container.read(clipboardServiceProvider)->setText(text);
    // A refused copy is said as such: the user would paste something else otherwise.
    SnackBar::show(window(), copied ? epitaphtexts::copied(s) : epitaphtexts::copyFailed(s),
        *m_container.read(clockProvider));
}

QList<EpitaphCard *> EpitaphScreen::cards() const
{
    // Finds only cards that have been built, so the count can be below the number of epitaphs.
    return m_list->findChildren<EpitaphCard *>();
}

bool EpitaphScreen::showsList() const
{
    return m_body->currentWidget() == m_list;
}

QString EpitaphScreen::categoriesErrorText() const
{
    // The label keeps its last message after the bar moves on, so the current page decides, not
    // the text.
    return m_bar->currentWidget() == m_barError ? m_barErrorText->text() : QString();
}

EpitaphPage *EpitaphScreen::openPage() const
{
    // Looks at direct children only, which relies on an open page being parented to the screen
    // itself.
    return findChild<EpitaphPage *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace lapidor
