/*
 * Lets the user trace the outline of a stela over its photo and stores the result as a contour
 * entry. load() waits for the contours and the photo, applyEntry() turns the entry into nodes in
 * photo pixels, and the canvas draws them and reports taps, drags and long presses back to the
 * page. Each node has a smoothness level at the same index of a second list, so both lists must
 * change together. save() turns the nodes into an entry again through buildEntry(), while reset()
 * removes the stored one and reads the contours anew. The coroutines check after their waits that
 * the page still exists and is not closed before they touch it.
 */
#include "features/configurator/presentation/stela_form_editor_screen.h"

#include "core/async/detached.h"
#include "core/async/shared_future.h"
#include "core/state/container.h"
#include "core/state/providers.h"
#include "core/theme/color_scheme.h"
#include "core/utils/errors.h"
#include "core/utils/numbers.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/network_image.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/configurator/data/configurator_catalog_providers.h"
#include "features/configurator/data/shared_stela_forms.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

// These radii are canvas pixels. They are divided by m_scale before they meet the nodes, which are
// in photo pixels, so a node is equally easy to hit at any size of the window.
constexpr double tapSelectRadius = 15;
constexpr double tapInsertRadius = 16;
constexpr double longPressRadius = 18;
constexpr double dragStartRadius = 16;
constexpr int longPressMs = 500;
constexpr double panSlop = 4; // canvas pixels a press moves before it is a drag

const QColor outlineGreen(0x5D, 0xCA, 0x6A);
const QColor nodeDark(0x15, 0x16, 0x1A);
const QColor sharpOrange(0xF0, 0xA8, 0x3C);

double r(int digits, double value)
{
    return roundTo(value, digits);
}

Json pair(double x, double y)
{
    return Json::array({ x, y });
}

// An entry's member read as a list: none when absent or null; a member of another type fails.
const Json *listMember(const Json &entry, const char *key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null())
        return nullptr;
    if (!it->is_array())
        throw FormatException(QStringLiteral("форма: поле %1 не список").arg(QLatin1String(key)));
    // The pointer leads into entry, so it holds only while entry lives and stays unchanged.
    return &*it;
}

// The number pair [x, y] at the start of a member; none for another shape.
std::optional<QPointF> numberPair(const Json &member)
{
    // The size is checked before the members are read, because reading past the end of a constant
    // JSON array is undefined. Members after the second are ignored.
    if (!member.is_array() || member.size() < 2 || !member[0].is_number() || !member[1].is_number())
        return std::nullopt;
    return QPointF(member[0].get<double>(), member[1].get<double>());
}

// The level for nodes that have none of their own: 4 when the entry does not say. A fraction is
// cut towards zero, so 4.9 gives 4.
int smoothOf(const Json &entry)
{
    const auto it = entry.find("smooth");
    if (it == entry.end() || it->is_null())
        return 4;
    if (!it->is_number())
        throw FormatException(QStringLiteral("форма: поле smooth не число"));
    return int(std::trunc(it->get<double>()));
}

// Distance from p to the nearest point of the segment, ends included. For a (0, 0), b (10, 0) and
// p (13, 4), t is 1.3 and is held at 1, so the nearest point is b and the distance 5.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    // Two nodes at the same place make a segment without length; it is measured as a point, since
    // the division below would be by zero.
    if (lengthSquared <= 0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / lengthSquared, 0.0, 1.0);
    const QPointF nearest = a + ab * t;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// The first decoded frame of the picture, or a failure.
QCoro::Task<QImage> firstFrame(
    std::shared_ptr<NetworkImageLoader> loader, QString url, QObject *context)
{
    Completer<QImage> done;
    loader->load(url, QSize(), context, [done](const QImage &image, bool failed) mutable {
        // A null image counts as a failure too, so load() gets past its wait only with a picture
        // that has a size to place the nodes in.
        if (failed || image.isNull())
            done.completeError(std::make_exception_ptr(
                StateError(QStringLiteral("не удалось загрузить фото модели"))));
        else
            done.complete(image.copy());
    });
    // The loader forgets a gone context's callback: the wait ends with the context instead of
    // never, on a later turn, when the context is wholly gone.
    QObject::connect(context, &QObject::destroyed, [done]() mutable {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done]() mutable {
                done.completeError(
                    std::make_exception_ptr(StateError(QStringLiteral("страница закрыта"))));
            },
            Qt::QueuedConnection);
    });
    const SharedFuture<QImage> result = done.future();
    co_return co_await result;
}

} // namespace

// The photo with the outline and its nodes; turns mouse presses into taps, drags and long
// presses for the page.
class StelaFormCanvas : public QWidget
{
public:
    StelaFormCanvas(StelaFormEditorScreen *page, std::shared_ptr<Clock> clock)
        : QWidget(page)
        , m_page(page)
        , m_clock(std::move(clock))
    {
        setObjectName(QStringLiteral("stela-editor-canvas"));
        setMinimumSize(160, 160);
        setCursor(Qt::CrossCursor);
    }

protected:
    // A new size changes the scale and the offsets that both painting and hit testing use, so the
    // page works them out again.
    void resizeEvent(QResizeEvent *) override { m_page->layoutCanvas(size()); }

