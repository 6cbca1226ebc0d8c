/*
 * Shows the organisation's supplier documents one page at a time, with a stack of cursors as the
 * record of where the reader is. A change of session resets the stack, goNext pushes a cursor and
 * goBack pops one; while signed in, each of these ends in watchTopPage, which subscribes to the
 * provider for the cursor on top. Values from that subscription go through showPage, which chooses
 * between cards, state view and failure banner and sets the buttons. reloadPage only invalidates
 * the same provider, so its outcome returns by the same path.
 */
#include "features/catalog/presentation/supplier_documents_screen.h"

#include "core/auth/auth_providers.h"
#include "core/state/consumer.h"
#include "core/theme/color_scheme.h"
#include "core/widgets/content_width.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/data/supplier_documents_providers.h"
#include "features/catalog/presentation/supplier_catalog_preview_screen.h"
#include "features/catalog/presentation/supplier_drawing_card.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

#include <tuple>

namespace lapidor {

namespace {

using SessionFacts = std::tuple<bool, std::optional<QString>, std::optional<QString>>;

// A missing id and an empty one count alike, so a session whose tenant id is "" is shown as signed
// out.
bool idPresent(const std::optional<QString> &id)
{
    return id && !id->isEmpty();
}

} // namespace

// The widgets come first and the session subscription last, because its callback reaches m_body,
// m_scroll, the page buttons and the page number, which must exist by then.
SupplierDocumentsScreen::SupplierDocumentsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_body(new QStackedWidget(this))
    , m_state(new StateView)
    , m_reloadFailed(new ReloadFailureBanner(this))
    , m_list(new QStackedWidget)
    , m_cardsBox(new QWidget)
    , m_cards(new QVBoxLayout(m_cardsBox))
{
    setObjectName(QStringLiteral("supplier-documents-screen"));
    auto *header = new PageHeader(QStringLiteral("Документы поставщика"), true, this);
    connect(header, &PageHeader::backRequested, this, &QWidget::close);

    auto *signedOut = new ThemedLabel(
        QStringLiteral("Войдите в организацию"), &ColorScheme::onSurfaceVariant, 16, nullptr);
    signedOut->setObjectName(QStringLiteral("supplier-documents-signed-out"));
    // Added first, this page has index 0, the number applySession uses to show it.
    m_body->addWidget(centred(signedOut, m_body));

    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(16, 8, 16, 24);
    list->setSpacing(12);
    auto *intro = new ThemedLabel(
        QStringLiteral("Чертежи, загруженные в вашу организацию. Это справочные документы; "
                       "товары, цены и состав поставки оформляются отдельно."),
        &ColorScheme::onSurfaceVariant, 14, content);
    intro->setWordWrap(true);
    list->addWidget(intro);
    QPushButton *preview = textButton(QStringLiteral("Образцы и контакты завода Вессан"),
        QStringLiteral("supplier-documents-open-preview"), content);
    connect(preview, &QPushButton::clicked, this,
        [this] { openPageOver(this, new SupplierCatalogPreviewScreen(m_container)); });
    list->addWidget(preview, 0, Qt::AlignLeft);

    // m_list, m_state and m_cardsBox were created without a parent. They get their owners here:
    // m_list from setParent, the other two from being added to m_list.
    m_list->setParent(content);
    m_state->setObjectName(QStringLiteral("supplier-documents-state"));
    m_state->setMinimumHeight(240);
    connect(m_state, &StateView::retryRequested, this, &SupplierDocumentsScreen::reloadPage);
    m_list->addWidget(m_state);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(8);
    m_list->addWidget(m_cardsBox);
    list->addWidget(m_list);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    m_back = textButton(QStringLiteral("Назад"), QStringLiteral("supplier-documents-back"), content);
    m_pageNumber = new ThemedLabel(&ColorScheme::onSurface, content);
    m_pageNumber->setObjectName(QStringLiteral("supplier-documents-page"));
    m_next = textButton(QStringLiteral("Далее"), QStringLiteral("supplier-documents-next"), content);
    m_refresh = iconButton(QStringLiteral("refresh"), QStringLiteral("Обновить"),
        QStringLiteral("supplier-documents-refresh"), content);
    connect(m_back, &QPushButton::clicked, this, &SupplierDocumentsScreen::goBack);
    connect(m_next, &QPushButton::clicked, this, &SupplierDocumentsScreen::goNext);
    connect(m_refresh, &QToolButton::clicked, this, &SupplierDocumentsScreen::reloadPage);
    controls->addWidget(m_back);
    controls->addStretch();
    controls->addWidget(m_pageNumber);
    controls->addStretch();
    controls->addWidget(m_next);
    controls->addWidget(m_refresh);
    list->addLayout(controls);
    list->addStretch();

    m_scroll = pageScrollArea(contentColumn(content, ContentWidth::Text),
        QStringLiteral("supplier-documents-scroll"), m_body);
    m_body->addWidget(m_scroll);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    m_reloadFailed->setObjectName(QStringLiteral("supplier-documents-reload-failed"));
    m_reloadFailed->hide();
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this,
        &SupplierDocumentsScreen::reloadPage);
    column->addWidget(m_reloadFailed);
    column->addWidget(m_body, 1);

    // Only these three facts of the session matter here; any change of them starts afresh.
    observe(this, m_container, authProvider.select([](const AuthState &state) {
        // A session without a user yields no user id, so authenticated with a tenant "t1" but no
        // user still leads to the signed-out page.
        return SessionFacts { state.authenticated, state.tenantId,
            state.user ? std::optional<QString>(state.user->id) : std::nullopt };
    }),
        [this](const SessionFacts &facts) {
            const auto &[authenticated, tenantId, userId] = facts;
            applySession(authenticated && idPresent(tenantId) && idPresent(userId));
        });
}

