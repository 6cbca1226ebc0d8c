#include "core/widgets/in_window_dialog.h"

#include "core/async/detached.h"
#include "core/theme/kit_colors.h"
#include "core/theme/kit_style.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/overlay_layer.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

namespace lapidor {

namespace {

constexpr int dialogRadius = 28;
constexpr int minWidth = 280;
constexpr int dialogMaxWidth = 560;
constexpr int questionWidth = 400;
constexpr int sheetBelow = 600; // narrower windows get a sheet
constexpr int margin = 24; // between the card and the window's edge

class DialogOutcome : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void decided(bool accepted);
};

bool dialogCanTakeTabFocus(const QWidget *widget, const QWidget *within)
{
    return widget != within && within->isAncestorOf(widget) && widget->isEnabled()
           && widget->isVisibleTo(within) && (widget->focusPolicy() & Qt::TabFocus)
           && !widget->focusProxy();
}

// The content's room between the title and the actions. It asks for the content's whole
// height at the width the dialog gives it (set by place()), so a dialog that fits lays its
// content out at its natural height; it gives in only to a window too low for that, and the
// content then scrolls. Not height-for-width on purpose: a box layout never shrinks such an
// item below its height-for-width, and the capped dialog would cut the actions off.
class ContentScroll final : public QScrollArea
{
public:
    explicit ContentScroll(QWidget *parent, std::function<void()> contentChanged)
        : QScrollArea(parent)
        , m_contentChanged(std::move(contentChanged))
    {
        setObjectName(QStringLiteral("dialog-scroll"));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        hide();
    }

    // Asks for the content's whole height at this width.
    void fitTo(int width)
    {
        const QWidget *content = widget();
        int height = 0;
        if (content) {
            height = content->hasHeightForWidth() ? content->heightForWidth(width)
                                                  : content->sizeHint().height();
            height = std::max({ height, content->minimumSizeHint().height(), content->minimumHeight() });
            height = std::min(height, content->maximumHeight());
        }
        if (height == m_wanted)
            return;
        m_wanted = height;
        updateGeometry(); // the dialog's layout asks again
    }

    QSize sizeHint() const override
    {
        const QWidget *content = widget();
        return content ? QSize(content->sizeHint().width(), m_wanted) : QSize();
    }
    QSize minimumSizeHint() const override
    {
        const QWidget *content = widget();
        if (!content)
            return {};
        // A few rows of the content at least; the rest is reached by scrolling.
        return { content->minimumSizeHint().width(), std::min(m_wanted, 3 * minimumRow) };
    }

    // Takes the content; a content hidden on purpose stays hidden, and its room with it.
    void take(QWidget *content)
    {
        delete takeWidget();
        hide();
        if (!content)
            return;
        const bool hidden = content->testAttribute(Qt::WA_WState_ExplicitShowHide) && content->isHidden();
        // The room takes the content's wish to grow or not in a dialog kept taller.
        setSizePolicy(QSizePolicy::Preferred, content->sizePolicy().verticalPolicy());
        setWidget(content); // shows it
        content->setAutoFillBackground(false); // setWidget turns it on: the dialog paints the ground
        content->setVisible(!hidden);
        setVisible(!hidden);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget()) {
            switch (event->type()) {
            case QEvent::LayoutRequest:
                // The content's layout changed (a message appeared): its room follows.
                m_contentChanged();
                break;
            case QEvent::ShowToParent:
                show();
                break;
            case QEvent::HideToParent:
                hide();
                break;
            default:
                break;
            }
        }
        return QScrollArea::eventFilter(watched, event); // QScrollArea follows the content's size
    }

private:
    static constexpr int minimumRow = 48;
    int m_wanted = 0;
    std::function<void()> m_contentChanged;
};

ContentScroll *contentScroll(QVBoxLayout *body)
{
    return static_cast<ContentScroll *>(body->itemAt(0)->widget());
}

} // namespace

