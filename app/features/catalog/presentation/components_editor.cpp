/*
 * Edits a list of text entries shown as chips, with a field below that adds one entry at a time.
 * User actions never change the stored list directly: removing a chip or adding an entry emits
 * componentsChanged with the proposed list, and the chips change when setComponents is called with
 * it. Enter and a chosen suggestion share one path for adding.
 */
#include "features/catalog/presentation/components_editor.h"

#include "core/widgets/form_text_field.h"
#include "features/catalog/presentation/line_edit_suggestions.h"
#include "features/catalog/presentation/form_editor_parts.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace lapidor {

namespace {

const QStringList componentSuggestions {
    QStringLiteral("Стела"),
    QStringLiteral("Тумба"),
    QStringLiteral("Цветник"),
    QStringLiteral("Ограда"),
    QStringLiteral("Ваза"),
    QStringLiteral("Лампада"),
    QStringLiteral("Столик"),
    QStringLiteral("Скамейка"),
    QStringLiteral("Цоколь"),
    QStringLiteral("Надгробная плита"),
};

} // namespace

struct ComponentsEditor::Private
{
    QStringList components;
    RemovableChipRow *chips = nullptr;
    FormTextField *field = nullptr;
};

ComponentsEditor::ComponentsEditor(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>())
{
    QVBoxLayout *layout = editorColumn(this, QStringLiteral("Комплектация"), QFont::Bold);

    d->chips = new RemovableChipRow(this);
    d->chips->setObjectName(QStringLiteral("components-chips"));
    layout->addWidget(d->chips);
    connect(d->chips, &RemovableChipRow::removed, this, &ComponentsEditor::componentsChanged);

    d->field = new FormTextField(QStringLiteral("component-input"), QString(), this);
    d->field->setLabel(QStringLiteral("Добавить элемент"));
    d->field->edit()->setPlaceholderText(QStringLiteral("Стела, тумба, цветник..."));
    layout->addWidget(d->field);

    auto *suggestions = new LineEditSuggestions(d->field->edit(),
        [](const QString &text) { return suggestionsContaining(componentSuggestions, text); });
    // Comparison is case-sensitive after trimming: with "Стела" in the list, " Стела " is dropped
    // while "стела" would be added as a second entry.
    const auto add = [this](const QString &text) {
        const QString entry = text.trimmed();
        // Cleared before the check, so a blank or repeated entry also leaves the field empty.
        d->field->edit()->clear();
        if (entry.isEmpty() || d->components.contains(entry))
            return;
        Q_EMIT componentsChanged(d->components + QStringList { entry });
    };
    connect(suggestions, &LineEditSuggestions::chosen, this, add);
    connect(d->field->edit(), &QLineEdit::returnPressed, this, [this, add] { add(d->field->edit()->text()); });
}

// Defined here because unique_ptr needs the complete Private to delete it.
ComponentsEditor::~ComponentsEditor() = default;

void ComponentsEditor::setComponents(const QStringList &c)
{
    // Emits nothing, so it can be called from a componentsChanged handler without looping.
    d->components = c;
    d->chips->setEntries(c);
}

QStringList ComponentsEditor::components() const
{
    return d->components;
}

} // namespace lapidor
