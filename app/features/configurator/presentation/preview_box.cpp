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
    fitTo(0);
}

void PreviewBox::showDesign(Monument3DConfig config)
{
    m_hint->hide();
    if (m_view) {
        m_view->setConfig(std::move(config));
        return;
    }
    m_view = new Monument3DView(m_container, std::move(config), true, this);
    layout()->addWidget(m_view);
}

void PreviewBox::showHint()
{
    delete m_view.data();
    m_hint->show();
}

Monument3DView *PreviewBox::view3d() const
{
    return m_view.data();
}

int PreviewBox::heightFor(int windowHeight)
{
    return static_cast<int>(std::clamp<qint64>(roundToInt(windowHeight * 0.36), minHeight, maxHeight));
}

void PreviewBox::fitTo(int windowHeight)
{
    setFixedHeight(heightFor(windowHeight));
}

} // namespace lapidor
