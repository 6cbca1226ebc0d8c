#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace lapidor {

class FormTextArea;
class FormTextField;
class ThemedLabel;

// How many fields need attention, as the line under a form's submit button says it:
// "Исправьте 1 поле", "Исправьте 3 поля", "Исправьте 5 полей".
QString fieldsToFixText(int count);

// The one way a form checks its input on submit. Fields are added in the order the form shows
// them; validateAll() runs every check, so each field shows its own message, then scrolls the
// enclosing scroll areas to the first field in error, focuses it, and says under the submit
// button how many fields need attention. A field hidden in the form is not checked.
//
// Object name of the line: the name given.
class FormValidation : public QObject
{
    Q_OBJECT

public:
    // form: holds the fields and is the parent. summaryName: the object name of the line.
    FormValidation(QWidget *form, const QString &summaryName);

    void add(FormTextField *field);
    void add(FormTextArea *area);
    // A check of its own: it shows its own message and answers whether the input passes.
    // target: what is scrolled to and focused (through its focus proxy) when it fails.
    void add(QWidget *target, std::function<bool()> check);

    // The line for under the submit button; hidden while nothing needs attention.
    ThemedLabel *summary() const { return m_summary; }

    // True when every shown field passes.
    bool validateAll();
    // The count of the last validateAll().
    int failedCount() const { return m_failed; }

private:
    struct Entry
    {
        QWidget *target;
        std::function<bool()> check;
    };

    QWidget *m_form;
    ThemedLabel *m_summary;
    std::vector<Entry> m_entries;
    int m_failed = 0;
};

} // namespace lapidor
