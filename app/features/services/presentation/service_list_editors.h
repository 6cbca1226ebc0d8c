#pragma once

#include <QStringList>
#include <QWidget>

class QLineEdit;

namespace lapidor {

class RemovableChipRow;

// A list of texts of a form (services, bundles): a bold heading, the entries as removable chips and
// a field whose Enter appends its trimmed text. The form owns the list: the editor only proposes
// the changed list (changed) and shows what the form gives back (setItems). It also tells
// whether its field holds text not added yet, since leaving would lose that text too.
//
// Object names: "<name>-chips" (chips "chip-<index>") and "<name>-input".
class ServiceListEditor : public QWidget
{
    Q_OBJECT

public:
    struct Texts
    {
        QString name;
        QString heading;
        QString fieldLabel;
        QString hint;
        QString emptyNotice; // empty: an empty text is ignored silently
        // The notice for a text already in the list, made of the text; null: ignored silently.
        QString (*duplicateNotice)(const QString &text) = nullptr;
    };

    ServiceListEditor(const Texts &texts, QWidget *parent);
    ~ServiceListEditor() override;

    void setItems(const QStringList &items);
    QStringList items() const { return m_items; }
    QLineEdit *input() const { return m_input; }
    bool hasPendingText() const { return m_pending; }

Q_SIGNALS:
    void changed(QStringList items);
    // Only when the flag turns.
    void pendingTextChanged(bool pending);
    // A refusal for the user; the form shows it.
    void notice(const QString &text);

private:
    void add();

    Texts m_texts;
    QStringList m_items;
    RemovableChipRow *m_chips;
    QLineEdit *m_input;
    bool m_pending = false;
};

// The product groups a service goes with.
class LinkedGroupsEditor : public ServiceListEditor
{
    Q_OBJECT

public:
    explicit LinkedGroupsEditor(QWidget *parent = nullptr);
};

// The service's tags.
class TagsEditor : public ServiceListEditor
{
    Q_OBJECT

public:
    explicit TagsEditor(QWidget *parent = nullptr);
};

} // namespace lapidor
