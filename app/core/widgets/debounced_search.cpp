#include "core/widgets/debounced_search.h"

#include "core/widgets/paged_results.h"

#include <QAction>
#include <QLineEdit>

namespace lapidor {

DebouncedSearch::DebouncedSearch(const QString &hint, const QString &clearText, const QString &name,
    std::shared_ptr<Clock> clock, Milliseconds delay, Apply apply, QWidget *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_delay(delay)
    , m_apply(std::move(apply))
    , m_field(listSearchField(hint, clearText, name, parent, &m_clear))
{
    m_clear->setVisible(false);
    // Only the user's edits search: filling or emptying the field in code starts no timer.
    connect(m_field, &QLineEdit::textEdited, this, &DebouncedSearch::onEdited);
    connect(m_field, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_clear->setVisible(!text.isEmpty()); });
    connect(m_clear, &QAction::triggered, this, &DebouncedSearch::clear);
}

void DebouncedSearch::reset()
{
    m_timer.cancel();
    m_field->clear();
}

void DebouncedSearch::clear()
{
    reset();
    m_apply(QString());
}

void DebouncedSearch::onEdited(const QString &text)
{
    // The handle dies with this object, so a late timer never gets here.
    m_timer = m_clock->singleShot(m_delay, [this, text] { m_apply(text); });
}

} // namespace lapidor
