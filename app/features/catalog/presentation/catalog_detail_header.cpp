/*
 * Shows the top of an item's page: a strip of photos that can be turned, and a toolbar that goes
 * from see-through to solid as the photos scroll away. The pager keeps a current index and a
 * fractional offset; a finished drag, the arrow keys and outside calls all go through setCurrent,
 * which slides or jumps. The toolbar is a child of the scroll area, so scrolling, resizing and
 * moving lead to placeToolbar, which positions it and lets restyleToolbar work out its colours.
 * Taps and menu choices leave as signals for the owner to act on.
 */
#include "features/catalog/presentation/catalog_detail_header.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/presentation/catalog_menu.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <functional>

namespace lapidor {

namespace {

constexpr int gradientHeight = 120;
constexpr int dotsBottom = 16;

// The gradient over the photos' top and the page dots, drawn above the pages.
class PagerDecoration : public QWidget
{
public:
    explicit PagerDecoration(QWidget *parent)
        : QWidget(parent)
    {
        // This widget lies on top of the pages and would otherwise take the presses and drags
        // meant for the pager.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setDots(int count, int current)
    {
        m_count = count;
        m_current = current;
        update();
    }
    // A single photo counts as no dots, in line with the early return in paintEvent.
    int dotCount() const { return m_count > 1 ? m_count : 0; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient shade(0, 0, 0, gradientHeight);
        shade.setColorAt(0, QColor(0, 0, 0, 128));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(QRect(0, 0, width(), gradientHeight), shade);
        if (m_count < 2)
            return;
        // The row is measured first so that it can be centred. Three photos give 12 + 8 + 8 plus
        // two gaps of 8, 44 in all; at a width of 480 the first dot starts at x = 218.
        const int gap = 8;
        int total = 0;
        for (int i = 0; i < m_count; ++i)
            total += (i == m_current ? 12 : 8) + (i ? gap : 0);
        qreal x = (width() - total) / 2.0;
        // The 6 is half the large dot: its lower edge ends dotsBottom above the widget's bottom,
        // and the small dots share its centre line.
        const qreal centreY = height() - dotsBottom - 6;
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < m_count; ++i) {
            const int size = i == m_current ? 12 : 8;
            painter.setBrush(i == m_current ? kit::colors().primary : QColor(255, 255, 255, 179));
            painter.drawEllipse(QRectF(x, centreY - size / 2.0, size, size));
            x += size + gap;
        }
    }

private:
    int m_count = 0;
    int m_current = 0;
};

// The pinned bar: see-through over the photos, the surface colour once they have scrolled away.
class HeaderToolbar : public QWidget
{
public:
    using QWidget::QWidget;
    void setCollapse(qreal collapse)
    {
        m_collapse = collapse;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_collapse <= 0)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), kit::withAlpha(kit::colors().surface, m_collapse));
    }

private:
    qreal m_collapse = 0;
};

} // namespace

