/*
 * Frames the shell's pages with navigation whose form depends on the width. Drawer and rail are
 * built at construction, the bottom bar when a narrow width first calls for it; their buttons
 * share one table, so labels and selection are set in the same loops. A click is handed to the
 * router, while the marked button follows setLocation. A resize chooses the layout again and moves
 * the floating chip, which belongs to no layout.
 */
#include "core/widgets/adaptive_scaffold.h"

#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/router/app_screens.h"
#include "core/state/consumer.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/utils/app_assets.h"
#include "core/widgets/asset_picture.h"
#include "core/widgets/floating_room.h"
#include "core/widgets/nav_art_frame.h"
#include "core/widgets/nav_destination.h"
#include "core/widgets/pending_sync_chip.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/sync_chip_binding.h"

#include <QBoxLayout>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>

namespace lapidor {

namespace {

constexpr int drawerWidth = 300;
constexpr int railWidth = 88;
constexpr int chipRight = 16;
constexpr int chipBottom = 80;

const QColor ivory(0xED, 0xEA, 0xE0);

QString assetFile(const char *path)
{
    return QDir(appDataDir()).filePath(QString::fromLatin1(path));
}

// The drawer's and the rail's backdrop: a picture scaled to cover.
class NavBackdrop final : public QWidget
{
public:
    explicit NavBackdrop(QWidget *parent)
        : QWidget(parent)
        , m_path(assetFile("assets/branding/menu_bg.png"))
    {
        // Starts decoding on a worker thread while the rest of the shell is built. The paint event
        // asks for the same path and takes that result, waiting for it if it is not ready yet.
        prefetchAssetPicture(m_path);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPixmap picture = assetPicture(m_path);
        // The picture is null when the file cannot be read; a plain dark fill then keeps the light
        // brand text legible.
        if (picture.isNull()) {
            painter.fillRect(rect(), QColor(0x1A, 0x1D, 0x21));
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Covers the widget without distortion and centres the overflow. A 600 × 800 picture on a
        // 300 × 1000 drawer grows to 750 × 1000 and starts at x = -225, so 225 px are cut off on
        // either side.
        const QSizeF scaled = QSizeF(picture.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2,
            scaled.width(), scaled.height());
        painter.drawPixmap(target, picture, QRectF(picture.rect()));
    }

private:
    QString m_path;
};

// Used by both the drawer and the rail, so two widgets carry this object name; a search by name
// has to start from one of the two panels.
NavArtFrame *brandMark(int size, QWidget *parent)
{
    auto *mark = new NavArtFrame(
        assetFile("assets/branding/nav/logo_mark_real.png"), size, size, true, parent);
    mark->setPlaceholderShown(false);
    mark->setObjectName(QStringLiteral("nav-brand-mark"));
    mark->setAccessibleName(QStringLiteral("LAPIDOR"));
    return mark;
}

using LabelOf = QString (S::*)() const;
// Member pointers rather than texts, so that applyTexts can read the labels again from whichever S
// it is given. The order must match sections(), as both are read with the same index.
constexpr std::array<LabelOf, AdaptiveScaffold::sectionCount> sectionLabels {
    &S::navHome,
    &S::navCatalog,
    &S::navConfigurator,
    &S::navOrders,
    &S::navSettings,
};

} // namespace

// The position in this table is the section's index everywhere: in the labels, the destinations
// and the current index. No route here is the beginning of another, so the order does not affect
// which section a location matches.
const std::array<AdaptiveScaffold::Section, AdaptiveScaffold::sectionCount> &
AdaptiveScaffold::sections()
{
    static const std::array<Section, sectionCount> table { {
        { "/home", "home", "home", "assets/branding/nav/home_real.png" },
        { "/catalog", "catalog", "menu_book", "assets/branding/nav/catalog_real.png" },
        { "/configurator", "configurator", "architecture",
            "assets/branding/nav/configurator_real.png" },
        { "/orders", "orders", "receipt_long", "assets/branding/nav/orders_real.png" },
        { "/settings", "settings", "settings", "assets/branding/nav/settings_real.png" },
    } };
    return table;
}

// The wider limit is tested first: 1024 gives the drawer, 1023 the rail, 600 still the rail and
// 599 the bottom bar.
AdaptiveScaffold::Layout AdaptiveScaffold::layoutFor(int width)
{
    if (width >= drawerMinWidth)
        return Layout::Drawer;
    if (width >= railMinWidth)
        return Layout::Rail;
    return Layout::BottomBar;
}

// Matching by prefix keeps a section selected on its inner pages: "/orders/12" gives 3, while a
// location outside the table gives 0.
int AdaptiveScaffold::sectionIndexFor(const QString &location)
{
    for (int i = 0; i < sectionCount; ++i) {
        if (location.startsWith(QLatin1String(sections()[i].route)))
            return i;
    }
    return 0;
}

AdaptiveScaffold::AdaptiveScaffold(ProviderContainer &container, AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
{
    setObjectName(QStringLiteral("adaptive-scaffold"));
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("shell-pages"));
    m_divider = new QFrame(this);
    m_divider->setFixedWidth(1);
    m_divider->setAutoFillBackground(true);
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::Window, AppTheme::current().colors.outlineVariant);
    m_divider->setPalette(dividerPalette);

