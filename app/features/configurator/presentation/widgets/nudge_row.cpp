/*
 * Builds the row of small buttons that moves and resizes an element, and reports each press as a
 * signed step. The row keeps no offset or size of its own: a click turns into moved() or
 * resized(), and the result shows elsewhere. The arrows come from one table and a loop, while
 * minus and plus are wired by hand. compactIconButton() stands outside the class because other
 * rows build their buttons with it too.
 */
#include "features/configurator/presentation/widgets/nudge_row.h"

#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace lapidor {

QToolButton *compactIconButton(
    const QString &icon, const QString &tooltip, const QString &name, QWidget *parent)
{
    QToolButton *button = iconButton(icon, tooltip, name, parent);
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(36, 36);
    return button;
}

NudgeRow::NudgeRow(const QString &caption, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_caption = new ThemedLabel(caption, &ColorScheme::onSurfaceVariant, 12, this);
    row->addWidget(m_caption);
    row->addSpacing(4);

    // Raw char16_t pointers let the table below be constexpr; the QStrings are made from them in
    // the loop.
    struct Move
    {
        const char16_t *icon;
        const char16_t *tooltip;
        const char16_t *name;
        double dx;
        double dy;
    };
    // Up is the negative dy and down the positive one: "Выше" emits moved(0, -0.03) and "Правее"
    // emits moved(0.03, 0).
    static constexpr Move moves[] = {
        { u"arrow_back", u"Левее", u"nudge-left", -moveStep, 0 },
        { u"arrow_upward", u"Выше", u"nudge-up", 0, -moveStep },
        { u"arrow_downward", u"Ниже", u"nudge-down", 0, moveStep },
        { u"arrow_forward", u"Правее", u"nudge-right", moveStep, 0 },
    };
    for (const Move &move : moves) {
        QToolButton *button = compactIconButton(QString::fromUtf16(move.icon),
            QString::fromUtf16(move.tooltip), QString::fromUtf16(move.name), this);
        // The lambda captures these two numbers by value; a captured reference to the loop
        // variable would be dangling by the time of a click.
        const double dx = move.dx;
        const double dy = move.dy;
        connect(button, &QToolButton::clicked, this, [this, dx, dy] { Q_EMIT moved(dx, dy); });
        row->addWidget(button);
    }
    row->addSpacing(10);
    QToolButton *smaller = compactIconButton(QStringLiteral("remove"), QStringLiteral("Меньше"),
        QStringLiteral("nudge-smaller"), this);
    QToolButton *larger = compactIconButton(QStringLiteral("add"), QStringLiteral("Больше"),
        QStringLiteral("nudge-larger"), this);
    connect(smaller, &QToolButton::clicked, this, [this] { Q_EMIT resized(-sizeStep); });
    connect(larger, &QToolButton::clicked, this, [this] { Q_EMIT resized(sizeStep); });
    row->addWidget(smaller);
    row->addWidget(larger);
    row->addStretch(1);
}

void NudgeRow::setCaption(const QString &caption)
{
    if (m_caption->text() != caption)
        m_caption->setText(caption);
}

QString NudgeRow::caption() const
{
    return m_caption->text();
}

} // namespace lapidor
