#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;

namespace lapidor {

// A labelled text field of a form: a leading icon, a help line under it, and the text of its
// rule in place of the help line while the text breaks the rule. Once the user has edited it,
// it checks the rule again on every edit.
//
// The line edit carries the field's key as object name; the error line is "<key>-error" and
// the help line "<key>-helper".
class FormTextField : public QWidget
{
    Q_OBJECT

public:
    // None when the text is valid, else what to show.
    using Rule = std::function<std::optional<QString>(const QString &text)>;

    FormTextField(const QString &key, const QString &iconName, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);

    void setLabel(const QString &label);
    void setHelperText(const QString &helper);
    void setRule(Rule rule) { m_rule = std::move(rule); }

    // Runs the rule and shows its outcome; true when valid.
    bool validate();
    // The rule's text shown now, if any.
    std::optional<QString> errorText() const { return m_error; }

    // Hides the text and adds an eye button (with this object name) that shows it again.
    void makeSecret(const QString &toggleName);
    bool isTextHidden() const { return m_hidden; }

private:
    void showError(const std::optional<QString> &error);
    void applyHidden(bool hidden);

    QLabel *m_label;
    QLineEdit *m_edit;
    QLabel *m_helper;
    QLabel *m_errorLabel;
    QAction *m_toggle = nullptr;
    Rule m_rule;
    std::optional<QString> m_error;
    bool m_interacted = false;
    bool m_hidden = false;
};

} // namespace lapidor
