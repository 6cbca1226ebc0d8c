#include "core/widgets/snack_bar.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace lapidor {

namespace {

constexpr char snackBarName[] = "snack-bar";
constexpr int floatingMargin = 16;
constexpr int maxFloatingWidth = 560;

} // namespace

SnackBar::SnackBar(QWidget *host, const QString &text, const Options &options)
    : QFrame(host)
    , m_label(new QLabel(displayText(text), this))
{
    setObjectName(QLatin1String(snackBarName));
    const ThemeTokens &theme = AppTheme::current();
    setStyleSheet(QStringLiteral("#snack-bar { background: %1; border-radius: 4px; }"
                                 "#snack-bar QLabel { color: %2; background: transparent; }")
                      .arg(theme.colors.inverseSurface.name(QColor::HexArgb),
                          theme.colors.onInverseSurface.name(QColor::HexArgb)));
    setAttribute(Qt::WA_StyledBackground);

    m_label->setObjectName(QStringLiteral("snack-bar-text"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    QFont font = m_label->font();
    font.setPixelSize(14);
    m_label->setFont(font);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(m_label, 1);
    if (!options.actionText.isEmpty()) {
        m_action = new QPushButton(options.actionText, this);
        m_action->setObjectName(QStringLiteral("snack-bar-action"));
        m_action->setProperty("variant", QStringLiteral("text"));
        m_action->setProperty("kitContentColor", theme.colors.inversePrimary);
        std::function<void()> run = options.onAction;
        connect(m_action, &QPushButton::clicked, this, [this, run] {
            dismiss();
            if (run)
                run();
        });
        layout->addWidget(m_action);
    }
    if (options.untilClosed) {
        auto *close = new QPushButton(this);
        close->setObjectName(QStringLiteral("snack-bar-close"));
        close->setProperty("variant", QStringLiteral("icon"));
        close->setToolTip(QStringLiteral("Закрыть"));
        close->setAccessibleName(QStringLiteral("Закрыть"));
        close->setIcon(materialIcon(QStringLiteral("close"), 20, theme.colors.onInverseSurface));
        close->setIconSize(QSize(20, 20));
        connect(close, &QPushButton::clicked, this, &SnackBar::dismiss);
        layout->addWidget(close);
    }

    host->installEventFilter(this);
}

SnackBar *SnackBar::show(QWidget *host, const QString &text, Clock &clock, Options options)
{
    // One notice per window: a page laid over another one has a host of its own, and two
    // bars would stack at the same bottom edge.
    const QWidget *window = host ? host->window() : nullptr;
    const QList<SnackBar *> shown = window
        ? window->findChildren<SnackBar *>(QLatin1String(snackBarName))
        : QList<SnackBar *>();
    for (SnackBar *old : shown) {
        old->hide();
        old->deleteLater();
        old->setObjectName(QString());
    }
    auto *bar = new SnackBar(host, text, options);
    QPointer<SnackBar> guard(bar);
    if (!options.untilClosed) {
        bar->m_timer = clock.singleShot(options.duration, [guard] {
            if (guard)
                guard->dismiss();
        });
    }
    bar->place();
    bar->QFrame::show();
    bar->raise();
    return bar;
}

void SnackBar::showInTurn(QWidget *host, QList<Notice> notices, std::shared_ptr<Clock> clock)
{
    if (!host || notices.isEmpty())
        return;
    const Notice first = notices.takeFirst();
    SnackBar *bar = show(host, first.text, *clock, first.options);
    if (notices.isEmpty())
        return;
    QPointer<QWidget> guard(host);
    connect(bar, &SnackBar::dismissed, host, [guard, notices, clock] {
        if (guard)
            showInTurn(guard, notices, clock);
    });
}

SnackBar *SnackBar::current(const QWidget *host)
{
    if (!host)
        return nullptr;
    for (QObject *child : host->children()) {
        auto *bar = qobject_cast<SnackBar *>(child);
        if (bar && bar->objectName() == QLatin1String(snackBarName))
            return bar;
    }
    return nullptr;
}

void SnackBar::dismiss()
{
    if (objectName().isEmpty())
        return; // already gone, or replaced by another notice
    hide();
    setObjectName(QString());
    deleteLater();
    Q_EMIT dismissed();
}

QString SnackBar::text() const
{
    return m_label->text();
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

void SnackBar::place()
{
    const QWidget *host = parentWidget();
    const int margin = floatingMargin;
    const int width = std::max(0, std::min(host->width() - 2 * margin, maxFloatingWidth));
    const int height = std::max(48, heightForWidth(width));
    const int x = (host->width() - width) / 2;
    setGeometry(x, host->height() - margin - height, width, height);
}

} // namespace lapidor
