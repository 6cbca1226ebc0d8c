/*
 * Turns typing into a search text and a delayed list of suggestions. A user's edit emits
 * searchChanged at once and sets a timer; when it fires, computeSuggestions() fills m_suggestions
 * from the two providers and the loaded items, then shows or hides the popup. The popup reports a
 * choice by row, and choose() looks that row up in m_suggestions, so both must keep the same
 * order. A provider's list that arrives late goes through sourcesChanged(), which computes again
 * for the current text.
 */
#include "features/catalog/presentation/search_autocomplete_field.h"

#include "core/state/consumer.h"
#include "core/state/providers.h"
#include "core/theme/material_icons.h"
#include "core/widgets/suggestion_popup.h"
#include "features/catalog/presentation/catalog_load_more.h"
#include "features/catalog/presentation/catalog_state_providers.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>

namespace lapidor {

namespace {

constexpr auto suggestDelay = std::chrono::milliseconds(300);
constexpr int maxSuggestions = 8;
constexpr int minQueryLength = 2;

using Type = SearchAutocompleteField::SuggestionType;

// The switch has no default, so compilers can warn when a new type is left out; the empty string
// after it covers values outside the enum.
QString typeIcon(Type type)
{
    switch (type) {
    case Type::stoneName:
        return QStringLiteral("diamond");
    case Type::material:
        return QStringLiteral("terrain");
    case Type::itemName:
        return QStringLiteral("inventory_2");
    case Type::itemCode:
        return QStringLiteral("qr_code");
    }
    return {};
}

QString typeLabel(Type type)
{
    switch (type) {
    case Type::stoneName:
        return QStringLiteral("Тип камня");
    case Type::material:
        return QStringLiteral("Материал");
    case Type::itemName:
        return QStringLiteral("Товар");
    case Type::itemCode:
        return QStringLiteral("Артикул");
    }
    return {};
}

// A source without a value, such as one still loading, counts as empty, so the other sources can
// still give suggestions.
QStringList listOrEmpty(const AsyncValue<QStringList> &value)
{
    const QStringList *list = value.valueOrNull();
    return list ? *list : QStringList();
}

} // namespace

SearchAutocompleteField::SearchAutocompleteField(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container), m_clock(container.read(clockProvider))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("search-input"));
    m_edit->setPlaceholderText(QStringLiteral("Поиск по каталогу..."));
    m_edit->setAccessibleName(QStringLiteral("Поиск по каталогу"));
    m_edit->setFixedHeight(44);
    m_edit->setProperty("kitShapeRadius", 12);
    m_edit->addAction(materialIcon(QStringLiteral("search"), 20), QLineEdit::LeadingPosition);
    m_clear = m_edit->addAction(materialIcon(QStringLiteral("close"), 20), QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("search-clear"));
    m_clear->setToolTip(QStringLiteral("Очистить"));
    // Matches m_hasText, which starts as false; onTextChanged() acts only when that flag has to
    // change.
    m_clear->setVisible(false);
    layout->addWidget(m_edit);
    // Focus given to this widget goes to the line edit.
    setFocusProxy(m_edit);

    m_popup = new SuggestionPopup(this);
    m_popup->setObjectName(QStringLiteral("search-suggestions"));
    m_popup->hide();
    connect(m_popup, &SuggestionPopup::chosen, this, &SearchAutocompleteField::choose);
    m_loadedItems = [this]() -> QList<CatalogItem> {
        // Only a list that exists already: asking must not start loading one.
        if (!m_container.exists(catalogLoadMoreProvider))
            return {};
        const AsyncValue<CatalogLoadMoreState> value = m_container.read(catalogLoadMoreProvider);
        const CatalogLoadMoreState *state = value.valueOrNull();
        return state ? state->items : QList<CatalogItem>();
    };

    // QLineEdit emits textEdited for the user's edits only, but textChanged also for setText() and
    // clear(). Searching therefore hangs on the first and the clear action on the second.
    connect(m_edit, &QLineEdit::textEdited, this, &SearchAutocompleteField::onTextEdited);
    connect(m_edit, &QLineEdit::textChanged, this, &SearchAutocompleteField::onTextChanged);
    connect(m_clear, &QAction::triggered, this, &SearchAutocompleteField::clear);
    m_edit->installEventFilter(this);

    // Skips updates without a value and those that bring the same list again, since neither can
    // change the suggestions.
    const auto onSource = [this](const AsyncValue<QStringList> *previous, const AsyncValue<QStringList> &next) {
        if (!next.hasValue())
            return;
        if (previous && previous->hasValue() && *previous->valueOrNull() == *next.valueOrNull())
            return;
        sourcesChanged();
    };
    observe(this, m_container, catalogDistinctStoneNamesProvider, onSource, false);
    observe(this, m_container, catalogDistinctMaterialsProvider, onSource, false);
}

SearchAutocompleteField::~SearchAutocompleteField()
{
    // The pending callback captures this, so it must not outlive the field.
    m_suggestTimer.cancel();
    // It may live on the window, whose owner may be going through its children right now.
    if (m_popup) {
        m_popup->hide();
        m_popup->deleteLater();
    }
}

QString SearchAutocompleteField::text() const
{
    return m_edit->text();
}

void SearchAutocompleteField::setText(const QString &text)
{
    m_edit->setText(text);
}

bool SearchAutocompleteField::isListShown() const
{
    return m_popup && m_popup->isShown();
}

QSize SearchAutocompleteField::sizeHint() const
{
    return { 320, 44 };
}