// The photos side by side, one in view; a drag or the arrow keys turn them, a click (or Enter)
// asks for the zoom view of the one in view.
class PhotoPager : public QWidget
{
public:
    PhotoPager(ProviderContainer &container, QWidget *parent)
        : QWidget(parent)
        , m_container(container)
        , m_decoration(new PagerDecoration(this))
        , m_slide(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("detail-pager"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        m_slide->setDuration(250);
        m_slide->setEasingCurve(QEasingCurve::OutCubic);
        // The slide drives the same m_offset as a drag, so layOutPages stays the one place that
        // positions pages.
        QObject::connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_offset = v.toReal();
            layOutPages();
        });
    }

    std::function<void(int)> tapped;
    std::function<void(int)> turned;

    void setPhotos(const QStringList &photos)
    {
        // Setting the same photos again keeps the one in view. The check for existing pages lets
        // the first call through even with an empty list, because m_photos starts empty too and
        // the placeholder page still has to be built.
        if (photos == m_photos && !m_pages.isEmpty())
            return;
        m_photos = photos;
        qDeleteAll(m_pages);
        m_pages.clear();
        // No photos become one page with an empty source, which gives the placeholder a page to
        // appear on.
        const QStringList sources = photos.isEmpty() ? QStringList { QString() } : photos;
        for (const QString &source : sources) {
            auto *page = new NetworkImageView(m_container, this);
            // Mouse events must reach the pager, which tells taps from drags.
            page->setAttribute(Qt::WA_TransparentForMouseEvents);
            page->setFit(NetworkImageView::Fit::Contain);
            page->setPlaceholders(QStringLiteral("image"), QStringLiteral("image"),
                QStringLiteral("photo_camera"), QString(), photos.isEmpty() ? 96 : 48);
            page->setSource(source);
            // A child added to a parent that is already visible stays hidden until it is shown.
            page->show();
            m_pages.append(page);
        }
        setAccessibleName(photos.isEmpty() ? QStringLiteral("Нет фото") : QStringLiteral("Фото"));
        setCurrent(0, false);
    }

    int current() const { return m_current; }
    int dotCount() const { return m_decoration->dotCount(); }

    void setCurrent(int index, bool animated)
    {
        const int last = std::max(0, int(m_photos.size()) - 1);
        // Clamping lets callers ask for one step past either end, as the arrow keys do; with no
        // photos the index is 0.
        index = std::clamp(index, 0, last);
        const bool changed = index != m_current;
        m_current = index;
        m_decoration->setDots(int(m_photos.size()), m_current);
        // A slide still running would go on overwriting m_offset after a jump.
        m_slide->stop();
        if (animated && isVisible()) {
            // Starts from the present offset, which a drag may have left between two pages. This
            // also runs when the index has not changed, and that is what brings a short drag back
            // into place.
            m_slide->setStartValue(m_offset);
            m_slide->setEndValue(qreal(index));
            m_slide->start();
        } else {
            m_offset = index;
            layOutPages();
        }
        if (changed && turned)
            turned(m_current);
    }

protected:
    void resizeEvent(QResizeEvent *) override { layOutPages(); }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        m_pressX = event->position().x();
        m_pressed = true;
        m_dragged = false;
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressed || width() <= 0)
            return;
        const qreal dx = event->position().x() - m_pressX;
        if (std::abs(dx) > QApplication::startDragDistance())
            m_dragged = true;
        if (m_dragged && m_photos.size() > 1) {
            m_slide->stop();
            // Dragging left makes dx negative and raises the offset: from index 1, -120 px at a
            // width of 480 gives 1.25. The clamp stops the strip at the first and last photo.
            m_offset = std::clamp(m_current - dx / width(), 0.0, qreal(m_photos.size() - 1));
            layOutPages();
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_pressed || event->button() != Qt::LeftButton)
            return QWidget::mouseReleaseEvent(event);
        m_pressed = false;
        const qreal dx = event->position().x() - m_pressX;
        // m_dragged stays set once the drag distance has been passed, so moving back to the
        // starting point does not turn the drag into a tap.
        if (!m_dragged) {
            if (!m_photos.isEmpty() && tapped)
                tapped(m_current);
            return;
        }
        // A drag past a fifth of the width turns one photo, however far it went. At a width of 480
        // the limit is 96 px: -120 goes to the next photo, while 90 slides back.
        const int step = std::abs(dx) > width() / 5.0 ? (dx < 0 ? 1 : -1) : 0;
        setCurrent(m_current + step, true);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Left:
            setCurrent(m_current - 1, true);
            return;
        case Qt::Key_Right:
            setCurrent(m_current + 1, true);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (!m_photos.isEmpty() && tapped)
                tapped(m_current);
            return;
        default:
            // Keys not used here go to the base class, which leaves them for the parent to handle.
            QWidget::keyPressEvent(event);
        }
    }

private:
    void layOutPages()
    {
        // The offset is counted in pages: at 0.25 and a width of 400, page 0 sits at x = -100 and
        // page 1 at 300.
        for (int i = 0; i < m_pages.size(); ++i)
            m_pages[i]->setGeometry(qRound((i - m_offset) * width()), 0, width(), height());
        m_decoration->setGeometry(rect());
        // Newly created pages are stacked above their older siblings, so the decoration has to be
        // raised again.
        m_decoration->raise();
    }

    ProviderContainer &m_container;
    PagerDecoration *m_decoration;
    QVariantAnimation *m_slide;
    QList<NetworkImageView *> m_pages;
    QStringList m_photos;
    int m_current = 0;
    qreal m_offset = 0;
    qreal m_pressX = 0;
    bool m_pressed = false;
    bool m_dragged = false;
};

