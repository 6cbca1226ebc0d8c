/*
 * Shows two number fields in an in-window dialog and returns the chosen time through a coroutine.
 * Each field keeps its number apart from its text, and typing, the Up and Down keys and the arrow
 * buttons all change that number. When the dialog finishes with acceptance, a handler copies both
 * numbers into a shared QTime, which the coroutine reads after its wait. A separate lookup finds
 * the open picker's fields by the object names set here.
 */
#include "core/widgets/time_picker_dialog.h"

#include "core/widgets/in_window_dialog.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>

namespace lapidor {

namespace {

constexpr char pickerName[] = "time-picker";

// Two digits of an hour or a minute. Typed text counts as it is typed (above the largest it is
// the largest); leaving the field writes it back with two digits.
class TimeField : public QLineEdit
{
public:
    // The start value is clamped into 0..max, so showValue and step begin from a number in range.
    TimeField(int value, int max, const QString &name, const QString &label, QWidget *parent)
        : QLineEdit(parent)
        , m_value(std::clamp(value, 0, max))
        , m_max(max)
    {
        setObjectName(name);
        setAccessibleName(label);
        // The pattern also accepts empty text, so a field can be cleared while typing and still
        // counts as acceptable input when it is left.
        setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,2}")), this));
        setMaxLength(2);
        setAlignment(Qt::AlignCenter);
        setFont(sizedFont(font(), 36));
        setFixedSize(96, 72);
        showValue();
        // textEdited comes only from the user's edits, not from setText, so showValue does not run
        // this handler.
        connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
            bool ok = false;
            const int typed = text.toInt(&ok);
            // Empty text fails to parse and keeps the last number. With m_max 59, typing 75 stores
            // 59, while the text stays 75 until editing finishes.
            if (ok)
                m_value = std::min(typed, m_max);
            // Runs after m_value is stored, because moving the focus ends the editing here and
            // showValue then writes the stored number back: 27 typed as hours turns into 23.
            if (text.size() == 2 && m_onFilled)
                m_onFilled();
        });
        connect(this, &QLineEdit::editingFinished, this, [this] { showValue(); });
    }

    int value() const { return m_value; }
    void step(int by)
    {
        // The remainder of a negative number is negative in C++, hence the added m_max + 1. For
        // hours, 0 - 1 gives -1 % 24 = -1, then -1 + 24 = 23; for 23 + 1 the result is 0.
        m_value = ((m_value + by) % (m_max + 1) + m_max + 1) % (m_max + 1);
        showValue();
        selectAll();
    }
    void setOnFilled(std::function<void()> onFilled) { m_onFilled = std::move(onFilled); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Up) {
            step(1);
            return;
        }
        if (event->key() == Qt::Key_Down) {
            step(-1);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        // Digits typed replace both: after a click once it has placed the cursor.
        if (event->reason() == Qt::MouseFocusReason)
            QTimer::singleShot(0, this, [this] { selectAll(); });
        else
            selectAll();
    }

private:
    // Pads to two places with zeros, so 7 is shown as 07.
    void showValue() { setText(QStringLiteral("%1").arg(m_value, 2, 10, QLatin1Char('0'))); }

    // The number that counts, within 0..m_max even while the text shows something else.
    int m_value;
    int m_max;
    // May be empty, as it is for the minutes, so it is tested before the call.
    std::function<void()> m_onFilled;
};

QToolButton *stepButton(TimeField *field, const QString &icon, const QString &tooltip,
    const QString &name, int by, QWidget *parent)
{
    QToolButton *button = iconButton(icon, tooltip, name, parent);
    // Up and Down in the field do the same from the keyboard.
    button->setFocusPolicy(Qt::NoFocus);
    // Holding the button down repeats clicked, so the value keeps stepping.
    button->setAutoRepeat(true);
    QObject::connect(button, &QToolButton::clicked, field, [field, by] { field->step(by); });
    return button;
}

} // namespace

