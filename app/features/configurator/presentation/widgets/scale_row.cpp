/*
 * Lays out the text size control and turns its two buttons into stepped(-0.1) and stepped(0.1).
 * The row does not remember the scale as a number: a click leaves the shown value alone until the
 * owner calls setScale() with the new size. The label's text is thus all the state it has.
 */
#include "features/configurator/presentation/widgets/scale_row.h"

#include "core/widgets/themed_label.h"
#include "features/configurator/domain/engraving.h"
#include "features/configurator/presentation/widgets/nudge_row.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace lapidor {

ScaleRow::ScaleRow(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new ThemedLabel(QStringLiteral("Размер текста:"), &ColorScheme::onSurfaceVariant, 12, this));
    QToolButton *smaller = compactIconButton(
        QStringLiteral("remove"), QStringLiteral("Меньше"), QStringLiteral("scale-smaller"), this);
    connect(smaller, &QToolButton::clicked, this, [this] { Q_EMIT stepped(-step); });
    row->addWidget(smaller);
    m_value = new ThemedLabel(QString(), &ColorScheme::onSurface, 14, this, QFont::Medium);
    m_value->setObjectName(QStringLiteral("scale-value"));
    m_value->setAlignment(Qt::AlignCenter);
    // Room for "150%" plus 8 px keeps the plus button in place when the number of digits changes,
    // as from "90%" to "100%".
    m_value->setMinimumWidth(QFontMetrics(m_value->font()).horizontalAdvance(QStringLiteral("150%")) + 8);
    row->addWidget(m_value);
    QToolButton *larger = compactIconButton(
        QStringLiteral("add"), QStringLiteral("Больше"), QStringLiteral("scale-larger"), this);
    connect(larger, &QToolButton::clicked, this, [this] { Q_EMIT stepped(step); });
    row->addWidget(larger);
    row->addStretch(1);
    // Gives the label a value before the owner's first setScale().
    setScale(1.0);
}

void ScaleRow::setScale(double scale)
{
    m_value->setText(textScaleText(scale));
}

QString ScaleRow::valueText() const
{
    return m_value->text();
}

} // namespace lapidor
