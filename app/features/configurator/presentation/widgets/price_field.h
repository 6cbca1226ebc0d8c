#pragma once

#include "core/async/clock.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLineEdit;

namespace lapidor {

class Debouncer;
class FormTextField;

// A dense field for an amount with its label above and an error line below. Every edit goes out
// at once through edited(), so the design holds the typed text; committed() follows 250 ms after
// the last edit, or at once on Enter, and tells the screen to price again. Fields that are
// priced together share one debounce, so typing in several of them prices once.
class PriceField : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds debounceWait { 250 };

    // A debounce of debounceWait on the clock, to share between fields.
    static std::shared_ptr<Debouncer> makeDebounce(std::shared_ptr<Clock> clock);

    PriceField(const QString &label, std::shared_ptr<Debouncer> debounce,
        QWidget *parent = nullptr);
    // With a debounce of its own.
    PriceField(const QString &label, std::shared_ptr<Clock> clock, QWidget *parent = nullptr);

    QString text() const;
    // The design's text; an equal text leaves the field (and its cursor) alone.
    void setText(const QString &text);
    // Shown under the field in the error colour; none clears it.
    void setErrorText(const std::optional<QString> &error);
    std::optional<QString> errorText() const { return m_error; }

    QLineEdit *edit() const;

Q_SIGNALS:
    void edited(const QString &text);
    void committed();

private:
    FormTextField *m_field;
    std::shared_ptr<Debouncer> m_debounce;
    std::optional<QString> m_error;
};

} // namespace lapidor