    // Starts a press whose meaning is still open. It becomes a long press after 500 ms, a drag
    // once it moves far enough, or a tap on release; the three flags let one of these win.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_pressAt = event->position();
        m_pressed = true;
        m_panning = false;
        m_longPressed = false;
        m_longPress = m_clock->singleShot(Milliseconds(longPressMs), [this] {
            if (!m_pressed || m_panning)
                return;
            m_longPressed = true;
            m_page->longPress(m_pressAt);
        });
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressed || m_longPressed)
            return;
        const QPointF at = event->position();
        if (!m_panning) {
            // A move of (3, 2) is about 3.6 pixels and still counts as a press; (3, 3) is about
            // 4.2 and starts the drag.
            if (std::hypot(at.x() - m_pressAt.x(), at.y() - m_pressAt.y()) < panSlop)
                return;
            m_panning = true;
            m_longPress.cancel();
            // The drag starts from where the button went down, not from where the pointer is now,
            // so the node that was pressed is the one looked up.
            m_page->panStart(m_pressAt);
        }
        m_page->panUpdate(at);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release without a press of the left button on this canvas is ignored.
        if (event->button() != Qt::LeftButton || !m_pressed)
            return;
        m_pressed = false;
        m_longPress.cancel();
        // A long press has already done its work by now, so its release is not passed on as a tap,
        // which could put a node back where one was just removed.
        if (m_panning)
            m_page->panEnd();
        else if (!m_longPressed)
            m_page->tapUp(event->position());
        m_panning = false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage &image = m_page->m_image;
        if (image.isNull())
            return;
        const double scale = m_page->m_scale;
        painter.drawImage(QRectF(m_page->m_offsetX, m_page->m_offsetY, image.width() * scale,
                              image.height() * scale),
            image);

        // The outline is drawn with the same curve() that buildEntry() samples, so what is seen is
        // what gets stored.
        const QList<QPointF> outline = StelaFormEditorScreen::curve(m_page->m_nodes, m_page->m_sm);
        if (outline.size() > 2) {
            QPolygonF polygon;
            // The points are converted one by one and the painter is not scaled, so line widths
            // and node sizes stay the same however large the photo is shown.
            for (const QPointF &p : outline)
                polygon << m_page->toCanvas(p);
            QPen pen(outlineGreen, 2.5);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPolygon(polygon);
        }
        for (int i = 0; i < m_page->m_nodes.size(); ++i) {
            const QPointF at = m_page->toCanvas(m_page->m_nodes.at(i));
            if (m_page->m_selected == i) {
                painter.setPen(QPen(Qt::white, 2));
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(at, 9, 9);
            }
            // Matches the test in curve(): a level below 1 leaves the corner as it is, and the
            // node is drawn as a square to tell it from the round, smoothed ones.
            const bool sharp = m_page->m_sm.value(i) < 1;
            painter.setBrush(nodeDark);
            if (sharp) {
                painter.setPen(QPen(sharpOrange, 2));
                painter.drawRect(QRectF(at.x() - 5.5, at.y() - 5.5, 11, 11));
            } else {
                painter.setPen(QPen(outlineGreen, 2));
                painter.drawEllipse(at, 5, 5);
            }
        }
    }

private:
    StelaFormEditorScreen *m_page;
    std::shared_ptr<Clock> m_clock;
    QPointF m_pressAt;
    bool m_pressed = false;
    bool m_panning = false;
    bool m_longPressed = false;
    TimerHandle m_longPress;
};

