/*
 * Builds the form for one catalogue item and moves its values between the controls and a
 * CatalogFormValues. Picks, switches and editor contents live in m_values, while typed text stays
 * in the fields until values() copies it out. A pick or an editor's report goes through edit(),
 * which changes m_values, redraws the dependent controls and emits changed(); typing emits
 * changed() directly. setValues() works the other way, and both raise m_showing while they write,
 * so that signals caused by the form itself are not taken for the user's. Nothing is saved here:
 * submitRequested() asks the owner to validate and read the values.
 */
#include "features/catalog/presentation/catalog_form_fields.h"

#include "core/auth/auth_providers.h"
#include "core/state/consumer.h"
#include "core/utils/unit_labels.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/form_validation.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "features/catalog/presentation/attributes_editor.h"
#include "features/catalog/presentation/catalog_form_validators.h"
#include "features/catalog/presentation/catalog_image_manager.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/components_editor.h"
#include "features/catalog/presentation/tag_editor.h"
#include "features/production/presentation/material_norms_editor.h"
#include "features/production/presentation/material_picker_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

// One entry of a drop-down: the value is what goes into the form's values, the text is what the
// user reads. Choice keeps the value as the item's data and finds entries by it, so values must be
// unique within a list.
struct Option
{
    QString value;
    QString text;
};

// The first entry doubles as the fallback that showChoices() displays for a unit missing from this
// list, so putting another unit first changes what such items show.
const QList<Option> unitOptions { { QStringLiteral("pcs"), unitLabel(QStringLiteral("pcs")) },
    { QStringLiteral("sqm"), unitLabel(QStringLiteral("sqm")) },
    { QStringLiteral("mtr"), unitLabel(QStringLiteral("mtr")) },
    { QStringLiteral("hour"), unitLabel(QStringLiteral("hour")) } };

// The stored material is the displayed Russian name itself, not a code: rewording a name here
// leaves items saved under the old one with nothing selected. The names are narrow literals, hence
// the conversion from UTF-8.
QList<Option> materialOptions()
{
    QList<Option> options;
    for (const char *name : { "Гранит", "Мрамор", "Габбро-Диабаз", "Полимергранит", "Литьевой мрамор" })
        options.append({ QString::fromUtf8(name), QString::fromUtf8(name) });
    return options;
}

// availabilityValue() indexes this list with the number of a CatalogAvailabilityChoice, so the
// entries must stand in the order of that enum and cover all its values. The strings must also
// match those compared in availabilityFromValue().
const QList<Option> availabilityOptions { { QStringLiteral("unknown"), QStringLiteral("Наличие уточняется") },
    { QStringLiteral("inStock"), QStringLiteral("В наличии") },
    { QStringLiteral("onOrder"), QStringLiteral("Под заказ") } };

// The inverse of availabilityValue(), applied to the data of the picked entry.
CatalogAvailabilityChoice availabilityFromValue(const QString &value)
{
    if (value == QLatin1String("unknown"))
        return CatalogAvailabilityChoice::Unknown;
    // Whatever is neither "unknown" nor "inStock" counts as on order, an empty string included; a
    // fourth option would need its own test here.
    return value == QLatin1String("inStock") ? CatalogAvailabilityChoice::InStock
                                             : CatalogAvailabilityChoice::OnOrder;
}

QString availabilityValue(CatalogAvailabilityChoice choice)
{
    return availabilityOptions[int(choice)].value;
}

// A section title; the 8 px above the text, on top of the column's spacing, set it apart from the
// fields of the previous section.
ThemedLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new ThemedLabel(text, &ColorScheme::onSurface, 16, parent, QFont::Bold);
    label->setContentsMargins(0, 8, 0, 0);
    return label;
}

} // namespace

