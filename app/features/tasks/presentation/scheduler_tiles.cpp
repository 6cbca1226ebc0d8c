/*
 * Builds the rows of the calendar's day list. Free functions turn an installation or a visit into
 * its texts and menu entries, and two widgets lay those out beside a painted avatar. Stored type
 * and status strings are converted to enums where they are needed, and an unknown status changes
 * the icon, subtitle, tag and menu together. Each widget keeps its event and changes no data
 * itself: a chosen action or a press leaves as a signal, and setBusy brings the state of the
 * running change back in.
 */
#include "features/tasks/presentation/scheduler_tiles.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_time.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/press_tracker.h"
#include "core/widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int avatarSize = 40;
constexpr qreal avatarTint = 0.15;
const QColor visitColour(0x00, 0x96, 0x88); // teal

// The width of 2 is a minimum filled with zeros: 7 gives "07" and 12 stays "12".
QString tileTwoDigits(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

// Missing, empty and whitespace-only texts all count as absent, so a caller may dereference the
// optional once this returns true.
bool hasText(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

// Wrapped in a function because setTone is given a function's address rather than a colour.
QColor unknownStatusColour()
{
    return displayColor(InstallationStatus::unknown);
}

// A circle of the colour at 15 % with the icon in the colour.
class EntryAvatar : public QWidget
{
public:
    EntryAvatar(QString icon, QColor colour, QWidget *parent)
        : QWidget(parent)
        , m_icon(std::move(icon))
        , m_colour(std::move(colour))
    {
        setFixedSize(avatarSize, avatarSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without this the default pen would draw an outline around the circle.
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::withAlpha(m_colour, avatarTint));
        painter.drawEllipse(rect());
        // An inset of 8 on each side of the 40 px avatar leaves a 24 px square, the size the icon
        // is requested in. Change avatarSize and these insets together.
        materialIcon(m_icon, 24, m_colour).paint(&painter, rect().adjusted(8, 8, -8, -8));
    }

private:
    QString m_icon;
    QColor m_colour;
};

// The avatar, a title and a subtitle line, as both tiles lay them out.
QVBoxLayout *tileTexts(QHBoxLayout *row, QWidget *avatar, const QString &title,
    const QString &subtitle, QWidget *parent)
{
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(16);
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto *titleLabel = new ElidedLabel(&ColorScheme::onSurface, 16, parent);
    titleLabel->setObjectName(QStringLiteral("tile-title"));
    titleLabel->setFullText(title);
    texts->addWidget(titleLabel);
    // An empty subtitle gets no label, so the title stands alone instead of above a blank line.
    if (!subtitle.isEmpty()) {
        auto *subtitleLabel = new ElidedLabel(&ColorScheme::onSurfaceVariant, 14, parent);
        subtitleLabel->setObjectName(QStringLiteral("tile-subtitle"));
        subtitleLabel->setFullText(subtitle);
        texts->addWidget(subtitleLabel);
    }
    // The stretch hands the texts the spare width, which keeps whatever the caller adds to the row
    // next at its far end. The column is returned so that a caller can append further lines below
    // the subtitle.
    row->addLayout(texts, 1);
    return texts;
}

} // namespace

// Day and month are padded and the year is not: 5 March 2025 gives "05.03.2025".
QString schedulerDayText(const QDate &day)
{
    if (!day.isValid())
        return QStringLiteral("-");
    return tileTwoDigits(day.day()) + QLatin1Char('.') + tileTwoDigits(day.month())
        + QLatin1Char('.') + QString::number(day.year());
}

QString installationTileTitle(const Installation &installation)
{
    const QString label = displayLabel(installationTypeFromValue(installation.type));
    if (!hasText(installation.orderNumber))
        return label;
    return label + QStringLiteral(" • ") + *installation.orderNumber;
}

// Only the parts that exist are collected, so the separator cannot end up at either end or
// doubled. With no customer, the result is the address, " · " and the status label; with nothing
// to show it is empty and tileTexts leaves the line out.
QString installationTileSubtitle(const Installation &installation)
{
    QStringList parts;
    if (hasText(installation.customerName))
        parts << *installation.customerName;
    if (hasText(installation.address))
        parts << *installation.address;
    const InstallationStatus status = installationStatusFromValue(installation.status);
    if (status != InstallationStatus::unknown)
        parts << displayLabel(status);
    return parts.join(QStringLiteral(" · "));
}

// The counterpart of the subtitle: a recognised status appears there and yields no tag here, while
// an unknown one is left out there and shown here. The raw text is quoted so that the user can see
// what was actually stored.
std::optional<QString> installationUnknownTag(const Installation &installation)
{
    const InstallationStatus status = installationStatusFromValue(installation.status);
    if (status != InstallationStatus::unknown)
        return std::nullopt;
    const QString raw = installation.status.trimmed();
    if (raw.isEmpty())
        return displayLabel(status) + QStringLiteral(" (значение не указано)");
    return displayLabel(status) + QStringLiteral(": «") + raw + QStringLiteral("»");
}

QList<PopupMenuEntry> installationMenuEntries(const Installation &installation)
{
    QList<PopupMenuEntry> entries;
    if (hasText(installation.orderId))
        entries.append({ QStringLiteral("order"), QStringLiteral("Открыть заказ"),
            QStringLiteral("open_in_new") });
    // Changes of state are offered for planned events only. Any other status, the unknown one
    // included, leaves just the deletion and, with an order id, the link to the order.
    if (installationStatusFromValue(installation.status) == InstallationStatus::planned) {
        entries.append({ QStringLiteral("done"), QStringLiteral("Отметить выполненным"),
            QStringLiteral("check_circle") });
        entries.append(
            { QStringLiteral("move"), QStringLiteral("Перенести"), QStringLiteral("event") });
        entries.append(
            { QStringLiteral("cancel"), QStringLiteral("Отменить"), QStringLiteral("cancel") });
    }
    entries.append(
        { QStringLiteral("delete"), QStringLiteral("Удалить"), QStringLiteral("delete"), true });
    return entries;
}

QString visitTileTitle(const CalendarVisit &visit)
{
    return QStringLiteral("Выезд замерщика • ") + displayTimeSpan(visit.plannedAt, visit.endsAt());
}

QString visitTileSubtitle(const CalendarVisit &visit)
{
    // The address is the only optional part, so the line has three or four parts.
    QStringList parts { visit.contactName };
    if (visit.address)
        parts << *visit.address;
    parts << QStringLiteral("замерщик ") + visit.surveyor;
    parts << visit.statusLabel;
    return parts.join(QStringLiteral(" · "));
}

// Texts, colours and icon are worked out once, here. A tile has no way to take a new event, so a
// changed installation needs a new tile.
InstallationTile::InstallationTile(const Installation &installation, QWidget *parent)
    : QWidget(parent)
    , m_installation(installation)
{
    setObjectName(QStringLiteral("installation-") + installation.id);
    const InstallationStatus status = installationStatusFromValue(installation.status);
    const InstallationType type = installationTypeFromValue(installation.type);
    const QColor colour = displayColor(status);
    // An unknown status takes the place of the type's icon; the type can still be read in the
    // title.
    const QString icon
        = status == InstallationStatus::unknown ? QStringLiteral("help_outline") : iconName(type);

    auto *row = new QHBoxLayout(this);
    QVBoxLayout *texts = tileTexts(row, new EntryAvatar(icon, colour, this),
        installationTileTitle(installation), installationTileSubtitle(installation), this);
    // The tag goes into the column returned by tileTexts and so lands below the subtitle.
    if (const std::optional<QString> tag = installationUnknownTag(installation)) {
        auto *label = new ElidedLabel(&ColorScheme::onSurface, 12, this);
        label->setObjectName(QStringLiteral("installation-tag"));
        label->setTone(&unknownStatusColour);
        label->setFullText(*tag);
        texts->addWidget(label);
    }

    m_menu = iconButton(QStringLiteral("more_vert"), QStringLiteral("Действия"),
        QStringLiteral("installation-menu-") + installation.id, this);
    auto *busy = new QWidget(this);
    busy->setObjectName(QStringLiteral("installation-busy-") + installation.id);
    busy->setToolTip(QStringLiteral("Сохраняем…"));
    busy->setAccessibleName(QStringLiteral("Сохраняем…"));
    auto *ring = new ProgressRing(20, 2, busy);
    auto *centre = new QHBoxLayout(busy);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(ring, 0, Qt::AlignCenter);
    m_trailing = new QStackedWidget(this);
    // The fixed size keeps the texts from shifting when the menu button and the spinner change
    // places.
    m_trailing->setFixedSize(48, 48);
    // The order of these two calls is relied on by setBusy: page 0 is the menu button, page 1 the
    // spinner.
    m_trailing->addWidget(m_menu);
    m_trailing->addWidget(busy);
    row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    connect(m_menu, &QToolButton::clicked, this, &InstallationTile::openMenu);
}

void InstallationTile::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    const bool hadFocus = m_menu->hasFocus();
    m_menu->setEnabled(!busy);
    // The indexes follow the order in which the constructor added the pages.
    m_trailing->setCurrentIndex(busy ? 1 : 0);
    if (!busy && hadFocus)
        m_menu->setFocus(Qt::OtherFocusReason);
}