    // Both panels must exist before the row below takes them in and before their buttons are
    // connected.
    buildDrawer();
    buildRail();

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(m_drawer);
    body->addWidget(m_rail);
    body->addWidget(m_divider);
    // The pages alone have a stretch factor, so they take the width that the fixed-width panels
    // leave.
    body->addWidget(m_pages, 1);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The bottom bar is appended to this column later and so lands under the body; the stretch
    // leaves it only the height it needs.
    root->addLayout(body, 1);

    // Kept out of the layouts so that it can overlap the pages; placeChip sets its geometry by
    // hand.
    m_chip = new PendingSyncChip(this);
    m_chip->setObjectName(QStringLiteral("pending-sync-chip"));
    m_chip->hide();
    // The chip floats over the pages: their lists leave room under it, notices keep above it.
    new FloatingRoom(m_chip, m_pages);
    SnackBar::keepClearOf(m_chip);

    // The third slot of each section is still null here. The bottom bar connects its own buttons
    // when it is built, so they are not connected twice.
    for (int i = 0; i < sectionCount; ++i) {
        for (NavDestination *destination : m_destinations[i]) {
            if (destination)
                connect(
                    destination, &QAbstractButton::clicked, this, [this, i] { chooseSection(i); });
        }
    }

    // The layout follows the width the shell is first given (its resize comes before its
    // first frame), not the default width of a widget not yet laid out: the bottom bar and
    // its icons are made only when a width shows them.
    if (testAttribute(Qt::WA_Resized))
        applyLayout(width());
    else
        m_layout = layoutFor(width());
    // Marks the section of the page the router is already at, without waiting for the next
    // navigation.
    setLocation(m_router.location());

