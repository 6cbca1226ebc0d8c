#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QLineEdit;

namespace lapidor {

class SuggestionPopup;

// Plain-text suggestions under a line edit of a form: while the field has the focus, the texts
// the source gives for its current text float under it, updated on every edit. Choosing one
// (click, or Down/Up and Enter) emits chosen; Enter with no row highlighted stays the field's.
class LineEditSuggestions : public QObject
{
    Q_OBJECT

public:
    using Source = std::function<QStringList(const QString &text)>;

    LineEditSuggestions(QLineEdit *edit, Source source);
    ~LineEditSuggestions() override;

    // The texts offered for the field's text now.
    QStringList suggestions() const;
    bool isShown() const;
    SuggestionPopup *popup() const;
    // Offers the texts again (after the source's data changed).
    void refresh();

Q_SIGNALS:
    void chosen(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(int row);

    QLineEdit *m_edit;
    Source m_source;
    QPointer<SuggestionPopup> m_popup;
    QStringList m_shown;
    bool m_choosing = false;
};

// Case-insensitive containment (Cyrillic as well as Latin); an empty text matches all.
QStringList suggestionsContaining(const QStringList &candidates, const QString &text);

} // namespace lapidor