// A labelled drop-down of fixed options with the line for its rule's message under it.
class CatalogFormFields::Choice : public QWidget
{
public:
    // The key becomes the object name of the box itself, and the message line gets the same name
    // with "-error": "catalog-form-unit" gives "catalog-form-unit-error".
    Choice(const QString &key, const QString &label, QWidget *parent)
        : QWidget(parent)
        , m_box(new QComboBox(this))
        , m_error(new ThemedLabel(QString(), &ColorScheme::error, 12, this))
    {
        m_box->setObjectName(key);
        m_box->setAccessibleName(label);
        m_box->setMinimumHeight(48);
        // The placeholder is drawn while the index is -1, so a box with nothing selected looks
        // empty instead of showing an option nobody chose.
        m_box->setPlaceholderText(QStringLiteral(" "));
        m_error->setObjectName(key + QStringLiteral("-error"));
        // The line stays reserved, as under the text fields, so a message moves nothing.
        m_error->setMinimumHeight(m_error->fontMetrics().height());
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        layout->addWidget(new ThemedLabel(label, &ColorScheme::onSurfaceVariant, 12, this));
        layout->addWidget(m_box);
        layout->addWidget(m_error);
        // Focus given to the whole widget, for example to a group that failed its check, lands in
        // the drop-down, where the keyboard works at once.
        setFocusProxy(m_box);
    }

    QComboBox *box() const { return m_box; }

    // Replaces the entries and loses the selection with them, so the caller has to call select()
    // afterwards, as showGroups() does.
    void setOptions(const QList<Option> &options)
    {
        const QSignalBlocker blocker(m_box);
        m_box->clear();
        for (const Option &option : options)
            m_box->addItem(option.text, option.value);
    }

    // Shows the option with this value, or nothing when no option has it.
    void select(const std::optional<QString> &value)
    {
        // Keeps the box silent while the form sets it, so that only picks made by the user reach
        // listeners.
        const QSignalBlocker blocker(m_box);
        // findData() also answers -1 for an unknown value, so a missing value and a value without
        // an option both leave the box empty.
        m_box->setCurrentIndex(value ? m_box->findData(*value) : -1);
    }

    // No message clears the text but keeps the line's height.
    void setError(const std::optional<QString> &message)
    {
        m_error->setText(message.value_or(QString()));
    }

private:
    QComboBox *m_box;
    ThemedLabel *m_error;
};

