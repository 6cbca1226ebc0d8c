/*
 * Runs the checks of a form in the order they were added and leads the user to the first one that
 * fails. Fields and custom checks end up as the same kind of entry, a target widget with a
 * function, so validateAll() treats them alike. Entries hold plain pointers: a target has to live
 * as long as validateAll() may be called.
 */
#include "core/widgets/form_validation.h"

#include "core/widgets/form_text_field.h"
#include "core/widgets/themed_label.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>

namespace lapidor {

namespace {

// Follows the proxies to the widget that really takes the focus, for a FormTextField its line
// edit; isTextInput() has to judge that one and not the wrapper.
QWidget *focusEnd(QWidget *widget)
{
    while (widget->focusProxy())
        widget = widget->focusProxy();
    return widget;
}

bool isTextInput(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
        || qobject_cast<const QTextEdit *>(widget)
        || qobject_cast<const QAbstractSpinBox *>(widget);
}

void bringIntoView(QWidget *target)
{
    // Inner areas first, so an outer one sees the target where it ends up.
    for (QWidget *up = target->parentWidget(); up; up = up->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(up))
            scroll->ensureWidgetVisible(target, 0, 24);
    }
}

} // namespace

// The noun follows the Russian plural rules, where 11 to 14 are exceptions in every hundred: 1 and
// 21 take "поле", 3 and 22 "поля", while 5, 11, 12 and 112 take "полей".
QString fieldsToFixText(int count)
{
    const int tens = count % 100;
    const int ones = count % 10;
    QString noun;
    if (ones == 1 && tens != 11)
        noun = QStringLiteral("поле");
    else if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14))
        noun = QStringLiteral("поля");
    else
        noun = QStringLiteral("полей");
    return QStringLiteral("Исправьте %1 %2").arg(count).arg(noun);
}

FormValidation::FormValidation(QWidget *form, const QString &summaryName)
    : QObject(form)
    , m_form(form)
    , m_summary(new ThemedLabel(QString(), &ColorScheme::error, 14, form))
{
    m_summary->setObjectName(summaryName);
    m_summary->setWordWrap(true);
    m_summary->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_summary->hide();
}

void FormValidation::add(FormTextField *field)
{
    add(field, [field] { return field->validate(); });
}

void FormValidation::add(FormTextArea *area)
{
    add(area, [area] { return area->validate(); });
}

void FormValidation::add(QWidget *target, std::function<bool()> check)
{
    m_entries.push_back(Entry { target, std::move(check) });
}

bool FormValidation::validateAll()
{
    QWidget *first = nullptr;
    m_failed = 0;
    for (const Entry &entry : m_entries) {
        // Asks whether the target would show if the form did, so the checks also work before the
        // form itself is on screen.
        if (!entry.target->isVisibleTo(m_form))
            continue;
        // No early exit on a failure: the remaining checks still have to show or clear their own
        // messages.
        if (entry.check())
            continue;
        ++m_failed;
        if (!first)
            first = entry.target;
    }
    m_summary->setText(m_failed ? fieldsToFixText(m_failed) : QString());
    m_summary->setVisible(m_failed > 0);
    if (!first)
        return true;
    bringIntoView(first);
    QWidget *focus = focusEnd(first);
    // A control that is not a text field shows the keyboard ring only for keyboard reasons.
    focus->setFocus(isTextInput(focus) ? Qt::OtherFocusReason : Qt::TabFocusReason);
    return false;
}

} // namespace lapidor
