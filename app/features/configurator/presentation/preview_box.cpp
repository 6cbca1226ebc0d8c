#include "features/configurator/presentation/preview_box.h"

#include "core/utils/numbers.h"
#include "core/widgets/themed_label.h"

#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

PreviewBox::PreviewBox(QWidget *parent)
    : Card(parent)
{
    setObjectName(QStringLiteral("configurator-preview"));
    auto *layout = new QVBoxLayout(this);
    m_hint = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 14, this);
    m_hint->setObjectName(QStringLiteral("configurator-preview-hint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);
    fitTo(0);
    setMonumentOn(true);
}

void PreviewBox::setMonumentOn(bool on)
{
    // The live 3D view takes this box's place once it is built; until then the box says so.
    m_hint->setText(on ? QStringLiteral("Трёхмерный просмотр пока недоступен")
                       : QStringLiteral("Включите «Памятник» для 3D-превью"));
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