InWindowDialog::InWindowDialog(QWidget *anchor)
    : QWidget(OverlayLayer::of(anchor))
    , m_layer(static_cast<OverlayLayer *>(parentWidget()))
    , m_title(new ThemedLabel(QString(), &ColorScheme::onSurface, 24, this))
    , m_text(new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 14, this))
    , m_failure(new ThemedLabel(QString(), &ColorScheme::error, 14, this))
    , m_body(new QVBoxLayout)
    , m_actions(new QHBoxLayout)
    , m_radius(dialogRadius)
{
    setObjectName(QStringLiteral("in-window-dialog"));
    setAttribute(Qt::WA_NoMousePropagation);
    hide();
    m_title->setObjectName(QStringLiteral("dialog-title"));
    m_text->setObjectName(QStringLiteral("dialog-text"));
    m_title->setWordWrap(true);
    m_text->setWordWrap(true);
    m_title->hide();
    m_text->hide();
    m_failure->setObjectName(QStringLiteral("dialog-failure"));
    m_failure->setWordWrap(true);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(new ContentScroll(this, [this] {
        if (m_open)
            place();
    }));
    layout->addLayout(m_body);
    layout->addWidget(m_failure);
    layout->addSpacing(8);
    m_actions->setSpacing(8);
    m_actions->addStretch();
    layout->addLayout(m_actions);

    connect(m_layer, &OverlayLayer::scrimClicked, this, [this](QWidget *top) {
        if (top == this && !m_busy && m_closesOnScrimClick)
            reject();
    });
    connect(m_layer, &OverlayLayer::resized, this, [this] {
        if (m_open)
            place();
    });
}

InWindowDialog::~InWindowDialog()
{
    // Deleting the children below may move the focus: the guard must not run on a dialog
    // that is half gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // An awaiting caller must always hear the end, even of a dialog deleted with its window.
    if (!m_finished) {
        m_finished = true;
        Q_EMIT finished(false);
    }
}

void InWindowDialog::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
    setAccessibleName(title);
}

void InWindowDialog::setText(const QString &text)
{
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
    setAccessibleDescription(text);
}

QString InWindowDialog::title() const
{
    return m_title->text();
}

QString InWindowDialog::text() const
{
    return m_text->text();
}

void InWindowDialog::setContent(QWidget *content)
{
    m_content = content;
    contentScroll(m_body)->take(content);
    if (m_open)
        place();
}

QPushButton *InWindowDialog::addAction(const QString &text, ActionRole role)
{
    const bool confirming = role == ActionRole::Confirm || role == ActionRole::Destructive;
    QPushButton *button = confirming ? new BusyButton(this) : new QPushButton(text, this);
    if (auto *busy = qobject_cast<BusyButton *>(button))
        busy->setLabel(text);
    button->setProperty("variant", confirming ? QStringLiteral("filled") : QStringLiteral("text"));
    button->setProperty("destructive", role == ActionRole::Destructive);
    button->setMinimumHeight(40);
    if (confirming) {
        m_actions->addWidget(button);
        m_confirmSide.append(button);
        m_confirm = button;
        connect(button, &QPushButton::clicked, this, &InWindowDialog::confirm);
    } else {
        // Before the confirming actions, after the stretch.
        m_actions->insertWidget(1 + int(m_cancelSide.size()), button);
        m_cancelSide.append(button);
        if (role == ActionRole::Cancel) {
            if (!m_safe)
                m_safe = button;
            connect(button, &QPushButton::clicked, this, [this] {
                if (!m_busy)
                    reject();
            });
        }
    }
    return button;
}

void InWindowDialog::setDefaultAction(QPushButton *action)
{
    m_default = action;
}

QPushButton *InWindowDialog::defaultAction() const
{
    if (m_default)
        return m_default;
    if (m_confirm && m_confirm->property("destructive").toBool())
        return m_safe;
    return m_confirm;
}

namespace {

// Runs one send of a dialog; the copy of send lives in this frame for as long as it runs.
QCoro::Task<void> runDialogSend(QPointer<InWindowDialog> dialog, InWindowDialog::Send send,
    std::function<void(InWindowDialog *, std::exception_ptr)> done)
{
    std::exception_ptr failure;
    try {
        co_await send();
    } catch (...) {
        failure = std::current_exception();
    }
    if (dialog)
        done(dialog, failure);
}

} // namespace

void InWindowDialog::setSend(Send send, QString failurePrefix, DescribeFailure describe)
{
    m_send = std::move(send);
    m_failurePrefix = std::move(failurePrefix);
    m_describe = std::move(describe);
}