void SearchAutocompleteField::onTextEdited(const QString &text)
{
    // The text is captured as typed. The field may be hidden by the time the timer fires, and then
    // nothing is computed.
    m_suggestTimer = m_clock->singleShot(suggestDelay, [this, text] {
        if (isVisible())
            computeSuggestions(text);
    });
    // Sent for any length, the empty text included; the two-character minimum applies to
    // suggestions only.
    Q_EMIT searchChanged(text);
}

void SearchAutocompleteField::onTextChanged(const QString &text)
{
    // Only the step between empty and not empty matters: going from one letter to two returns
    // early.
    const bool hasText = !text.isEmpty();
    if (hasText == m_hasText)
        return;
    m_hasText = hasText;
    m_clear->setVisible(hasText);
}

void SearchAutocompleteField::computeSuggestions(const QString &text)
{
    if (text.size() < minQueryLength) {
        hideList();
        return;
    }
    // Both sides are lowered, so the match ignores case and may lie anywhere in the name.
    const QString query = text.toLower();
    QList<Suggestion> found;
    for (const QString &name : listOrEmpty(m_container.read(catalogDistinctStoneNamesProvider))) {
        if (name.toLower().contains(query))
            found.append({ name, Type::stoneName });
    }
    for (const QString &material : listOrEmpty(m_container.read(catalogDistinctMaterialsProvider))) {
        if (material.toLower().contains(query))
            found.append({ material, Type::material });
    }
    if (m_loadedItems) {
        // One set serves names and codes, so a text is listed once among the item suggestions,
        // even if several items share it or a code equals a name already added.
        QSet<QString> added;
        for (const CatalogItem &item : m_loadedItems()) {
            if (item.name.toLower().contains(query) && !added.contains(item.name)) {
                added.insert(item.name);
                found.append({ item.name, Type::itemName });
            }
            if (item.code.toLower().contains(query) && !added.contains(item.code)) {
                added.insert(item.code);
                found.append({ item.code, Type::itemCode });
            }
        }
    }
    // The cut falls on the end of the list, so the order of the sources is their priority: 5 stone
    // names, 2 materials and 4 item matches leave room for just 1 of the last.
    m_suggestions = found.mid(0, maxSuggestions);
    if (m_suggestions.isEmpty())
        hideList();
    else
        showList();
}

void SearchAutocompleteField::sourcesChanged()
{
    const auto wanted = [this] {
        return (m_edit->hasFocus() || isListShown()) && m_edit->text().size() >= minQueryLength;
    };
    if (!wanted() || m_recheckQueued)
        return;
    // Merges several arrivals into one recheck: while it is queued, further calls return above.
    m_recheckQueued = true;
    // After the current round of updates, once the other source may have arrived too.
    QMetaObject::invokeMethod(this, [this, wanted] {
        m_recheckQueued = false;
        // Checked again because focus and text may have changed while the call was queued. If the
        // timer is running, it will compute the list itself.
        if (isVisible() && !m_suggestTimer.isActive() && wanted())
            computeSuggestions(m_edit->text());
    }, Qt::QueuedConnection);
}

void SearchAutocompleteField::showList()
{
    if (!m_popup || !isVisible() || window() == this) {
        hideList();
        return;
    }
    // This is the popup's row type, not the nested Suggestion of the same name. Rows are added in
    // the order of m_suggestions because choose() gets only an index.
    QList<lapidor::Suggestion> rows;
    for (const Suggestion &suggestion : std::as_const(m_suggestions))
        rows.append({ typeIcon(suggestion.type), suggestion.text, typeLabel(suggestion.type), {} });
    m_popup->setItems(rows);
    m_popup->showBelow(m_edit);
}

void SearchAutocompleteField::hideList()
{
    if (m_popup)
        m_popup->hide();
}

void SearchAutocompleteField::choose(int row)
{
    if (!isVisible() || row < 0 || row >= m_suggestions.size())
        return;
    // A copy, so nothing done below, slots included, can change it before it is emitted.
    const Suggestion chosen = m_suggestions.at(row);
    if (chosen.type == Type::stoneName || chosen.type == Type::material) {
        // A stone name or material becomes a filter, so the field is emptied. clear() does not
        // emit textEdited, so no searchChanged goes out from here.
        m_suggestTimer.cancel();
        m_edit->clear();
        hideList();
        Q_EMIT filterSuggestionChosen(chosen.type == Type::stoneName ? SearchSuggestionFilterKind::stoneName
                                                                    : SearchSuggestionFilterKind::material,
            chosen.text);
        return;
    }
    // setText() does not emit textEdited either, so the search is announced by hand below and no
    // new timer starts.
    m_edit->setText(chosen.text);
    m_edit->setCursorPosition(int(chosen.text.size()));
    hideList();
    Q_EMIT searchChanged(chosen.text);
}

void SearchAutocompleteField::clear()
{
    // Otherwise the pending timer could bring up a list for the text just removed.
    m_suggestTimer.cancel();
    m_edit->clear();
    hideList();
    Q_EMIT searchChanged(QString());
}

bool SearchAutocompleteField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusOut:
        hideList();
        break;
    case QEvent::FocusIn:
    case QEvent::MouseButtonPress:
        // Brings back the suggestions of the last computation without a new one, when the user
        // returns to the field or clicks in it.
        if (m_edit->text().size() >= minQueryLength && !m_suggestions.isEmpty() && !isListShown())
            showList();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SearchAutocompleteField::hideEvent(QHideEvent *event)
{
    // The popup may be a child of the window instead of this field, so hiding the field would not
    // take it along.
    hideList();
    QWidget::hideEvent(event);
}

} // namespace lapidor
