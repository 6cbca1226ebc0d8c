/*
 * Shows leads as a row of stage columns and lets a card be carried to another stage after a long
 * press. Each new set of leads goes through rebuild(), which refills the columns; their cards are
 * made on demand by makeCard(). The cards' events pass through eventFilter(): a press arms the
 * hold, startDrag() lifts a picture of the card, dragTo() follows the pointer, and endDrag()
 * clears the state and may launch the move callback. The board changes no lead's stage itself, so
 * a card changes column only when new leads are set.
 */
#include "features/leads/presentation/leads_kanban.h"

#include "core/async/detached.h"
#include "core/theme/app_theme.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/pressable_card.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/leads/domain/lead_funnel.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace lapidor {

bool canDropLead(const Lead &lead, LeadStage stage)
{
    // These two are refused before the funnel is asked, so neither can become a drop target
    // whatever the list of allowed targets holds.
    if (stage == LeadStage::won || stage == lead.stage)
        return false;
    return allowedLeadTargets(lead.stage).contains(stage);
}

// One stage's column: its header and its cards, painted by how a carried card would land.
class LeadBoardColumn : public QWidget
{
public:
    enum class Hover { none, accepts, refuses };

    LeadBoardColumn(LeadStage stage, QWidget *parent)
        : QWidget(parent)
        , m_stage(stage)
    {
        setObjectName(QStringLiteral("kanban-column-") + leadStageCode(stage));
        setFixedWidth(LeadsKanban::columnWidth);
    }

    LeadStage stage() const { return m_stage; }
    ThemedLabel *title() const { return m_title; }
    LazyColumn *cards() const { return m_cards; }
    // The title and the list need the column as their parent, so they are made after it and handed
    // in here. This must happen before rebuild() uses them.
    void setParts(ThemedLabel *title, LazyColumn *cards)
    {
        m_title = title;
        m_cards = cards;
    }
    Hover hover() const { return m_hover; }
    void setHover(Hover hover)
    {
        // dragTo() sets the hover on every pointer move, so an unchanged state must not cost a
        // repaint.
        if (hover == m_hover)
            return;
        m_hover = hover;
        // Mirrors the state as a number: 0 for none, 1 for accepts, 2 for refuses.
        setProperty("hover", int(hover));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &c = kit::colors();
        const qreal radius = AppTheme::current().style.cardCornerRadius;
        // Half of the 2-pixel refusal outline falls outside the shape, so the shape is drawn one
        // pixel inside the widget to keep the line whole.
        const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QColor idle = kit::withAlpha(kit::surfaceContainer(0.14), 0.5);
        // Acceptance changes the fill and refusal the outline; a refusing column keeps its idle
        // fill.
        painter.setBrush(m_hover == Hover::accepts ? c.primaryContainer : idle);
        painter.setPen(
            m_hover == Hover::refuses ? QPen(kit::withAlpha(c.error, 0.5), 2) : QPen(Qt::NoPen));
        painter.drawRoundedRect(shape, radius, radius);
    }

private:
    LeadStage m_stage;
    Hover m_hover = Hover::none;
    ThemedLabel *m_title = nullptr;
    LazyColumn *m_cards = nullptr;
};

namespace {

// The card carried under the pointer: the card's picture on a raised surface.
class LeadDragGhost : public QWidget
{
public:
    LeadDragGhost(const QPixmap &picture, QWidget *parent)
        : QWidget(parent)
        , m_picture(picture)
    {
        setObjectName(QStringLiteral("kanban-drag"));
        // The ghost lies under the pointer, so mouse events have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Measured in device-independent units: a picture 480 pixels wide at ratio 2 counts as
        // 240, and with 6 of shadow on either side the ghost is 252 wide.
        const QSize size = picture.deviceIndependentSize().toSize();
        resize(size + QSize(2 * shadow, 2 * shadow));
    }

    static constexpr int shadow = 6;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal radius = AppTheme::current().style.cardCornerRadius;
        const QColor shade = kit::colors().shadow;
        // A soft edge made of a few widening rings.
        for (int i = shadow; i > 0; --i) {
            // Each pass fills a whole rounded shape, so the faint shades add up towards the card.
            // The widest, i = 6, covers the widget's area moved 2 pixels down; the last, i = 1,
            // reaches one pixel past the card.
            painter.setPen(Qt::NoPen);
            painter.setBrush(kit::withAlpha(shade, 0.05));
            painter.drawRoundedRect(QRectF(rect()).adjusted(shadow - i, shadow - i + 2,
                                        -(shadow - i), -(shadow - i) + 2),
                radius + i, radius + i);
        }
        const QRectF inner = QRectF(rect()).adjusted(shadow, shadow, -shadow, -shadow);
        QPainterPath clip;
        clip.addRoundedRect(inner, radius, radius);
        // Filled before the picture is drawn, so that its transparent parts show a surface and not
        // the shadow beneath.
        painter.fillPath(clip, kit::surfaceContainer(0.08));
        painter.setClipPath(clip);
        painter.drawPixmap(inner.topLeft(), m_picture);
    }

private:
    QPixmap m_picture;
};

