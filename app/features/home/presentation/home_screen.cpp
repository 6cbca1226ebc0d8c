/*
 * Builds the home screen: an app bar with action buttons and the account strip, and below it a
 * scrolling grid of tiles placed by hand. The constructor creates the widgets first and then
 * starts the observers, whose callbacks write into them: texts go to the tiles and the strip, the
 * session decides which account bar exists, and notifications and connectivity both end in
 * showUnread(). Tiles navigate through the router, while the app bar's buttons only emit
 * pageRequested. The grid is laid out again whenever the scroll area's viewport is resized.
 */
#include "features/home/presentation/home_screen.h"

#include "core/auth/auth_providers.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/utils/errors.h"
#include "core/widgets/badge.h"
#include "features/home/presentation/home_account_bar.h"
#include "features/home/presentation/home_tile.h"
#include "features/home/presentation/home_tile_definition.h"
#include "features/notifications/data/staff_notifications_providers.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

namespace lapidor {

namespace {

constexpr int gridMargin = 16;
constexpr int gridSpacing = 16;
constexpr qreal tileAspect = 1.1; // width : height
constexpr int toolbarHeight = 64;
constexpr int actionSize = 48;
constexpr int actionIconSize = 24;

// The title of the app bar, one line, cut with an ellipsis.
class AppBarTitle final : public QLabel
{
public:
    using QLabel::QLabel;

