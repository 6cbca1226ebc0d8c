/*
 * Draws one route stop as a row: a numbered circle, a title with a subtitle, action buttons and a
 * marker. The card keeps its own copy of the stop and passes it out with its signals when a button
 * is clicked; it carries out no action itself. Busy, recording and compact flags come in through
 * setters, which recompute the enabled state or the sizes of the existing widgets. The small
 * painted widgets read their colours at paint time.
 */
#include "features/tasks/presentation/route_stop_card.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_text.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/tasks/presentation/installation_routes_rules.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace lapidor {

namespace {

constexpr int routeTitleSize = 16;
constexpr int routeSubtitleSize = 14;
constexpr int routeTextGap = 2;

// A plain function because TintedIcon stores a function pointer as its tone and calls it on
// painting.
QColor routeMarkerColor()
{
    return kit::positiveColor();
}

} // namespace

// The stop's place in the list, in a filled circle.
class RouteStopNumber : public QWidget
{
public:
    RouteStopNumber(int position, QWidget *parent)
        : QWidget(parent)
        , m_text(QString::number(position))
    {
        // Starts with the size of the normal layout; applyMeasures() later picks the one for the
        // current mode.
        setRadius(20);
    }

    void setRadius(int radius) { setFixedSize(2 * radius, 2 * radius); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &colors = kit::colors();
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.primaryContainer);
        painter.drawEllipse(rect());
        painter.setPen(colors.onPrimaryContainer);
        // The font follows the circle: radius 20 gives a height of 40 and size 16, radius 24 gives
        // 48 and size 18.
        painter.setFont(sizedFont(font(), height() >= 48 ? 18 : 16, QFont::Medium));
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// The title on one line and the subtitle on at most two, each cut with an ellipsis.
class RouteStopText : public QWidget
{
public:
    RouteStopText(const QString &title, const QString &subtitle, QWidget *parent)
        : QWidget(parent)
        , m_title(title)
        , m_subtitle(subtitle)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The subtitle takes one line or two depending on the width, so the layout has to ask for
        // the height through heightForWidth().
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The text is painted, not held in labels, so a screen reader gets it from here, uncut.
        setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QFontMetrics title(titleFont());
        int height = title.height();
        if (!m_subtitle.isEmpty()) {
            // Must use the same font and line limit as paintEvent(), or the reserved height will
            // not fit the drawn text. With a title 20 px high and two subtitle lines of 17 px, the
            // height is 20 + 2 + 34 = 56. The lower bound of 1 keeps the width positive before the
            // first layout.
            const QStringList lines = elidedLines(m_subtitle, subtitleFont(), qMax(width, 1), 2);
            height += routeTextGap + int(lines.size()) * QFontMetrics(subtitleFont()).height();
        }
        return height;
    }
    // 240 is only a preferred width; the height given is the one that belongs to it.
    QSize sizeHint() const override { return QSize(240, heightForWidth(240)); }
    QSize minimumSizeHint() const override { return QSize(64, QFontMetrics(titleFont()).height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const ColorScheme &colors = kit::colors();
        const int total = heightForWidth(width());
        // Centres the block: 60 px of room for 56 px of text leaves 2 px above. With too little
        // room the text starts at the top edge instead of above it.
        const int top = qMax(0, (height() - total) / 2);
        painter.setPen(colors.onSurface);
        // The height the title took decides where the subtitle begins.
        const int titleHeight = drawElidedText(
            painter, QRect(0, top, width(), height() - top), m_title, titleFont(), 1);
        if (m_subtitle.isEmpty())
            return;
        painter.setPen(colors.onSurfaceVariant);
        const int subtitleTop = top + titleHeight + routeTextGap;
        drawElidedText(painter, QRect(0, subtitleTop, width(), height() - subtitleTop), m_subtitle,
            subtitleFont(), 2);
    }

private:
    QFont titleFont() const { return sizedFont(font(), routeTitleSize, QFont::Medium); }
    QFont subtitleFont() const { return sizedFont(font(), routeSubtitleSize); }

    QString m_title;
    QString m_subtitle;
};

// Creates the widgets first and applies sizes and enabled states last, because applyMeasures() and
// updateEnabled() use the number, the marker, the photo button and the voice button without a null
// check.
RouteStopCard::RouteStopCard(const RoutePoint &point, int position, QWidget *parent)
    : Card(parent)
    , m_point(point)
    , m_position(position)
{
    setObjectName(QStringLiteral("route-stop-") + QString::number(position));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(12);
    m_number = new RouteStopNumber(position, this);
    m_row->addWidget(m_number, 0, Qt::AlignVCenter);

    m_title = displayText(routeStopTitle(point));
    m_subtitle = displayText(routeStopSubtitle(point));
    m_text = new RouteStopText(m_title, m_subtitle, this);
    m_text->setObjectName(QStringLiteral("route-stop-text"));
    // The stretch gives the spare width to the text, which keeps the buttons and the marker at the
    // right edge.
    m_row->addWidget(m_text, 1);

    // A layout of its own lets the buttons touch, without the 12 px that separate the parts of the
    // row.
    auto *actions = new QHBoxLayout;
    actions->setSpacing(0);
    m_row->addLayout(actions);
    const auto add = [&](const QString &icon, const QString &tooltip, const QString &name) {
        QToolButton *button = iconButton(icon, tooltip, name, this);
        actions->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };
    m_photo = add(QStringLiteral("photo_camera"), QStringLiteral("Добавить фото"),
        QStringLiteral("route-stop-photo"));
    m_voice = add(QStringLiteral("mic"), QStringLiteral("Голосовая заметка"),
        QStringLiteral("route-stop-voice"));
    // The handlers send m_point, since the constructor's reference may be gone by the time of a
    // click.
    connect(m_photo, &QToolButton::clicked, this, [this] { Q_EMIT photoRequested(m_point); });
    connect(m_voice, &QToolButton::clicked, this, [this] { Q_EMIT voiceNoteRequested(m_point); });
    // Decided once, from the stop given here. Otherwise both pointers stay null, and later code
    // has to check them.
    if (routeStopOffersMarks(point)) {
        m_checkIn = add(QStringLiteral("play_arrow"), QStringLiteral("Check-in"),
            QStringLiteral("route-stop-checkin"));
        m_checkOut = add(QStringLiteral("check"), QStringLiteral("Check-out"),
            QStringLiteral("route-stop-checkout"));
        connect(
            m_checkIn, &QToolButton::clicked, this, [this] { Q_EMIT checkInRequested(m_point); });
        connect(
            m_checkOut, &QToolButton::clicked, this, [this] { Q_EMIT checkOutRequested(m_point); });
    }
    // Without coordinates the marker's room stays, so that the cards' actions line up.
    m_marker = new TintedIcon(QStringLiteral("place"), &routeMarkerColor, 24, this);
    QSizePolicy keep = m_marker->sizePolicy();
    // A hidden widget normally gives up its place in the layout; this flag makes the row reserve
    // it.
    keep.setRetainSizeWhenHidden(true);
    m_marker->setSizePolicy(keep);
    m_row->addWidget(m_marker, 0, Qt::AlignVCenter);
    if (routeHasUsableCoordinates(point)) {
        // Only a marker that is shown gets the name, so looking it up by name also tells whether
        // the stop has usable coordinates.
        m_marker->setObjectName(QStringLiteral("route-stop-marker"));
        m_marker->setToolTip(QStringLiteral("Есть координаты"));
    } else {
        m_marker->hide();
    }
    applyMeasures();
    updateEnabled();
}

void RouteStopCard::setBusy(bool busy)
{
    m_busy = busy;
    updateEnabled();
}

void RouteStopCard::setRecording(bool recording)
{
    m_recording = recording;
    updateEnabled();
}

void RouteStopCard::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    applyMeasures();
}

