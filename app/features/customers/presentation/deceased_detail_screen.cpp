/*
 * Shows one deceased person's record and lets the user edit or delete it. Values of
 * deceasedProvider reach showRecord(), which switches m_pages between m_state (progress or error)
 * and m_scroll, and has fillBody() build the cards. m_record is filled only while a loaded record
 * is shown, and the menu and the delete dialog do nothing without it. Deleting goes from the menu
 * through a queued call to the dialog, and from there to deleteDeceasedRecord(), a detached
 * coroutine that works on copies and guarded pointers because the page may be destroyed before it
 * ends.
 */
#include "features/customers/presentation/deceased_detail_screen.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/network/path_encoding.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/router/router_view.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/card.h"
#include "core/widgets/content_width.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/page_header.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/presentation/deceased_dates.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {


// A small grey icon and its text.
QWidget *deceasedInfoRow(const QString &icon, const QString &text, const QString &name, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto *glyph = new QLabel(row);
    glyph->setPixmap(materialIcon(icon, 18, kit::colors().onSurfaceVariant).pixmap(18, 18));
    glyph->setFixedSize(18, 18);
    // Aligned to the top, so the icon stays beside the first line when a long text wraps.
    layout->addWidget(glyph, 0, Qt::AlignTop);
    auto *label = new ThemedLabel(text, &ColorScheme::onSurface, 14, row);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label, 1);
    return row;
}

void showNotice(QWidget *host, const QString &text, Clock &clock)
{
    // The callers pass a QPointer, which turns null once its widget is destroyed; the notice is
    // then dropped.
    if (host)
        SnackBar::show(host, text, clock);
}

// Runs on its own: the page, and the dialog, may be gone before it ends.
QCoro::Task<void> deleteDeceasedRecord(ProviderContainer &container, QPointer<AppRouter> router,
    const S *texts, QPointer<QWidget> host, QPointer<InWindowDialog> dialog, QString id,
    QString customerId)
{
    // Taken before the first suspension and held as a shared pointer, so the clock is still there
    // for the notice at the end.
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    std::exception_ptr failure;
    try {
        co_await container.read(customersRepositoryProvider)->deleteDeceased(id);
    } catch (...) {
        // The exception is kept rather than handled here, so that success and failure share the
        // closing of the dialog below.
        failure = std::current_exception();
    }
    // The dialog is a child of the page and may have been destroyed during the wait; the QPointer
    // is then null and there is nothing to close.
    if (dialog) {
        dialog->setBusy(false);
        dialog->reject();
    }
    // After a failure the providers and the page stay as they are, so the user still has the
    // record in front of them and can try again.
    if (failure) {
        showNotice(host, texts->deceasedError(userErrorText(failure)), *clock);
        co_return;
    }
    // Both the customer and the customer's list of deceased held this record, so both are marked
    // stale before the page is left. The record's own provider is not touched: this page observes
    // it and would try to load what has just been deleted.
    container.invalidate(customerProvider(customerId));
    container.invalidate(deceasedByCustomerProvider(customerId));
    // When the page was opened directly there may be nothing beneath it to return to, and then it
    // stays.
    if (router && router->canPop())
        router->pop();
    showNotice(host, texts->deceasedDeleted(), *clock);
}

} // namespace

