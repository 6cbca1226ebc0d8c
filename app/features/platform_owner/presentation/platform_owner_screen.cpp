#include "features/platform_owner/presentation/platform_owner_screen.h"

#include "core/utils/shown_text.h"

#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/platform/clipboard_service_provider.h"
#include "core/state/consumer.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/utils/date_time.h"
#include "core/widgets/card.h"
#include "core/widgets/content_width.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/platform_owner/data/platform_owner_providers.h"
#include "features/platform_owner/domain/owner_error.h"
#include "features/platform_owner/presentation/organization_form.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace lapidor {

namespace {

QString textOf(const Json &record, std::string_view key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? shownMember(key, asString(*it)) : QString();
}

// The organisation's taxpayer number in any JSON form, its slug when it has none. A whole
// real reads as the integer it is (190000001, not 190000001.0).
QString taxNumberOf(const Json &organization)
{
    const auto unp = organization.find("unp");
    if (unp == organization.end() || unp->is_null())
        return textOf(organization, "slug");
    if (unp->is_string())
        return asString(*unp);
    if (unp->is_number_float()) {
        const double value = unp->get<double>();
        if (std::trunc(value) == value && std::abs(value) < 1e15)
            return QString::number(qint64(value));
        return formatDouble(value);
    }
    return jsonDumpString(*unp);
}

bool isTrue(const Json &record, std::string_view key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

// The last day of an invitation as a local date; a text that is no date is shown as it came.
QString expiryText(const QString &value)
{
    const std::optional<DateTime> expires = DateTime::tryParse(value);
    if (!expires)
        return value;
    const DateTime local = expires->toLocal();
    return QDate(local.year(), local.month(), local.day()).toString(QStringLiteral("dd.MM.yyyy"));
}

QString statusWord(const QString &status)
{
    if (status == QLatin1String("pending"))
        return QStringLiteral("Ожидает регистрации");
    if (status == QLatin1String("accepted"))
        return QStringLiteral("Использовано");
    if (status == QLatin1String("revoked"))
        return QStringLiteral("Отозвано");
    if (status == QLatin1String("expired"))
        return QStringLiteral("Истекло");
    return QStringLiteral("Неизвестный статус");
}

QLabel *textLabel(QWidget *parent, const QString &text, int pixelSize = 14, bool bold = false,
    ThemedLabel::Role role = &ColorScheme::onSurface)
{
    auto *label = new ThemedLabel(
        text, role, pixelSize, parent, bold ? QFont::DemiBold : QFont::Normal);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QFrame *card(QWidget *parent, QVBoxLayout **column)
{
    auto *frame = new Card(parent);
    frame->setObjectName(QStringLiteral("owner-card"));
    *column = new QVBoxLayout(frame);
    (*column)->setContentsMargins(16, 12, 16, 12);
    (*column)->setSpacing(6);
    return frame;
}

// Creates the invitation and keeps its code for the e-mail.
QCoro::Task<void> issueInvitation(std::shared_ptr<PlatformOwnerStore> store, QString slug,
    QString email, int days, QString key, std::shared_ptr<QString> code)
{
    const Json invitation = co_await store->issue(slug, email, days, std::move(key));
    *code = textOf(invitation, "code");
}

// What a form has already sent leaves the screen only its reload and notice.
QCoro::Task<void> nothingMore(std::shared_ptr<PlatformOwnerStore>)
{
    co_return;
}

} // namespace

PlatformOwnerScreen::PlatformOwnerScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
    , m_refresh(iconButton(QStringLiteral("refresh"), QStringLiteral("Обновить"),
          QStringLiteral("owner-refresh"), this))
    , m_progress(new QProgressBar(this))
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("platform-owner-screen"));
    auto *appBar = new PageHeader(QStringLiteral("Управление организациями"), true, this);
    appBar->backButton()->setObjectName(QStringLiteral("owner-app-bar-back"));
    connect(appBar, &PageHeader::backRequested, this, &PlatformOwnerScreen::backRequested);
    appBar->addAction(m_refresh);
    connect(m_refresh, &QToolButton::clicked, this, [this] { startLoad(); });