QString InWindowDialog::failureText() const
{
    return m_failure->isVisibleTo(this) ? m_failure->text() : QString();
}

void InWindowDialog::showFailure(const QString &text)
{
    m_failure->setText(text);
    m_failure->setVisible(!text.isEmpty());
    setAccessibleDescription(m_text->text().isEmpty() || text.isEmpty() ? m_text->text() + text
                                                                          : m_text->text() + u'\n' + text);
}

void InWindowDialog::confirm()
{
    if (m_busy || m_finished)
        return;
    if (m_guard && !m_guard())
        return;
    Q_EMIT confirmRequested();
    if (m_send)
        sendAndClose();
    else if (m_closeOnConfirm)
        accept();
}

void InWindowDialog::sendAndClose()
{
    if (m_busy || m_finished)
        return;
    if (!m_send) {
        accept();
        return;
    }
    setBusy(true);
    showFailure(QString());
    launchDetached(runDialogSend(QPointer<InWindowDialog>(this), m_send,
                       [](InWindowDialog *dialog, std::exception_ptr failure) {
                           if (!failure) {
                               dialog->accept();
                               return;
                           }
                           dialog->setBusy(false);
                           dialog->showFailure(dialog->m_describe
                                   ? dialog->m_describe(failure)
                                   : dialog->m_failurePrefix + userErrorText(failure));
                       }),
        QStringLiteral("send from a dialog"));
}

void InWindowDialog::setBusy(bool busy)
{
    m_busy = busy;
    if (m_content)
        m_content->setEnabled(!busy);
    for (QPushButton *button : m_cancelSide)
        button->setEnabled(!busy);
    for (QPushButton *button : m_confirmSide) {
        if (auto *busyButton = qobject_cast<BusyButton *>(button))
            busyButton->setState(busy && button == m_confirm, !busy);
        else
            button->setEnabled(!busy);
    }
    if (!busy && m_open && !isAncestorOf(QApplication::focusWidget()))
        focusFirst(Qt::OtherFocusReason);
}

void InWindowDialog::open()
{
    if (m_open || m_finished)
        return;
    m_open = true;
    m_returnFocus = QApplication::focusWidget();
    m_returnWithRing = m_returnFocus && KitStyle::focusRingTarget() == m_returnFocus;
    m_layer->pushModal(this);
    place();
    show();
    raise();
    connect(qApp, &QApplication::focusChanged, this,
        [this](QWidget *, QWidget *now) { keepFocusInside(now); });
    focusFirst(m_returnWithRing ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

void InWindowDialog::done(bool accepted)
{
    if (m_finished)
        return;
    m_finished = true;
    m_open = false;
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    hide();
    if (m_layer)
        m_layer->removeModal(this);
    if (m_returnFocus)
        m_returnFocus->setFocus(m_returnWithRing ? Qt::TabFocusReason : Qt::OtherFocusReason);
    Q_EMIT finished(accepted);
    deleteLater();
}

QList<QWidget *> InWindowDialog::focusOrder() const
{
    // The content in its own tab order, then the actions as they stand.
    QList<QWidget *> order;
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (!dialogCanTakeTabFocus(w, this))
            continue;
        const auto *button = qobject_cast<QPushButton *>(w);
        if (button && (m_cancelSide.contains(button) || m_confirmSide.contains(button)))
            continue;
        order.append(w);
    }
    for (int i = 0; i < m_actions->count(); ++i) {
        QWidget *w = m_actions->itemAt(i)->widget();
        if (w && dialogCanTakeTabFocus(w, this))
            order.append(w);
    }
    return order;
}

void InWindowDialog::focusFirst(Qt::FocusReason reason)
{
    const QList<QWidget *> order = focusOrder();
    // A question without a form starts on its default answer.
    const bool question = !m_content || !std::any_of(order.cbegin(), order.cend(),
                                            [this](QWidget *w) { return m_content->isAncestorOf(w); });
    QPushButton *answer = defaultAction();
    if (question && answer && answer->isEnabled() && answer->isVisibleTo(this))
        answer->setFocus(reason);
    else if (order.isEmpty())
        setFocus(reason);
    else
        order.first()->setFocus(reason);
}

bool InWindowDialog::focusNextPrevChild(bool next)
{
    cycleModalFocus(this, focusOrder(), next);
    return true;
}

void InWindowDialog::keepFocusInside(QWidget *now)
{
    if (m_open && focusLeftTopModal(this, m_layer, now))
        focusFirst(Qt::OtherFocusReason);
    // A control the form itself gives the focus (its first error) is brought into view.
    else if (m_open && now && m_content && m_content->isAncestorOf(now))
        scrollIntoView(now, this);
}

void InWindowDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        if (!m_busy)
            reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (m_busy)
            return;
        auto *button = qobject_cast<QPushButton *>(QApplication::focusWidget());
        if (button && isAncestorOf(button))
            button->click();
        else if (QPushButton *answer = defaultAction(); answer && answer->isEnabled())
            answer->click();
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

void InWindowDialog::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // a click on the card is not one on the scrim
}

