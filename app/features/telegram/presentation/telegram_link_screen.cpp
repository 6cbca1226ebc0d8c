/*
 * Lets the user connect, check and remove the Telegram link. The three buttons and the constructor
 * go through start, which drops a request while another is running, and run, which marks the
 * screen busy, awaits perform and turns exceptions into text. perform calls the server and records
 * the outcome in m_connected or m_error. refreshView alone carries m_busy, m_connected and m_error
 * over to the widgets, so it has to follow a change to them. The screen can be destroyed during a
 * wait, so a QPointer is checked before members are used again.
 */
#include "features/telegram/presentation/telegram_link_screen.h"

#include "core/async/detached.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/network/backend_rejection.h"
#include "core/platform/url_launcher_provider.h"
#include "core/state/async_value.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/content_width.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/telegram/data/telegram_link_api.h"
#include "features/telegram/domain/telegram_link_policy.h"


#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

const QString refusedLinkText = QStringLiteral("Сервер прислал ссылку не на Telegram — она не открыта");

} // namespace

TelegramLinkScreen::TelegramLinkScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("telegram-link-screen"));
    setAutoFillBackground(true);

    auto *appBar = new PageHeader(QStringLiteral("Telegram-бот замерщика"), true, this);
    appBar->backButton()->setObjectName(QStringLiteral("telegram-back"));
    connect(appBar, &PageHeader::backRequested, this, &TelegramLinkScreen::backRequested);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    scroll->setWidget(contentColumn(body, ContentWidth::Form));

    auto *explanation = new ThemedLabel(QStringLiteral(
        "Карточки выездов, напоминания за час и кнопки «Принял», «В пути» приходят в Telegram. "
        "Откройте бота по ссылке и нажмите «Start» — ссылка одноразовая и действует 15 минут."),
        &ColorScheme::onSurfaceVariant, 14, body);
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    auto *statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 8, 0, 8);
    statusRow->setSpacing(16);
    m_statusIcon = new QLabel(body);
    m_status = new ThemedLabel(QString(), &ColorScheme::onSurface, 16, body);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setObjectName(QStringLiteral("telegram-status"));
    statusRow->addWidget(m_statusIcon);
    statusRow->addWidget(m_status, 1);
    column->addLayout(statusRow);

    m_errorLabel = new ThemedLabel(QString(), &ColorScheme::error, 14, body);
    m_errorLabel->setObjectName(QStringLiteral("telegram-error"));
    m_errorLabel->setWordWrap(true);
    // Selectable because, when Telegram does not open, this label carries the link the user has to
    // open by hand.
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorLabel->setContentsMargins(0, 8, 0, 8);
    column->addWidget(m_errorLabel);

    m_connect = iconTextButton(QStringLiteral("Открыть бота и подключить"), QStringLiteral("send"),
        QStringLiteral("telegram-connect"), QStringLiteral("filled"), body);
    m_refresh = iconTextButton(QStringLiteral("Проверить привязку"), QStringLiteral("refresh"),
        QStringLiteral("telegram-refresh"), QStringLiteral("outlined"), body);
    m_unlink = iconTextButton(QStringLiteral("Отвязать Telegram"), QStringLiteral("link_off"),
        QStringLiteral("telegram-unlink"), QStringLiteral("text"), body);
    column->addWidget(m_connect);
    column->addWidget(m_refresh);
    column->addWidget(m_unlink);
    column->addStretch(1);
    connect(m_connect, &QPushButton::clicked, this, [this] { start(Action::Connect); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { start(Action::Refresh); });
    connect(m_unlink, &QPushButton::clicked, this, [this] { start(Action::Unlink); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar);
    layout->addWidget(scroll, 1);

    // Both calls need all the widgets above to exist. The first check starts by itself, and until
    // it answers m_connected is unset and the status reads "Проверяем…".
    refreshView();
    start(Action::Refresh);
}

TelegramLinkScreen::~TelegramLinkScreen() = default;

void TelegramLinkScreen::start(Action action)
{
    // A second click is dropped, not queued. This works because a QCoro task starts running when
    // called, and run sets m_busy before its first wait.
    if (m_busy)
        return;
    launchDetached(run(action), QStringLiteral("telegram link"));
}

// Carries out one action from start to finish. The message of the previous action is cleared
// first, so an old error does not stand beside a new attempt.
QCoro::Task<void> TelegramLinkScreen::run(Action action)
{
    QPointer<TelegramLinkScreen> self(this);
    m_busy = true;
    m_error.reset();
    refreshView();
    // Kept in a local, not in m_error, because an exception may arrive after the screen is gone;
    // it is copied to the member only once self has been checked.
    std::optional<QString> failure;
    try {
        co_await perform(action);
    } catch (const BackendApiException &e) {
        // A refusal by the server is told in words drawn from the exception itself; other failures
        // get the general text below.
        failure = backendRejectionMessage(e);
    } catch (...) {
        failure = QStringLiteral("Не получилось: ") + userErrorText(std::current_exception());
    }
    // Without a screen there is no flag to lower and no view to refresh.
    if (!self)
        co_return;
    // m_error is written only on an exception, because perform may have set it without throwing,
    // when the launcher could not open the link. An unconditional assignment would erase that
    // message.
    if (failure)
        m_error = failure;
    // Success and failure both come through here, so the buttons are enabled again either way.
    m_busy = false;
    refreshView();
}

// Does the action's own work and lets exceptions through to run. api is a local of the coroutine,
// so it stays alive across the waits.
QCoro::Task<void> TelegramLinkScreen::perform(Action action)
{
    QPointer<TelegramLinkScreen> self(this);
    TelegramLinkApi api(m_container.read(backendApiClientProvider));
    switch (action) {
    case Action::Refresh: {
        const bool connected = co_await api.isConnected();
        // If isConnected throws, this is skipped and the last known state stays.
        if (self)
            m_connected = connected;
        break;
    }
    // m_connected is left alone here: opening the bot does not prove that the user pressed Start,
    // so the new state is learnt by a later Refresh.
    case Action::Connect: {
        const QUrl link = co_await api.issueLink();
        if (!self)
            co_return;
        if (!isOpenableTelegramLink(link)) {
            // Neither opened nor shown: the address is not the bot's.
            SnackBar::show(this, refusedLinkText, *m_container.read(clockProvider));
            // A normal return, not an exception: the snack bar has already told the user, and the
            // error label stays empty.
            co_return;
        }
        // Held in a local so that the launcher lives until launch has finished.
        const std::shared_ptr<UrlLauncher> launcher = m_container.read(urlLauncherProvider);
        const bool opened = co_await launcher->launch(link);
        // The link is put on screen only after it has passed isOpenableTelegramLink above.
        if (!opened && self)
            m_error = QStringLiteral("Не открылся Telegram. Откройте ссылку вручную: ")
                + link.toString();
        break;
    }
    case Action::Unlink:
        co_await api.unlink();
        // Reached only if the server accepted the removal; a failure throws first and leaves the
        // screen showing connected.
        if (self)
            m_connected = false;
        break;
    }
}

// Derives everything shown from the three state members, so it can be called at any time once the
// widgets exist.
void TelegramLinkScreen::refreshView()
{
    const auto &c = AppTheme::current().colors;
    // m_connected has three states, and comparing with true makes unset count as off. Unknown and
    // not connected therefore share the icon and buttons and differ only in the status text.
    const bool on = m_connected == true;
    m_statusIcon->setPixmap(materialIcon(on ? QStringLiteral("check_circle")
                                            : QStringLiteral("link_off"),
        24, on ? QColor(0xFF2E7D32) : c.onSurfaceVariant)
                                .pixmap(24, 24));
    m_status->setText(!m_connected ? QStringLiteral("Проверяем…")
            : on                   ? QStringLiteral("Telegram подключён")
                                   : QStringLiteral("Telegram не подключён"));
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    // Connecting is also possible while the state is unknown, for example after a failed first
    // check, but not once the link is confirmed.
    m_connect->setEnabled(!m_busy && !on);
    m_refresh->setEnabled(!m_busy);
    // Removal is hidden, not just disabled, until a link is known to exist; while an action runs
    // it stays visible but cannot be pressed.
    m_unlink->setVisible(on);
    m_unlink->setEnabled(!m_busy);
}

} // namespace lapidor