    m_progress->setObjectName(QStringLiteral("owner-progress"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    m_progress->hide();

    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(appBar);
    root->addWidget(m_progress);
    root->addWidget(m_scroll, 1);

    rebuild();

    // A different user or organisation: drop what a running load would bring and start empty.
    observe(
        this, container,
        authProvider.select([](const AuthState &s) {
            return std::pair(s.user ? s.user->id : QString(), s.tenantSlug);
        }),
        [this](const std::pair<QString, std::optional<QString>> &) {
            ++m_loadGeneration;
            m_mayManage = false;
            clearLists();
            setBusy(false);
            rebuild();
        },
        false);
    observe(this, container, platformOwnerAccessProvider, [this](const AsyncValue<bool> &access) {
        const bool *value = access.valueOrNull();
        if (value && !*value) {
            m_mayManage = false;
            clearLists();
            rebuild();
        }
    });

    QMetaObject::invokeMethod(this, [this] { startLoad(); }, Qt::QueuedConnection);
}

PlatformOwnerScreen::~PlatformOwnerScreen() = default;

void PlatformOwnerScreen::startLoad()
{
    launchDetached(load(), QStringLiteral("platform owner load"));
}

QCoro::Task<void> PlatformOwnerScreen::load()
{
    const int generation = ++m_loadGeneration;
    QPointer<PlatformOwnerScreen> self(this);
    const auto current = [&] { return self && m_loadGeneration == generation; };
    m_error.reset();
    setBusy(true);
    rebuild();

    const std::shared_ptr<PlatformOwnerStore> store = m_container.read(platformOwnerStoreProvider);
    std::optional<QString> failure;
    try {
        if (!co_await store->canManage()) {
            if (current()) {
                m_mayManage = false;
                clearLists();
            }
        } else {
            QList<Json> organizations = co_await store->organizations();
            QList<Json> invitations = co_await store->invites();
            if (current()) {
                m_mayManage = true;
                m_organizations = std::move(organizations);
                m_invitations = std::move(invitations);
            }
        }
    } catch (...) {
        failure = ownerError(std::current_exception());
    }
    if (!current())
        co_return;
    if (failure) {
        m_error = failure;
        m_mayManage = false;
        clearLists();
    }
    setBusy(false);
    rebuild();
}

void PlatformOwnerScreen::start(Action action, QString successText)
{
    launchDetached(run(std::move(action), std::move(successText)),
        QStringLiteral("platform owner action"));
}

QCoro::Task<void> PlatformOwnerScreen::run(Action action, QString successText)
{
    if (m_busy)
        co_return;
    setBusy(true);
    QPointer<PlatformOwnerScreen> self(this);
    const std::shared_ptr<PlatformOwnerStore> store = m_container.read(platformOwnerStoreProvider);
    QString message = successText;
    try {
        co_await action(store);
    } catch (...) {
        message = ownerError(std::current_exception());
    }
    if (!self)
        co_return;
    co_await load();
    if (!self)
        co_return;
    showNotice(message);
}

void PlatformOwnerScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_progress->setVisible(busy);
    m_refresh->setEnabled(!busy);
    for (const auto &[button, enabledWhenIdle] : m_busyButtons)
        if (button)
            button->setEnabled(!busy && enabledWhenIdle);
}

void PlatformOwnerScreen::clearLists()
{
    m_organizations.clear();
    m_invitations.clear();
}

QAbstractButton *PlatformOwnerScreen::trackBusy(QAbstractButton *button, bool enabledWhenIdle)
{
    button->setEnabled(!m_busy && enabledWhenIdle);
    m_busyButtons.emplace_back(button, enabledWhenIdle);
    return button;
}

void PlatformOwnerScreen::rebuild()
{
    // The old content may hold the button being clicked: it goes once the click is over.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_busyButtons.clear();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    if (m_error) {
        QLabel *error = textLabel(content, *m_error, 14, false, &ColorScheme::error);
        error->setObjectName(QStringLiteral("owner-error"));
        column->addWidget(error);
    }
    if (!m_mayManage && !m_busy && !m_error) {
        QLabel *denied = textLabel(content, QStringLiteral("Раздел доступен только владельцу платформы."));
        denied->setObjectName(QStringLiteral("owner-denied"));
        column->addWidget(denied);
    }
    if (m_mayManage) {
        auto *add = new QPushButton(QStringLiteral("Добавить организацию"), content);
        add->setObjectName(QStringLiteral("owner-add-organization"));
        add->setIcon(materialIcon(QStringLiteral("add_business"), 18));
        add->setProperty("variant", QStringLiteral("filled"));
        add->setMinimumHeight(40);
        trackBusy(add);
        connect(add, &QPushButton::clicked, this, [this] { addOrganization(); });
        column->addWidget(add, 0, Qt::AlignLeft);
        column->addSpacing(8); // with the column's spacing, 16 pixels

        for (const Json &organization : std::as_const(m_organizations))
            column->addWidget(organizationCard(organization, content));

        column->addSpacing(8);
        QLabel *heading = textLabel(content, QStringLiteral("Приглашения организаций"), 22);
        heading->setObjectName(QStringLiteral("owner-invitations-heading"));
        column->addWidget(heading);
        if (m_invitations.isEmpty()) {
            QLabel *none = textLabel(content, QStringLiteral("Приглашений пока нет."));
            none->setObjectName(QStringLiteral("owner-no-invitations"));
            column->addWidget(none);
        }
        for (const Json &invitation : std::as_const(m_invitations))
            column->addWidget(invitationCard(invitation, content));
    }
    column->addStretch(1);
    m_scroll->setWidget(contentColumn(content, ContentWidth::Text));
}