void InWindowDialog::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

bool InWindowDialog::event(QEvent *event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest && m_open)
        place();
    return result;
}

void InWindowDialog::setPanelShape(
    std::function<int(int windowWidth)> width, int cornerRadius, int padding)
{
    m_panelWidth = std::move(width);
    m_radius = cornerRadius;
    layout()->setContentsMargins(padding, padding, padding, padding);
    if (m_open)
        place();
}

QSize InWindowDialog::sizeHint() const
{
    return layout()->sizeHint();
}

void InWindowDialog::place()
{
    if (!m_layer)
        return;
    const QRect area = m_layer->rect();
    m_sheet = !m_panelWidth && area.width() < sheetBelow;
    int width = area.width();
    if (m_panelWidth) {
        width = m_panelWidth(area.width());
    } else if (!m_sheet) {
        // A form takes the full width of a dialog; a question what its text needs, from a
        // width where a few lines read well.
        const int wanted = m_content ? dialogMaxWidth : std::clamp(sizeHint().width(), questionWidth, dialogMaxWidth);
        width = std::max(minWidth, std::min(wanted, area.width() - 2 * margin));
    }
    const QMargins padding = layout()->contentsMargins();
    contentScroll(m_body)->fitTo(width - padding.left() - padding.right());
    int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                               : layout()->totalSizeHint().height();
    height = std::max(height, layout()->totalMinimumSize().height());
    // Never shrinks while the window keeps its size: a message that comes and goes does not
    // make the dialog jump.
    if (m_keptFor == area.size())
        height = std::max(height, m_keptHeight);
    m_keptFor = area.size();
    m_keptHeight = height;
    height = std::min(height, area.height() - (m_sheet ? margin : 2 * margin));
    const int x = area.x() + (area.width() - width) / 2;
    const int y = m_sheet ? area.bottom() + 1 - height : area.y() + (area.height() - height) / 2;
    setGeometry(x, y, width, height);
    update();
}

void InWindowDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF box = rect();
    if (m_sheet) {
        // Rounded at the top only.
        shape.addRoundedRect(box, m_radius, m_radius);
        QPainterPath bottom;
        bottom.addRect(box.adjusted(0, m_radius, 0, 0));
        shape = shape.united(bottom);
    } else {
        shape.addRoundedRect(box, m_radius, m_radius);
    }
    painter.fillPath(shape, kit::surfaceContainer(0.11));
}

QCoro::Task<bool> showInWindow(InWindowDialog *dialog)
{
    // QCoro drops a signal whose sender is gone before it is delivered: the answer travels
    // through a relay that lives as long as this wait.
    auto relay = std::make_unique<DialogOutcome>();
    QObject::connect(dialog, &InWindowDialog::finished, relay.get(), &DialogOutcome::decided);
    auto decided = qCoro(relay.get(), &DialogOutcome::decided);
    dialog->open();
    co_return co_await std::move(decided);
}

QCoro::Task<bool> confirmInWindow(QWidget *anchor, ConfirmSpec spec)
{
    auto *dialog = new InWindowDialog(anchor);
    dialog->setTitle(spec.title);
    dialog->setText(spec.text);
    dialog->addAction(spec.cancelText, InWindowDialog::ActionRole::Cancel);
    dialog->addAction(spec.confirmText,
        spec.destructive ? InWindowDialog::ActionRole::Destructive : InWindowDialog::ActionRole::Confirm);
    co_return co_await showInWindow(dialog);
}

} // namespace lapidor

#include "in_window_dialog.moc"
