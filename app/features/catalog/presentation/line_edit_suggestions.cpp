/*
 * Keeps a popup of texts in step with a line edit. Focusing the field, or changing its text while
 * it has the focus, asks the source again, stores the answer in m_shown and turns it into popup
 * rows. A picked row comes back as an index into m_shown and leaves as the text itself in the
 * chosen signal. Losing the focus or hiding the field hides the popup.
 */
#include "features/catalog/presentation/line_edit_suggestions.h"

#include "core/widgets/suggestion_popup.h"

#include <QEvent>
#include <QLineEdit>

namespace lapidor {

LineEditSuggestions::LineEditSuggestions(QLineEdit *edit, Source source)
    : QObject(edit), m_edit(edit), m_source(std::move(source))
{
    m_popup = new SuggestionPopup(edit);
    m_popup->hide();
    connect(m_popup, &SuggestionPopup::chosen, this, &LineEditSuggestions::choose);
    // textChanged also fires when code sets the text, so the focus test keeps a form that fills
    // its fields from opening the list.
    connect(edit, &QLineEdit::textChanged, this, [this] {
        if (m_edit->hasFocus() && !m_choosing)
            refresh();
    });
    edit->installEventFilter(this);
}

LineEditSuggestions::~LineEditSuggestions()
{
    // The list may live on the window, whose owner may be going through its children now.
    if (m_popup) {
        m_popup->hide();
        m_popup->deleteLater();
    }
}

QStringList LineEditSuggestions::suggestions() const
{
    return m_source ? m_source(m_edit->text()) : QStringList();
}

SuggestionPopup *LineEditSuggestions::popup() const
{
    return m_popup;
}

bool LineEditSuggestions::isShown() const
{
    return m_popup && m_popup->isShown();
}

void LineEditSuggestions::refresh()
{
    if (!m_popup)
        return;
    m_shown = suggestions();
    // A field that is its own window has no surrounding window to float the list over.
    if (m_shown.isEmpty() || !m_edit->isVisible() || m_edit->window() == m_edit) {
        m_popup->hide();
        return;
    }
    QList<Suggestion> rows;
    for (const QString &text : std::as_const(m_shown))
        rows.append({ QString(), text, QString(), {} });
    m_popup->setItems(rows);
    m_popup->showBelow(m_edit);
}

void LineEditSuggestions::choose(int row)
{
    if (row < 0 || row >= m_shown.size())
        return;
    // Copied before the signal, because a slot may call refresh and replace m_shown.
    const QString text = m_shown.at(row);
    if (m_popup)
        m_popup->hide();
    // What the choice does to the text does not bring the list back; the next keystroke does.
    QPointer<LineEditSuggestions> self(this);
    m_choosing = true;
    Q_EMIT chosen(text);
    // A slot may delete the field and this object with it, so the flag is written only if the
    // object survived.
    if (self)
        m_choosing = false;
}

bool LineEditSuggestions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::FocusIn:
            refresh();
            break;
        case QEvent::FocusOut:
        case QEvent::Hide:
            if (m_popup)
                m_popup->hide();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

QStringList suggestionsContaining(const QStringList &candidates, const QString &text)
{
    if (text.isEmpty())
        return candidates;
    QStringList found;
    for (const QString &candidate : candidates) {
        if (candidate.contains(text, Qt::CaseInsensitive))
            found.append(candidate);
    }
    return found;
}

} // namespace lapidor