    observe(this, m_container, sProvider, [this](const S *texts) { applyTexts(*texts); });
    // Apart from a resize, this callback is the only way to placeChip, so a chip whose size hint
    // has changed depends on it to be placed anew.
    followSyncState(m_chip, m_container, false, [this] { placeChip(); });
}

AdaptiveScaffold::~AdaptiveScaffold() = default;

void AdaptiveScaffold::buildDrawer()
{
    m_drawer = new NavBackdrop(this);
    m_drawer->setObjectName(QStringLiteral("nav-drawer"));
    m_drawer->setFixedWidth(drawerWidth);
    auto *layout = new QVBoxLayout(m_drawer);
    layout->setContentsMargins(12, 28, 12, 12);
    layout->setSpacing(0);

    layout->addWidget(brandMark(86, m_drawer), 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    auto *brand = new QLabel(QStringLiteral("LAPIDOR"), m_drawer);
    brand->setObjectName(QStringLiteral("nav-brand-text"));
    brand->setTextFormat(Qt::PlainText);
    brand->setAlignment(Qt::AlignHCenter);
    QFont brandFont = brand->font();
    brandFont.setPixelSize(15);
    brandFont.setWeight(QFont::DemiBold);
    brandFont.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    brand->setFont(brandFont);
    QPalette brandPalette = brand->palette();
    brandPalette.setColor(QPalette::WindowText, ivory);
    brand->setPalette(brandPalette);
    layout->addWidget(brand);
    layout->addSpacing(16);

    // A divider indented 28 on both sides, white at 24 %.
    auto *divider = new QFrame(m_drawer);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, QColor(255, 255, 255, 61));
    divider->setPalette(dividerPalette);
    auto *dividerRow = new QHBoxLayout;
    // The drawer's own margin already gives 12, so 16 more make the 28.
    dividerRow->setContentsMargins(28 - 12, 0, 28 - 12, 0);
    dividerRow->addWidget(divider);
    layout->addLayout(dividerRow);
    layout->addSpacing(12);

    for (int i = 0; i < sectionCount; ++i) {
        auto *destination = new NavDestination(NavDestination::Style::Drawer, QString(),
            assetFile(sections()[i].picture), {}, {}, m_drawer);
        destination->setObjectName(
            QStringLiteral("nav-drawer-") + QLatin1String(sections()[i].key));
        destination->setMinimumHeight(56);
        layout->addWidget(destination);
        // Slot 0 is the drawer's, 1 the rail's and 2 the bottom bar's; the loops over a section's
        // destinations rely on unused slots being null.
        m_destinations[i][0] = destination;
    }
    // Takes up the spare height, so that the destinations stay together at the top.
    layout->addStretch(1);
}

void AdaptiveScaffold::buildRail()
{
    m_rail = new NavBackdrop(this);
    m_rail->setObjectName(QStringLiteral("nav-rail"));
    m_rail->setFixedWidth(railWidth);
    auto *layout = new QVBoxLayout(m_rail);
    layout->setContentsMargins(0, 6, 0, 8);
    layout->setSpacing(4);
    layout->addWidget(brandMark(46, m_rail), 0, Qt::AlignHCenter);
    // The layout puts its spacing of 4 between the mark and the first button anyway, so 6 more
    // make a gap of 10.
    layout->addSpacing(10 - layout->spacing());
    for (int i = 0; i < sectionCount; ++i) {
        auto *destination = new NavDestination(NavDestination::Style::Rail, QString(),
            assetFile(sections()[i].picture), {}, {}, m_rail);
        destination->setObjectName(QStringLiteral("nav-rail-") + QLatin1String(sections()[i].key));
        layout->addWidget(destination);
        m_destinations[i][1] = destination;
    }
    layout->addStretch(1);
}

// Runs at most once, from applyLayout, possibly long after construction. It therefore does for its
// own buttons what the constructor did for the others: it gives them the stored labels, the
// current selection and the click handler.
void AdaptiveScaffold::buildBottomBar()
{
    const ColorScheme &colors = AppTheme::current().colors;
    m_bottomBar = new QWidget(this);
    m_bottomBar->setObjectName(QStringLiteral("nav-bottom-bar"));
    m_bottomBar->setAutoFillBackground(true);
    QPalette barPalette = m_bottomBar->palette();
    // The bar sits on the surface raised by a primary tint, as Material's navigation bar.
    const QColor &base = colors.surface;
    const QColor &tint = colors.primary;
    const qreal t = 0.08;
    // Each channel moves 8 % of the way from the surface to the primary colour: from 250 towards
    // 50 it becomes 234.
    barPalette.setColor(QPalette::Window,
        QColor::fromRgbF(base.redF() + (tint.redF() - base.redF()) * t,
            base.greenF() + (tint.greenF() - base.greenF()) * t,
            base.blueF() + (tint.blueF() - base.blueF()) * t));
    // Child widgets inherit palette roles, so setting them on the bar is enough to reach its
    // buttons.
    barPalette.setColor(QPalette::WindowText, colors.onSurface);
    barPalette.setColor(QPalette::Highlight, colors.secondaryContainer);
    m_bottomBar->setPalette(barPalette);
    auto *layout = new QHBoxLayout(m_bottomBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < sectionCount; ++i) {
        const Section &section = sections()[i];
        // The reverse of the drawer and the rail: no picture path, but two icons that differ in
        // colour alone, for the unselected and the selected state.
        auto *destination = new NavDestination(NavDestination::Style::BottomBar, QString(),
            QString(), materialIcon(QLatin1String(section.icon), 24, colors.onSurfaceVariant),
            materialIcon(QLatin1String(section.icon), 24, colors.onSecondaryContainer),
            m_bottomBar);
        destination->setObjectName(QStringLiteral("nav-bottom-") + QLatin1String(section.key));
        destination->setLabel(m_labels[i]);
        destination->setSelected(i == m_currentIndex);
        connect(destination, &QAbstractButton::clicked, this, [this, i] { chooseSection(i); });
        layout->addWidget(destination, 1);
        m_destinations[i][2] = destination;
    }
    // The cast holds because the constructor installed a QVBoxLayout on this widget, and it must
    // have done so before this runs. The local variable of the same name hides layout(), hence the
    // explicit this.
    static_cast<QBoxLayout *>(this->layout())->addWidget(m_bottomBar);
    SnackBar::keepClearOf(m_bottomBar);
    // Made after the chip, the bar would cover it.
    if (m_chip)
        m_chip->raise();
}

// The labels are stored as well as shown, because a bottom bar built later reads them from
// m_labels. If the bar is built before the first texts arrive, its labels start empty and are
// filled here.
void AdaptiveScaffold::applyTexts(const S &texts)
{
    for (int i = 0; i < sectionCount; ++i) {
        m_labels[i] = (texts.*sectionLabels[i])();
        for (NavDestination *destination : m_destinations[i]) {
            if (destination)
                destination->setLabel(m_labels[i]);
        }
    }
}

// The index is stored as well, so that a bottom bar built afterwards starts with the right button
// selected.
void AdaptiveScaffold::setLocation(const QString &location)
{
    m_location = location;
    m_currentIndex = sectionIndexFor(location);
    for (int i = 0; i < sectionCount; ++i) {
        for (NavDestination *destination : m_destinations[i]) {
            if (destination)
                destination->setSelected(i == m_currentIndex);
        }
    }
}

void AdaptiveScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout(event->size().width());
    placeChip();
}

