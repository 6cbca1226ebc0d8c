/*
 * Draws the account strip and runs a manual synchronisation as a coroutine. A click goes through
 * startSync() to sync(), which records progress and outcome in m_syncing, m_errorMark and
 * m_statusText and calls showStatus() before and after waiting for the action. showStatus() alone
 * turns these fields into text, colours, icon, ring and tooltips. The bar may be destroyed during
 * the wait, so sync() checks a guarded pointer before it touches a member again. setIdentity()
 * changes the name and role without disturbing a run.
 */
#include "features/home/presentation/home_account_bar.h"

#include "core/async/detached.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/snack_bar.h"

#include <QBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>

namespace lapidor {

namespace {

const QString idleText = QStringLiteral("Синхронизировать");
const QString runningText = QStringLiteral("Синхронизация…");
const QString failedText = QStringLiteral("Не удалось синхронизировать");
const QString errorsText = QStringLiteral("Есть ошибки синхронизации");
// Ends with a space because the time is appended directly.
const QString lastExchangeText = QStringLiteral("Последний обмен: ");
const QString partialNotice
    = QStringLiteral("Часть данных не синхронизирована. Проверьте соединение и повторите попытку.");
const QString syncTooltip = QStringLiteral("Синхронизация с сервером");

constexpr int buttonSize = 48;
constexpr int iconSize = 24;

// One line of text, cut with an ellipsis when the room is too small; text() stays whole.
class ElidedLabel final : public QLabel
{
public:
    using QLabel::QLabel;