// Builds the whole page up front, with the editor hidden behind the loading view, and then starts
// load().
StelaFormEditorScreen::StelaFormEditorScreen(
    ProviderContainer &container, QString code, QString imageUrl, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_code(std::move(code))
    , m_imageUrl(std::move(imageUrl))
    , m_body(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("stela-form-editor"));
    auto *header = new PageHeader(QStringLiteral("Форма стелы · ") + m_code, true, this);
    // Going back closes the widget, so it passes through closeEvent() and its question about
    // unsaved work, as Escape does.
    connect(header, &PageHeader::backRequested, this, &QWidget::close);
    m_resetButton
        = textButton(QStringLiteral("Сброс"), QStringLiteral("stela-editor-reset"), header);
    m_saveButton = new QPushButton(QStringLiteral("Сохранить"), header);
    m_saveButton->setObjectName(QStringLiteral("stela-editor-save"));
    m_saveButton->setProperty("variant", QStringLiteral("filled"));
    m_saveButton->setMinimumHeight(40);
    m_saveButton->setCursor(Qt::PointingHandCursor);
    header->addAction(m_resetButton);
    header->addAction(m_saveButton);
    connect(m_resetButton, &QPushButton::clicked, this,
        [this] { launchDetached(reset(), QStringLiteral("stela form reset")); });
    connect(m_saveButton, &QPushButton::clicked, this,
        [this] { launchDetached(save(), QStringLiteral("stela form save")); });

    // The order of the pages in m_body matters, as refresh() picks them by number: loading is 0,
    // the error 1 and the editor 2.
    auto *loading = new StateView(m_body);
    loading->showLoading();
    m_body->addWidget(loading);

    m_errorLabel = new ThemedLabel(QString(), &ColorScheme::error, 16, nullptr);
    m_errorLabel->setObjectName(QStringLiteral("stela-editor-error"));
    // As plain text, an error message with angle brackets is shown as it stands and not read as
    // markup.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_body->addWidget(centred(m_errorLabel, m_body));

    auto *content = new QWidget(m_body);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_canvas = new StelaFormCanvas(this, m_container.read(clockProvider));
    // The canvas moves under content for the layout, but its m_page still points to this screen.
    m_canvas->setParent(content);
    column->addWidget(m_canvas, 1);

    auto *panel = new QWidget(content);
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(16, 8, 16, 12);
    panelColumn->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_levelTitle = new ThemedLabel(QString(), &ColorScheme::onSurface, 14, panel);
    m_levelTitle->setObjectName(QStringLiteral("stela-editor-level-title"));
    m_slider = new QSlider(Qt::Horizontal, panel);
    m_slider->setObjectName(QStringLiteral("stela-editor-slider"));
    m_slider->setRange(0, 10);
    m_slider->setPageStep(1);
    m_slider->setTickInterval(1);
    m_slider->setAccessibleName(QStringLiteral("Плавность узла"));
    m_levelValue = new ThemedLabel(QString(), &ColorScheme::onSurface, 14, panel);
    m_levelValue->setObjectName(QStringLiteral("stela-editor-level"));
    m_levelValue->setMinimumWidth(24);
    m_count = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, panel);
    m_count->setObjectName(QStringLiteral("stela-editor-count"));
    row->addWidget(m_levelTitle);
    row->addWidget(m_slider, 1);
    row->addWidget(m_levelValue);
    row->addWidget(m_count);
    panelColumn->addLayout(row);
    auto *hint = new ThemedLabel(QStringLiteral("клик по узлу — выбрать · тяни — двигать · клик по "
                                                "линии — добавить · долгое нажатие — удалить · 0 = "
                                                "острый угол"),
        &ColorScheme::onSurfaceVariant, 11, panel);
    hint->setWordWrap(true);
    panelColumn->addWidget(hint);
    column->addWidget(panel);
    m_body->addWidget(content);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        // Without a selected node the slider has nothing to write to. An equal value is dropped as
        // well, so the page is not refreshed for nothing.
        if (!m_selected || m_sm.value(*m_selected) == value)
            return;
        m_sm[*m_selected] = value;
        refresh();
    });

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(header);
    page->addWidget(m_body, 1);
    refresh();
    // Loading starts last: a QCoro task runs at once up to its first wait, and load() needs the
    // canvas, the labels and the buttons to exist.
    launchDetached(load(), QStringLiteral("stela form editor load"));
}

StelaFormEditorScreen::~StelaFormEditorScreen() = default;

QWidget *StelaFormEditorScreen::canvas() const
{
    return m_canvas;
}

// Tells whether the page has been closed, not whether it is visible on screen. A closed page may
// live on for a while, and the coroutines must treat it as gone already.
bool StelaFormEditorScreen::shown() const
{
    return !m_closed;
}

