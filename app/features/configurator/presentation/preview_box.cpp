#include "features/configurator/presentation/preview_box.h"

#include "core/utils/numbers.h"
#include "core/widgets/themed_label.h"
#include "features/configurator/domain/monument_3d_config.h"
#include "features/configurator/presentation/widgets/monument_3d_view.h"

#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

PreviewBox::PreviewBox(ProviderContainer &container, QWidget *parent)
    : Card(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("configurator-preview"));
    // The view fills the box inside its 1 px border and cuts its own rounded corners.
    setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_hint = new ThemedLabel(QStringLiteral("Включите «Памятник» для 3D-превью"),
        &ColorScheme::onSurfaceVariant, 14, this);
    m_hint->setObjectName(QStringLiteral("configurator-preview-hint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);
    // Holds the 3D view's place until it exists: the box's own surface, empty.
    m_placeholder = new QWidget(this);
    m_placeholder->setObjectName(QStringLiteral("configurator-preview-placeholder"));
    m_placeholder->hide();
    layout->addWidget(m_placeholder);
    fitTo(0);
}

PreviewBox::~PreviewBox() = default;

void PreviewBox::showDesign(Monument3DConfig config)
{
    m_hint->hide();
    if (m_view) {
        m_view->setConfig(std::move(config));
        return;
    }
    m_pending = std::make_unique<Monument3DConfig>(std::move(config));
    if (m_painted) {
        createView();
        return;
    }
    m_placeholder->show();
}

void PreviewBox::showHint()
{
    m_pending.reset();
    m_placeholder->hide();
    delete m_view.data();
    m_hint->show();
}

void PreviewBox::paintEvent(QPaintEvent *event)
{
    Card::paintEvent(event);
    if (m_painted)
        return;
    m_painted = true;
    // Painting is in the middle of the frame: the view comes after the frame is out, a turn
    // later than the next one, which repaints what changed while the frame was painted.
    if (m_pending && !m_creationQueued) {
        m_creationQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_creationQueued = false;
                        createView();
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
}

void PreviewBox::createView()
{
    if (!m_pending || m_view)
        return;
    const std::unique_ptr<Monument3DConfig> config = std::move(m_pending);
    m_placeholder->hide();
    m_view = new Monument3DView(m_container, *config, true, this);
    layout()->addWidget(m_view);
    // Shown now, not on the turn the layout would show it on: that turn repaints the box.
    m_view->show();
}

Monument3DView *PreviewBox::view3d() const
{
    return m_view.data();
}

int PreviewBox::heightFor(int windowHeight)
{
    return static_cast<int>(
        std::clamp<qint64>(roundToInt(windowHeight * 0.36), minHeight, maxHeight));
}

void PreviewBox::fitTo(int windowHeight)
{
    setFixedHeight(heightFor(windowHeight));
}

} // namespace lapidor
