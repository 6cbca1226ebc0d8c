/*
 * Builds the list editor's widgets and turns Enter and chip removal into proposals for the form. A
 * proposed list leaves through changed and counts only once the form hands it back through
 * setItems, which stores it and redraws the chips. The two subclasses differ from the base in
 * their texts and object names alone.
 */
#include "features/services/presentation/service_list_editors.h"

#include "core/widgets/form_text_field.h"
#include "features/catalog/presentation/form_editor_parts.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace lapidor {

namespace {

QString groupAlreadyAdded(const QString &text)
{
    return QStringLiteral("Группа «") + text + QStringLiteral("» уже добавлена");
}

// Kept apart from the group's text because the Russian participle agrees with the noun's gender.
QString tagAlreadyAdded(const QString &text)
{
    return QStringLiteral("Тег «") + text + QStringLiteral("» уже добавлен");
}

} // namespace

ServiceListEditor::ServiceListEditor(const Texts &texts, QWidget *parent)
    : QWidget(parent)
    , m_texts(texts)
{
    setObjectName(texts.name);
    QVBoxLayout *layout = editorColumn(this, texts.heading, QFont::Bold);

    m_chips = new RemovableChipRow(this);
    m_chips->setObjectName(texts.name + QStringLiteral("-chips"));
    layout->addWidget(m_chips);
    // The row's signal goes straight out as a proposal; m_items keeps its old value until the form
    // answers.
    connect(m_chips, &RemovableChipRow::removed, this, &ServiceListEditor::changed);

    auto *field = new FormTextField(texts.name + QStringLiteral("-input"), QString(), this);
    field->setLabel(texts.fieldLabel);
    field->edit()->setPlaceholderText(texts.hint);
    field->edit()->setAccessibleName(texts.fieldLabel);
    m_input = field->edit();
    layout->addWidget(field);

    connect(m_input, &QLineEdit::returnPressed, this, &ServiceListEditor::add);
    connect(m_input, &QLineEdit::textChanged, this, [this](const QString &text) {
        const bool pending = !text.trimmed().isEmpty();
        // Typing "a" and then "ab" signals once, and spaces alone count as no text, just as in
        // add().
        if (pending == m_pending)
            return;
        m_pending = pending;
        Q_EMIT pendingTextChanged(pending);
    });
}

ServiceListEditor::~ServiceListEditor()
{
    // The field goes with the editor; its last signals must not reach the form.
    disconnect(m_input, nullptr, this, nullptr);
}

void ServiceListEditor::setItems(const QStringList &items)
{
    // Emits nothing, so the form can call this while handling changed without starting a loop.
    m_items = items;
    m_chips->setEntries(items);
}

void ServiceListEditor::add()
{
    const QString text = m_input->text().trimmed();
    if (text.isEmpty()) {
        if (!m_texts.emptyNotice.isEmpty())
            Q_EMIT notice(m_texts.emptyNotice);
        return;
    }
    // "Oil" and "oil" are two entries. A refused duplicate stays in the field, because the
    // clearing comes after this check.
    if (m_items.contains(text, Qt::CaseSensitive)) {
        if (m_texts.duplicateNotice)
            Q_EMIT notice(m_texts.duplicateNotice(text));
        return;
    }
    // The field empties first, so the form's dirty check sees no pending text with the list.
    m_input->clear();
    Q_EMIT changed(m_items + QStringList { text });
}

LinkedGroupsEditor::LinkedGroupsEditor(QWidget *parent)
    : ServiceListEditor(
        Texts { QStringLiteral("service-form-groups"), QStringLiteral("Связанные группы товаров"),
            QStringLiteral("Добавить группу"), QStringLiteral("Название группы товаров"),
            QStringLiteral("Введите название группы"), &groupAlreadyAdded },
        parent)
{ }

TagsEditor::TagsEditor(QWidget *parent)
    : ServiceListEditor(
        Texts { QStringLiteral("service-form-tags"), QStringLiteral("Теги"),
            QStringLiteral("Добавить тег"), QStringLiteral("Введите тег и нажмите Enter"),
            QStringLiteral("Введите тег"), &tagAlreadyAdded },
        parent)
{ }

} // namespace lapidor
