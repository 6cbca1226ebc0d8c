#pragma once

#include "core/async/clock.h"
#include "core/widgets/suggestion_popup.h"
#include "features/catalog/domain/catalog_item.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLineEdit;

namespace lapidor {

class ProviderContainer;

// The kinds of suggestion that become a filter instead of a search.
enum class SearchSuggestionFilterKind { stoneName, material };

// The catalogue's search field. What the user types goes out at once as searchChanged; 300 ms
// after the last keystroke, for two characters or more, a list of up to eight suggestions
// floats under the field: stone names and materials of the catalogue (they become filters)
// and the names and codes of the items already loaded (they become the search). Up and Down
// move through the list, Enter chooses, Escape and losing the focus hide it.
//
// Object names: "search-input" (the line edit), "search-clear" (its clear action),
// "search-suggestions" (the floating list).
class SearchAutocompleteField : public QWidget
{
    Q_OBJECT

public:
    enum class SuggestionType { stoneName, material, itemName, itemCode };
    struct Suggestion
    {
        QString text;
        SuggestionType type;
        friend bool operator==(const Suggestion &, const Suggestion &) = default;
    };
    using LoadedItems = std::function<QList<CatalogItem>()>;

    explicit SearchAutocompleteField(ProviderContainer &container, QWidget *parent = nullptr);
    ~SearchAutocompleteField() override;

    // Where the loaded items come from; by default the catalogue list's current value.
    void setLoadedItems(LoadedItems source) { m_loadedItems = std::move(source); }

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    // Sets the text without a search or suggestions (the screen restoring its search).
    void setText(const QString &text);

    QList<Suggestion> suggestions() const { return m_suggestions; }
    bool isListShown() const;
    SuggestionPopup *popup() const { return m_popup; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void searchChanged(const QString &text);
    void filterSuggestionChosen(lapidor::SearchSuggestionFilterKind kind, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void onTextEdited(const QString &text);
    void onTextChanged(const QString &text);
    void computeSuggestions(const QString &text);
    void sourcesChanged();
    void showList();
    void hideList();
    void choose(int row);
    void clear();

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    LoadedItems m_loadedItems;
    QLineEdit *m_edit = nullptr;
    QAction *m_clear = nullptr;
    QPointer<SuggestionPopup> m_popup;
    QList<Suggestion> m_suggestions;
    TimerHandle m_suggestTimer;
    bool m_hasText = false;
    bool m_recheckQueued = false;
};

} // namespace lapidor