// Derives the states from both flags afresh, so the order in which setBusy() and setRecording()
// are called does not matter. With a recording running on a stop that is not busy, the photo
// button is on and the voice button off.
void RouteStopCard::updateEnabled()
{
    m_photo->setEnabled(!m_busy);
    m_voice->setEnabled(!m_busy && !m_recording);
    if (m_checkIn)
        m_checkIn->setEnabled(!m_busy);
    if (m_checkOut)
        m_checkOut->setEnabled(!m_busy);
}

// Narrow windows are touched with fingers: bigger targets and more room between lines.
void RouteStopCard::applyMeasures()
{
    const int icon = m_compact ? 28 : 24;
    const int button = m_compact ? 48 : 40;
    const int vertical = m_compact ? 12 : 8;
    setContentsMargins(16, vertical, 8, vertical);
    m_number->setRadius(m_compact ? 24 : 20);
    // The list holds null pointers when the stop offers no marks.
    for (QToolButton *action : { m_photo, m_voice, m_checkIn, m_checkOut }) {
        if (!action)
            continue;
        action->setIconSize(QSize(icon, icon));
        action->setFixedSize(button, button);
    }
    // The marker follows the buttons' icon size, 28 or 24, so it looks like one of the row.
    m_marker->setIconSize(icon);
}

TintedIcon::TintedIcon(const QString &name, Tone tone, int size, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_tone(tone)
    , m_size(size)
{
    setFixedSize(size, size);
}

void TintedIcon::setIcon(const QString &name, Tone tone)
{
    m_name = name;
    m_tone = tone;
    update();
}

// The painted icon and the widget's fixed size change together, so the icon fills its square.
void TintedIcon::setIconSize(int size)
{
    m_size = size;
    setFixedSize(size, size);
    update();
}

void TintedIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The tone is called without a check, so it must not be null.
    materialIcon(m_name, m_size, m_tone()).paint(&painter, rect());
}

} // namespace lapidor