QWidget *PlatformOwnerScreen::organizationCard(const Json &organization, QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    QFrame *frame = card(parent, &column);
    frame->setProperty("organizationId", textOf(organization, "id"));
    const bool active = isTrue(organization, "active");
    const QString number = taxNumberOf(organization);

    column->addWidget(textLabel(frame, textOf(organization, "name"), 16, true));
    column->addWidget(textLabel(frame,
        QStringLiteral("УНП: ") + number + QStringLiteral(" · ")
            + (active ? QStringLiteral("Активна") : QStringLiteral("Не активна")),
        14, false, &ColorScheme::onSurfaceVariant));

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *invite = new QPushButton(QStringLiteral("Пригласить владельца"), frame);
    invite->setObjectName(QStringLiteral("owner-invite"));
    invite->setProperty("variant", QStringLiteral("outlined"));
    trackBusy(invite, active);
    connect(invite, &QPushButton::clicked, this, [this, organization] { inviteOwner(organization); });
    row->addWidget(invite);
    if (!active) {
        auto *prepare = new QPushButton(QStringLiteral("Подготовить и включить"), frame);
        prepare->setObjectName(QStringLiteral("owner-provision"));
        prepare->setProperty("variant", QStringLiteral("outlined"));
        trackBusy(prepare);
        connect(prepare, &QPushButton::clicked, this,
            [this, organization] { provision(organization); });
        row->addWidget(prepare);
    }
    row->addStretch(1);
    column->addLayout(row);
    return frame;
}

QWidget *PlatformOwnerScreen::invitationCard(const Json &invitation, QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    QFrame *frame = card(parent, &column);
    const QString code = textOf(invitation, "code");
    const QString status = textOf(invitation, "status");
    frame->setProperty("code", code);

    column->addWidget(textLabel(frame,
        textOf(invitation, "tenantName") + QStringLiteral(" · ") + textOf(invitation, "email"), 14,
        true));
    QLabel *codeLabel = textLabel(frame, code, 16);
    codeLabel->setObjectName(QStringLiteral("owner-invitation-code"));
    codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(codeLabel);
    column->addWidget(textLabel(frame,
        statusWord(status) + QStringLiteral(" · до ") + expiryText(textOf(invitation, "expiresAt")),
        14, false, &ColorScheme::onSurfaceVariant));

    if (status == QLatin1String("pending")) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        const auto addButton = [&](const QString &text, const char *key,
                                   void (PlatformOwnerScreen::*handler)(const QString &)) {
            auto *button = new QPushButton(text, frame);
            button->setObjectName(QLatin1String(key));
            button->setProperty("variant", QStringLiteral("text"));
            trackBusy(button);
            connect(button, &QPushButton::clicked, this,
                [this, handler, code] { (this->*handler)(code); });
            row->addWidget(button);
        };
        addButton(QStringLiteral("Отправить письмо"), "owner-invitation-send",
            &PlatformOwnerScreen::sendInvitation);
        addButton(QStringLiteral("Копировать код"), "owner-invitation-copy",
            &PlatformOwnerScreen::copyCode);
        addButton(QStringLiteral("Отозвать"), "owner-invitation-revoke",
            &PlatformOwnerScreen::revokeInvitation);
        row->addStretch(1);
        column->addLayout(row);
    }
    return frame;
}