DeceasedDetailScreen::DeceasedDetailScreen(
    ProviderContainer &container, AppRouter &router, QString deceasedId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(&router)
    , m_id(std::move(deceasedId))
    , m_texts(container.read(sProvider))
{
    setObjectName(QStringLiteral("deceased-detail-screen"));
    const S &s = *m_texts;

    m_header = new PageHeader(s.deceasedTitle(), true, this);
    connect(m_header, &PageHeader::backRequested, this, [this] {
        if (m_router)
            m_router->back(QStringLiteral("/customers"));
    });
    m_menuButton = iconButton(QStringLiteral("more_vert"), QStringLiteral("Меню"),
        QStringLiteral("deceased-detail-menu"), m_header);
    // Hidden until showRecord() has a record, since both menu entries need one.
    m_menuButton->hide();
    connect(m_menuButton, &QToolButton::clicked, this, &DeceasedDetailScreen::openMenu);
    m_header->addAction(m_menuButton);

    m_pages = new QStackedWidget(this);
    m_state = new StateView(m_pages);
    m_state->setObjectName(QStringLiteral("deceased-detail-state"));
    m_state->retryButton()->setText(s.retry());
    // The flag has to be set before the invalidation, because showRecord() checks it when the
    // loading value comes in.
    connect(m_state, &StateView::retryRequested, this, [this] {
        m_retrying = true;
        m_container.invalidate(deceasedProvider(m_id));
    });
    m_pages->addWidget(m_state);
    m_scroll = new QScrollArea(m_pages);
    m_scroll->setObjectName(QStringLiteral("deceased-detail-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so with the horizontal bar off long texts wrap
    // instead of being cut off at the side.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pages->addWidget(m_scroll);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_pages, 1);

    // Last, because showRecord() uses the header's menu button, the state view and the scroll area
    // built above.
    observe(this, m_container, deceasedProvider(m_id),
        [this](const AsyncValue<Deceased> &record) { showRecord(record); });
}

DeceasedDetailScreen::~DeceasedDetailScreen() = default;

void DeceasedDetailScreen::showRecord(const AsyncValue<Deceased> &record)
{
    record.when(
        [this](const Deceased &loaded) {
            m_retrying = false;
            // A refresh that brings the same record leaves the page (and its scroll) alone.
            if (!m_body || m_record != loaded)
                fillBody(loaded);
            // Stored only after the comparison above, which needs the earlier record. An empty
            // m_record counts as different, so after an error or a loading state the body is built
            // anew even for an equal record.
            m_record = loaded;
            m_menuButton->show();
            m_pages->setCurrentWidget(m_scroll);
        },
        [this](const std::exception_ptr &error) {
            m_retrying = false;
            // Without a record openMenu() and openDeleteDialog() return at once, so nothing can be
            // edited or deleted from the error page.
            m_record.reset();
            m_menuButton->hide();
            m_state->showError(m_texts->deceasedLoadError(userErrorText(error)));
            m_pages->setCurrentWidget(m_state);
        },
        [this] {
            // A retry keeps the error on screen until the answer comes.
            if (m_retrying && m_pages->currentWidget() == m_state)
                return;
            m_record.reset();
            m_menuButton->hide();
            m_state->showLoading(QString());
            m_pages->setCurrentWidget(m_state);
        });
}

// Builds the whole column for one record; parts without a value are left out rather than shown
// blank. The new column is complete before the old one is taken out of the scroll area.
void DeceasedDetailScreen::fillBody(const Deceased &record)
{
    const S &s = *m_texts;
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("deceased-detail-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 32);
    column->setSpacing(0);

    auto *card = new Card(body);
    card->setObjectName(QStringLiteral("deceased-detail-card"));
    card->setContentsMargins(0, 0, 0, 0);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    cardColumn->setSpacing(4);
    auto *name = new ThemedLabel(record.fullName, &ColorScheme::onSurface, 24, card, QFont::Bold);
    name->setObjectName(QStringLiteral("deceased-detail-name"));
    name->setWordWrap(true);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cardColumn->addWidget(name);
    if (record.birthDate) {
        cardColumn->addSpacing(8);
        cardColumn->addWidget(deceasedInfoRow(QStringLiteral("cake"),
            s.deceasedBirthDate() + QStringLiteral(": ")
                + formatFieldDate(dateOf(*record.birthDate)),
            QStringLiteral("deceased-detail-birth"), card));
    }
    if (record.deathDate) {
        // The 8 px gap belongs above the first date row. With both dates the birth row has already
        // added it; with a death date alone it is added here.
        if (!record.birthDate)
            cardColumn->addSpacing(8);
        cardColumn->addWidget(deceasedInfoRow(QStringLiteral("event"),
            s.deceasedDeathDate() + QStringLiteral(": ")
                + formatFieldDate(dateOf(*record.deathDate)),
            QStringLiteral("deceased-detail-death"), card));
    }
    column->addWidget(card);

    // Describes one row of the burial card. value points into the record passed to fillBody(), so
    // a Line must not be kept beyond that call. key ends the label's object name: "row" gives
    // "deceased-detail-row".
    struct Line
    {
        const std::optional<QString> *value;
        QString icon;
        QString label;
        QString key;
    };
    const QList<Line> lines {
        { &record.cemetery, QStringLiteral("location_on"),
            s.deceasedCemetery() + QStringLiteral(": "), QStringLiteral("cemetery") },
        { &record.section, QStringLiteral("grid_on"), s.deceasedSection() + QStringLiteral(": "),
            QStringLiteral("section") },
        { &record.row, QStringLiteral("view_list"), s.deceasedRow() + QStringLiteral(": "),
            QStringLiteral("row") },
        { &record.place, QStringLiteral("place"), s.deceasedPlace() + QStringLiteral(": "),
            QStringLiteral("place") },
        // The same label in every language.
        { &record.plotAccountNumber, QStringLiteral("local_offer"),
            QStringLiteral("Номер учёта участка: "), QStringLiteral("plot-account") },
    };
    // Looks through the fields first, so that a record without burial data gets neither the
    // heading nor an empty card. A field that holds an empty string still counts as present.
    bool burial = false;
    for (const Line &line : lines)
        burial = burial || line.value->has_value();
    if (burial) {
        column->addSpacing(24);
        auto *heading = new ThemedLabel(
            s.deceasedBurialPlace(), &ColorScheme::onSurface, 16, body, QFont::Bold);
        heading->setObjectName(QStringLiteral("deceased-detail-burial-heading"));
        column->addWidget(heading);
        column->addSpacing(8);
        auto *burialCard = new Card(body);
        burialCard->setObjectName(QStringLiteral("deceased-detail-burial"));
        burialCard->setContentsMargins(0, 0, 0, 0);
        auto *burialColumn = new QVBoxLayout(burialCard);
        burialColumn->setContentsMargins(16, 12, 16, 12);
        burialColumn->setSpacing(4);
        for (const Line &line : lines) {
            // One star reaches the optional and tests whether it holds anything; two stars give
            // its string.
            if (*line.value)
                burialColumn->addWidget(deceasedInfoRow(line.icon, line.label + **line.value,
                    QStringLiteral("deceased-detail-") + line.key, burialCard));
        }
        column->addWidget(burialCard);
    }
    column->addStretch(1);

    // A new value replaces the whole column; the old one goes once its signal has returned.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    // m_body keeps the inner column, while the scroll area gets the wrapper made around it.
    // showRecord() tests m_body to see whether a column exists. setWidget() deletes a widget that
    // is still set, at once, which is why the old one was taken out beforehand.
    m_body = body;
    m_scroll->setWidget(contentColumn(body, ContentWidth::Text));
}

void DeceasedDetailScreen::openMenu()
{
    // This can also be called from outside the button's click. isVisible() is false as well when a
    // parent is hidden, so no menu opens for a page that is not on screen.
    if (!m_record || !m_menuButton->isVisible())
        return;
    const S &s = *m_texts;
    PopupMenu *menu = PopupMenu::open(m_menuButton,
        { { QStringLiteral("edit"), s.deceasedEdit(), QStringLiteral("edit") },
            { QStringLiteral("delete"), s.deceasedDelete(), QStringLiteral("delete"), true } },
        QStringLiteral("deceased-detail-menu"));
    connect(menu, &PopupMenu::chosen, this, [this](const QString &value) {
        if (value == QLatin1String("edit")) {
            if (m_router)
                m_router->push(QStringLiteral("/customers/deceased/") + encodePathSegment(m_id)
                    + QStringLiteral("/edit"));
        } else {
            // Reached by every value except "edit". A further menu entry needs its own test above,
            // or choosing it would ask about deletion.
            showDeleteDialog();
        }
    });
}

void DeceasedDetailScreen::showDeleteDialog()
{
    // After the menu has closed; nothing when the page has gone by then.
    QMetaObject::invokeMethod(
        this, [this] { openDeleteDialog(); }, Qt::QueuedConnection);
}

void DeceasedDetailScreen::openDeleteDialog()
{
    // Checked again because the call was queued: the record may have been reset since the menu
    // entry was chosen.
    if (!m_record)
        return;
    const S &s = *m_texts;
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("deceased-delete-dialog"));
    dialog->setTitle(s.deceasedDeleteTitle());
    dialog->setText(s.deceasedDeleteText());
    dialog->addAction(s.cancel(), InWindowDialog::ActionRole::Cancel)
        ->setObjectName(QStringLiteral("deceased-delete-cancel"));
    dialog->addAction(s.deceasedDelete(), InWindowDialog::ActionRole::Destructive)
        ->setObjectName(QStringLiteral("deceased-delete-confirm"));
    // Confirming leaves the dialog open and busy while the request runs; deleteDeceasedRecord()
    // closes it when the answer is in.
    dialog->setCloseOnConfirm(false);

    // What the deletion needs to finish after this page has gone.
    ProviderContainer *container = &m_container;
    QPointer<AppRouter> router = m_router;
    const S *texts = m_texts;
    QPointer<QWidget> host = noticeHost(this);
    const QString id = m_id;
    // Copied now, because a reload can reset m_record while the dialog is still open.
    const QString customerId = m_record->customerId;
    QPointer<InWindowDialog> guard(dialog);
    // The dialog is also the context object, so the connection ends with it. The handler captures
    // no this and reads no member of the page.
    connect(dialog, &InWindowDialog::confirmRequested, dialog,
        [container, router, texts, host, guard, id, customerId] {
            // Busy disables both buttons: one dialog deletes at most once.
            if (!guard || guard->isBusy())
                return;
            // Set before the launch, so a second confirmation arriving during the request stops at
            // the check above.
            guard->setBusy(true);
            // The coroutine takes its pointers and ids by value, so they survive the destruction
            // of this handler along with the dialog. The container goes in by reference and must
            // outlive the deletion.
            launchDetached(
                deleteDeceasedRecord(*container, router, texts, host, guard, id, customerId),
                QStringLiteral("delete deceased record"));
        });
    dialog->open();
}

} // namespace lapidor