CatalogFormFields::CatalogFormFields(
    ProviderContainer &container, const QString &itemId, bool createMode, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_values(defaultCatalogFormValues())
    , m_validation(new FormValidation(this, QStringLiteral("catalog-form-summary")))
{
    setObjectName(QStringLiteral("catalog-form-fields"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    using T = CatalogFormText;

    FormTextField *code = addText(T::Code, QStringLiteral("code"), QStringLiteral("Код *"),
        QStringLiteral("TILE_CERAMIC_40"));
    // The rule trims only to judge: a code made of spaces fails, while the text handed out by
    // values() keeps whatever spaces were typed around it.
    code->setRule([](const QString &text) {
        return text.trimmed().isEmpty() ? std::optional<QString>(QStringLiteral("Введите код")) : std::nullopt;
    });
    column->addWidget(code);
    FormTextField *name = addText(T::Name, QStringLiteral("name"), QStringLiteral("Название *"),
        QStringLiteral("Керамическая плитка 40x40"));
    name->setRule([](const QString &text) {
        return text.trimmed().isEmpty() ? std::optional<QString>(QStringLiteral("Введите название"))
                                        : std::nullopt;
    });
    column->addWidget(name);

    m_group = new Choice(QStringLiteral("catalog-form-group"), QStringLiteral("Группа *"), this);
    m_groupsLoading = new QProgressBar(this);
    m_groupsLoading->setObjectName(QStringLiteral("catalog-form-groups-loading"));
    // An equal minimum and maximum turn the bar into a busy indicator, as the progress of loading
    // the groups is not known.
    m_groupsLoading->setRange(0, 0);
    m_groupsLoading->setTextVisible(false);
    m_groupsLoading->setMaximumHeight(4);
    m_groupsError = new ThemedLabel(QString(), &ColorScheme::error, 14, this);
    m_groupsError->setObjectName(QStringLiteral("catalog-form-groups-error"));
    m_groupsError->setWordWrap(true);
    column->addWidget(m_group);
    // While the groups load or failed the choice is hidden, so not checked: the save checks the id.
    m_validation->add(m_group, [this] {
        // Having an id is not enough: it must also be among the loaded groups. An item whose group
        // is no longer in the list shows an empty box and fails here, although m_values still
        // holds the old id.
        const bool shown = m_values.group && m_group->box()->findData(*m_values.group) >= 0;
        m_group->setError(
            shown ? std::nullopt : std::optional<QString>(QStringLiteral("Выберите группу")));
        return shown;
    });
    column->addWidget(m_groupsLoading);
    column->addWidget(m_groupsError);
    // QComboBox emits activated for the user's choice but not for setCurrentIndex(), so this
    // handler needs no m_showing test, unlike the switches below.
    connect(m_group->box(), &QComboBox::activated, this, [this](int index) {
        const QString id = m_group->box()->itemData(index).toString();
        edit([id](CatalogFormValues &v) { v.group = id; });
        // The message goes as soon as a group is picked, without waiting for the next validate().
        m_group->setError(std::nullopt);
    });

    m_unit = new Choice(QStringLiteral("catalog-form-unit"), QStringLiteral("Единица измерения *"), this);
    m_unit->setOptions(unitOptions);
    column->addWidget(m_unit);
    connect(m_unit->box(), &QComboBox::activated, this, [this](int index) {
        const QString unit = m_unit->box()->itemData(index).toString();
        edit([unit](CatalogFormValues &v) { v.uom = unit; });
    });

    // Air before the next field's label.
    const QMargins switchMargins(0, 8, 0, 12);
    // switchRow() hands the switch back through its last argument, so the row has to be built
    // before the connection that uses m_priceUnknown.
    column->addWidget(switchRow(QStringLiteral("catalog-form-price-unknown"),
        QStringLiteral("Цена требует уточнения"),
        QStringLiteral("Не использовать цену автоматически в заказах"), switchMargins, this, &m_priceUnknown));
    // toggled also fires when showChoices() calls setChecked(). Without the m_showing test,
    // showing an item would count as an edit and enter edit() again.
    connect(m_priceUnknown, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_showing)
            edit([on](CatalogFormValues &v) { applyPriceUnknown(v, on); });
    });

    FormTextField *basePrice = addNumber(T::BasePrice, QStringLiteral("base-price"),
        QStringLiteral("Базовая цена *"), QStringLiteral("1000.00"), QStringLiteral("BYN"));
    basePrice->setRule(basePriceValidator);
    column->addWidget(basePrice);

    // Owners only; for everybody else the field stays hidden and keeps the loaded value.
    FormTextField *costPrice = addText(T::CostPrice, QStringLiteral("cost-price"),
        QStringLiteral("Себестоимость (только владелец)"), QStringLiteral("600.00"),
        QStringLiteral("lock"));
    // addText() is used here for the sake of the lock icon, which addNumber() does not take, so
    // the suffix and the keyboard hint are set by hand.
    costPrice->setSuffix(QStringLiteral("BYN"));
    costPrice->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    costPrice->setRule(optionalDecimalValidator);
    // Kept so that the owner observer below can hide it. values() reads the field whether it is
    // visible or not, which is how a hidden cost price survives a save.
    m_costPriceRow = costPrice;
    column->addWidget(costPrice);

    FormTextField *minStep = addNumber(T::MinStep, QStringLiteral("min-step"),
        QStringLiteral("Мин. шаг"), QStringLiteral("1.0"));
    minStep->setRule(minStepValidator);
    FormTextField *vat = addNumber(
        T::VatRate, QStringLiteral("vat-rate"), QStringLiteral("НДС"), QStringLiteral("21.0"), QStringLiteral("%"));
    vat->setRule(vatRateValidator);
    column->addWidget(row({ minStep, vat }));

    FormTextField *priceFrom = addNumber(T::PriceFrom, QStringLiteral("price-from"),
        QStringLiteral("Цена от"), QStringLiteral("15000"), QStringLiteral("BYN"));
    priceFrom->setRule(optionalDecimalValidator);
    FormTextField *priceTo = addNumber(T::PriceTo, QStringLiteral("price-to"),
        QStringLiteral("Цена до"), QStringLiteral("50000"), QStringLiteral("BYN"));
    // Captures the other field rather than its text, so each check sees what "Цена от" holds at
    // that moment.
    priceTo->setRule([priceFrom](const QString &text) { return priceToValidator(text, priceFrom->text()); });
    column->addWidget(row({ priceFrom, priceTo }));

    // The description is a text area, so it does not go through addText(): its slot in m_texts
    // stays null, and values() and setValues() handle it separately.
    m_description = new FormTextArea(QStringLiteral("catalog-form-description"), this);
    m_description->setLabel(QStringLiteral("Описание"));
    m_description->edit()->setPlaceholderText(QStringLiteral("Подробное описание позиции..."));
    // Room for four lines of text plus 20 px for the frame and margins: with a line spacing of 17
    // px the height is 4 * 17 + 20 = 88 px.
    m_description->edit()->setFixedHeight(
        4 * m_description->edit()->fontMetrics().lineSpacing() + 20);
    connect(m_description->edit(), &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing)
            Q_EMIT changed();
    });
    column->addWidget(m_description);

    FormTextField *family = addText(T::ProductFamily, QStringLiteral("product-family"),
        QStringLiteral("Семейство продукта"), QStringLiteral("A-02"), QStringLiteral("layers"));
    family->setHelperText(QStringLiteral("Общий код формы (без указания камня)"));
    column->addWidget(family);

    column->addWidget(heading(QStringLiteral("Материал и камень"), this));
    m_material = new Choice(QStringLiteral("catalog-form-material"), QStringLiteral("Материал"), this);
    m_material->setOptions(materialOptions());
    column->addWidget(m_material);
    connect(m_material->box(), &QComboBox::activated, this, [this](int index) {
        const QString material = m_material->box()->itemData(index).toString();
        edit([material](CatalogFormValues &v) { v.material = material; });
    });
    // The elements of a braced list are evaluated from left to right, so the two fields are also
    // registered with m_validation in the order in which they are shown.
    column->addWidget(row({ addText(T::StoneName, QStringLiteral("stone-name"),
                                QStringLiteral("Название камня"), QStringLiteral("Карельский гранит")),
        addText(T::StoneColor, QStringLiteral("stone-color"), QStringLiteral("Цвет камня"),
            QStringLiteral("Чёрный")) }));

    column->addWidget(heading(QStringLiteral("Размеры (мм)"), this));
    column->addWidget(dimensionRow(QStringLiteral("Стела"), T::StelaW, QStringLiteral("stela")));
    column->addWidget(dimensionRow(QStringLiteral("Тумба"), T::TumbaW, QStringLiteral("tumba")));
    column->addWidget(dimensionRow(QStringLiteral("Цветник"), T::TsvetnikW, QStringLiteral("tsvetnik")));

    column->addWidget(heading(QStringLiteral("Производство"), this));
    column->addWidget(row({ addNumber(T::Weight, QStringLiteral("weight"), QStringLiteral("Вес"),
                                QStringLiteral("120"), QStringLiteral("кг")),
        addNumber(T::ProductionDays, QStringLiteral("production-days"), QStringLiteral("Срок"),
            QStringLiteral("14"), QStringLiteral("дн.")),
        addNumber(T::WarrantyYears, QStringLiteral("warranty-years"), QStringLiteral("Гарантия"),
            QStringLiteral("25"), QStringLiteral("лет")) }));

    m_availability = new Choice(QStringLiteral("catalog-form-availability"), QStringLiteral("Наличие"), this);
    m_availability->setOptions(availabilityOptions);
    column->addWidget(m_availability);
    connect(m_availability->box(), &QComboBox::activated, this, [this](int index) {
        const CatalogAvailabilityChoice choice
            = availabilityFromValue(m_availability->box()->itemData(index).toString());
        // The choice is not stored as such: it is written into the values by
        // applyAvailabilityChoice() and read back with availabilityChoiceOf() when the box is
        // shown, so the two must agree.
        edit([choice](CatalogFormValues &v) { applyAvailabilityChoice(v, choice); });
    });

    m_components = new ComponentsEditor(this);
    m_components->setObjectName(QStringLiteral("catalog-form-components"));
    column->addWidget(m_components);
    // The editors' handlers do not test m_showing, and edit() writes the list straight back into
    // the editor. This relies on setComponents() not emitting componentsChanged; the same holds
    // for the photos and the tags.
    connect(m_components, &ComponentsEditor::componentsChanged, this, [this](const QStringList &list) {
        edit([list](CatalogFormValues &v) { v.components = list; });
    });

    m_images = new CatalogImageManager(container, itemId, this);
    m_images->setObjectName(QStringLiteral("catalog-form-images"));
    column->addWidget(m_images);
    connect(m_images, &CatalogImageManager::imagesChanged, this, [this](const QStringList &urls) {
        edit([urls](CatalogFormValues &v) { v.images = urls; });
    });
    connect(m_images, &CatalogImageManager::uploaded, this, &CatalogFormFields::uploaded);
    connect(m_images, &CatalogImageManager::mediaRemoved, this, &CatalogFormFields::mediaRemoved);

    m_tags = new TagEditor(container, this);
    m_tags->setObjectName(QStringLiteral("catalog-form-tags"));
    column->addWidget(m_tags);
    connect(m_tags, &TagEditor::tagsChanged, this, [this](const QStringList &tags) {
        edit([tags](CatalogFormValues &v) { v.tags = tags; });
    });

    m_attributes = new AttributesEditor(attributesForEditor(m_values.attributes), this);
    m_attributes->setObjectName(QStringLiteral("catalog-form-attributes"));
    column->addWidget(m_attributes);
    // The material norms are kept in the same attributes, so the edited map goes through
    // applyEditorAttributes() instead of being assigned over v.attributes.
    connect(m_attributes, &AttributesEditor::attributesChanged, this, [this](const Json &map) {
        edit([map](CatalogFormValues &v) { applyEditorAttributes(v, map); });
    });

    // The picker callback runs long after the constructor has returned, so it carries a pointer to
    // the container, which must outlive the form.
    ProviderContainer *providers = &container;
    m_norms = new MaterialNormsEditor(
        materialNormsFrom(m_values.attributes),
        [providers](QWidget *host, QSet<QString> excluded) {
            return showMaterialPickerDialog(host, *providers, std::move(excluded));
        },
        this);
    m_norms->setObjectName(QStringLiteral("catalog-form-norms"));
    column->addWidget(m_norms);
    connect(m_norms, &MaterialNormsEditor::normsChanged, this,
        [this](const QList<MaterialNorm> &norms) {
            edit([norms](CatalogFormValues &v) {
                // Builds the new attributes from the current ones, so edits made in the attributes
                // editor since the values were loaded are carried along.
                v.attributes = withMaterialNorms(v.attributes, norms);
            });
        });

    column->addWidget(switchRow(QStringLiteral("catalog-form-active"), QStringLiteral("Активна"),
        QStringLiteral("Неактивные позиции не отображаются в каталоге"), switchMargins, this, &m_active));
    connect(m_active, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_showing)
            edit([on](CatalogFormValues &v) { v.active = on; });
    });

    m_submit = new BusyButton(this);
    m_submit->setObjectName(QStringLiteral("catalog-form-submit"));
    m_submit->setLabel(createMode ? QStringLiteral("Создать") : QStringLiteral("Сохранить"));
    column->addSpacing(8);
    column->addWidget(m_submit);
    column->addWidget(m_validation->summary());
    // The button and the Return key in a text field end in the same signal; neither runs
    // validate() first.
    connect(m_submit, &QPushButton::clicked, this, &CatalogFormFields::submitRequested);

    // The observers are set up last because their callbacks use widgets created above.
    observe(this, container, isOwnerProvider, [this](bool owner) { m_costPriceRow->setVisible(owner); });
    observe(this, container, catalogGroupsProvider,
        [this](const AsyncValue<QList<CatalogGroup>> &groups) {
            // Rebuilt from nothing on each report, so the list is empty while no groups are known.
            m_groupChoices.clear();
            if (const QList<CatalogGroup> *list = groups.valueOrNull()) {
                for (const CatalogGroup &group : *list)
                    m_groupChoices.append({ group.id, group.name });
            }
            // The bar and the error are for a list that has never arrived. When a reload is
            // running or has failed but earlier groups are still held, the choice stays visible
            // and usable and neither of them appears.
            m_groupsLoading->setVisible(groups.isLoading() && !groups.hasValue());
            const bool failed = groups.hasError() && !groups.hasValue();
            m_groupsError->setText(failed
                    ? QStringLiteral("Ошибка загрузки групп: ") + userErrorText(groups.error())
                    : QString());
            m_groupsError->setVisible(failed);
            m_group->setVisible(groups.hasValue());
            showGroups();
        });
    // Puts the defaults into the controls, so the form is consistent before an item is loaded.
    setValues(m_values);
}