// Safe to repeat for any width: the bar is built only if it is missing, and once made it is hidden
// in wider layouts rather than deleted. It has to be built before the visibility is set, or the
// first narrow layout would show no navigation.
void AdaptiveScaffold::applyLayout(int width)
{
    m_layout = layoutFor(width);
    if (m_layout == Layout::BottomBar && !m_bottomBar)
        buildBottomBar();
    m_drawer->setVisible(m_layout == Layout::Drawer);
    m_rail->setVisible(m_layout == Layout::Rail);
    m_divider->setVisible(m_layout != Layout::BottomBar);
    // Still null as long as no width has asked for the bar.
    if (m_bottomBar)
        m_bottomBar->setVisible(m_layout == Layout::BottomBar);
}

void AdaptiveScaffold::placeChip()
{
    // The distances hold for the pill; the widget also has room for its shadow.
    const QSize hint = m_chip->sizeHint();
    const int margin = PendingSyncChip::shadowRoom;
    // Adding the margin pushes the shadow's room outwards, so that the pill itself keeps the
    // distance. In a shell 1200 wide, with a hint of 160 and a margin of 10, x is 1034; the widget
    // ends at 1194 and the pill at 1184, 16 from the edge.
    m_chip->setGeometry(width() - chipRight - hint.width() + margin,
        height() - chipBottom - hint.height() + margin, hint.width(), hint.height());
    // The pages and the bar are siblings of the chip and would cover it if they were stacked
    // above.
    m_chip->raise();
}

// Does not compare the index with the current section, so a click on the selected one is passed on
// too: from "/orders/12" the router is given "/orders". sectionChosen runs first, while the router
// has not yet been told to leave.
void AdaptiveScaffold::chooseSection(int index)
{
    const QString route = QLatin1String(sections()[index].route);
    sectionChosen(m_container, route);
    m_router.leaveTo(route);
}

} // namespace lapidor