std::optional<QString> StelaFormEditorScreen::familyOf(const QString &code)
{
    // The code must end in two numbers, and the last one is dropped: "AB-12-3" gives "AB-12",
    // while "AB-12" gives none. The first part is greedy, so "A-1-2-3" gives "A-1-2".
    static const QRegularExpression family(QStringLiteral("^(.+-\\d+)-\\d+$"));
    const QRegularExpressionMatch match = family.match(code);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// The model's own contour comes before the one of its family. An own entry that is null counts as
// absent and lets the family in; one of another wrong type does not, and the result is none. A
// family missing from the map yields a null value, which ends as none too.
std::optional<Json> StelaFormEditorScreen::entryFor(const QMap<QString, Json> &contours) const
{
    Json raw;
    const auto own = contours.constFind(m_code);
    if (own != contours.cend() && !own->is_null()) {
        raw = *own;
    } else if (const std::optional<QString> family = familyOf(m_code)) {
        raw = contours.value(*family);
    }
    if (!raw.is_object())
        return std::nullopt;
    return raw;
}

QCoro::Task<QImage> StelaFormEditorScreen::resolve(QString url)
{
    // The loader calls back only while this page lives; the wait ends when the page goes.
    return firstFrame(m_container.read(networkImageLoaderProvider), std::move(url), this);
}

// Waits for the contours first and the photo second. Nothing of the page changes until both are
// there, and a failure on the way puts the error page up in place of the editor.
QCoro::Task<void> StelaFormEditorScreen::load()
{
    QPointer<StelaFormEditorScreen> self(this);
    try {
        const QMap<QString, Json> contours
            = co_await m_container.read(stelaContoursProvider.future());
        if (!self || !shown())
            co_return;
        const std::optional<Json> entry = entryFor(contours);
        QImage image = co_await resolve(m_imageUrl);
        if (!self || !shown())
            co_return;
        // Set before applyEntry(), which gives this level to nodes without one of their own.
        // tapUp() uses it later for new nodes.
        m_smooth = entry ? smoothOf(*entry) : 4;
        applyEntry(entry, image.width(), image.height());
        m_image = std::move(image);
        m_loaded = true;
        // The canvas may have got its size while there was no photo, when layoutCanvas() does
        // nothing, so the fit is worked out now.
        layoutCanvas(m_canvas->size());
        refresh();
    } catch (...) {
        if (self && shown()) {
            m_error = userErrorText(std::current_exception());
            refresh();
        }
    }
}

// Replaces the nodes and levels with those of the entry, scaled to a photo of the given size. The
// "nodes" list is preferred and "pts" is the substitute. Without an entry, four numbers in "box"
// or at least three readable points, the fallback square is used.
void StelaFormEditorScreen::applyEntry(
    const std::optional<Json> &entry, double width, double height)
{
    m_selected.reset();
    if (entry) {
        // The lists are read before m_nodes is touched: one of a wrong type throws here, and after
        // a failed reset() the outline on screen is still the old one.
        const Json *nodesList = listMember(*entry, "nodes");
        const Json *source = nodesList ? nodesList : listMember(*entry, "pts");
        const Json *box = listMember(*entry, "box");
        const Json *sm = listMember(*entry, "sm");
        const Json *sharpList = listMember(*entry, "sharp");
        QSet<int> sharp;
        if (sharpList) {
            for (const Json &member : *sharpList) {
                if (member.is_number())
                    sharp.insert(int(std::trunc(member.get<double>())));
            }
        }
        // The box holds left, top, right and bottom as shares of the photo's width and height, so
        // each of the four must be a number.
        const bool boxUsable = box && box->size() >= 4 && (*box)[0].is_number()
            && (*box)[1].is_number() && (*box)[2].is_number() && (*box)[3].is_number();
        if (boxUsable && source && !source->empty()) {
            const double b0 = (*box)[0].get<double>();
            const double b1 = (*box)[1].get<double>();
            const double bx = b0 * width;
            const double by = b1 * height;
            const double bw = ((*box)[2].get<double>() - b0) * width;
            const double bh = ((*box)[3].get<double>() - b1) * height;
            QList<QPointF> nodes;
            QList<int> levels;
            for (int i = 0; i < int(source->size()); ++i) {
                const std::optional<QPointF> p = numberPair((*source)[i]);
                // An unreadable point is skipped together with its level. The index i still counts
                // it, because "sm" and "sharp" refer to positions in the stored list.
                if (!p)
                    continue;
                // Undoes the scaling of buildEntry(): x runs from -0.5 to 0.5 across the box and y
                // from 1 at the top to 0 at the bottom. With a photo of 1000 by 800 and the box
                // [0.36, 0.1, 0.64, 0.6], the box starts at (360, 80) and measures 280 by 400, so
                // (-0.5, 1) lands on (360, 80) and (0.5, 0) on (640, 480).
                nodes << QPointF((p->x() + 0.5) * bw + bx, (1 - p->y()) * bh + by);
                // A number in "sm" decides the level. Failing that, a node listed in "sharp" gets
                // 0 and the others the entry's general level.
                if (sm && i < int(sm->size()) && (*sm)[i].is_number())
                    levels << int(std::trunc((*sm)[i].get<double>()));
                else
                    levels << (sharp.contains(i) ? 0 : m_smooth);
            }
            if (nodes.size() > 2) {
                m_nodes = nodes;
                m_sm = levels;
                snapshotBaseline();
                return;
            }
        }
    }
    applyFallbackSquare(width, height);
}

// A rectangle of sharp corners in the middle of the width, from a tenth to six tenths of the
// height, as a start for tracing by hand. It becomes the baseline too, so leaving it untouched is
// not an unsaved change.
void StelaFormEditorScreen::applyFallbackSquare(double width, double height)
{
    m_nodes = { QPointF(0.36 * width, 0.1 * height), QPointF(0.64 * width, 0.1 * height),
        QPointF(0.64 * width, 0.6 * height), QPointF(0.36 * width, 0.6 * height) };
    m_sm = { 0, 0, 0, 0 };
    snapshotBaseline();
}

// Remembers the nodes and levels that isDirty() compares against. It must follow each replacement
// of both lists, or a freshly loaded outline would count as edited.
void StelaFormEditorScreen::snapshotBaseline()
{
    m_baselineNodes = m_nodes;
    m_baselineSm = m_sm;
}

// Turns the nodes into the closed outline. A node at level 0 stays a corner; any other is replaced
// by a quadratic Bézier arc that uses the node as its control point, so the outline passes near
// the node but not through it. Fewer than three nodes come back unchanged.
QList<QPointF> StelaFormEditorScreen::curve(const QList<QPointF> &nodes, const QList<int> &levels)
{
    if (nodes.size() < 3)
        return nodes;
    QList<QPointF> points;
    const int n = int(nodes.size());
    for (int i = 0; i < n; ++i) {
        const QPointF node = nodes.at(i);
        // Adding n before the remainder keeps the index of the first node's predecessor from going
        // negative.
        const QPointF prev = nodes.at((i + n - 1) % n);
        const QPointF next = nodes.at((i + 1) % n);
        const int s = levels.value(i);
        if (s <= 0) {
            points << node;
            continue;
        }
        // The share of each edge that the arc takes up. Level 4 gives 0.2 and level 10 would give
        // 0.5, but the cap of 0.45 keeps the arcs of two neighbours from meeting, with a tenth of
        // the edge left between them.
        const double t = std::min(s / 10.0 * 0.5, 0.45);
        const QPointF a = node + (prev - node) * t;
        const QPointF b = node + (next - node) * t;
        // Rounder corners get more steps: level 4 has 6 steps and thus 7 points, level 10 has 12
        // steps and 13 points.
        const int m = std::max(s + 2, 2);
        for (int j = 0; j <= m; ++j) {
            const double u = double(j) / m;
            points << a * ((1 - u) * (1 - u)) + node * (2 * (1 - u) * u) + b * (u * u);
        }
    }
    return points;
}

// The leftmost and rightmost crossing of the outline with a horizontal line at y, or none when the
// line misses it. Gaps between the two are not reported.
std::optional<std::pair<double, double>> StelaFormEditorScreen::scanX(
    const QList<QPointF> &points, double y)
{
    std::optional<std::pair<double, double>> span;
    const int n = int(points.size());
    for (int i = 0; i < n; ++i) {
        const QPointF p = points.at(i);
        const QPointF q = points.at((i + 1) % n);
        // An edge includes its end with the smaller y and leaves out the other, so a line through
        // a node where the outline continues downwards meets one edge, not two. A level edge fails
        // both tests, which also keeps the division below from being by zero.
        if ((p.y() <= y && y < q.y()) || (q.y() <= y && y < p.y())) {
            const double x = p.x() + (y - p.y()) / (q.y() - p.y()) * (q.x() - p.x());
            if (!span)
                span = std::make_pair(x, x);
            else
                span = std::make_pair(std::min(span->first, x), std::max(span->second, x));
        }
    }
    return span;
}

// Makes the stored entry from nodes in photo pixels, independent of the photo's size: positions
// are relative to the outline's bounding box, and the box itself is kept as shares of the photo.
// Gives none when the outline has fewer than three points.
std::optional<Json> StelaFormEditorScreen::buildEntry(
    const QList<QPointF> &nodes, const QList<int> &levels, double width, double height)
{
    const QList<QPointF> outline = curve(nodes, levels);
    if (outline.size() < 3)
        return std::nullopt;
    double minX = outline.first().x(), maxX = minX, minY = outline.first().y(), maxY = minY;
    for (const QPointF &p : outline) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    // At least one pixel each way, since an outline squeezed into a line would otherwise divide by
    // zero.
    const double bw = std::max(maxX - minX, 1.0);
    const double bh = std::max(maxY - minY, 1.0);
    // The box is that of the curve and not of the nodes. A smoothed node can lie outside it and
    // get, say, an x beyond 0.5; applyEntry() puts it back in place all the same.
    const auto normalised = [&](QPointF p) {
        return QPointF(r(4, (p.x() - minX) / bw - 0.5), r(4, 1 - (p.y() - minY) / bh));
    };
    QList<QPointF> pts;
    for (const QPointF &p : outline)
        pts << normalised(p);
    QList<QPointF> normalNodes;
    for (const QPointF &p : nodes)
        normalNodes << normalised(p);
    QList<int> sm = levels;

    // Twice the signed area, whose sign tells the direction of the outline. The fallback square
    // runs from top left to top right and on down, which sums to -2 with y pointing up, so it is
    // turned round.
    double area = 0;
    for (int i = 0; i < pts.size(); ++i) {
        const QPointF a = pts.at(i);
        const QPointF b = pts.at((i + 1) % pts.size());
        area += a.x() * b.y() - b.x() * a.y();
    }
    if (area < 0) {
        std::reverse(pts.begin(), pts.end());
        std::reverse(normalNodes.begin(), normalNodes.end());
        // The levels are reversed along with the nodes, or each would end up with the level of
        // another.
        std::reverse(sm.begin(), sm.end());
    }

    double safeTop = 0.75;
    const double mid = (minX + maxX) / 2;
    const double half = 0.35 * bw;
    // Goes down the outline in 40 steps and stops at the first line where it covers the middle 70
    // % of its width. Step 10 would give 1 - 10/40 = 0.75, which is also the value kept when no
    // line is wide enough.
    for (int j = 0; j < 40; ++j) {
        const double y = minY + j / 40.0 * bh;
        const auto span = scanX(outline, y);
        if (!span)
            continue;
        if (span->first <= mid - half && span->second >= mid + half) {
            safeTop = r(3, 1 - (y - minY) / bh);
            break;
        }
    }
    // An outline with a flat top is wide enough on the very first line, which gives 1 and is held
    // at 0.98 here.
    safeTop = std::clamp(safeTop, 0.4, 0.98);

    Json ptsJson = Json::array();
    for (const QPointF &p : pts)
        ptsJson.push_back(pair(p.x(), p.y()));
    Json nodesJson = Json::array();
    for (const QPointF &p : normalNodes)
        nodesJson.push_back(pair(p.x(), p.y()));
    Json smJson = Json::array();
    for (int level : sm)
        smJson.push_back(level);
    Json entry = Json::object();
    entry["pts"] = ptsJson;
    entry["nodes"] = nodesJson;
    entry["sm"] = smJson;
    // Height over width: an outline of 280 by 400 gives 1.429.
    entry["aspect"] = r(3, bh / bw);
    entry["safeTop"] = safeTop;
    entry["figured"] = true;
    entry["box"] = Json::array(
        { r(4, minX / width), r(4, minY / height), r(4, maxX / width), r(4, maxY / height) });
    return entry;
}

QPointF StelaFormEditorScreen::toCanvas(QPointF p) const
{
    return QPointF(p.x() * m_scale + m_offsetX, p.y() * m_scale + m_offsetY);
}

// The inverse of toCanvas(). It divides by m_scale, so it is meant for a page whose photo has been
// laid out; the handlers of taps and presses check m_loaded first.
QPointF StelaFormEditorScreen::toImg(QPointF p) const
{
    return QPointF((p.x() - m_offsetX) / m_scale, (p.y() - m_offsetY) / m_scale);
}

// Fits the whole photo into the canvas and centres it. A photo of 1600 by 1000 in a canvas of 800
// by 600 gets the smaller scale, 0.5, and offsets of 0 and 50. An empty canvas or a missing photo
// leaves the last values standing.
void StelaFormEditorScreen::layoutCanvas(QSize canvasSize)
{
    if (m_image.isNull() || canvasSize.isEmpty())
        return;
    m_scale = std::min(double(canvasSize.width()) / m_image.width(),
        double(canvasSize.height()) / m_image.height());
    m_offsetX = (canvasSize.width() - m_image.width() * m_scale) / 2;
    m_offsetY = (canvasSize.height() - m_image.height() * m_scale) / 2;
    m_canvas->update();
}

// The first node within the radius, in list order and not by distance: where two nodes overlap,
// the one with the lower index is found.
std::optional<int> StelaFormEditorScreen::nodeAt(QPointF p, double radius) const
{
    for (int i = 0; i < m_nodes.size(); ++i) {
        const QPointF d = m_nodes.at(i) - p;
        if (std::hypot(d.x(), d.y()) <= radius)
            return i;
    }
    return std::nullopt;
}

void StelaFormEditorScreen::tapUp(QPointF canvasPoint)
{
    if (!m_loaded)
        return;
    const QPointF p = toImg(canvasPoint);
    // Nodes are tried before edges. A node is the end of two edges, so the edge test would find
    // one of them at the same spot and add a node instead of selecting this one. At scale 0.5 the
    // radius is 30 photo pixels.
    if (const std::optional<int> hit = nodeAt(p, tapSelectRadius / m_scale)) {
        m_selected = hit;
        refresh();
        return;
    }
    const double reach = tapInsertRadius / m_scale;
    std::optional<int> best;
    double bestDistance = reach;
    const int n = int(m_nodes.size());
    for (int i = 0; i < n; ++i) {
        // Measured to the straight line between the nodes, not to the drawn curve, so near a very
        // round corner the place to tap lies away from the green line.
        const double d = distanceToSegment(p, m_nodes.at(i), m_nodes.at((i + 1) % n));
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    if (!best)
        return;
    // The new node goes between the two ends of the edge. For the closing edge from the last node
    // to the first, the index equals the size of the list and the node is appended.
    m_nodes.insert(*best + 1, p);
    m_sm.insert(*best + 1, m_smooth);
    m_selected = *best + 1;
    refresh();
}

void StelaFormEditorScreen::longPress(QPointF canvasPoint)
{
    if (!m_loaded)
        return;
    const std::optional<int> hit = nodeAt(toImg(canvasPoint), longPressRadius / m_scale);
    // Four nodes are the least this gesture leaves, so a long press on an outline of four does
    // nothing.
    if (!hit || m_nodes.size() <= 4)
        return;
    m_nodes.removeAt(*hit);
    m_sm.removeAt(*hit);
    // The old index would now stand for a neighbour or lie past the end.
    m_selected.reset();
    refresh();
}

void StelaFormEditorScreen::panStart(QPointF canvasPoint)
{
    if (!m_loaded)
        return;
    // A drag that starts on empty canvas finds no node: the selection stays as it was and
    // panUpdate() moves nothing.
    m_dragging = nodeAt(toImg(canvasPoint), dragStartRadius / m_scale);
    if (m_dragging)
        m_selected = m_dragging;
    refresh();
}

void StelaFormEditorScreen::panUpdate(QPointF canvasPoint)
{
    if (!m_dragging || *m_dragging >= m_nodes.size())
        return;
    m_nodes[*m_dragging] = toImg(canvasPoint);
    refresh();
}

void StelaFormEditorScreen::panEnd()
{
    m_dragging.reset();
    refresh();
}

// Compares exactly, without a tolerance. The baseline is a copy of the same numbers, so an
// untouched node is equal to the last bit, and adding a node and removing it again leaves the page
// unchanged.
bool StelaFormEditorScreen::isDirty() const
{
    if (m_nodes.size() != m_baselineNodes.size() || m_sm.size() != m_baselineSm.size())
        return true;
    for (int i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes.at(i).x() != m_baselineNodes.at(i).x()
            || m_nodes.at(i).y() != m_baselineNodes.at(i).y())
            return true;
    }
    for (int i = 0; i < m_sm.size(); ++i) {
        if (m_sm.at(i) != m_baselineSm.at(i))
            return true;
    }
    return false;
}

// Brings the buttons, the visible page, the slider and the texts in line with the members. It is
// called after changes to the nodes, the selection or the running work, and does not alter the
// nodes itself.
void StelaFormEditorScreen::refresh()
{
    m_resetButton->setEnabled(m_loaded && !m_saving && !m_resetting);
    m_saveButton->setEnabled(m_loaded && !m_saving);
    if (m_error) {
        m_errorLabel->setText(QStringLiteral("Ошибка: ") + *m_error);
        m_body->setCurrentIndex(1);
    } else {
        m_body->setCurrentIndex(m_loaded ? 2 : 0);
    }
    // Dropped before the texts and the slider below look up the level at this index.
    if (m_selected && *m_selected >= m_nodes.size())
        m_selected.reset();
    m_levelTitle->setText(m_selected
            ? QStringLiteral("Плавность узла №") + QString::number(*m_selected)
            : QStringLiteral("Плавность узла — выбери узел"));
    {
        // The slider stops at 10. Without the blocker, selecting a node with a stored level of 12
        // would send 10 back through valueChanged and overwrite it.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(m_selected ? m_sm.value(*m_selected) : 0);
    }
    m_slider->setEnabled(m_selected.has_value());
    m_levelValue->setText(
        m_selected ? QString::number(m_sm.value(*m_selected)) : QStringLiteral("—"));
    m_count->setText(QStringLiteral("узлов: ") + QString::number(m_nodes.size()));
    m_canvas->update();
}

void StelaFormEditorScreen::showNotice(const QString &text, QWidget *host)
{
    QWidget *on = host ? host : window();
    SnackBar::show(on, text, *m_container.read(clockProvider));
}

// Stores the outline and closes the page on success. On failure the page stays open with the
// edits, and the buttons come back to life.
QCoro::Task<void> StelaFormEditorScreen::save()
{
    if (m_saving)
        co_return;
    if (!m_loaded || m_image.isNull()) {
        showNotice(QStringLiteral("Изображение ещё загружается"));
        co_return;
    }
    // Built before the wait, so what is stored is the outline at the moment of the click.
    const std::optional<Json> entry = buildEntry(m_nodes, m_sm, m_image.width(), m_image.height());
    if (m_nodes.size() <= 2 || !entry) {
        showNotice(QStringLiteral("Нужно минимум 3 узла"));
        co_return;
    }
    QPointer<StelaFormEditorScreen> self(this);
    m_saving = true;
    refresh();
    // Taken before the wait, because m_container is a member of a page that may be gone when the
    // save returns.
    ProviderContainer &container = m_container;
    try {
        const std::shared_ptr<StelaFormsSync> sync = container.read(stelaFormsSyncProvider);
        const StelaFormSaveOutcome outcome = co_await sync->save(m_code, *entry);
        // Done even when the page has gone meanwhile, so that the next reader gets the contours
        // with the new form and not the kept ones.
        container.invalidate(stelaContoursProvider);
        if (self && shown()) {
            // The notice stays on the window, which shows the opener once this page has gone.
            QWidget *host = window();
            showNotice(outcome == StelaFormSaveOutcome::shared
                    ? QStringLiteral("Форма сохранена для всей организации")
                    : QStringLiteral("Форма сохранена на этом устройстве — в организацию не "
                                     "отправлена (нет связи или доступа), уйдёт при следующем "
                                     "открытии форм"),
                host);
            m_saving = false;
            // The baseline still holds the outline as it was loaded, so without this closeEvent()
            // would ask about work that has just been saved.
            m_leaveConfirmed = true;
            Q_EMIT savedAndClosed();
            // A receiver of the signal may have deleted the page, so it is looked at once more.
            if (self)
                close();
            co_return;
        }
    } catch (...) {
        if (self && shown())
            showNotice(QStringLiteral("Не удалось сохранить форму: ")
                + userErrorText(std::current_exception()));
    }
    // An open page gets here after a failure; a successful save has returned above.
    if (self && shown()) {
        m_saving = false;
        refresh();
    }
}

// Goes back to the contour the catalogue gives without the stored form. It asks first when there
// is something to lose, either edits on screen or a stored form, and otherwise reloads at once.
QCoro::Task<void> StelaFormEditorScreen::reset()
{
    if (m_resetting || m_saving || !m_loaded || m_image.isNull())
        co_return;
    QPointer<StelaFormEditorScreen> self(this);
    m_resetting = true;
    refresh();
    ProviderContainer &container = m_container;
    try {
        const std::shared_ptr<StelaFormsSync> sync = container.read(stelaFormsSyncProvider);
        const bool stored = co_await sync->has(m_code);
        if (!self || !shown())
            co_return;
        if (isDirty() || stored) {
            const QString count = QString::number(m_nodes.size());
            const QString text = stored
                ? QStringLiteral("Сохранённая ручная разметка модели будет удалена у всей "
                                 "организации, а узлы (")
                    + count
                    + QStringLiteral(") заменены исходным контуром из каталога. Вернуть её можно "
                                     "будет только повторной разметкой.")
                : QStringLiteral("Ручная расстановка узлов (") + count
                    + QStringLiteral(") будет заменена исходным контуром. Она нигде не сохранена — "
                                     "вернуть её можно будет только повторной разметкой.");
            const bool confirmed = co_await confirmInWindow(this,
                ConfirmSpec { QStringLiteral("Сбросить разметку?"), text,
                    QStringLiteral("Сбросить"), QStringLiteral("Остаться") });
            if (!self || !shown())
                co_return;
            if (!confirmed) {
                // This return skips the end of the method, so the flag is cleared here, or the
                // button would stay disabled.
                m_resetting = false;
                refresh();
                co_return;
            }
        }
        // Stays true when nothing was stored, so no warning about the organisation appears in that
        // case.
        bool removedEverywhere = true;
        if (stored) {
            removedEverywhere = co_await sync->remove(m_code);
            container.invalidate(stelaContoursProvider);
        }
        // After the invalidation above this reads the contours again, now without the removed
        // form. The photo stays, so its size is used for the new nodes.
        const QMap<QString, Json> contours
            = co_await container.read(stelaContoursProvider.future());
        if (!self || !shown())
            co_return;
        const std::optional<Json> entry = entryFor(contours);
        m_smooth = entry ? smoothOf(*entry) : 4;
        applyEntry(entry, m_image.width(), m_image.height());
        if (!removedEverywhere)
            showNotice(QStringLiteral("Форма не удалена в организации (нет связи или доступа) — "
                                      "повторите сброс позже"));
    } catch (...) {
        if (self && shown())
            showNotice(QStringLiteral("Не удалось загрузить исходную форму: ")
                + userErrorText(std::current_exception()));
    }
    if (self && shown()) {
        m_resetting = false;
        refresh();
    }
}

// Turns the first attempt to close with unsaved changes into a question. confirmLeave() then
// closes a second time with m_leaveConfirmed set, which passes. While a save is running the page
// closes without asking, and save() finishes without it.
void StelaFormEditorScreen::closeEvent(QCloseEvent *event)
{
    if (m_loaded && !m_saving && !m_leaveConfirmed && isDirty()) {
        event->ignore();
        // Pressing Escape again while the question is open must not open a second one.
        if (!m_confirmOpen)
            launchDetached(confirmLeave(), QStringLiteral("stela form leave"));
        return;
    }
    // Set before the base class handles the event, so a coroutine that resumes from here on finds
    // the page closed.
    m_closed = true;
    QWidget::closeEvent(event);
}

QCoro::Task<void> StelaFormEditorScreen::confirmLeave()
{
    QPointer<StelaFormEditorScreen> self(this);
    m_confirmOpen = true;
    const bool confirmed = co_await confirmInWindow(this,
        ConfirmSpec { QStringLiteral("Выйти без сохранения?"),
            QStringLiteral("Разметка контура (узлов: ") + QString::number(m_nodes.size())
                + QStringLiteral(") не сохранена. Она нигде больше не хранится — при выходе её "
                                 "придётся расставлять заново."),
            QStringLiteral("Выйти и потерять разметку"), QStringLiteral("Остаться") });
    if (!self)
        co_return;
    m_confirmOpen = false;
    // The page may have been closed in another way while the question was open; then there is
    // nothing left to close.
    if (confirmed && shown()) {
        m_leaveConfirmed = true;
        close();
    }
}

void StelaFormEditorScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape ends here and is not passed on to the parent widget.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace lapidor