// The controls were created with the form as parent, or moved into its rows, so Qt deletes them
// with it.
CatalogFormFields::~CatalogFormFields() = default;

// Creates a text field, files it under its enum value and hooks it up. The key is prefixed, "code"
// giving "catalog-form-code". The caller still has to set a rule, if there is one, and to place
// the field in a layout.
FormTextField *CatalogFormFields::addText(CatalogFormText field, const QString &key,
    const QString &label, const QString &hint, const QString &icon)
{
    auto *text = new FormTextField(QStringLiteral("catalog-form-") + key, icon, this);
    text->setLabel(label);
    // Rules speak up when the form is validated, not while a value is still half typed.
    text->setValidateWhileTyping(false);
    text->edit()->setPlaceholderText(hint);
    // values() and setValues() find the field by this index, so each enum value may be used for
    // one field; a second would push the first out of both.
    m_texts[size_t(field)] = text;
    // Created in the order the form shows them.
    m_validation->add(text);
    // textChanged fires for setText() too, hence the m_showing test. The text itself is not copied
    // to m_values here, values() fetches it.
    connect(text->edit(), &QLineEdit::textChanged, this, [this] {
        if (!m_showing)
            Q_EMIT changed();
    });
    connect(text->edit(), &QLineEdit::returnPressed, this, &CatalogFormFields::submitRequested);
    return text;
}