void InstallationTile::openMenu()
{
    if (m_busy)
        return;
    // The entries are built afresh at each opening from the tile's own installation.
    PopupMenu *menu = PopupMenu::open(m_menu, installationMenuEntries(m_installation),
        QStringLiteral("installation-actions-") + m_installation.id);
    // The signal carries just the entry's value, such as "done"; a receiver gets the event itself
    // from installation().
    connect(menu, &PopupMenu::chosen, this, &InstallationTile::actionChosen);
}

VisitTile::VisitTile(const CalendarVisit &visit, bool opens, QWidget *parent)
    : QWidget(parent)
    , m_visit(visit)
{
    setObjectName(QStringLiteral("visit-") + visit.id);
    auto *row = new QHBoxLayout(this);
    tileTexts(row, new EntryAvatar(QStringLiteral("add_location_alt"), visitColour, this),
        visitTileTitle(visit), visitTileSubtitle(visit), this);
    // Set before the early return below, so that visits which cannot be opened are described to
    // assistive tools as well.
    setAccessibleName(visitTileTitle(visit));
    setAccessibleDescription(visitTileSubtitle(visit));
    // m_press stays null from here on, which is how paintEvent recognises a tile that cannot be
    // opened. The spacing still holds back room at the end of the row, so the texts do not run to
    // its edge.
    if (!opens) {
        row->addSpacing(48);
        return;
    }
    // An empty placeholder that only reserves room in the layout; paintEvent draws the arrow over
    // it. It lets mouse events through so that a press there still reaches the tile.
    auto *chevron = new QWidget(this);
    chevron->setFixedSize(48, 48);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    m_press = new PressTracker(this, false);
    connect(m_press, &PressTracker::activated, this, &VisitTile::activated);
    // Set only on tiles that open, so keyboard focus passes over the others.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setProperty("kitShapeRadius", 0);
}

void VisitTile::paintEvent(QPaintEvent *)
{
    if (!m_press)
        return;
    QPainter painter(this);
    const ColorScheme &colors = kit::colors();
    // Pressed is tested first because a tile is usually hovered while it is pressed, and only one
    // tint should be drawn.
    if (m_press->isPressed())
        painter.fillRect(rect(), kit::withAlpha(colors.onSurface, kit::pressedOpacity));
    else if (m_press->isHovered())
        painter.fillRect(rect(), kit::withAlpha(colors.onSurface, kit::hoverOpacity));
    // Repeats the layout's arithmetic and must change with it: 8 is the row's right margin, 48 the
    // placeholder, and 12 centres a 24 px icon in it. In a tile 400 wide and 64 high the icon
    // starts at x 356 and y 20.
    const QRect chevron(width() - 8 - 48 + 12, (height() - 24) / 2, 24, 24);
    materialIcon(QStringLiteral("chevron_right"), 24, colors.onSurfaceVariant)
        .paint(&painter, chevron);
}

} // namespace lapidor
