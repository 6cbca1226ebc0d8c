#pragma once

#include "core/utils/json.h"
#include "core/widgets/pressable_card.h"

class QToolButton;

namespace lapidor {

class S;
class ThemedLabel;

// One epitaph in the library: its text in at most three lines, the category under it, and a
// copy button when there is a text. Activating the card asks for the epitaph's page.
//
// Object names: "epitaph-card", inside it "epitaph-card-category" and "epitaph-card-copy".
class EpitaphCard : public PressableCard
{
    Q_OBJECT

public:
    static constexpr int textLines = 3;

    EpitaphCard(const S &texts, Json epitaph, QWidget *parent = nullptr);

    const Json &epitaph() const { return m_epitaph; }
    QString text() const { return m_text; }
    // The lines the card shows of the text at its width, the last one cut with "…".
    QStringList shownLines() const;
    QString categoryText() const;
    // Null when the epitaph has no text.
    QToolButton *copyButton() const { return m_copy; }

Q_SIGNALS:
    void openRequested(const Json &epitaph);
    void copyRequested(const QString &text);

private:
    Json m_epitaph;
    QString m_text;
    QWidget *m_lines;
    ThemedLabel *m_category;
    QToolButton *m_copy = nullptr;
};

} // namespace lapidor
