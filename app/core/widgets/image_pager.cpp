/*
 * Stacks one child view per picture in the same place and turns pages by hiding one view and
 * showing another. Keys, sideways wheel steps and drags all end in setCurrentIndex(), which swaps
 * the views at once and starts an animation of m_dotPosition. Its steps repaint an overlay that
 * keeps no paging state of its own and reads index, count and dot position back from the pager.
 * The separate NoImagesBlock only paints an icon on a flat ground.
 */
#include "core/widgets/image_pager.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

constexpr int swipeDistance = 40;

// Dots at the bottom and the "n/m" badge in the top right corner, over the pictures.
class PagerMarks final : public QWidget
{
public:
    PagerMarks(const ImagePager *pager, QWidget *parent)
        : QWidget(parent)
        , m_pager(pager)
    {
        // The overlay covers the whole strip, so without this it would be the mouse target in
        // place of the page beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_pager->showsMarks())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const int count = m_pager->count();
        const int current = m_pager->currentIndex();
        constexpr int gap = 6;
        // One dot 10 px wide, the others 6: five dots take 10 + 24 + 24 = 58 px. The sum also
        // holds during a move, as one dot loses what its neighbour gains: at position 0.25 the
        // first two are 9 and 7 wide.
        const int total = 10 + (count - 1) * 6 + (count - 1) * gap;
        int x = (width() - total) / 2;
        const int y = height() - 12 - 6;
        const qreal position = m_pager->dotPosition();
        qreal left = x;
        for (int i = 0; i < count; ++i) {
            // Widths follow the moving position, so the wide dot slides to its place.
            const qreal w = 6 + 4 * std::max<qreal>(0, 1 - std::abs(position - i));
            QColor white(Qt::white);
            white.setAlphaF(i == current ? 1.0 : 0.5);
            painter.setBrush(white);
            painter.drawRoundedRect(QRectF(left, y, w, 6), 3, 3);
            left += w + gap;
        }

        const QString counter = m_pager->counterText();
        QFont font = painter.font();
        font.setPixelSize(12);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const QSize badge(metrics.horizontalAdvance(counter) + 16, metrics.height() + 8);
        const QRect box(width() - 8 - badge.width(), 8, badge.width(), badge.height());
        QColor black(Qt::black);
        black.setAlphaF(0.55);
        painter.setBrush(black);
        painter.drawRoundedRect(box, 10, 10);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, counter);
    }

private:
    const ImagePager *m_pager;
};

} // namespace

ImagePager::ImagePager(ProviderContainer &container, const QStringList &images,
    const QString &accessibleName, QWidget *parent)
    : QWidget(parent)
    , m_marks(nullptr)
    , m_dotMove(new QVariantAnimation(this))
{
    m_dotMove->setDuration(200);
    m_dotMove->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_dotMove, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_dotPosition = value.toReal();
        m_marks->update();
    });
    setFixedHeight(stripHeight);
    setFocusPolicy(images.size() > 1 ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(accessibleName);
    for (const QString &image : images) {
        auto *page = new NetworkImageView(container, this);
        page->setFit(NetworkImageView::Fit::Cover);
        page->setPlaceholders(QStringLiteral("image"), QStringLiteral("hourglass_empty"),
            QStringLiteral("broken_image"), QString(), 48);
        page->setSource(image);
        // The list is still empty for the first picture only, so that page alone starts visible,
        // matching m_index 0.
        page->setVisible(m_pages.isEmpty());
        m_pages.append(page);
    }
    m_marks = new PagerMarks(this, this);
    m_marks->setObjectName(QStringLiteral("image-pager-marks"));
    m_marks->raise();
}

void ImagePager::setCurrentIndex(int index)
{
    // Callers pass index ± 1 unchecked and rely on this to stop at both ends. With no pictures
    // every index is refused, so m_pages is never read out of range.
    if (index < 0 || index >= count() || index == m_index)
        return;
    m_pages[m_index]->hide();
    m_index = index;
    m_pages[m_index]->show();
    m_marks->raise();
    m_dotMove->stop();
    // Starts from where the wide dot stands now, so a page turn during a running move goes on
    // without a jump.
    m_dotMove->setStartValue(m_dotPosition);
    m_dotMove->setEndValue(qreal(index));
    m_dotMove->start();
}

QString ImagePager::counterText() const
{
    return QString::number(m_index + 1) + QLatin1Char('/') + QString::number(count());
}

void ImagePager::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Right)
        setCurrentIndex(m_index + 1);
    else if (event->key() == Qt::Key_Left)
        setCurrentIndex(m_index - 1);
    else
        QWidget::keyPressEvent(event);
}

void ImagePager::wheelEvent(QWheelEvent *event)
{
    // Sideways only: up and down scroll the page.
    const int dx = event->angleDelta().x();
    if (dx == 0) {
        event->ignore();
        return;
    }
    // One page per event, whatever its size: -120 and -8 both go to the next picture.
    setCurrentIndex(m_index + (dx < 0 ? 1 : -1));
}

void ImagePager::mousePressEvent(QMouseEvent *event)
{
    m_pressX = int(event->position().x());
    QWidget::mousePressEvent(event);
}

void ImagePager::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressX >= 0) {
        // Dragging left gives a negative distance: pressed at 200 and released at 150 is -50, past
        // the 40 px threshold, so the next picture comes.
        const int moved = int(event->position().x()) - m_pressX;
        if (moved <= -swipeDistance)
            setCurrentIndex(m_index + 1);
        else if (moved >= swipeDistance)
            setCurrentIndex(m_index - 1);
    }
    // -1 means no press is pending, so a release without its own press turns nothing.
    m_pressX = -1;
    QWidget::mouseReleaseEvent(event);
}

void ImagePager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void ImagePager::place()
{
    // Hidden pages are sized too, so a page already fits when it is shown.
    for (NetworkImageView *page : std::as_const(m_pages))
        page->setGeometry(rect());
    m_marks->setGeometry(rect());
}

NoImagesBlock::NoImagesBlock(const QString &icon, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
{
    setFixedHeight(blockHeight);
}

void NoImagesBlock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kit::colors().surfaceVariant);
    const QRect icon(QPoint(0, 0), QSize(64, 64));
    // Moves the icon's centre onto the block's: in a block 300 px wide it starts at x = 149 - 31 =
    // 118.
    materialIcon(m_icon, 64, kit::colors().outline)
        .paint(&painter, icon.translated(rect().center() - icon.center()));
}

} // namespace lapidor
