/*
 * Builds the page of one attestation and runs its requests. The constructor lays out the widgets,
 * adds the forms only for an open attestation, and starts load() to fetch the assignments. The
 * buttons go through launch() to run(), which sends one request at a time, loads the assignments
 * again on success and invalidates the list provider. The busy flag and the error text are shared
 * state: whoever changes them calls render() afterwards to bring the label and buttons into line.
 * The coroutines can outlive the page, so they check a guarded pointer after waiting and before
 * they touch members.
 */
#include "features/training/presentation/attestation_detail.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/section_header.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/training/data/training_providers.h"
#include "features/training/presentation/training_labels.h"
#include "features/training/presentation/training_page_parts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// A divider with 16 px above and below, then a heading.
void formHeading(QVBoxLayout *column, const QString &text, QWidget *parent)
{
    column->addSpacing(16);
    column->addWidget(new Divider(Qt::Horizontal, parent));
    column->addSpacing(16);
    column->addWidget(new ThemedLabel(text, &ColorScheme::onSurface, 14, parent, QFont::Medium));
    column->addSpacing(8);
}

} // namespace

// The page is complete before the first request starts, since load() ends in fillAssignments() and
// render(), which need the error label and the row layout to exist.
AttestationDetail::AttestationDetail(
    ProviderContainer &container, Attestation attestation, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_attestation(std::move(attestation))
    , m_errorLabel(nullptr)
    , m_rows(nullptr)
{
    setObjectName(QStringLiteral("attestation-detail"));
    closeOnEscape(this);
    auto *header = new PageHeader(
        m_attestation.userName.isEmpty() ? m_attestation.userId : m_attestation.userName, true,
        this);
    connect(header, &PageHeader::backRequested, this, &QWidget::close);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    m_errorLabel = pageErrorLabel(QStringLiteral("attest-error"), content);
    column->addWidget(m_errorLabel);

    auto *status
        = new ThemedLabel(QStringLiteral("Статус: ") + attestationStatusText(m_attestation),
            &ColorScheme::onSurface, 16, content, QFont::Medium);
    status->setObjectName(QStringLiteral("attest-status"));
    status->setWordWrap(true);
    column->addWidget(status);
    column->addSpacing(16);
    column->addWidget(new ThemedLabel(
        QStringLiteral("Назначения"), &ColorScheme::onSurface, 14, content, QFont::Medium));
    // An own layout for the rows, so that fillAssignments() can empty and refill it without
    // touching the status above or the forms below.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
    // Decided once, as the attestation is const. When it is not open, the form fields and both
    // buttons stay null for the life of the page, which render() allows for.
    if (m_attestation.status == QLatin1String("open"))
        buildForms(column);
    column->addStretch(1);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(header);
    page->addWidget(pageScrollArea(content, QStringLiteral("attest-detail-scroll"), this), 1);

    // The list is still empty here, so the page says that there are no assignments until the first
    // answer arrives, and goes on saying so if that request fails.
    fillAssignments();
    render();
    const TaskOwnerScope owner(&m_container);
    launchDetached(load(), QStringLiteral("attestation assignments"));
}

AttestationDetail::~AttestationDetail() = default;

// Adds a caption and a combo box whose selected code is kept in *chosen. The box starts on the
// code already there and later writes each change back. The pointer is held by the connection, so
// it must stay valid while the box is in use; both callers pass a member of the page.
QComboBox *AttestationDetail::choice(QVBoxLayout *column, const QString &name,
    const QString &caption, const QList<std::pair<QString, QString>> &items, QString *chosen)
{
    QWidget *parent = column->parentWidget();
    column->addWidget(new ThemedLabel(caption, &ColorScheme::onSurfaceVariant, 12, parent));
    column->addSpacing(4);
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setAccessibleName(caption);
    for (const auto &[code, label] : items)
        box->addItem(label, code);
    // Selected before the signal is connected. Adding the first item to an empty box already
    // changes its index, so an earlier connection would overwrite *chosen with the first code
    // before it is read here. A code that is not among the items leaves nothing selected.
    box->setCurrentIndex(box->findData(*chosen));
    connect(box, &QComboBox::currentIndexChanged, this,
        [box, chosen] { *chosen = box->currentData().toString(); });
    column->addWidget(box);
    column->addSpacing(8);
    return box;
}

void AttestationDetail::buildForms(QVBoxLayout *column)
{
    QWidget *parent = column->parentWidget();
    formHeading(column, QStringLiteral("Назначить"), parent);
    choice(column, QStringLiteral("assign-kind"), QStringLiteral("Вид"),
        { { QStringLiteral("drill"), QStringLiteral("Тренировка") },
            { QStringLiteral("test"), QStringLiteral("Тест") },
            { QStringLiteral("lesson"), QStringLiteral("Урок") } },
        &m_kind);
    m_ref = new FormTextField(QStringLiteral("assign-ref"), QString(), parent);
    m_ref->setLabel(QStringLiteral("Код или id (сценарий, урок, тест)"));
    // The assign button depends on this text, so each edit renders again.
    connect(m_ref->edit(), &QLineEdit::textChanged, this, &AttestationDetail::render);
    connect(m_ref->edit(), &QLineEdit::returnPressed, this, [this] {
        // Return skips the button, so its state is asked here: no request for a blank reference or
        // while another one runs.
        if (m_assign->isEnabled())
            launch(Action::assign);
    });
    column->addWidget(m_ref);
    column->addSpacing(8);
    m_assign = filledButton(QStringLiteral("Назначить"), QStringLiteral("assign-submit"), parent);
    connect(m_assign, &QPushButton::clicked, this, [this] { launch(Action::assign); });
    column->addWidget(m_assign, 0, Qt::AlignLeft);

    formHeading(column, QStringLiteral("Закрыть аттестацию"), parent);
    choice(column, QStringLiteral("close-decision"), QStringLiteral("Решение"),
        { { QStringLiteral("ok"), QStringLiteral("Допущен") },
            { QStringLiteral("watch"), QStringLiteral("Под наблюдением") },
            { QStringLiteral("retrain"), QStringLiteral("На переобучение") } },
        &m_decision);
    // The comment is optional: it does not take part in enabling the close button and may be sent
    // empty.
    m_comment = new FormTextField(QStringLiteral("close-comment"), QString(), parent);
    m_comment->setLabel(QStringLiteral("Комментарий"));
    column->addWidget(m_comment);
    column->addSpacing(8);
    m_close = filledButton(QStringLiteral("Закрыть"), QStringLiteral("close-submit"), parent);
    connect(m_close, &QPushButton::clicked, this, [this] { launch(Action::close); });
    column->addWidget(m_close, 0, Qt::AlignLeft);
}

void AttestationDetail::launch(Action action)
{
    // The scope is set up before the coroutine is called, because a QCoro task starts running at
    // once, up to its first wait.
    const TaskOwnerScope owner(&m_container);
    launchDetached(run(action),
        action == Action::assign ? QStringLiteral("attestation assign")
                                 : QStringLiteral("attestation close"));
}

// Fetches the assignments and replaces the rows on success. After a failure the rows already shown
// stay, and render() shows the error. The local store pointer keeps the store alive during the
// wait even if the page is closed.
QCoro::Task<void> AttestationDetail::load()
{
    const QPointer<AttestationDetail> self(this);
    const std::shared_ptr<TrainingStore> store = m_container.read(trainingStoreProvider);
    std::optional<QList<TrainingAssignment>> assignments = co_await answerOrError(
        store->attestationAssignments(m_attestation.id), QPointer<QObject>(self), &m_error);
    // The page may have been deleted during the wait, so no member is touched before this check.
    if (!self)
        co_return;
    if (assignments) {
        m_assignments = std::move(*assignments);
        fillAssignments();
    }
    render();
}

// Sends the assign or close request, with the forms locked from before the request until the
// assignments have been loaded again. An earlier error is cleared first, so what is shown at the
// end belongs to this run.
QCoro::Task<void> AttestationDetail::run(Action action)
{
    if (m_busy)
        co_return;
    const QPointer<AttestationDetail> self(this);
    ProviderContainer *container = &m_container;
    const std::shared_ptr<TrainingStore> store = container->read(trainingStoreProvider);
    // Set before the first wait, so a second click finds it and returns at the top.
    m_busy = true;
    m_error.reset();
    render();
    bool done = false;
    if (action == Action::assign) {
        const std::optional<Json> assigned = co_await answerOrError(
            store->assign(m_attestation.id, m_kind, m_ref->text().trimmed()),
            QPointer<QObject>(self), &m_error);
        // A failed request leaves the typed reference in place, to be corrected or sent again.
        // Only success empties the field.
        done = assigned.has_value();
        if (done && self)
            m_ref->setText(QString());
    } else {
        const std::optional<Attestation> closed = co_await answerOrError(
            store->closeAttestation(m_attestation.id, m_decision, m_comment->text().trimmed()),
            QPointer<QObject>(self), &m_error);
        done = closed.has_value();
    }
    if (done && self) {
        co_await load();
        // Uses the local pointer, because the page, and m_container with it, may have gone while
        // load() was waiting.
        container->invalidate(attestationsProvider);
    }
    if (!self)
        co_return;
    m_busy = false;
    render();
}

void AttestationDetail::fillAssignments()
{
    discardLaidOutWidgets(m_rows);
    // The rows become children of the scrolled content, which is also the parent of the error
    // label. The label must therefore exist before the first call.
    QWidget *parent = m_errorLabel->parentWidget();
    if (m_assignments.isEmpty()) {
        auto *none = new ThemedLabel(
            QStringLiteral("Назначений нет"), &ColorScheme::onSurfaceVariant, 14, parent);
        none->setObjectName(QStringLiteral("attest-assignments-empty"));
        none->setContentsMargins(0, 8, 0, 0);
        m_rows->addWidget(none);
        return;
    }
    for (const TrainingAssignment &assignment : m_assignments) {
        auto *row
            = new ListTile(assignment.title.isEmpty() ? assignment.ref : assignment.title, parent);
        row->setObjectName(QStringLiteral("attest-assignment-") + assignment.id);
        row->setSubtitle(
            trainingKindLabel(assignment.kind) + QStringLiteral(" · ") + assignment.status);
        // Nothing to open: the row only tells.
        row->setFocusPolicy(Qt::NoFocus);
        m_rows->addWidget(row);
    }
}

// Derives the error label and both buttons from m_error, m_busy and the reference text. It only
// reads that state, so it can be called as often as needed.
void AttestationDetail::render()
{
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    // The buttons are null without the forms. m_ref is created before m_assign, so a button here
    // means that the field exists too.
    if (m_assign)
        m_assign->setEnabled(!m_busy && !m_ref->text().trimmed().isEmpty());
    if (m_close)
        m_close->setEnabled(!m_busy);
}

} // namespace lapidor