FormTextField *CatalogFormFields::addNumber(CatalogFormText field, const QString &key,
    const QString &label, const QString &hint, const QString &suffix)
{
    FormTextField *text = addText(field, key, label, hint);
    // Only a hint for on-screen keyboards: letters can still be typed or pasted, so checking the
    // text is the rule's job.
    text->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (!suffix.isEmpty())
        text->setSuffix(suffix);
    return text;
}

// Lays the widgets side by side in equal shares. Adding them to the layout makes the line their
// parent in place of the form. They are aligned at the top, so fields of different height still
// start level.
QWidget *CatalogFormFields::row(std::initializer_list<QWidget *> widgets)
{
    auto *line = new QWidget(this);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (QWidget *widget : widgets)
        layout->addWidget(widget, 1, Qt::AlignTop);
    return line;
}

// One line of width, height and depth. The enum must list the three sizes of a part consecutively
// in that order, as the second and third are reached by adding 1 and 2 to the first.
QWidget *CatalogFormFields::dimensionRow(const QString &label, CatalogFormText first, const QString &key)
{
    auto *line = new QWidget(this);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *name = new ThemedLabel(label, &ColorScheme::onSurface, 14, line);
    name->setFixedWidth(72);
    layout->addWidget(name, 0, Qt::AlignVCenter);
    const QString axes[3] = { QStringLiteral("Ш"), QStringLiteral("В"), QStringLiteral("Г") };
    const QString axisKeys[3] = { QStringLiteral("w"), QStringLiteral("h"), QStringLiteral("d") };
    for (int i = 0; i < 3; ++i) {
        // For the stela, i = 1 fills the enum value after StelaW, with the label "В" and the full
        // key "catalog-form-stela-h".
        FormTextField *dimension = addNumber(
            CatalogFormText(int(first) + i), key + u'-' + axisKeys[i], axes[i], QString());
        dimension->setRule(dimensionValidator);
        layout->addWidget(dimension, 1, Qt::AlignTop);
    }
    return line;
}