QString boardCardSubtitle(const Lead &lead)
{
    // The source is in every subtitle, so the line is built around it. An interest of nothing but
    // spaces is skipped, which avoids an empty part between two dots.
    QStringList parts { leadSourceLabel(lead.source) };
    if (lead.interest && !lead.interest->trimmed().isEmpty())
        parts.append(*lead.interest);
    if (lead.lostReason)
        parts.append(lostReasonLabel(*lead.lostReason));
    return parts.join(QStringLiteral(" · "));
}

} // namespace

QList<LeadStage> LeadsKanban::columnStages()
{
    // The order is that of the columns from left to right. LeadStage::won is not among them, so a
    // won lead gets no card and leads() leaves it out.
    return { LeadStage::inquiry, LeadStage::contacted, LeadStage::qualified, LeadStage::siteSurvey,
        LeadStage::design, LeadStage::deferred, LeadStage::lost };
}

LeadsKanban::LeadsKanban(std::shared_ptr<Clock> clock, QList<Lead> leads, MoveCallback onMove,
    OpenCallback onOpen, SlaMarkCallback slaMark, QWidget *parent)
    : QWidget(parent)
    , m_clock(std::move(clock))
    , m_leads(std::move(leads))
    , m_onMove(std::move(onMove))
    , m_onOpen(std::move(onOpen))
    , m_slaMark(std::move(slaMark))
{
    setObjectName(QStringLiteral("leads-kanban"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("kanban-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The row is stretched to the viewport's height, so the columns fill it and each scrolls its
    // own cards; the board itself needs only the horizontal bar.
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *row = new QWidget(m_scroll);
    m_row = new QHBoxLayout(row);
    // The room below the columns is the leads screen's floating button's.
    m_row->setContentsMargins(16, 8, 16, 88);
    m_row->setSpacing(12);
    m_scroll->setWidget(row);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    // Comes last, since it makes the columns inside m_row.
    rebuild();
}

LeadsKanban::~LeadsKanban() = default;

void LeadsKanban::setLeads(QList<Lead> leads)
{
    m_leads = std::move(leads);
    rebuild();
}

QList<Lead> LeadsKanban::leads() const
{
    const QList<LeadStage> stages = columnStages();
    QList<Lead> shown;
    for (const Lead &lead : m_leads)
        if (stages.contains(lead.stage))
            shown.append(lead);
    return shown;
}

std::optional<Lead> LeadsKanban::draggedLead() const
{
    return m_dragLead;
}

void LeadsKanban::rebuild()
{
    // The cards are about to be replaced, so a drag under way ends without a move, and a press
    // still waiting for its hold is forgotten.
    endDrag(false);
    m_pressed.clear();
    m_hold.cancel();
    if (m_columns.isEmpty())
        makeColumns();
    for (LeadBoardColumn *column : std::as_const(m_columns)) {
        const LeadStage stage = column->stage();
        // Holds positions in m_leads: with stages inquiry, lost, inquiry the first column gets 0
        // and 2. The positions stay valid because m_leads is replaced only in setLeads(), which
        // makes these lists anew at once.
        QList<int> shown;
        for (int i = 0; i < m_leads.size(); ++i)
            if (m_leads.at(i).stage == stage)
                shown.append(i);
        // Counts all leads of the stage, not just the cards made so far.
        column->title()->setText(
            leadStageLabel(stage) + QStringLiteral(" · ") + QString::number(shown.size()));
        // The list keeps the function below and may call it later, so it checks that the board
        // still exists.
        QPointer<LeadsKanban> self(this);
        column->cards()->setContent(
            nullptr, int(shown.size()), [self, shown](int index) -> QWidget * {
                if (!self)
                    return nullptr;
                // at(): the leads are shared with the screen's, and a write access would copy them.
                return self->makeCard(self->m_leads.at(shown[index]), nullptr);
            });
        // The column's own colour shows through the list.
        column->cards()->widget()->setAutoFillBackground(false);
    }
}

// The columns stay for the board's life; a new set of leads only fills them anew.
void LeadsKanban::makeColumns()
{
    QWidget *row = m_row->parentWidget();
    for (LeadStage stage : columnStages()) {
        auto *column = new LeadBoardColumn(stage, row);
        auto *columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 8, 0, 0);
        columnLayout->setSpacing(0);
        auto *header = new QHBoxLayout;
        header->setContentsMargins(16, 4, 16, 0);
        auto *title
            = new ThemedLabel(QString(), &ColorScheme::onSurface, 14, column, QFont::Medium);
        title->setObjectName(QStringLiteral("kanban-title-") + leadStageCode(stage));
        auto *win = new ThemedLabel(QString::number(leadStageWinPercent(stage)) + QLatin1Char('%'),
            &ColorScheme::onSurfaceVariant, 12, column);
        win->setObjectName(QStringLiteral("kanban-win-") + leadStageCode(stage));
        header->addWidget(title, 1);
        header->addWidget(win);
        columnLayout->addLayout(header);

        // Long columns make their cards as they are scrolled to; seven of them side by side
        // make theirs in steps, so that the board comes up without a stall.
        auto *cards = new LazyColumn(column);
        cards->setObjectName(QStringLiteral("kanban-cards-") + leadStageCode(stage));
        cards->setSpacing(8);
        cards->setPaced(true);
        cards->viewport()->setAutoFillBackground(false);
        columnLayout->addWidget(cards, 1);
        column->setParts(title, cards);
        m_row->addWidget(column);
        m_columns.append(column);
    }
    // Takes up the spare width, so the fixed-width columns stay together at the left. It is added
    // once, after the last column.
    m_row->addStretch(1);
}

QWidget *LeadsKanban::makeCard(const Lead &lead, QWidget *parent)
{
    auto *card = new PressableCard(parent);
    card->setObjectName(QStringLiteral("kanban-card-") + lead.id);
    card->setContentsMargins(12, 8, 12, 8);
    card->setAccessibleName(lead.contactName);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *name
        = new ThemedLabel(lead.contactName, &ColorScheme::onSurface, 14, card, QFont::Medium);
    name->setObjectName(QStringLiteral("kanban-card-title"));
    name->setWordWrap(true);
    layout->addWidget(name);
    auto *subtitle
        = new ThemedLabel(boardCardSubtitle(lead), &ColorScheme::onSurfaceVariant, 12, card);
    subtitle->setObjectName(QStringLiteral("kanban-card-subtitle"));
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
    // Both the callback and the mark it returns may be absent; the card then ends with its
    // subtitle.
    if (m_slaMark) {
        if (QWidget *mark = m_slaMark(lead, card))
            layout->addWidget(mark);
    }
    // The click handler keeps the id alone and looks the lead up again in m_leads, so the callback
    // gets the current record. A lead that has gone by then opens nothing.
    const QString id = lead.id;
    QPointer<LeadsKanban> self(this);
    connect(card, &PressableCard::activated, this, [self, id] {
        if (!self || !self->m_onOpen)
            return;
        for (const Lead &each : std::as_const(self->m_leads))
            if (each.id == id) {
                self->m_onOpen(each);
                return;
            }
    });
    // A closed lead can be opened but not carried: without the property and the filter no press on
    // its card arms the hold.
    if (!isClosedLeadStage(lead.stage)) {
        // Marks the card as one that eventFilter() handles and tells startDrag() which lead it
        // shows.
        card->setProperty("leadId", id);
        card->installEventFilter(this);
    }
    return card;
}

bool LeadsKanban::eventFilter(QObject *watched, QEvent *event)
{
    auto *card = qobject_cast<QWidget *>(watched);
    if (!card || !card->property("leadId").isValid())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A second press during a drag is passed on without effect here, so the drag keeps its
        // card and its grab point.
        if (mouse->button() != Qt::LeftButton || m_dragged)
            break;
        m_pressed = card;
        // In the card's own coordinates. It is the origin for measuring movement before the hold
        // ends, and later the spot by which the ghost hangs from the pointer.
        m_grabPoint = mouse->position().toPoint();
        QPointer<LeadsKanban> self(this);
        m_hold = m_clock->singleShot(holdToDrag, [self] {
            if (self)
                self->startDrag();
        });
        break; // the card shows its pressed state
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Moves of the carried card end here, so the card does not handle them as its own.
        if (m_dragged == card) {
            dragTo(mouse->globalPosition().toPoint());
            return true;
        }
        // Moving away before the hold is over is no long press.
        if (m_pressed == card
            && (mouse->position().toPoint() - m_grabPoint).manhattanLength()
                >= QApplication::startDragDistance())
            m_hold.cancel();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // A release before the hold has run out is a plain click: the hold is stopped and the
        // event goes on to the card.
        m_hold.cancel();
        m_pressed.clear();
        if (m_dragged == card) {
            // Brings m_hovered up to the point of release, since endDrag() takes the target from
            // it.
            dragTo(mouse->globalPosition().toPoint());
            endDrag(true);
            return true; // a drop opens nothing
        }
        break;
    }
    case QEvent::KeyPress:
        // Keys are seen through the filter on the card, so Escape gives up the drag while the
        // carried card has the focus.
        if (m_dragged == card && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            endDrag(false);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void LeadsKanban::startDrag()
{
    // A release and rebuild() both clear m_pressed, so a hold that still runs out afterwards
    // starts nothing.
    QWidget *card = m_pressed;
    if (!card)
        return;
    const QString id = card->property("leadId").toString();
    for (const Lead &lead : std::as_const(m_leads))
        if (lead.id == id)
            m_dragLead = lead;
    // Checked before m_dragged is set, so an id that is no longer among the leads leaves no
    // half-begun drag.
    if (!m_dragLead)
        return;
    m_dragged = card;
    // The card forgets the press, so the release that drops it opens nothing.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(card, &leave);
    // The picture is taken after the leave event and before the fading, so the ghost shows the
    // card unpressed and at full strength.
    m_ghost = new LeadDragGhost(card->grab(), this);
    auto *faded = new QGraphicsOpacityEffect(card);
    faded->setOpacity(0.3);
    card->setGraphicsEffect(faded);
    m_ghost->show();
    m_ghost->raise();
    // Puts the ghost in place and marks the column beneath at once, without waiting for the first
    // move.
    dragTo(card->mapToGlobal(m_grabPoint));
}

LeadBoardColumn *LeadsKanban::columnAt(const QPoint &globalPos) const
{
    const QWidget *viewport = m_scroll->viewport();
    // Columns scrolled out of sight still have a position on the screen, so a point outside the
    // viewport has to be refused first. A point in the gap between two columns gives null as well.
    if (!viewport->rect().contains(viewport->mapFromGlobal(globalPos)))
        return nullptr;
    for (LeadBoardColumn *column : m_columns)
        if (column->rect().contains(column->mapFromGlobal(globalPos)))
            return column;
    return nullptr;
}

// The step grows as the pointer nears the edge. At x = 10 the bar goes back by 48 − 10 = 38; in a
// viewport 800 wide, x = 770 moves it on by 770 − 752 = 18. The scroll bar keeps the value within
// its range. It moves once per call, so a pointer held still does not scroll.
void LeadsKanban::scrollNearEdge(const QPoint &globalPos)
{
    const QWidget *viewport = m_scroll->viewport();
    const int x = viewport->mapFromGlobal(globalPos).x();
    constexpr int edge = 48;
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    if (x < edge)
        bar->setValue(bar->value() - (edge - x));
    else if (x > viewport->width() - edge)
        bar->setValue(bar->value() + (x - (viewport->width() - edge)));
}

void LeadsKanban::dragTo(const QPoint &globalPos)
{
    if (!m_dragLead || !m_ghost)
        return;
    // Scrolling comes first because it shifts the columns under the pointer, and columnAt() below
    // must see them in their new places.
    scrollNearEdge(globalPos);
    // Keeps the grabbed spot under the pointer; the picture starts one shadow's width inside the
    // ghost, so that is taken off too. With the pointer at 200, 100, the grab at 30, 10 and a
    // shadow of 6, the ghost goes to 164, 84.
    m_ghost->move(mapFromGlobal(globalPos) - m_grabPoint
        - QPoint(LeadDragGhost::shadow, LeadDragGhost::shadow));
    LeadBoardColumn *over = columnAt(globalPos);
    // The column just left loses its mark here; when the pointer is over no column, none stays
    // marked.
    if (over != m_hovered && m_hovered)
        m_hovered->setHover(LeadBoardColumn::Hover::none);
    m_hovered = over;
    if (over)
        over->setHover(canDropLead(*m_dragLead, over->stage()) ? LeadBoardColumn::Hover::accepts
                                                               : LeadBoardColumn::Hover::refuses);
}

void LeadsKanban::endDrag(bool drop)
{
    // m_dragLead tells whether a drag is under way, so rebuild() may call this at any time.
    if (!m_dragLead)
        return;
    // Copied because m_dragLead is reset below, before the move callback gets the lead.
    const Lead lead = *m_dragLead;
    std::optional<LeadStage> target;
    // The target is settled while m_hovered is still set. Without a drop, over no column or over a
    // refusing one it stays empty, and no move is launched.
    if (drop && m_hovered && canDropLead(lead, m_hovered->stage()))
        target = m_hovered->stage();
    if (m_hovered)
        m_hovered->setHover(LeadBoardColumn::Hover::none);
    m_hovered.clear();
    // Setting no effect removes the fading and Qt deletes the effect, so a card that stays is at
    // full strength again.
    if (m_dragged)
        m_dragged->setGraphicsEffect(nullptr);
    m_dragged.clear();
    m_dragLead.reset();
    delete m_ghost;
    m_ghost = nullptr;
    // A refused card simply stays where it was; the leads screen rebuilds after a move.
    if (target && m_onMove)
        launchDetached(m_onMove(lead, *target), QStringLiteral("lead board move"));
}

} // namespace lapidor