int CatalogDetailHeader::expandedHeight(int width)
{
    // Whole-pixel arithmetic, multiplied before dividing to keep precision: a width of 300 gives
    // 400, unless the cap is lower.
    return std::min(width * 4 / 3, maxExpandedHeight);
}

CatalogDetailHeader::CatalogDetailHeader(
    ProviderContainer &container, QScrollArea *scroll, QWidget *parent)
    : QWidget(parent)
    , m_scroll(scroll)
    , m_scrollObject(scroll)
    , m_pager(new PhotoPager(container, this))
    , m_toolbar(new HeaderToolbar(scroll))
{
    setObjectName(QStringLiteral("detail-header"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_pager->tapped = [this](int index) { Q_EMIT zoomRequested(m_photos, index); };

    m_toolbar->setObjectName(QStringLiteral("detail-toolbar"));
    auto *row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(0);
    m_back = iconButton(QStringLiteral("arrow_back"), QStringLiteral("Назад"),
        QStringLiteral("detail-back"), m_toolbar);
    m_title = plainLabel(QString(), m_toolbar);
    m_title->setObjectName(QStringLiteral("detail-title"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::Medium);
    m_title->setFont(titleFont);
    // Ignored lets the title be narrower than its text, so a long name cannot widen the toolbar;
    // the tooltip from setItem gives the full name.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_favoriteGap = new QWidget(m_toolbar);
    m_favoriteGap->setFixedSize(48, 48);
    m_favorite = iconButton(QStringLiteral("favorite_border"), QStringLiteral("В избранное"),
        QStringLiteral("detail-favorite"), m_toolbar);
    m_favorite->hide();
    m_menu = iconButton(QStringLiteral("more_vert"), QStringLiteral("Меню"),
        QStringLiteral("detail-menu"), m_toolbar);
    row->addWidget(m_back);
    row->addSpacing(8);
    row->addWidget(m_title, 1);
    row->addWidget(m_favoriteGap);
    row->addWidget(m_favorite);
    row->addWidget(m_menu);
    connect(m_back, &QToolButton::clicked, this, &CatalogDetailHeader::backRequested);
    connect(m_favorite, &QToolButton::clicked, this, &CatalogDetailHeader::favoriteRequested);
    connect(m_menu, &QToolButton::clicked, this, [this] { openMenu(); });

    if (m_scroll) {
        m_scroll->installEventFilter(this);
        // Scrolling moves the content widget and not the header inside it, so the header gets no
        // Move event and the scroll bar has to report the change.
        connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { placeToolbar(); });
    }
    // The header filters its own events to notice Move and Show; its resizes arrive through
    // resizeEvent.
    installEventFilter(this);
    m_toolbar->raise();
    restyleToolbar();
}

CatalogDetailHeader::~CatalogDetailHeader()
{
    delete m_toolbar; // it lives on the scroll area
}

QSize CatalogDetailHeader::sizeHint() const
{
    return { 480, expandedHeight(480) };
}

void CatalogDetailHeader::setItem(const CatalogItem &shown)
{
    m_title->setText(shown.name);
    m_title->setToolTip(shown.name);
    // Must stay the same list the pager has, because a tap sends it out together with the pager's
    // index.
    m_photos = shown.images;
    m_pager->setPhotos(shown.images);
}

void CatalogDetailHeader::showFirstPhoto()
{
    m_pager->setCurrent(0, false);
}

int CatalogDetailHeader::currentIndex() const
{
    return m_pager->current();
}

void CatalogDetailHeader::setCurrentIndex(int index)
{
    m_pager->setCurrent(index, false);
}

int CatalogDetailHeader::pageDotCount() const
{
    return m_pager->dotCount();
}

QString CatalogDetailHeader::title() const
{
    return m_title->text();
}

void CatalogDetailHeader::setFavorite(const AsyncValue<bool> &favorite)
{
    const bool failed = favorite.hasError();
    const bool *value = favorite.valueOrNull();
    // While there is neither a value nor an error, the empty gap holds the heart's place. On an
    // error both are hidden.
    m_favoriteGap->setVisible(!failed && !value);
    m_favorite->setVisible(!failed && value);
    m_isFavorite = value && *value;
    const QString tip = m_isFavorite ? QStringLiteral("Убрать из избранного")
                                     : QStringLiteral("В избранное");
    m_favorite->setToolTip(tip);
    m_favorite->setAccessibleName(tip);
    // A computed collapse lies between 0 and 1, so -1 cannot equal it and gets past the early
    // return in restyleToolbar.
    m_collapse = -1; // the icon is drawn again
    restyleToolbar();
}

void CatalogDetailHeader::openMenu()
{
    CatalogMenu *menu = CatalogMenu::open(m_menu,
        { { QStringLiteral("edit"), QStringLiteral("Редактировать"), QStringLiteral("edit") },
            { QStringLiteral("delete"), QStringLiteral("Удалить"), QStringLiteral("delete"), true } },
        catalogMenuName);
    connect(menu, &CatalogMenu::chosen, this, [this](const QString &value) {
        // Any value other than "edit" ends in deleteRequested, so a new menu entry needs its own
        // branch here.
        if (value == QLatin1String("edit"))
            Q_EMIT editRequested();
        else
            Q_EMIT deleteRequested();
    });
}

bool CatalogDetailHeader::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: the scroll area also reports while it is being destroyed.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Resize && watched == m_scrollObject)
        || ((type == QEvent::Move || type == QEvent::Show) && watched == this))
        placeToolbar();
    // The base class returns false, so the watched events still reach their widgets.
    return QWidget::eventFilter(watched, event);
}

