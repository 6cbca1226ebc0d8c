/*
 * Builds a page around a 3D view with camera, turntable and AR buttons, and pauses the persistent
 * views for as long as it exists. Camera and turntable clicks go straight to the view's state,
 * while ar() runs as a detached coroutine that shows its progress through m_busy and
 * refreshButtons. One set of view buttons serves both layouts: placeViewButtons moves it between
 * the header and a row of its own. The pause in the constructor and the resume in the destructor
 * form a pair, so the page must be destroyed, not just hidden, to let the others draw again.
 */
#include "features/configurator/presentation/widgets/monument_3d_fullscreen.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/page_header.h"
#include "core/widgets/widget_helpers.h"
#include "features/configurator/domain/monument_3d_config.h"
#include "features/configurator/presentation/widgets/ar_share.h"
#include "features/configurator/presentation/widgets/monument_3d_view.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int fullscreenNarrowBelow = 600;
constexpr int fullscreenViewRowHeight = 48;

// The view name is plain Latin-1: it is passed to setView and also ends the button's object name,
// as in "fullscreen-view-front".
struct CameraPreset
{
    const char16_t *label;
    const char *view;
};

constexpr CameraPreset cameraPresets[] = {
    { u"Спереди", "front" },
    { u"¾", "three" },
    { u"Сбоку", "side" },
    { u"Сверху", "top" },
};

} // namespace

