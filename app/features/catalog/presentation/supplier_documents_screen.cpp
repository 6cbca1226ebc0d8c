#include "features/catalog/presentation/supplier_documents_screen.h"

#include "core/auth/auth_providers.h"
#include "core/state/consumer.h"
#include "core/theme/color_scheme.h"
#include "core/widgets/content_width.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "core/widgets/user_error_text.h"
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

bool idPresent(const std::optional<QString> &id)
{
    return id && !id->isEmpty();
}

} // namespace

SupplierDocumentsScreen::SupplierDocumentsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_body(new QStackedWidget(this))
    , m_state(new StateView)
    , m_cardsBox(new QWidget)
    , m_cards(new QVBoxLayout(m_cardsBox))
{
    setObjectName(QStringLiteral("supplier-documents-screen"));
    auto *header = new PageHeader(QStringLiteral("Документы поставщика"), true, this);
    connect(header, &PageHeader::backRequested, this, &QWidget::close);

    auto *signedOut = new ThemedLabel(
        QStringLiteral("Войдите в организацию"), &ColorScheme::onSurfaceVariant, 16, nullptr);
    signedOut->setObjectName(QStringLiteral("supplier-documents-signed-out"));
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

    m_state->setParent(content);
    m_state->setObjectName(QStringLiteral("supplier-documents-state"));
    m_state->setMinimumHeight(240);
    connect(m_state, &StateView::retryRequested, this, &SupplierDocumentsScreen::reloadPage);
    list->addWidget(m_state);
    m_cardsBox->setParent(content);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(8);
    list->addWidget(m_cardsBox);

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
    column->addWidget(m_body, 1);

    // Only these three facts of the session matter here; any change of them starts afresh.
    observe(this, m_container, authProvider.select([](const AuthState &state) {
        return SessionFacts { state.authenticated, state.tenantId,
            state.user ? std::optional<QString>(state.user->id) : std::nullopt };
    }),
        [this](const SessionFacts &facts) {
            const auto &[authenticated, tenantId, userId] = facts;
            applySession(authenticated && idPresent(tenantId) && idPresent(userId));
        });
}

SupplierDocumentsScreen::~SupplierDocumentsScreen() = default;

void SupplierDocumentsScreen::applySession(bool signedIn)
{
    m_cursors = { std::nullopt };
    delete m_pageScope;
    if (!signedIn) {
        m_body->setCurrentIndex(0);
        return;
    }
    m_body->setCurrentWidget(m_scroll);
    watchTopPage();
}

void SupplierDocumentsScreen::watchTopPage()
{
    // Dropping the previous page's subscription lets its value go, so coming back to it reads
    // it from the server again.
    delete m_pageScope;
    m_pageScope = new QObject(this);
    m_nextCursor.reset();
    m_back->setEnabled(m_cursors.size() > 1);
    m_pageNumber->setText(QStringLiteral("Страница ") + QString::number(m_cursors.size()));
    m_scroll->verticalScrollBar()->setValue(0);
    m_toTop = true;
    observe(m_pageScope, m_container, supplierDocumentsPageProvider(m_cursors.last()),
        [this](const AsyncValue<SupplierDocumentsPage> &page) { showPage(page); });
}

void SupplierDocumentsScreen::showPage(const AsyncValue<SupplierDocumentsPage> &page)
{
    m_nextCursor.reset();
    if (page.isLoading()) {
        showCards({});
        m_state->showLoading(QString());
        m_state->setVisible(true);
    } else if (page.hasError()) {
        showCards({});
        m_state->showError(QStringLiteral("Не удалось загрузить документы"), failureReason(page.error()));
        m_state->setVisible(true);
    } else if (page.value().drawings.isEmpty()) {
        showCards({});
        m_state->showEmpty(QStringLiteral("Документы пока не загружены"), QString(),
            QStringLiteral("description"));
        m_state->setVisible(true);
    } else {
        m_state->setVisible(false);
        showCards(page.value().drawings);
        m_nextCursor = page.value().nextCursor;
    }
    m_next->setEnabled(m_nextCursor.has_value());
    m_refresh->setEnabled(!page.isLoading());
    // Disabling the focused page button hands the focus on, and the scroll area follows the
    // focus down: the new page still opens at its top.
    if (m_toTop && !page.isLoading()) {
        m_toTop = false;
        m_scroll->verticalScrollBar()->setValue(0);
    }
}

void SupplierDocumentsScreen::showCards(const QList<SupplierDrawingPreview> &drawings)
{
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const SupplierDrawingPreview &drawing : drawings)
        m_cards->addWidget(new SupplierDrawingCard(drawing, m_cardsBox));
    m_cardsBox->setVisible(!drawings.isEmpty());
}

void SupplierDocumentsScreen::goBack()
{
    if (m_cursors.size() <= 1)
        return;
    m_cursors.removeLast();
    watchTopPage();
}

void SupplierDocumentsScreen::goNext()
{
    if (!m_nextCursor)
        return;
    m_cursors.append(*m_nextCursor);
    watchTopPage();
}

void SupplierDocumentsScreen::reloadPage()
{
    m_container.invalidate(supplierDocumentsPageProvider(m_cursors.last()));
}

} // namespace lapidor