    // A zero minimum width lets the layout make the label narrower than its text; otherwise the
    // ellipsis would never be needed.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        // Cut on each paint, so the text follows the label's current width.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), int(alignment()) | Qt::TextSingleLine, shown);
    }
};

// A small turning ring: 20 by 20 px, stroke 2.
class ProgressRing final : public QWidget
{
public:
    // The value runs from 0 to 360 degrees once a second without end, and each step asks for a
    // repaint.
    explicit ProgressRing(QWidget *parent)
        : QWidget(parent)
        , m_turn(new QVariantAnimation(this))
    {
        setFixedSize(20, 20);
        m_turn->setStartValue(0.0);
        m_turn->setEndValue(360.0);
        m_turn->setDuration(1000);
        m_turn->setLoopCount(-1);
        connect(m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

protected:
    // The animation is tied to visibility, so a hidden ring causes no timer work or repaints.
    void showEvent(QShowEvent *) override { m_turn->start(); }
    void hideEvent(QHideEvent *) override { m_turn->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(AppTheme::current().colors.primary, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // drawArc() counts in sixteenths of a degree, counter-clockwise from three o'clock, so the
        // minus sign makes the ring turn clockwise. After 250 ms the value is 90 and the start is
        // -1440, which is six o'clock.
        const int start = -qRound(m_turn->currentValue().toDouble() * 16);
        // The inset of 1 px is half the pen's width: the arc runs in an 18 px square and its
        // stroke just reaches the widget's edge instead of being clipped.
        painter.drawArc(QRectF(rect()).adjusted(1, 1, -1, -1), start, 270 * 16);
    }

private:
    QVariantAnimation *m_turn;
};

// Takes a label already made, so that the same settings serve both plain and elided ones, and
// makes parent its owner.
QLabel *textLabel(QWidget *parent, QLabel *label, int pixelSize, QFont::Weight weight)
{
    label->setParent(parent);
    // Without this, a name that looks like markup would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    // ElidedLabel paints with its foreground role, which is WindowText by default, so this colour
    // reaches both kinds of label.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

QString homeRoleLabel(const std::optional<QString> &role)
{
    static const QHash<QString, QString> labels {
        { QStringLiteral("ADMIN"), QStringLiteral("Администратор") },
        { QStringLiteral("MANAGER"), QStringLiteral("Менеджер") },
        { QStringLiteral("FOREMAN"), QStringLiteral("Бригадир — производство и монтаж") },
        { QStringLiteral("WORKER"), QStringLiteral("Рабочий") },
        { QStringLiteral("ACCOUNTANT"), QStringLiteral("Бухгалтер") },
        { QStringLiteral("PARTNER"), QStringLiteral("Партнёр") },
        { QStringLiteral("VIEWER"), QStringLiteral("Наблюдатель") },
    };
    return labels.value(role.value_or(QString()), QStringLiteral("Роль не определена"));
}

// One sign of trouble is enough: a result with hasErrors false but failed equal to 1 still counts.
bool syncResultHasErrors(const SyncResult &result)
{
    // Operations rejected for good are counted in failed too.
    return result.hasErrors || result.error || !result.errors.isEmpty() || result.failed >= 1;
}

HomeAccountBar::HomeAccountBar(QString displayName, std::optional<QString> role,
    SyncAction syncAction, std::shared_ptr<Clock> clock, QWidget *noticeHost, QWidget *parent)
    : QWidget(parent)
    , m_syncAction(std::move(syncAction))
    , m_clock(std::move(clock))
    , m_noticeHost(noticeHost)
    , m_statusText(idleText)
{
    setObjectName(QStringLiteral("home-account-bar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 8, 8);
    row->setSpacing(8);

    m_column = new QWidget(this);
    m_column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This stretch and the one at the end centre the three lines vertically.
    column->addStretch(1);
    m_name = textLabel(m_column, new ElidedLabel, 14, QFont::Medium);
    m_name->setObjectName(QStringLiteral("home-user-name"));
    m_roleLabel = textLabel(m_column, new QLabel, 12, QFont::Normal);
    m_roleLabel->setObjectName(QStringLiteral("home-user-role"));
    m_roleLabel->setWordWrap(true);
    // Room for two lines. textLabel() has already set the 12 px font, so the metrics are those of
    // the final text.
    m_roleLabel->setMaximumHeight(2 * m_roleLabel->fontMetrics().lineSpacing());
    m_status = textLabel(m_column, new ElidedLabel, 12, QFont::Normal);
    m_status->setObjectName(QStringLiteral("home-sync-status"));
    column->addWidget(m_name);
    column->addWidget(m_roleLabel);
    column->addWidget(m_status);
    column->addStretch(1);
    // Takes the free width so that the role wraps only when the room is really short.
    row->addWidget(m_column, 1);

    // The outer frame carries the status as its tooltip; the button its own.
    m_buttonFrame = new QWidget(this);
    m_buttonFrame->setFixedSize(buttonSize, buttonSize);
    m_button = new QToolButton(m_buttonFrame);
    m_button->setObjectName(QStringLiteral("home-server-sync"));
    m_button->setAutoRaise(true);
    m_button->setFixedSize(buttonSize, buttonSize);
    m_button->setIconSize(QSize(iconSize, iconSize));
    m_button->setCursor(Qt::PointingHandCursor);
    // Created after the button in the same frame, so it is stacked above it.
    m_ring = new ProgressRing(m_buttonFrame);
    // Centres the ring: (48 - 20) / 2 gives 14 px on each side.
    m_ring->move((buttonSize - m_ring->width()) / 2, (buttonSize - m_ring->height()) / 2);
    m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ring->hide();
    row->addWidget(m_buttonFrame, 0, Qt::AlignVCenter);
    connect(m_button, &QToolButton::clicked, this, &HomeAccountBar::startSync);

    // Both calls write to the labels, the button and the ring, so they must come after all of
    // these exist.
    setIdentity(displayName, role);
    showStatus();
}

HomeAccountBar::~HomeAccountBar() = default;

void HomeAccountBar::setIdentity(const QString &displayName, const std::optional<QString> &role)
{
    m_displayName = displayName;
    m_role = role;
    const QString roleLabel = homeRoleLabel(role);
    m_name->setText(displayName);
    m_roleLabel->setText(roleLabel);
    // The name may be cut and the role limited to two lines; the tooltip gives both in full.
    m_column->setToolTip(displayName + QLatin1Char('\n') + roleLabel);
}

void HomeAccountBar::startSync()
{
    if (m_syncing)
        return;
    // The run is detached: nobody waits for it, and sync() reports its outcome through the status
    // fields.
    launchDetached(sync(), QStringLiteral("home account bar sync"));
}

QCoro::Task<void> HomeAccountBar::sync()
{
    if (m_syncing)
        co_return;
    // Lives in the coroutine's frame and turns null when the bar is destroyed, so it can be asked
    // after the wait when this no longer can.
    QPointer<HomeAccountBar> self(this);
    // Set before the wait, so a second call during the run returns at once.
    m_syncing = true;
    m_errorMark = false;
    m_statusText = runningText;
    showStatus();

    // Stays empty when the action throws, which keeps a failed run apart from one that ended with
    // errors.
    std::optional<SyncResult> result;
    try {
        result = co_await m_syncAction();
    } catch (...) {
        // The bar can also be gone when the action fails, and the two assignments below would
        // write to freed memory.
        if (!self)
            co_return;
        m_errorMark = true;
        m_statusText = failedText;
    }
    if (!self)
        co_return;

    if (result) {
        const bool errors = syncResultHasErrors(*result);
        const DateTime now = m_clock->now();
        const QString time
            = locale().toString(QTime(now.hour(), now.minute()), QLocale::ShortFormat);
        m_errorMark = errors;
        // A run with errors shows no time, so the time of an exchange appears only for one without
        // errors.
        m_statusText = errors ? errorsText : lastExchangeText + time;
        if (errors && m_noticeHost)
            SnackBar::show(m_noticeHost, partialNotice, *m_clock);
    }
    // Reached after an answer and after an exception alike; otherwise the button would stay
    // disabled.
    m_syncing = false;
    showStatus();
}

void HomeAccountBar::showStatus()
{
    const ColorScheme &colors = AppTheme::current().colors;
    m_status->setText(m_statusText);
    // Colours are read from the current theme on each call, so a status change also picks up a new
    // theme.
    setTextColor(m_status, m_errorMark ? colors.error : colors.onSurfaceVariant);
    setTextColor(m_roleLabel, colors.onSurfaceVariant);
    setTextColor(m_name, colors.onSurface);

    m_button->setEnabled(!m_syncing);
    m_ring->setVisible(m_syncing);
    if (m_syncing) {
        // The empty icon clears the middle of the button for the ring.
        m_button->setIcon(QIcon());
        m_button->setToolTip(runningText);
    } else {
        m_button->setIcon(m_errorMark
                ? materialIcon(QStringLiteral("sync_problem"), iconSize, colors.error)
                : materialIcon(QStringLiteral("sync"), iconSize));
        m_button->setToolTip(syncTooltip);
    }
    // A live region: assistive technologies read the status as it changes.
    m_button->setAccessibleName(m_statusText);
    m_buttonFrame->setToolTip(m_statusText);
}

} // namespace lapidor