Monument3DFullscreen::Monument3DFullscreen(
    ProviderContainer &container, const Monument3DConfig &config, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_header(new PageHeader(QStringLiteral("3D-просмотр"), true, this))
{
    setObjectName(QStringLiteral("fullscreen-3d"));
    // The preview underneath stops drawing while this page covers it.
    Monument3DViewState::pauseAllPersistent();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // The header with the view buttons is wider than a narrow window; the page must still take
    // that width, so that the buttons can move to their own row (see minimumSizeHint).
    page->setSizeConstraint(QLayout::SetNoConstraint);
    connect(m_header, &PageHeader::backRequested, this, &QWidget::close);

    m_viewButtons = new QWidget(this);
    auto *buttons = new QHBoxLayout(m_viewButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    for (const CameraPreset &preset : cameraPresets) {
        const QString view = QString::fromLatin1(preset.view);
        QPushButton *button = textButton(QString::fromUtf16(preset.label),
            QStringLiteral("fullscreen-view-") + view, m_viewButtons);
        connect(button, &QPushButton::clicked, this, [this, view] { setView(view); });
        buttons->addWidget(button);
    }
    // Holds the view buttons' place among the header's actions, so they return to the same spot
    // after a stay in the narrow row.
    m_headerSlot = new QWidget(m_header);
    m_headerSlotLayout = new QHBoxLayout(m_headerSlot);
    m_headerSlotLayout->setContentsMargins(0, 0, 0, 0);
    m_header->addAction(m_headerSlot);
    m_turntable = iconButton(QStringLiteral("360"), QStringLiteral("Автоповорот"),
        QStringLiteral("fullscreen-turntable"), m_header);
    m_turntable->setCheckable(true);
    connect(m_turntable, &QToolButton::clicked, this, [this] { toggleAutoRotate(); });
    m_header->addAction(m_turntable);
    m_arButton = new ArButton(QStringLiteral("fullscreen-ar"), m_header);
    connect(m_arButton, &QPushButton::clicked, this,
        [this] { launchDetached(ar(), QStringLiteral("share the full-screen 3D in AR")); });
    m_header->addAction(m_arButton);
    page->addWidget(m_header);

    // The narrow layout's row: the view buttons centred, scrolling sideways when they do not fit.
    m_viewRow = new QScrollArea(this);
    m_viewRow->setObjectName(QStringLiteral("fullscreen-view-row"));
    m_viewRow->setFrameShape(QFrame::NoFrame);
    m_viewRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_viewRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_viewRow->setWidgetResizable(true);
    m_viewRow->setFixedHeight(fullscreenViewRowHeight);
    auto *rowContent = new QWidget;
    m_viewRowLayout = new QHBoxLayout(rowContent);
    m_viewRowLayout->setContentsMargins(8, 0, 8, 0);
    // The view buttons are later inserted at index 1, between the two stretches, which centres
    // them.
    m_viewRowLayout->addStretch(1);
    m_viewRowLayout->addStretch(1);
    m_viewRow->setWidget(rowContent);
    m_viewRow->hide();
    page->addWidget(m_viewRow);

    m_view = new Monument3DView(container, config, false, this);
    m_view->setObjectName(QStringLiteral("fullscreen-3d-view"));
    page->addWidget(m_view, 1);

    // Both calls use widgets made above, so they come last. The first one gives the view buttons
    // their layout; until then they belong to none.
    placeViewButtons();
    refreshButtons();
}

Monument3DFullscreen::~Monument3DFullscreen()
{
    Monument3DViewState::resumeAllPersistent();
}

QSize Monument3DFullscreen::minimumSizeHint() const
{
    // The header's actions fit a narrow window once the view buttons have their own row.
    return QSize(320, 240);
}

Monument3DView *Monument3DFullscreen::view() const
{
    return m_view;
}

void Monument3DFullscreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeViewButtons();
}

void Monument3DFullscreen::placeViewButtons()
{
    // Also narrow when the header cannot hold the view buttons (large fonts, a window just
    // above the limit): they would be cut off there.
    const int headerNeeds = m_header->layout()->minimumSize().width()
        + (m_narrow && m_viewButtonsPlaced ? m_viewButtons->minimumSizeHint().width() + 8 : 0);
    // In the narrow layout the header's minimum no longer counts the view buttons, so headerNeeds
    // adds their width back. Otherwise a header that needs 700 px with them and 450 px without
    // would flip at a width of 650: too tight with the buttons, roomy once they are gone.
    const bool narrow = width() < fullscreenNarrowBelow || width() < headerNeeds;
    // The first call must go on even when the layout equals the initial m_narrow, because the
    // buttons have no place yet. Later calls move them only when the layout changes, not on every
    // resize.
    if (narrow == m_narrow && m_viewButtonsPlaced)
        return;
    m_narrow = narrow;
    m_viewButtonsPlaced = true;
    if (narrow) {
        m_viewRowLayout->insertWidget(1, m_viewButtons);
        m_headerSlot->hide();
        m_viewRow->show();
    } else {
        m_headerSlotLayout->addWidget(m_viewButtons);
        m_viewRow->hide();
        m_headerSlot->show();
    }
    // Changing a widget's parent hides it, so the buttons have to be shown again after the move.
    m_viewButtons->show();
}

void Monument3DFullscreen::setView(const QString &name)
{
    // A click while the view has no state is dropped.
    if (m_view && m_view->state())
        m_view->state()->setView(name);
}

void Monument3DFullscreen::toggleAutoRotate()
{
    m_autoRotate = !m_autoRotate;
    refreshButtons();
    if (m_view && m_view->state())
        m_view->state()->setAutoRotate(m_autoRotate);
}

void Monument3DFullscreen::refreshButtons()
{
    // The click has already toggled the checkable button; setting it from m_autoRotate keeps the
    // flag, the button and the icon in step.
    m_turntable->setChecked(m_autoRotate);
    // Selected: the icon in green.
    m_turntable->setIcon(m_autoRotate ? materialIcon(QStringLiteral("360"), 24, kit::positiveColor())
                                      : materialIcon(QStringLiteral("360"), 24));
    m_arButton->setBusy(m_busy);
}

QCoro::Task<void> Monument3DFullscreen::ar()
{
    // One share at a time: a click while another is under way does nothing.
    if (m_busy)
        co_return;
    const int seq = ++m_arSeq;
    m_busy = true;
    refreshButtons();
    // The page can be deleted while the coroutine is suspended, so it is reached through self
    // afterwards, and the clock is fetched before the wait.
    QPointer<Monument3DFullscreen> self(this);
    const std::shared_ptr<Clock> clock = m_container.read(clockProvider);
    std::exception_ptr failure;
    try {
        // The exporter looks up the state when it is called, not now, as the page may be gone by
        // then; with no state it throws instead of returning an empty model.
        co_await shareArQr(this, m_container, [self]() -> QCoro::Task<QByteArray> {
            Monument3DViewState *state = self && self->m_view ? self->m_view->state() : nullptr;
            if (!state)
                throw Monument3DStateError("3D-виджет ещё не готов");
            co_return co_await state->exportGlb();
        });
    } catch (...) {
        // Kept rather than handled here, so that success and failure both pass the check of self
        // before the page is used.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A failure on a page no longer visible is not shown. The retry may be called later, so it
    // checks self again before it starts a new run.
    if (failure && isVisible()) {
        showArFailure(this, *clock, failure, false, [self] {
            if (self)
                launchDetached(self->ar(), QStringLiteral("share the full-screen 3D in AR"));
        });
    }
    // Only the run with the newest number may clear the busy state.
    if (seq == m_arSeq) {
        m_busy = false;
        refreshButtons();
    }
}

} // namespace lapidor
