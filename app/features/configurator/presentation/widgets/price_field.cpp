/*
 * Wraps a text field so that typing reports at once through edited() and, after a pause, through
 * committed(). The amount is not read here: the owner hands the verdict back through
 * setErrorText(), and the field's rule merely repeats it. The debounce is held by shared_ptr, so
 * it may be one field's own or common to several.
 */
#include "features/configurator/presentation/widgets/price_field.h"

#include "core/async/debouncer.h"
#include "core/widgets/form_text_field.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace lapidor {

std::shared_ptr<Debouncer> PriceField::makeDebounce(std::shared_ptr<Clock> clock)
{
    return std::make_shared<Debouncer>(std::move(clock), debounceWait);
}

PriceField::PriceField(const QString &label, std::shared_ptr<Clock> clock, QWidget *parent)
    : PriceField(label, makeDebounce(std::move(clock)), parent)
{
}

PriceField::PriceField(const QString &label, std::shared_ptr<Debouncer> debounce, QWidget *parent)
    : QWidget(parent)
    , m_field(new FormTextField(QStringLiteral("price"), QString(), this))
    , m_debounce(std::move(debounce))
{
    m_field->setLabel(label);
    // The error comes from the screen, which reads the amount; typing is not filtered.
    m_field->setValidateWhileTyping(false);
    // The rule ignores the typed text and returns the stored error, so validate() brings m_error
    // to the screen.
    m_field->setRule([this](const QString &) { return m_error; });
    QLineEdit *line = m_field->edit();
    line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    line->setMinimumHeight(40);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_field);
    setFocusProxy(m_field);

    // textEdited fires for the user's typing but not for setText(), so text coming back from the
    // design starts no new round.
    connect(line, &QLineEdit::textEdited, this, [this](const QString &text) {
        Q_EMIT edited(text);
        // A shared debounce can outlive this field, so the delayed call checks that the field
        // still exists.
        QPointer<PriceField> self(this);
        m_debounce->call([self] {
            if (self)
                Q_EMIT self->committed();
        });
    });
    connect(line, &QLineEdit::returnPressed, this, [this] {
        // Drops the waiting call, which would otherwise commit a second time after Enter.
        m_debounce->cancel();
        Q_EMIT committed();
    });
}

QString PriceField::text() const
{
    return m_field->text();
}

void PriceField::setText(const QString &text)
{
    if (text != m_field->text())
        m_field->setText(text);
}

void PriceField::setErrorText(const std::optional<QString> &error)
{
    if (error == m_error)
        return;
    // Stored before validate(), because the rule reads m_error.
    m_error = error;
    m_field->validate();
}

QLineEdit *PriceField::edit() const
{
    return m_field->edit();
}

} // namespace lapidor
