/*
 * Keeps an optional date and the text shown for it in step, and turns the ways of asking for a
 * change into pickRequested(). The field never opens a picker itself: the owner answers the signal
 * and hands the result to setValue().
 */
#include "core/widgets/picked_date_field.h"

#include "core/theme/material_icons.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/pick_on_press.h"

#include <QAction>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lapidor {

PickedDateField::PickedDateField(const QString &key, const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_field(new FormTextField(key, QString(), this))
{
    m_field->setLabel(label);
    QLineEdit *line = m_field->edit();
    line->setReadOnly(true);
    line->setPlaceholderText(QStringLiteral("Не указана"));
    line->setCursor(Qt::PointingHandCursor);
    QAction *calendar = line->addAction(
        materialIcon(QStringLiteral("calendar_today"), 24), QLineEdit::TrailingPosition);
    // The icon is a small button of its own inside the line edit, so its clicks need a connection
    // beside pickOnPress().
    connect(calendar, &QAction::triggered, this, &PickedDateField::pickRequested);
    pickOnPress(line, [this] { Q_EMIT pickRequested(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    setFocusProxy(line);
}

QLineEdit *PickedDateField::edit() const
{
    return m_field->edit();
}

void PickedDateField::setValue(std::optional<DateTime> value)
{
    m_value = std::move(value);
    // No value means empty text, which brings the placeholder back.
    m_field->setText(m_value ? formatFieldDate(calendarDayOf(*m_value)) : QString());
}

} // namespace lapidor