// Returns a copy in which the texts come fresh from the fields; those inside m_values are as old
// as the last setValues().
CatalogFormValues CatalogFormFields::values() const
{
    CatalogFormValues values = m_values;
    for (int i = 0; i < catalogFormTextCount; ++i)
        values.texts[i] = m_texts[size_t(i)] ? m_texts[size_t(i)]->text() : QString();
    // Must follow the loop, which leaves an empty string for a slot without a field, the
    // description's among them.
    values.setText(CatalogFormText::Description, m_description->text());
    return values;
}

// The one place that refreshes everything, including the text fields and the attribute and norm
// editors, which edit() leaves alone.
void CatalogFormFields::setValues(const CatalogFormValues &values)
{
    m_showing = true;
    // Stored before the controls are filled, because showChoices() reads m_values and not the
    // argument.
    m_values = values;
    for (int i = 0; i < catalogFormTextCount; ++i) {
        // value() yields an empty string when there is no entry at that index, which clears the
        // field.
        if (m_texts[size_t(i)])
            m_texts[size_t(i)]->setText(values.texts.value(i));
    }
    m_description->setText(values.text(CatalogFormText::Description));
    m_components->setComponents(values.components);
    m_images->setImages(values.images);
    m_tags->setTags(values.tags);
    m_attributes->setAttributes(attributesForEditor(values.attributes));
    m_norms->setNorms(materialNormsFrom(values.attributes));
    showChoices();
    m_showing = false;
}