void CatalogDetailHeader::resizeEvent(QResizeEvent *)
{
    m_pager->setGeometry(rect());
    placeToolbar();
}

void CatalogDetailHeader::placeToolbar()
{
    if (!m_scroll)
        return;
    // Over the header's columns, pinned to the top of the visible area.
    const QPoint origin = mapTo(m_scroll, QPoint(0, 0));
    const QWidget *viewport = m_scroll->viewport();
    // Only x comes from the header, and mapTo needs the scroll area to be its ancestor. Taking y
    // from the viewport is what keeps the bar in place while the header scrolls.
    m_toolbar->setGeometry(origin.x(), viewport->geometry().top(), width(), toolbarHeight);
    m_toolbar->raise();
    restyleToolbar();
}

void CatalogDetailHeader::restyleToolbar()
{
    // Solid over the last 56 px before the photos are gone.
    const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    // With a header 640 high and a toolbar of 56, the bar is solid from 584 and starts to fill at
    // 528; a scroll of 556 gives 0.5, where title and icons change from white to onSurface. A
    // header no taller than the toolbar gives 0 here and a solid bar at once.
    const int collapsedAt = std::max(0, height() - toolbarHeight);
    const qreal collapse
        = std::clamp((scrolled - (collapsedAt - toolbarHeight)) / qreal(toolbarHeight), 0.0, 1.0);
    // Through much of a scroll the result stays at 0 or 1, and this saves restyling the buttons
    // for each scroll step.
    if (collapse == m_collapse)
        return;
    m_collapse = collapse;
    // The cast holds because the constructor creates m_toolbar as a HeaderToolbar.
    static_cast<HeaderToolbar *>(m_toolbar)->setCollapse(collapse);
    const ColorScheme &c = kit::colors();
    const QColor content = collapse >= 0.5 ? c.onSurface : QColor(Qt::white);
    for (QToolButton *button : { m_back, m_menu })
        button->setProperty("kitContentColor", content);
    m_favorite->setIcon(materialIcon(
        m_isFavorite ? QStringLiteral("favorite") : QStringLiteral("favorite_border"), 24));
    // A set favourite keeps its own colour at any collapse; otherwise the heart follows the other
    // icons.
    m_favorite->setProperty("kitContentColor", m_isFavorite ? c.error : content);
    for (QToolButton *button : { m_back, m_menu, m_favorite })
        button->update();
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, content);
    m_title->setPalette(palette);
}

} // namespace lapidor
