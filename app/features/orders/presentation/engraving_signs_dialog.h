#pragma once

#include "core/widgets/in_window_dialog.h"
#include "features/orders/domain/engraving_signs.h"

#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace lapidor {

class ThemedLabel;

// The engraving signs of one order line: portrait sizes, an inscription whose letters it
// counts, the letter count and the decorative elements. Starts from the line's stored signs;
// "Сохранить" checks the input and lists every problem at once, or closes with the signs
// (empty signs when all fields were cleared).
//
// Object names: "engravingPortraits", "engravingText", "engravingLetters",
// "engravingElements" (the inputs) and "engraving-signs-error" (the problems).
class EngravingSignsDialog : public InWindowDialog
{
    Q_OBJECT

public:
    EngravingSignsDialog(QWidget *anchor, const std::optional<EngravingSigns> &current);
    ~EngravingSignsDialog() override;

    // The signs of the saved dialog; none before and when it was cancelled.
    const std::optional<EngravingSigns> &signs() const { return m_signs; }
    // The problems shown now, one a line; empty when none.
    QString problems() const;

    // Opens the dialog over the anchor's window; the signs, or none when it was cancelled.
    static QCoro::Task<std::optional<EngravingSigns>> ask(
        QWidget *anchor, std::optional<EngravingSigns> current);

private:
    bool save();

    QLineEdit *m_portraits;
    QPlainTextEdit *m_text;
    QLineEdit *m_letters;
    QLineEdit *m_elements;
    ThemedLabel *m_error;
    std::optional<EngravingSigns> m_signs;
};

} // namespace lapidor
