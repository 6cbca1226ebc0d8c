#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace lapidor {

class ThemedLabel;

// A labelled text field of a form: a leading icon, a help line under it, and the text of its
// rule in place of the help line while the text breaks the rule. Once the user has edited it,
// it checks the rule again on every edit. The line under the field is kept free even while it
// is empty, so a message appearing does not move what follows.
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
    // Off: the rule runs only when validate() is called (a form that checks on submit), and
    // its message stays until the next check.
    void setValidateWhileTyping(bool on) { m_validateWhileTyping = on; }
    // A short unit at the end of the field ("BYN", "%"); empty removes it.
    void setSuffix(const QString &suffix);

    // Runs the rule and shows its outcome; true when valid.
    bool validate();
    // Shows what a check of the whole form found against this field (none clears it); true
    // when none. For a field checked on submit only, in place of a rule of its own.
    bool showFormError(const std::optional<QString> &error);
    // The rule's text shown now, if any.
    std::optional<QString> errorText() const { return m_error; }

    // Hides the text and adds an eye button (with this object name) that shows it again.
    void makeSecret(const QString &toggleName);
    bool isTextHidden() const { return m_hidden; }

    // A number field: digits with up to that many decimals, a comma or a point between.
    void makeNumber(int decimals = 0);
    // The number typed, none when empty or unreadable.
    std::optional<double> number() const;

    // A date field that shows and reads dd.MM.yyyy; a text that is no such date breaks the rule.
    void makeDate();
    // The date typed, an invalid date when empty or unreadable.
    QDate date() const;
    void setDate(const QDate &date);

private:
    enum class Kind { Text, Number, Date };

    void showError(const std::optional<QString> &error);
    void applyHidden(bool hidden);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void placeSuffix();

    ThemedLabel *m_label;
    QLineEdit *m_edit;
    ThemedLabel *m_helper;
    ThemedLabel *m_errorLabel;
    QAction *m_toggle = nullptr;
    ThemedLabel *m_suffix = nullptr;
    Rule m_rule;
    std::optional<QString> m_error;
    Kind m_kind = Kind::Text;
    bool m_interacted = false;
    bool m_hidden = false;
    bool m_validateWhileTyping = true;
};

// A labelled multi-line text field with a help line and a rule, like FormTextField. The text
// edit carries the key as object name; "<key>-error" and "<key>-helper" as there.
class FormTextArea : public QWidget
{
    Q_OBJECT

public:
    using Rule = FormTextField::Rule;

    explicit FormTextArea(const QString &key, QWidget *parent = nullptr);

    QPlainTextEdit *edit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    void setLabel(const QString &label);
    void setHelperText(const QString &helper);
    void setRule(Rule rule) { m_rule = std::move(rule); }
    // Off: the rule runs only when validate() is called, as FormTextField's.
    void setValidateWhileTyping(bool on) { m_validateWhileTyping = on; }
    bool validate();
    // As FormTextField's.
    bool showFormError(const std::optional<QString> &error);
    std::optional<QString> errorText() const { return m_error; }

    // Text past maxLength characters is cut off as it is typed or pasted; with a counter the
    // line under the field shows "<length>/<maxLength>" at its end.
    void setMaxLength(int maxLength, bool counter);
    // As high as that many lines of text; longer text scrolls.
    void setVisibleLines(int lines);

private:
    void showError(const std::optional<QString> &error);
    void enforceMaxLength();

    ThemedLabel *m_label;
    QPlainTextEdit *m_edit;
    ThemedLabel *m_helper;
    ThemedLabel *m_errorLabel;
    ThemedLabel *m_counter;
    int m_maxLength = 0;
    Rule m_rule;
    std::optional<QString> m_error;
    bool m_interacted = false;
    bool m_validateWhileTyping = true;
};

// The dd.MM.yyyy form of a date that fields show; empty for an invalid date.
QString formatFieldDate(const QDate &date);
// A date typed as d.M.yyyy or dd.MM.yyyy; invalid otherwise.
QDate parseFieldDate(const QString &text);

} // namespace lapidor
