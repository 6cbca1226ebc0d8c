/*
 * Switches one column of child widgets between the loading, empty and error looks. The public show
 * methods pick the words and the icon and hand them to the private show(), which sets the texts
 * and what is visible; the two for errors then settle the retry button through setRetryLabel().
 * The icon is not a child: paintEvent() draws it in the place the layout keeps for it. A click on
 * the button only emits retryRequested(), so the error stays until a show method is called again.
 */
#include "core/widgets/state_view.h"

#include "core/network/network_exception.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"

#include <QPainter>
#include <QResizeEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

using namespace Qt::Literals::StringLiterals;

StateView::StateView(QWidget *parent)
    : QWidget(parent)
    , m_iconSpace(new QWidget(this))
    , m_progress(new CircularProgress(this))
    , m_title(new ThemedLabel(QString(), &ColorScheme::onSurface, 22, this))
    , m_text(new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 14, this))
    , m_retry(new QPushButton(QStringLiteral("Повторить"), this))
{
    m_title->setObjectName(QStringLiteral("state-title"));
    m_text->setObjectName(QStringLiteral("state-text"));
    m_retry->setObjectName(QStringLiteral("state-retry"));
    // setRetryLabel() writes the variant only when the kind of button changes, so it has to start
    // as the one m_ownRetryLabel == false stands for.
    m_retry->setProperty("variant", QStringLiteral("tonal"));
    m_retry->setIconSize(QSize(18, 18));
    m_iconSpace->setFixedSize(48, 48);
    m_iconSpace->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (ThemedLabel *label : { m_title, m_text }) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
    }
    connect(m_retry, &QPushButton::clicked, this, &StateView::retryRequested);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(sideMargin, 24, sideMargin, 24);
    layout->setSpacing(12);
    // The layout would pin its minimum (wide margins included) on the view: see minimumSizeHint.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addStretch();
    layout->addWidget(m_iconSpace, 0, Qt::AlignHCenter);
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);
    // Full width of the column, so that they wrap; resizeEvent narrows the column.
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    layout->addSpacing(4);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch();
    showLoading();
}

void StateView::setRetryable(bool retryable)
{
    m_retryable = retryable;
    // Applies to an error already on screen; show() reads m_retryable again for later ones.
    m_retry->setVisible(m_state == State::Error && retryable);
}

void StateView::showLoading(const QString &text)
{
    show(State::Loading, QString(), text, QString());
}

void StateView::showEmpty(const QString &title, const QString &text, const QString &iconName)
{
    show(State::Empty, title, text, iconName);
}

void StateView::showError(const QString &title, const QString &text)
{
    show(State::Error, title, text, QStringLiteral("error_outline"));
    setRetryLabel(QString());
}

void StateView::showLoadFailure(
    const QString &title, const std::exception_ptr &error, const QString &retryLabel)
{
    const QString reason = failureReason(error);
    // A page that words its retry button itself shows that button alone, as it always did,
    // unless there is a reason to tell.
    QString icon = QStringLiteral("error_outline");
    if (isBackendUnreachable(error))
        icon = QStringLiteral("cloud_off");
    else if (title.isEmpty() && reason.isEmpty())
        icon.clear();
    show(State::Error, title, reason, icon);
    setRetryLabel(retryLabel);
    // Has to follow setRetryLabel(): show() has just set an empty accessible name, and the
    // button's new text is all there is to read out.
    if (title.isEmpty() && reason.isEmpty())
        setAccessibleName(m_retry->text());
}

void StateView::setRetryLabel(const QString &label)
{
    // A page's own wording is its outlined button with the refresh icon; otherwise the button
    // is the kit's tonal one with the text it had (a page may have put it in its language).
    const bool own = !label.isEmpty();
    // Kept only on the way from plain to own. With "A" and then "B" as own labels, the second call
    // skips this, so "A" is not taken for the plain text and an empty label still brings the first
    // wording back.
    if (own && !m_ownRetryLabel)
        m_plainRetryText = m_retry->text();
    if (own)
        m_retry->setText(label);
    else if (m_ownRetryLabel)
        m_retry->setText(m_plainRetryText);
    if (own == m_ownRetryLabel)
        return;
    m_ownRetryLabel = own;
    m_retry->setIcon(own ? materialIcon(QStringLiteral("refresh"), 18) : QIcon());
    m_retry->setProperty("variant", own ? u"outlined"_s : u"tonal"_s);
    // A style sheet matches a dynamic property when the widget is polished, so a new variant shows
    // only after this.
    m_retry->style()->unpolish(m_retry);
    m_retry->style()->polish(m_retry);
}

void StateView::show(State state, const QString &title, const QString &text, const QString &icon)
{
    m_state = state;
    m_icon = icon;
    m_iconSpace->setVisible(!icon.isEmpty());
    m_progress->setVisible(state == State::Loading);
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
    m_retry->setVisible(state == State::Error && m_retryable);
    setAccessibleName(title.isEmpty() ? text : title);
    // The icon is painted by this view itself, so a change of icon or state needs a repaint of its
    // own.
    update();
}

QString StateView::title() const
{
    return m_title->text();
}

QString StateView::text() const
{
    return m_text->text();
}

void StateView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // At 1000 px each side gets 300 and the column 400; at 420 px the half difference is 10, so
    // sideMargin wins and the column gets 372.
    const int side = std::max(sideMargin, (width() - 400) / 2);
    layout()->setContentsMargins(side, 24, side, 24);
}

QSize StateView::minimumSizeHint() const
{
    const QMargins margins = layout()->contentsMargins();
    QSize size = layout()->minimumSize();
    // With margins of 300 a layout minimum of 720 loses 600 - 48 = 552 and becomes 168: the
    // content's 120 plus the two least margins.
    size.rwidth() -= margins.left() + margins.right() - 2 * sideMargin;
    return size;
}

void StateView::paintEvent(QPaintEvent *)
{
    if (m_icon.isEmpty())
        return;
    QPainter painter(this);
    const ColorScheme &c = kit::colors();
    // The icon space is a direct child, so its geometry is already in this view's coordinates.
    materialIcon(m_icon, 48, m_state == State::Error ? c.error : c.onSurfaceVariant)
        .paint(&painter, m_iconSpace->geometry());
}

} // namespace lapidor