// Applies one change to m_values and shows its effects, since a change can touch more than the
// control it came from. Text fields are not rewritten, and values() takes their text from the
// controls, so a change made to v.texts here would be lost.
void CatalogFormFields::edit(const std::function<void(CatalogFormValues &)> &change)
{
    change(m_values);
    m_showing = true;
    m_components->setComponents(m_values.components);
    m_images->setImages(m_values.images);
    m_tags->setTags(m_values.tags);
    showChoices();
    // Lowered before the signal, so a listener that reads values() or calls setValues() finds the
    // form in its normal state.
    m_showing = false;
    Q_EMIT changed();
}

// Runs whenever the group provider reports. If the item was shown before its groups arrived, its
// id has been waiting in m_values and is selected now.
void CatalogFormFields::showGroups()
{
    QList<Option> options;
    for (const auto &[id, name] : m_groupChoices)
        options.append({ id, name });
    m_group->setOptions(options);
    m_group->select(m_values.group);
}

// Brings the drop-downs and switches in line with m_values. Callers must have raised m_showing,
// because setChecked() below emits toggled when the state changes.
void CatalogFormFields::showChoices()
{
    m_group->select(m_values.group);
    // A unit outside the four shows as "шт." and stays on the item until one is picked.
    const bool knownUnit = std::any_of(unitOptions.begin(), unitOptions.end(),
        [this](const Option &o) { return o.value == m_values.uom; });
    // Only the display falls back: with a stored unit of "kg" the box shows the first option while
    // m_values.uom remains "kg", and that is what values() returns.
    m_unit->select(knownUnit ? m_values.uom : unitOptions.first().value);
    m_material->select(m_values.material);
    m_availability->select(availabilityValue(availabilityChoiceOf(m_values)));
    m_priceUnknown->setChecked(priceUnknownOf(m_values));
    m_active->setChecked(m_values.active);
}

bool CatalogFormFields::validate()
{
    return m_validation->validateAll();
}

void CatalogFormFields::setSaving(bool saving)
{
    m_submit->setState(saving, true);
}

// Returns the line edit inside the code field rather than its wrapper, so the caller can focus it
// directly.
QWidget *CatalogFormFields::firstField() const
{
    return m_texts[size_t(CatalogFormText::Code)]->edit();
}

} // namespace lapidor