    // Lets the title shrink as far as needed, so a narrow window cuts it instead of being held
    // wide by it.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        // Only the painted string is cut; text() keeps the whole title.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

QToolButton *actionButton(
    QWidget *parent, const char *objectName, const char *icon, const QString &tooltip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setAutoRaise(true);
    button->setFixedSize(actionSize, actionSize);
    button->setIconSize(QSize(actionIconSize, actionIconSize));
    button->setIcon(materialIcon(QLatin1String(icon), actionIconSize));
    button->setToolTip(tooltip);
    // The button shows just an icon, so assistive technologies need the tooltip's text as its
    // name.
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The name the account bar shows: the full name, unless it is missing or only the e-mail.
QString displayNameOf(const QString &fullName, const std::optional<QString> &email, const S &texts)
{
    // Trimmed first, so a name made only of spaces counts as missing.
    const QString name = fullName.trimmed();
    if (name.isEmpty() || (email && name == *email))
        return texts.genericUserName();
    return name;
}

// Reads what it needs from the container before the wait. An exception thrown here reaches the
// co_await in HomeAccountBar::sync(), which turns it into the failed status.
QCoro::Task<SyncResult> runHomeSync(ProviderContainer *container)
{
    const std::optional<QString> tenantId = container->read(currentTenantIdProvider);
    if (!tenantId || tenantId->isEmpty())
        throw StateError(QStringLiteral("No authenticated organization"));
    // The shared pointer is kept in the coroutine's frame, so the service stays alive until
    // fullSync() ends.
    const std::shared_ptr<SyncService> service = container->read(syncServiceProvider);
    co_return co_await service->fullSync();
}

// The size of a 14-point font at the application's text size, over 14.
qreal currentTextScale()
{
    // A 14 px font gives 1.0 and a 21 px font 1.5.
    return QFontInfo(QApplication::font()).pixelSize() / 14.0;
}

} // namespace

HomeScreen::HomeScreen(ProviderContainer &container, AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_clock(container.read(clockProvider))
{
    setObjectName(QStringLiteral("home-screen"));
    setAutoFillBackground(true);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // These two create m_appBar and m_scroll, so they must run before the layout takes them and
    // before an observer can write to their children.
    buildAppBar();
    buildGrid();
    root->addWidget(m_appBar);
    root->addWidget(m_scroll, 1);

    observe(
        this, m_container, localeProvider, [this](const QLocale &locale) { setLocale(locale); });
    observe(this, m_container, sProvider, [this](const S *texts) { applyTexts(*texts); });
    observe(
        this, m_container, authProvider, [this](const AuthState &state) { applySession(state); });
    // Watching keeps the notification connection open while the screen is shown.
    observe(this, m_container, realtimeNotificationsProvider, [](const std::monostate &) {});
    // A count that cannot be fetched (the server away, a failed fetch) stays as last known,
    // marked as not current, instead of vanishing.
    m_lastUnread = m_container.read(lastUnreadCountProvider);
    observe(this, m_container, staffNotificationsProvider,
        [this](const AsyncValue<StaffNotificationsList> &list) {
            // An error may arrive together with an older value; that value is ignored, and so is a
            // list still loading without one. In both cases the last count stays.
            const StaffNotificationsList *fetched = list.hasError() ? nullptr : list.valueOrNull();
            if (fetched)
                *m_lastUnread = fetched->unread;
            m_unreadFailed = list.hasError();
            showUnread();
        });
    observe(this, m_container, isOnlineProvider, [this](const AsyncValue<bool> &online) {
        // Unknown connectivity, while loading or after an error, does not count as offline.
        const bool *value = online.hasError() ? nullptr : online.valueOrNull();
        const bool offline = value && !*value;
        // Back from offline: the count is fetched again rather than waiting for the socket.
        if (m_offline && !offline)
            m_container.invalidate(staffNotificationsProvider);
        // Updated only after the check above, which needs the former state to notice the return to
        // online.
        m_offline = offline;
        showUnread();
    });
}

HomeScreen::~HomeScreen() = default;

int HomeScreen::columns() const
{
    return m_columns;
}

int HomeScreen::accountBarHeight(qreal textScale)
{
    // Four lines of 14 px at the text scale plus 16 px, kept within limits: scale 1.0 gives 72,
    // 1.5 gives 100, and 4.0 would give 240 but is held at 200.
    return std::clamp(qRound(4 * 14 * textScale + 16), 72, 200);
}

void HomeScreen::buildAppBar()
{
    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("home-app-bar"));
    auto *bar = new QVBoxLayout(m_appBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);

    auto *toolbar = new QWidget(m_appBar);
    toolbar->setFixedHeight(toolbarHeight);
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(16, 0, 4, 0);
    row->setSpacing(0);
    m_title = new AppBarTitle(QStringLiteral("LAPIDOR"), toolbar);
    m_title->setObjectName(QStringLiteral("home-title"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(22);
    m_title->setFont(titleFont);
    // The title takes the free width, which pushes the buttons to the far edge.
    row->addWidget(m_title, 1);

    m_notifications = actionButton(
        toolbar, "home-notifications", "notifications", QStringLiteral("Уведомления"));
    // As a child of the button, the badge moves with it; being transparent to the mouse, it lets
    // clicks through to the button.
    m_badge = new Badge(m_notifications);
    m_badge->setObjectName(QStringLiteral("home-notifications-badge"));
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->hide();
    m_conversations
        = actionButton(toolbar, "home-conversations", "forum", QStringLiteral("Обращения"));
    m_morningSummary = actionButton(
        toolbar, "morning-summary", "wb_twilight", QStringLiteral("Утренняя сводка"));
    // Hidden until applySession() finds the role that may see it.
    m_morningSummary->hide();
    m_shift = actionButton(toolbar, "home-shift", "badge", QStringLiteral("Смена"));
    for (QToolButton *button : { m_notifications, m_conversations, m_morningSummary, m_shift })
        row->addWidget(button);

    connect(m_notifications, &QToolButton::clicked, this,
        [this] { Q_EMIT pageRequested(Page::Notifications); });
    connect(m_conversations, &QToolButton::clicked, this,
        [this] { Q_EMIT pageRequested(Page::Conversations); });
    connect(m_morningSummary, &QToolButton::clicked, this,
        [this] { Q_EMIT pageRequested(Page::MorningSummary); });
    connect(m_shift, &QToolButton::clicked, this, [this] { Q_EMIT pageRequested(Page::Shift); });

    m_accountSlot = new QWidget(m_appBar);
    // A fixed height keeps the grid in place while one account bar is replaced by another. It is
    // worked out once, from the text size at construction.
    m_accountSlot->setFixedHeight(accountBarHeight(currentTextScale()));
    // Stays empty for now: applySession() adds the account bar through this layout.
    auto *slot = new QVBoxLayout(m_accountSlot);
    slot->setContentsMargins(0, 0, 0, 0);

    bar->addWidget(toolbar);
    bar->addWidget(m_accountSlot);
}

void HomeScreen::buildGrid()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("home-grid"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always scrollable, even when every tile fits; this also keeps the width steady.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // layoutGrid() sets the content's size itself, so the scroll area must not stretch it to the
    // viewport.
    m_scroll->setWidgetResizable(false);
    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("home-grid-content"));
    for (const HomeTileSpec &spec : homeTiles()) {
        auto *tile = new HomeTile(spec, m_clock, m_grid);
        connect(
            tile, &HomeTile::opened, this, [this](const QString &route) { m_router.go(route); });
        m_tiles.push_back(tile);
    }
    // Hands the content widget, created without a parent, over to the scroll area.
    m_scroll->setWidget(m_grid);
    // The viewport is watched rather than the screen, because its width is what the tiles share.
    m_scroll->viewport()->installEventFilter(this);
}

bool HomeScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        layoutGrid();
    // The event is passed on, not consumed, so that the scroll area still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Places the tiles row by row. With a viewport 378 px wide and 2 columns, a tile is (378 - 32 -
// 16) / 2 = 165 px wide and 165 / 1.1 = 150 px high. The tile at index 3 falls in row 1, column 1,
// at 197, 182. The column count is a divisor throughout, so it must be at least 1.
void HomeScreen::layoutGrid()
{
    // The columns follow the body's width; the tiles share what the scroll bar leaves.
    m_columns = homeGridColumns(m_scroll->width());
    const int width = m_scroll->viewport()->width();
    // A viewport narrower than the margins and gaps would give a negative width; it is held at
    // zero.
    const qreal tileWidth
        = std::max(0.0, (width - 2.0 * gridMargin - (m_columns - 1) * gridSpacing) / m_columns);
    const qreal tileHeight = tileWidth / tileAspect;
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        const int row = int(i) / m_columns;
        const int column = int(i) % m_columns;
        const QPointF topLeft(gridMargin + column * (tileWidth + gridSpacing),
            gridMargin + row * (tileHeight + gridSpacing));
        // Each position is computed from the unrounded sizes and only then widened to whole
        // pixels, so rounding does not add up along a row or column.
        m_tiles[i]->setGeometry(QRectF(topLeft, QSizeF(tileWidth, tileHeight)).toAlignedRect());
    }
    // Rounds up: 5 tiles in 2 columns give (5 + 1) / 2 = 3 rows, and at 150 px a tile the content
    // is 32 + 450 + 32 = 514 px high.
    const int rows = (int(m_tiles.size()) + m_columns - 1) / m_columns;
    const qreal height = 2.0 * gridMargin + rows * tileHeight + (rows - 1) * gridSpacing;
    m_grid->resize(width, qCeil(height));
    // The tiles in sight get their artwork decoded in parallel before they are painted; the
    // others decode theirs when scrolled to.
    const QRect inSight(-m_grid->pos(), m_scroll->viewport()->size());
    // The content sits at minus the scroll offset: scrolled down by 200 px, its position is 0,
    // -200, so the visible part starts at 200.
    for (HomeTile *tile : m_tiles) {
        if (tile->geometry().intersects(inSight))
            tile->prefetchArtwork();
    }
}

void HomeScreen::applyTexts(const S &texts)
{
    // Only the address is kept, so the texts must stay alive until the next call replaces them.
    m_texts = &texts;
    // The tiles are in the table's order.
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        // The table stores each title as a pointer to a member function of S, so calling it on the
        // new texts gives the title in the new language.
        const QString title = (texts.*homeTiles()[i].title)();
        m_tiles[i]->setTexts(title, texts.openSectionHint(title));
    }
    // The name is worked out again because the generic one comes from the texts.
    if (m_accountBar)
        m_accountBar->setIdentity(displayNameOf(m_fullName, m_email, texts), m_role);
}

// Takes over the user's data and decides whether the account bar can stay. The bar belongs to one
// pair of organisation and user id; name and role are not part of that key.
void HomeScreen::applySession(const AuthState &state)
{
    m_fullName = state.user ? state.user->fullName : QString();
    m_email = state.user ? std::optional(state.user->email) : std::nullopt;
    m_role = state.user ? std::optional(state.user->role) : std::nullopt;
    // False without a user too, since an empty optional equals no string.
    m_morningSummary->setVisible(m_role == QLatin1String("ADMIN"));

    const auto key = std::pair(
        state.tenantId, state.user ? std::optional(state.user->id) : std::optional<QString>());
    // The session may be applied before applyTexts() has run; the texts are then read directly.
    const S &texts = m_texts ? *m_texts : *m_container.read(sProvider);
    const QString name = displayNameOf(m_fullName, m_email, texts);
    // For the same pair, a new name or role is written into the existing bar, so its status and a
    // run in progress survive.
    if (m_accountBar && m_accountKey == key) {
        m_accountBar->setIdentity(name, m_role);
        return;
    }
    // Another organisation or user: the bar and its status start afresh.
    if (m_accountBar) {
        // Hidden at once, since deletion waits for the event loop. A synchronisation still running
        // on the old bar finds its guarded pointer null once the bar is deleted.
        m_accountBar->hide();
        m_accountBar->deleteLater();
    }
    m_accountKey = key;
    // The action captures just the container's address and passes it as an argument, so a run in
    // progress depends neither on this screen nor on the lambda, which is destroyed with the bar.
    ProviderContainer *container = &m_container;
    m_accountBar = new HomeAccountBar(
        name, m_role, [container] { return runHomeSync(container); }, m_clock, this, m_accountSlot);
    m_accountSlot->layout()->addWidget(m_accountBar);
}

void HomeScreen::showUnread()
{
    // A count not yet known, or a negative one, is shown as zero.
    const int unread = std::max(m_lastUnread->value_or(0), 0);
    const bool stale = m_unreadFailed || m_offline;
    m_badge->setCount(unread);
    // A zero is never marked as out of date, as there would be nothing to mark.
    m_badge->setStale(stale && unread > 0);
    const QString name = QStringLiteral("Уведомления");
    // With 5 unread and no connection the tooltip gives the count and names the missing
    // connection; after a failed fetch while online it says only that the count is not updated.
    m_notifications->setToolTip(stale && unread > 0
            ? name + QStringLiteral(": непрочитанных ") + QString::number(unread)
                + (m_offline ? QStringLiteral(" — не обновлено: нет связи с сервером")
                             : QStringLiteral(" — не обновлено"))
            : name);
    if (unread <= 0)
        return;
    // Measured after setCount(), because the number shown can change the badge's size.
    const QSize size = m_badge->sizeHint();
    // The left edge is at 48 / 2 + 2 = 26 px, just right of the icon's centre, and the badge grows
    // to the right from there.
    m_badge->setGeometry(actionSize / 2 + 2, 6, size.width(), size.height());
}

} // namespace lapidor