void PlatformOwnerScreen::showNotice(const QString &text)
{
    SnackBar::show(this, text, *m_clock);
}

void PlatformOwnerScreen::confirm(
    const QString &title, const QString &text, std::function<void()> onYes)
{
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("owner-confirmation"));
    dialog->setTitle(title);
    dialog->setText(text);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Подтвердить"), InWindowDialog::ActionRole::Confirm);
    // Only yes goes on; closing the dialog any other way is no.
    connect(dialog, &InWindowDialog::finished, this, [onYes = std::move(onYes)](bool accepted) {
        if (accepted)
            onYes();
    });
    m_dialog = dialog;
    dialog->open();
}

void PlatformOwnerScreen::addOrganization()
{
    auto *form = new OrganizationForm(std::nullopt, this);
    const std::shared_ptr<PlatformOwnerStore> store = m_container.read(platformOwnerStoreProvider);
    form->setSubmit([store](QMap<QString, QString> result, QString key) {
        return store->create(result.value(QStringLiteral("name")), result.value(QStringLiteral("unp")),
            std::move(key));
    });
    connect(form, &OrganizationForm::submitted, this, [this](const QMap<QString, QString> &) {
        start(nothingMore, QStringLiteral("Организация создана. Теперь отправьте приглашение её владельцу."));
    });
    m_dialog = form;
    form->open();
}

void PlatformOwnerScreen::provision(const Json &organization)
{
    const QString id = textOf(organization, "id");
    confirm(QStringLiteral("Подготовить организацию?"),
        QStringLiteral("Будет подготовлена база и включён доступ для ")
            + textOf(organization, "name") + QStringLiteral("."),
        [this, id] {
            start([id](std::shared_ptr<PlatformOwnerStore> store) { return store->provision(id); },
                QStringLiteral("Организация подготовлена."));
        });
}

void PlatformOwnerScreen::inviteOwner(const Json &organization)
{
    const QString slug = textOf(organization, "slug");
    auto *form = new OrganizationForm(textOf(organization, "name"), this);
    const std::shared_ptr<PlatformOwnerStore> store = m_container.read(platformOwnerStoreProvider);
    // The invitation is made in the form; its e-mail then goes as an action of the screen, so a
    // failed letter leaves the saved invitation with its own "Отправить письмо".
    auto code = std::make_shared<QString>();
    form->setSubmit([store, slug, code](QMap<QString, QString> result, QString key) {
        return issueInvitation(store, slug, result.value(QStringLiteral("email")),
            result.value(QStringLiteral("days")).trimmed().toInt(), std::move(key), code);
    });
    connect(form, &OrganizationForm::submitted, this, [this, code](const QMap<QString, QString> &) {
        const QString sent = *code;
        start([sent](std::shared_ptr<PlatformOwnerStore> store) { return store->send(sent); },
            QStringLiteral("Приглашение сохранено; почтовый сервер принял письмо."));
    });
    m_dialog = form;
    form->open();
}

void PlatformOwnerScreen::sendInvitation(const QString &code)
{
    start([code](std::shared_ptr<PlatformOwnerStore> store) { return store->send(code); },
        QStringLiteral("Почтовый сервер принял письмо."));
}

void PlatformOwnerScreen::copyCode(const QString &code)
{
    m_container.read(clipboardServiceProvider)->setText(code);
    showNotice(QStringLiteral("Код скопирован"));
}

void PlatformOwnerScreen::revokeInvitation(const QString &code)
{
    confirm(QStringLiteral("Отозвать приглашение?"),
        QStringLiteral("Код перестанет действовать. Уже созданные аккаунты не изменятся."),
        [this, code] {
            start([code](std::shared_ptr<PlatformOwnerStore> store) { return store->revoke(code); },
                QStringLiteral("Приглашение отозвано."));
        });
}

} // namespace lapidor