SupplierDocumentsScreen::~SupplierDocumentsScreen() = default;

// Starts over from the first page whenever the session facts change. From here on m_cursors holds
// at least the first page's empty cursor, which the calls to last() in watchTopPage and reloadPage
// rely on.
void SupplierDocumentsScreen::applySession(bool signedIn)
{
    m_cursors = { std::nullopt };
    // Done before the signed-in check, so that after signing out no value of the former session's
    // page reaches showPage. The QPointer turns null with the deletion, which makes the second
    // delete in watchTopPage harmless.
    delete m_pageScope;
    if (!signedIn) {
        m_reloadFailed->hide();
        m_body->setCurrentIndex(0);
        return;
    }
    m_body->setCurrentWidget(m_scroll);
    watchTopPage();
}

// Opens the page whose cursor is last in m_cursors; callers change the stack first. The page
// number is the depth of the stack: with none, "a" and "b" on it the label reads "Страница 3" and
// back is enabled, while with one entry it reads "Страница 1" and back is disabled.
void SupplierDocumentsScreen::watchTopPage()
{
    // Dropping the previous page's subscription lets its value go, so coming back to it reads
    // it from the server again.
    delete m_pageScope;
    m_pageScope = new QObject(this);
    // The old page's cursor must not outlive the turn. Until the new page brings its own, goNext
    // finds none and returns, so a quick second click cannot push the same cursor twice.
    m_nextCursor.reset();
    // Tells showPage that nothing of this page has been shown yet, so it clears the previous
    // page's cards instead of keeping them.
    m_shown = false;
    m_back->setEnabled(m_cursors.size() > 1);
    m_pageNumber->setText(QStringLiteral("Страница ") + QString::number(m_cursors.size()));
    m_scroll->verticalScrollBar()->setValue(0);
    m_toTop = true;
    observe(m_pageScope, m_container, supplierDocumentsPageProvider(m_cursors.last()),
        [this](const AsyncValue<SupplierDocumentsPage> &page) { showPage(page); });
}

// Handles each state of the watched page: loading, failed or loaded. m_shown separates a first
// load, where there is nothing to keep, from a reload, where the cards and the next cursor stay in
// place until new ones arrive.
void SupplierDocumentsScreen::showPage(const AsyncValue<SupplierDocumentsPage> &page)
{
    // An error still carried along while a new load runs does not count as a failure; it is passed
    // on only once loading has ended.
    const bool failed = !page.isLoading() && page.hasError();
    const ListLoadView view { m_list, m_state, m_state, m_reloadFailed,
        QStringLiteral("Не удалось загрузить документы"), QString(),
        [this](const std::exception_ptr &error) {
            m_state->showError(
                QStringLiteral("Не удалось загрузить документы"), failureReason(error));
        } };
    // page.value() is read only in the branch where listLoadReady returns true.
    if (listLoadReady(
            view, page.isLoading(), failed ? page.error() : std::exception_ptr(), m_shown)) {
        m_shown = true;
        m_nextCursor = page.value().nextCursor;
        showCards(page.value().drawings);
        // An empty page is still a loaded one: m_shown is set and its next cursor kept, and only
        // the state view takes the place of the cards.
        if (page.value().drawings.isEmpty()) {
            m_state->showEmpty(QStringLiteral("Документы пока не загружены"), QString(),
                QStringLiteral("description"));
            m_list->setCurrentWidget(m_state);
        } else {
            m_list->setCurrentWidget(m_cardsBox);
        }
    } else if (!m_shown) {
        showCards({});
        m_nextCursor.reset();
    }
    // A failed reload keeps the page, and the way on from it.
    m_next->setEnabled(m_nextCursor.has_value() && !page.isLoading());
    // Next and refresh are both off during a load. Back depends on the stack's depth alone, so a
    // reader can leave a page that is slow to come.
    m_refresh->setEnabled(!page.isLoading());
    // Disabling the focused page button hands the focus on, and the scroll area follows the
    // focus down: the new page still opens at its top.
    if (m_toTop && !page.isLoading()) {
        // Cleared after one use, so a later refresh of the same page leaves the reader's scroll
        // position alone.
        m_toTop = false;
        m_scroll->verticalScrollBar()->setValue(0);
    }
}

void SupplierDocumentsScreen::showCards(const QList<SupplierDrawingPreview> &drawings)
{
    // Deleting a layout item does not delete the widget it manages, so both are deleted. takeAt(0)
    // returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const SupplierDrawingPreview &drawing : drawings)
        m_cards->addWidget(new SupplierDrawingCard(drawing, m_cardsBox));
}

// The guard keeps the first page's entry on the stack. With none and "a" on it, going back drops
// "a" and page 1 is read.
void SupplierDocumentsScreen::goBack()
{
    if (m_cursors.size() <= 1)
        return;
    m_cursors.removeLast();
    watchTopPage();
}

// The cursor has to be copied onto the stack before watchTopPage, which resets m_nextCursor. From
// page 1 with next cursor "a" the stack becomes none, "a", and the label shows page 2.
void SupplierDocumentsScreen::goNext()
{
    if (!m_nextCursor)
        return;
    m_cursors.append(*m_nextCursor);
    watchTopPage();
}

// Serves the refresh button and both retry signals. The key must be the one watchTopPage observes.
// Neither the stack nor m_shown nor m_toTop changes, so cards already shown stay during the
// reload.
void SupplierDocumentsScreen::reloadPage()
{
    m_container.invalidate(supplierDocumentsPageProvider(m_cursors.last()));
}

} // namespace lapidor