// The fields are children of panel, and their values are taken when the dialog finishes. Code
// after the wait must not touch hours or minutes, since the dialog may be gone by then.
QCoro::Task<std::optional<QTime>> pickTimeInWindow(QWidget *anchor, TimePickerSpec spec)
{
    // An invalid start time would give hour and minute -1, so 9:00 takes its place.
    const QTime initial = spec.initial.isValid() ? spec.initial : QTime(9, 0);
    auto *dialog = new InWindowDialog(anchor);
    dialog->setTitle(spec.title);
    auto *panel = new QWidget;
    panel->setObjectName(QLatin1String(pickerName));
    auto *hours = new TimeField(
        initial.hour(), 23, QStringLiteral("time-picker-hours"), QStringLiteral("Часы"), panel);
    auto *minutes = new TimeField(initial.minute(), 59, QStringLiteral("time-picker-minutes"),
        QStringLiteral("Минуты"), panel);
    // Any focus reason except the mouse selects the text at once, so the next typed digit replaces
    // the old minutes.
    hours->setOnFilled([minutes] { minutes->setFocus(Qt::TabFocusReason); });
    auto *colon = new ThemedLabel(QStringLiteral(":"), &ColorScheme::onSurface, 36, panel);
    colon->setAlignment(Qt::AlignCenter);

    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    // Equal stretch in the outer columns keeps columns 1 to 3 centred at any dialog width.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(4, 1);
    grid->addWidget(stepButton(hours, QStringLiteral("expand_less"), QStringLiteral("Час вперёд"),
                        QStringLiteral("time-picker-hours-up"), 1, panel),
        0, 1, Qt::AlignHCenter);
    grid->addWidget(hours, 1, 1);
    grid->addWidget(stepButton(hours, QStringLiteral("expand_more"), QStringLiteral("Час назад"),
                        QStringLiteral("time-picker-hours-down"), -1, panel),
        2, 1, Qt::AlignHCenter);
    grid->addWidget(colon, 1, 2);
    grid->addWidget(
        stepButton(minutes, QStringLiteral("expand_less"), QStringLiteral("Минута вперёд"),
            QStringLiteral("time-picker-minutes-up"), 1, panel),
        0, 3, Qt::AlignHCenter);
    grid->addWidget(minutes, 1, 3);
    grid->addWidget(
        stepButton(minutes, QStringLiteral("expand_more"), QStringLiteral("Минута назад"),
            QStringLiteral("time-picker-minutes-down"), -1, panel),
        2, 3, Qt::AlignHCenter);
    grid->addWidget(
        new ThemedLabel(QStringLiteral("Часы"), &ColorScheme::onSurfaceVariant, 12, panel), 3, 1,
        Qt::AlignHCenter);
    grid->addWidget(
        new ThemedLabel(QStringLiteral("Минуты"), &ColorScheme::onSurfaceVariant, 12, panel), 3, 3,
        Qt::AlignHCenter);

    dialog->setContent(panel);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Выбрать"), InWindowDialog::ActionRole::Confirm);

    // Shared by the handler and the coroutine. A default QTime is invalid and stands for nothing
    // chosen.
    auto chosen = std::make_shared<QTime>();
    // With panel as the context, the connection ends together with the fields whose pointers it
    // captures.
    QObject::connect(
        dialog, &InWindowDialog::finished, panel, [hours, minutes, chosen](bool accepted) {
            if (accepted)
                *chosen = QTime(hours->value(), minutes->value());
        });
    const bool accepted = co_await showInWindow(dialog);
    if (!accepted || !chosen->isValid())
        co_return std::nullopt;
    co_return *chosen;
}

// Both pointers stay null when window is null or has no picker beneath it. The names must match
// those set in pickTimeInWindow.
OpenTimePicker openTimePicker(const QWidget *window)
{
    OpenTimePicker open;
    if (!window)
        return open;
    if (auto *panel = window->findChild<QWidget *>(QLatin1String(pickerName))) {
        open.hours = panel->findChild<QLineEdit *>(QStringLiteral("time-picker-hours"));
        open.minutes = panel->findChild<QLineEdit *>(QStringLiteral("time-picker-minutes"));
    }
    return open;
}

} // namespace lapidor
