/*
 * Shows a round picture from a network address and switches between a loading ring, the image and
 * a retry button. startAttempt() sets up a timer and a new image view; both the timer and the
 * view's state signal end in refresh(), which picks the page. The attempt number ties the view's
 * reports to the load they belong to, so late ones are dropped. retry() clears the failure flags
 * and raises the number before the next attempt starts, and setUrl() goes the same way.
 */
#include "features/services/presentation/calculator_product_avatar.h"

#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/network_image_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace lapidor {

namespace {

constexpr Milliseconds loadLimit = std::chrono::seconds(10);

// A light grey round ground for the loading ring and the placeholder.
class RoundGround : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        painter.fillPath(circle, kit::colors().surfaceVariant);
    }
};

} // namespace

ProductAvatarImage::ProductAvatarImage(
    ProviderContainer &container, const QString &url, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
    , m_url(url)
{
    setObjectName(QStringLiteral("product-avatar"));
    setFixedSize(size, size);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_loading = new RoundGround(this);
    m_loading->setObjectName(QStringLiteral("avatar-loading"));
    auto *ringBox = new QVBoxLayout(m_loading);
    ringBox->setContentsMargins(0, 0, 0, 0);
    ringBox->addWidget(new ProgressRing(20, 2, m_loading), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);

    m_retry = new QToolButton(this);
    m_retry->setObjectName(QStringLiteral("avatar-retry"));
    m_retry->setAccessibleName(QStringLiteral("Повторить загрузку изображения"));
    m_retry->setToolTip(QStringLiteral("Повторить загрузку изображения"));
    m_retry->setIcon(materialIcon(QStringLiteral("broken_image"), 24));
    m_retry->setIconSize(QSize(24, 24));
    m_retry->setFixedSize(size, size);
    // Half the side makes the button a full circle: 56 / 2 = 28.
    m_retry->setProperty("kitShapeRadius", size / 2);
    connect(m_retry, &QToolButton::clicked, this, &ProductAvatarImage::retry);
    m_stack->addWidget(m_retry);

    // Comes last because it ends in refresh(), which needs the stack and both fixed pages.
    startAttempt();
}

ProductAvatarImage::~ProductAvatarImage() = default;

void ProductAvatarImage::setUrl(const QString &url)
{
    // The same address keeps its current state, a failure included; loading it again takes
    // retry().
    if (url == m_url)
        return;
    m_url = url;
    retry();
}

void ProductAvatarImage::retry()
{
    // Both flags must drop before startAttempt(), or refresh() would keep the retry page up during
    // the new load. The number rises first too, as startAttempt() captures it and puts it in the
    // address.
    m_failed = false;
    m_timedOut = false;
    ++m_attempt;
    startAttempt();
}

void ProductAvatarImage::startAttempt()
{
    QPointer<ProductAvatarImage> self(this);
    // The callback holds a guarded pointer, so it does nothing if it runs after the widget is
    // gone.
    m_timer = m_clock->singleShot(loadLimit, [self] {
        if (!self)
            return;
        self->m_timedOut = true;
        self->refresh();
    });
    if (m_image) {
        m_stack->removeWidget(m_image);
        m_image->deleteLater();
    }
    // A new view per attempt: its request is new too.
    m_image = new NetworkImageView(m_container, this);
    m_image->setObjectName(QStringLiteral("avatar-image"));
    m_image->setCornerRadius(size / 2);
    m_image->setFixedSize(size, size);
    m_stack->addWidget(m_image);
    const int attempt = m_attempt;
    connect(m_image, &NetworkImageView::stateChanged, this,
        [this, attempt](NetworkImageView::State state) {
            // The old view is deleted later, not at once, so it can still report after a retry.
            // Without this check its failure would cancel the timer of the new attempt.
            if (attempt != m_attempt)
                return;
            if (state == NetworkImageView::State::Loaded) {
                m_timer.cancel();
            } else if (state == NetworkImageView::State::Failed) {
                m_timer.cancel();
                // Marked after the frame that reported it; the placeholder shows at once.
                QPointer<ProductAvatarImage> self(this);
                // Number and flag are tested again because a retry may come before this zero timer
                // fires; the new attempt must not inherit the failure.
                QTimer::singleShot(0, this, [self, attempt] {
                    if (self && attempt == self->m_attempt && !self->m_failed)
                        self->m_failed = true;
                });
            }
            refresh();
        });
    // Set after the signal is connected, so that a state reported at once is not missed. On
    // attempt 1 the address ends in "#1".
    m_image->setSource(m_url + QStringLiteral("#") + QString::number(m_attempt));
    refresh();
}

QWidget *ProductAvatarImage::shownPart() const
{
    return m_stack->currentWidget();
}

void ProductAvatarImage::refresh()
{
    const NetworkImageView::State state
        = m_image ? m_image->state() : NetworkImageView::State::Failed;
    // The flags outrank the view's state: a picture that arrives after 11 seconds, past the
    // 10-second limit, stays behind the retry button until the next attempt.
    if (m_failed || m_timedOut || state == NetworkImageView::State::Failed)
        m_stack->setCurrentWidget(m_retry);
    else if (state == NetworkImageView::State::Loaded)
        m_stack->setCurrentWidget(m_image);
    else
        m_stack->setCurrentWidget(m_loading);
}

} // namespace lapidor
