/*
 * Shows one customer and lets the user contact, edit or hide them. The customer provider drives
 * the page: each state goes to showCustomer(), which switches between a state view for loading and
 * errors and a scrollable body. The body is built at the first loaded customer and only refilled
 * after that, while its sections are given the container and the customer id to work on their own.
 * Links from the contact row and choices from the menu come back here as signals, and links are
 * opened in a coroutine that may outlive the page.
 */
#include "features/customers/presentation/customer_detail_screen.h"

#include "core/app/feature_entries.h"
#include "core/async/detached.h"
#include "core/network/path_encoding.h"
#include "core/platform/url_launcher_provider.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/widgets/card.h"
#include "core/widgets/content_width.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/custom_fields/presentation/custom_values_card.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/presentation/customer_contact_row.h"
#include "features/customers/presentation/customer_deceased_section.h"
#include "features/customers/presentation/customer_detail_parts.h"
#include "features/customers/presentation/customer_header_card.h"
#include "features/customers/presentation/customer_hide_dialog.h"
#include "features/customers/presentation/customer_orders_section.h"

#include <QLoggingCategory>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcCustomerDetail, "lapidor.customers.detail")

namespace lapidor {

namespace {

const QString openFailedText = QStringLiteral("Не удалось открыть ссылку");

} // namespace

CustomerDetailScreen::CustomerDetailScreen(
    ProviderContainer &container, AppRouter &router, QString customerId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_customerId(std::move(customerId))
    , m_header(new PageHeader(QStringLiteral("Детали клиента"), true, this))
    , m_menuButton(iconButton(QStringLiteral("more_vert"), QStringLiteral("Меню"),
          QStringLiteral("customer-menu-button"), m_header))
    , m_pages(new QStackedWidget(this))
    , m_state(new StateView(m_pages))
{
    setObjectName(QStringLiteral("customer-detail-screen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_pages, 1);
    m_header->addAction(m_menuButton);
    // The menu works on a loaded customer, so its button stays hidden until showCustomer() has
    // one.
    m_menuButton->hide();
    m_pages->addWidget(m_state);

    // The path given to back() is the customer list, the place this page belongs under.
    connect(m_header, &PageHeader::backRequested, this,
        [this] { m_router.back(QStringLiteral("/customers")); });
    connect(m_menuButton, &QToolButton::clicked, this, [this] { openMenu(); });
    connect(m_state, &StateView::retryRequested, this, [this] {
        // The mark is set before invalidating, because showCustomer() reads it as soon as the
        // provider reports that it is loading again.
        m_retrying = true;
        m_container.invalidate(customerProvider(m_customerId));
    });

    // The observation starts after the pages and the header are assembled, since showCustomer()
    // uses them right away.
    observe(this, m_container, customerProvider(m_customerId),
        [this](const AsyncValue<Customer> &customer) { showCustomer(customer); });
}

CustomerDetailScreen::~CustomerDetailScreen() = default;

void CustomerDetailScreen::showCustomer(const AsyncValue<Customer> &customer)
{
    // While a retry is loading and there is no value yet, the error page stays up, which avoids a
    // flicker to the loading view. A value or a new error gets past this line and ends the retry.
    if (m_retrying && customer.isLoading() && !customer.hasValue())
        return;
    m_retrying = false;
    customer.when(
        [this](const Customer &loaded) {
            // The body is built once and kept in the stack, so a refresh of the customer changes
            // only its contents and the sections inside are not created anew. An error or loading
            // state merely switches away from it.
            if (!m_scroll)
                buildBody();
            fillBody(loaded);
            m_pages->setCurrentWidget(m_scroll);
            m_menuButton->show();
        },
        [this](const std::exception_ptr &error) {
            m_menuButton->hide();
            m_state->showError(QStringLiteral("Ошибка загрузки: ") + userErrorText(error));
            m_pages->setCurrentWidget(m_state);
        },
        [this] {
            m_menuButton->hide();
            m_state->showLoading(QString());
            m_pages->setCurrentWidget(m_state);
        });
}

// Creates the body with its empty places; fillBody() has to follow to put the customer's data in.
// It may run only once, as a second call would add another scroll page and leave the first one in
// the stack.
void CustomerDetailScreen::buildBody()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 32);
    column->setSpacing(16);

    m_headerCard = new CustomerHeaderCard(body);
    column->addWidget(m_headerCard);
    // The slot is an empty layout that holds the place of the contact row between the header card
    // and the deceased section. Rows can come and go in it without disturbing the order of the
    // rest.
    m_contactSlot = new QVBoxLayout;
    m_contactSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_contactSlot);
    // fillBody() never touches this section: it observes its own provider by the customer id.
    column->addWidget(new CustomerDeceasedSection(m_container, m_router, m_customerId, body));
    column->addWidget(
        new CustomValuesCard(m_container, CustomFieldEntity::customer, m_customerId, body));
    // The orders feature lends its orders; without it the section stays out.
    const std::shared_ptr<const FeatureEntries> entries = m_container.read(featureEntriesProvider);
    // This is decided once, when the body is built, so entries that change later neither add nor
    // remove the section.
    if (entries && entries->customerOrders)
        column->addWidget(new CustomerOrdersSection(m_container, m_router, m_customerId, body));

    m_notesTitle = customerparts::sectionTitle(QStringLiteral("Заметки"), body);
    m_notesTitle->setObjectName(QStringLiteral("customer-notes-title"));
    auto *notesCard = new Card(body);
    auto *notesColumn = new QVBoxLayout(notesCard);
    notesColumn->setContentsMargins(16, 16, 16, 16);
    m_notes = new ThemedLabel(QString(), &ColorScheme::onSurface, 14, notesCard);
    m_notes->setObjectName(QStringLiteral("customer-notes"));
    m_notes->setWordWrap(true);
    // Selectable text lets the user copy a number or an address out of the notes.
    m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notesColumn->addWidget(m_notes);
    m_notesCard = notesCard;
    column->addWidget(m_notesTitle);
    column->addWidget(m_notesCard);
    column->addStretch(1);

    auto *scroll = pageScrollArea(
        contentColumn(body, ContentWidth::Text), QStringLiteral("customer-detail-scroll"), m_pages);
    m_scroll = scroll;
    m_pages->addWidget(m_scroll);
}

void CustomerDetailScreen::fillBody(const Customer &customer)
{
    m_headerCard->setCustomer(customer);

    // A phone made of blanks counts as no phone, so the steps below have just two cases to tell
    // apart.
    const std::optional<QString> phone
        = customerparts::present(customer.phone) ? customer.phone : std::nullopt;
    // The row is replaced only when needed. With the same phone and a living row nothing happens,
    // so a refresh that changed just the notes leaves the buttons alone. A new phone swaps the
    // row, a removed phone takes it away, and a phone whose row has been destroyed gets a new one.
    if (phone != m_contactPhone || (phone && !m_contactRow)) {
        if (m_contactRow) {
            // Deletion waits for the event loop, so the old row is hidden first; otherwise it
            // could be seen next to the new one for a moment.
            m_contactRow->hide();
            m_contactRow->deleteLater();
        }
        m_contactPhone = phone;
        if (phone) {
            // The parent is the body widget, reached through the header card, because buildBody()
            // keeps no pointer to it.
            auto *row = new CustomerContactRow(*phone, m_headerCard->parentWidget());
            connect(row, &CustomerContactRow::openRequested, this,
                [this](const QString &address) { openLink(address); });
            m_contactSlot->addWidget(row);
            m_contactRow = row;
        }
    }

    // Title and card are shown or hidden together, so no heading is left standing above an empty
    // place.
    const bool notes = customerparts::present(customer.notes);
    m_notes->setText(customer.notes.value_or(QString()));
    m_notesTitle->setVisible(notes);
    m_notesCard->setVisible(notes);
}

// Puts the entries together at each opening, so the lead feed appears only if the feature offers
// it at that moment. The first string of an entry is the value that menuChosen() compares.
PopupMenu *CustomerDetailScreen::openMenu()
{
    QList<PopupMenuEntry> entries {
        { QStringLiteral("edit"), QStringLiteral("Редактировать"), QStringLiteral("edit") },
    };
    const std::shared_ptr<const FeatureEntries> features = m_container.read(featureEntriesProvider);
    if (features && features->customerLeadFeedScreen)
        entries << PopupMenuEntry { QStringLiteral("feed"), QStringLiteral("Лента обращений"),
            QStringLiteral("dynamic_feed") };
    entries << PopupMenuEntry { QStringLiteral("hide"), QStringLiteral("Скрыть"),
        QStringLiteral("visibility_off"), true };
    PopupMenu *menu = PopupMenu::open(m_menuButton, entries, QStringLiteral("customer"));
    // The queued connection lets the menu finish its own event handling before a choice opens a
    // dialog, a page or another route.
    connect(
        menu, &PopupMenu::chosen, this, &CustomerDetailScreen::menuChosen, Qt::QueuedConnection);
    return menu;
}

// A value that matches none of the three entries is ignored.
void CustomerDetailScreen::menuChosen(const QString &value)
{
    if (value == u"edit")
        m_router.push(QStringLiteral("/customers/") + encodePathSegment(m_customerId)
            + QStringLiteral("/edit"));
    else if (value == u"feed")
        openLeadFeed();
    else if (value == u"hide")
        showHideDialog();
}

void CustomerDetailScreen::openLeadFeed()
{
    const std::shared_ptr<const FeatureEntries> features = m_container.read(featureEntriesProvider);
    // The entries are read afresh, so the check from openMenu() is repeated: the function must
    // exist before it is called.
    if (!features || !features->customerLeadFeedScreen)
        return;
    // The feature may return no page, and then nothing is opened.
    if (QWidget *page = features->customerLeadFeedScreen(
            m_container, m_customerId, QStringLiteral("Лента клиента")))
        openPageOver(this, page);
}

void CustomerDetailScreen::showHideDialog()
{
    showCustomerHideDialog(this, m_container, m_router, m_customerId);
}

void CustomerDetailScreen::openLink(const QString &address)
{
    // The task is started without waiting for it, so the click handler returns at once while the
    // link is being opened.
    launchDetached(launchUrl(address), QStringLiteral("open a customer link"));
}

// The address is taken by value, because the coroutine goes on after its caller has returned and a
// reference could point to a string that is gone.
QCoro::Task<void> CustomerDetailScreen::launchUrl(QString address)
{
    // The page can be closed while the launcher is at work. The guarded pointer turns null in that
    // case, and the launcher and the clock are fetched into local shared pointers up front, so
    // nothing has to be read from the page's members after the wait.
    QPointer<CustomerDetailScreen> self(this);
    const std::shared_ptr<UrlLauncher> launcher = m_container.read(urlLauncherProvider);
    const std::shared_ptr<Clock> clock = m_container.read(clockProvider);
    // Strict mode reports a malformed address as invalid instead of trying to repair it.
    const QUrl url(address, QUrl::StrictMode);
    // Only calls and web pages leave the program from here.
    const bool allowed = url.isValid()
        && (url.scheme() == u"tel" || (url.scheme() == u"https" && !url.host().isEmpty()));
    // Stays false for an address that is not allowed, for a launcher that reports failure and for
    // an exception, so these three cases end in the same message. "tel:+79001234567" is passed on,
    // for example, while an "http" address is not.
    bool opened = false;
    if (allowed) {
        try {
            opened = co_await launcher->launch(url);
        } catch (const std::exception &error) {
            qCWarning(lcCustomerDetail) << "opening a link failed:" << error.what();
        }
    }
    // A success needs no message, and without the page there is no window to show one in.
    if (opened || !self)
        co_return;
    SnackBar::show(self->window(), openFailedText, *clock);
}

} // namespace lapidor
