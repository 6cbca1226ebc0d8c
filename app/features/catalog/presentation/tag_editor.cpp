/*
 * Edits a list of tags without changing it on its own account: adding or removing a tag emits
 * tagsChanged with the proposed list, and the owner must answer with setTags() for the new list to
 * take hold. Typed text reaches addTag by Enter, by the add action or by choosing a suggestion.
 * Suggestions come from the catalogue's distinct tags, which are observed for as long as the
 * editor lives.
 */
#include "features/catalog/presentation/tag_editor.h"

#include "core/state/consumer.h"
#include "core/theme/material_icons.h"
#include "core/widgets/form_text_field.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/line_edit_suggestions.h"
#include "features/catalog/presentation/form_editor_parts.h"

#include <QAction>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int maxTagSuggestions = 5;

} // namespace

struct TagEditor::Private
{
    // The list last given to setTags(); suggestions and the duplicate check are measured against
    // it.
    QStringList tags;
    // None while the catalogue's tags load or after they failed: the field then offers nothing.
    std::optional<QStringList> known;
    RemovableChipRow *chips = nullptr;
    FormTextField *field = nullptr;
    QAction *add = nullptr;
    LineEditSuggestions *suggestions = nullptr;
};

TagEditor::TagEditor(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), d(std::make_unique<Private>())
{
    QVBoxLayout *layout = editorColumn(this, QStringLiteral("Теги"), QFont::DemiBold);

    d->chips = new RemovableChipRow(this);
    d->chips->setObjectName(QStringLiteral("tag-chips"));
    layout->addWidget(d->chips);
    connect(d->chips, &RemovableChipRow::removed, this, &TagEditor::tagsChanged);

    d->field = new FormTextField(QStringLiteral("tag-input"), QString(), this);
    d->field->edit()->setPlaceholderText(QStringLiteral("Добавить тег..."));
    d->field->edit()->setAccessibleName(QStringLiteral("Добавить тег"));
    d->add = d->field->edit()->addAction(materialIcon(QStringLiteral("add"), 24), QLineEdit::TrailingPosition);
    d->add->setObjectName(QStringLiteral("tag-add"));
    d->add->setToolTip(QStringLiteral("Добавить тег"));
    d->add->setVisible(false);
    layout->addWidget(d->field);

    // Matches the typed text anywhere in a known tag, ignoring case, and keeps the order of the
    // known list. With "ran" typed, "Granite" is offered unless the item already has it.
    d->suggestions = new LineEditSuggestions(d->field->edit(), [this](const QString &text) {
        QStringList found;
        if (!d->known || text.isEmpty())
            return found;
        for (const QString &tag : std::as_const(*d->known)) {
            if (tag.contains(text, Qt::CaseInsensitive) && !d->tags.contains(tag))
                found.append(tag);
            if (found.size() == maxTagSuggestions)
                break;
        }
        return found;
    });

    QLineEdit *edit = d->field->edit();
    // Blank text and duplicates in any letter case are dropped. With "Granite" set, " granite "
    // emits nothing, while " black " emits "Granite", "black".
    const auto addTag = [this](const QString &text) {
        const QString tag = text.trimmed();
        if (tag.isEmpty() || d->tags.contains(tag, Qt::CaseInsensitive))
            return;
        Q_EMIT tagsChanged(d->tags + QStringList { tag });
    };
    connect(d->suggestions, &LineEditSuggestions::chosen, this, [edit, addTag](const QString &tag) {
        edit->clear();
        addTag(tag);
    });
    connect(edit, &QLineEdit::returnPressed, this, [edit, addTag] {
        // The text must be read before clear() empties the field. Clearing comes before addTag, so
        // a refused duplicate leaves the field empty too.
        const QString text = edit->text();
        edit->clear();
        addTag(text);
        edit->setFocus(Qt::OtherFocusReason); // several tags can be typed in a row
    });
    connect(d->add, &QAction::triggered, this, [edit, addTag] {
        const QString text = edit->text();
        edit->clear();
        addTag(text);
    });

    observe(this, container, catalogDistinctTagsProvider, [this](const AsyncValue<QStringList> &value) {
        // An error counts as no known tags, even if the value still carries earlier data.
        const QStringList *tags = value.hasError() ? nullptr : value.valueOrNull();
        d->known = tags ? std::optional<QStringList>(*tags) : std::nullopt;
        // The add action waits for the known tags, but Enter adds a typed tag without them.
        d->add->setVisible(d->known.has_value());
        if (d->field->edit()->hasFocus())
            d->suggestions->refresh();
    });
}

// Defined here because unique_ptr needs the complete Private to delete it.
TagEditor::~TagEditor() = default;

void TagEditor::setTags(const QStringList &tags)
{
    // The stored list and the chips must change together, since the next added tag is appended to
    // the stored list.
    d->tags = tags;
    d->chips->setEntries(tags);
}

QStringList TagEditor::tags() const
{
    return d->tags;
}

} // namespace lapidor
