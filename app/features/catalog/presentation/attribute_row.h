#pragma once

#include "core/utils/json.h"

#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;

namespace lapidor {

class FormTextField;
class LineEditSuggestions;

// The text a stored attribute value is edited as: empty for none, a text as it is, a number
// or flag in its JSON form, a list or map as JSON.
QString attributeValueText(const Json &value);

// The value a row stores for its trimmed value text. A row made from a stored value keeps
// that value while its text is unchanged, and its kind where the text allows: a number stays a
// number when the text is a finite decimal (a comma counts as the point; an integer too large
// for 64 bits becomes a real), a flag stays a flag for "true" and "false" in any case. Else
// the text. A row the user added gives none for an empty text, else the text.
Json attributeValueFrom(const std::optional<Json> &start, const QString &text);

// One key/value line of the attributes editor. The key field suggests common
// characteristics; the row remembers the value it was made from.
class AttributeRow : public QWidget
{
    Q_OBJECT

public:
    AttributeRow(const QString &key, std::optional<Json> start, QWidget *parent = nullptr);

    QString key() const; // trimmed
    QString valueText() const; // trimmed
    Json value() const { return attributeValueFrom(m_start, valueText()); }

    // Marks the key as standing on more than one row.
    void setDuplicate(bool duplicate);
    bool isDuplicate() const { return m_duplicate; }

    QLineEdit *keyEdit() const;
    QLineEdit *valueEdit() const;
    QPushButton *removeButton() const { return m_remove; }
    LineEditSuggestions *keySuggestions() const { return m_suggestions; }

Q_SIGNALS:
    void edited(); // a keystroke in either field
    void committed(); // a suggestion chosen, the key field left, Enter pressed
    void removeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FormTextField *m_key;
    FormTextField *m_value;
    QPushButton *m_remove;
    LineEditSuggestions *m_suggestions;
    std::optional<Json> m_start;
    bool m_duplicate = false;
};

} // namespace lapidor
