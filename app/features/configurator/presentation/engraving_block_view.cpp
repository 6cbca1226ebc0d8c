/*
 * Builds the engraving form of the configurator and keeps it in step with the design. Controls
 * write into the ConfiguratorModel, with update() where the views must follow at once and write()
 * where they need not; changed() then brings refresh(), which sets texts, selections and
 * visibility from the state. Handlers therefore need not adjust neighbouring widgets themselves.
 * Most widgets are built once and then shown or hidden, but choice rows are replaced when their
 * keys change and blocks for further persons are added as the count grows.
 */
#include "features/configurator/presentation/engraving_block_view.h"

#include "core/async/detached.h"
#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/configurator/domain/engraving.h"
#include "features/configurator/domain/persons.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/font_picker_sheet.h"
#include "features/configurator/presentation/person_fields.h"
#include "features/configurator/presentation/widgets/chips_row.h"
#include "features/configurator/presentation/widgets/font_row.h"
#include "features/configurator/presentation/widgets/nudge_row.h"
#include "features/configurator/presentation/widgets/price_field.h"
#include "features/configurator/presentation/widgets/scale_row.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

QList<ChipsRow::Option> engravingChipOptions(const ChoiceRowSpec &spec)
{
    QList<ChipsRow::Option> list;
    for (const ChoiceOption &option : spec.options)
        list.append({ option.key, option.text });
    return list;
}

QStringList engravingChipKeys(const ChoiceRowSpec &spec)
{
    // These keys, in order, decide in refreshChoices() whether a row must be rebuilt; a change of
    // the texts alone does not count.
    QStringList keys;
    for (const ChoiceOption &option : spec.options)
        keys.append(option.key);
    return keys;
}

QVBoxLayout *engravingColumn(QWidget *owner)
{
    // Installs the layout on the owner. addChoice() and refreshChoices() rely on this, finding the
    // widget from the layout and the layout from the widget.
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    return column;
}

ThemedLabel *smallPrimaryLine(const QString &name, QWidget *parent)
{
    // Starts empty; refresh() supplies the text and decides whether the line shows.
    auto *line = new ThemedLabel(QString(), &ColorScheme::primary, 12, parent);
    line->setObjectName(name);
    line->setWordWrap(true);
    return line;
}

} // namespace

EngravingBlockView::EngravingBlockView(ConfiguratorModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("engraving-block"));
    QVBoxLayout *column = engravingColumn(this);

    QPushButton *fromOrder = iconTextButton(QStringLiteral("Усопшие из заказа"),
        QStringLiteral("groups"), QStringLiteral("persons-from-order"), QStringLiteral("outlined"), this);
    // The block only passes the request on; whoever owns it must answer the signal and bring in
    // the persons.
    connect(fromOrder, &QPushButton::clicked, this, &EngravingBlockView::personsFromOrderRequested);
    column->addWidget(fromOrder, 0, Qt::AlignLeft);

    m_firstPersonCaption = new ThemedLabel(
        QStringLiteral("Первый человек (слева)"), &ColorScheme::onSurface, 14, this, QFont::DemiBold);
    m_firstPersonCaption->setObjectName(QStringLiteral("first-person-caption"));
    column->addWidget(m_firstPersonCaption);
    m_portrait = new PortraitRow(model, 0, this);
    column->addWidget(m_portrait);
    column->addWidget(buildPortraitOptions());

    addChoice(column, EngravingChoice::Decor);
    addChoice(column, EngravingChoice::DecorCorner);
    m_decorNudge = new NudgeRow(QStringLiteral("Декор:"), this);
    m_decorNudge->setObjectName(QStringLiteral("decor-placement"));
    // Moving and resizing share one domain function: a move passes 0 for the size step, a resize
    // passes 0 for both offsets. The portrait and epitaph rows below work the same way.
    connect(m_decorNudge, &NudgeRow::moved, this, [this](double dx, double dy) {
        m_model.update([dx, dy](ConfiguratorState &s) { nudgeDecor(s, dx, dy, 0); });
    });
    connect(m_decorNudge, &NudgeRow::resized, this, [this](double step) {
        m_model.update([step](ConfiguratorState &s) { nudgeDecor(s, 0, 0, step); });
    });
    column->addWidget(m_decorNudge);

    m_person1 = new PersonTexts(model, 0, this);
    column->addWidget(m_person1);
    // Persons 2 to 4 are made when the count first reaches them, then kept.
    m_personsSlot = new QVBoxLayout;
    m_personsSlot->setContentsMargins(0, 0, 0, 0);
    m_personsSlot->setSpacing(4);
    column->addLayout(m_personsSlot);

    column->addSpacing(4);
    addChoice(column, EngravingChoice::LetterStyle);
    m_textFont = new FontRow(QStringLiteral("Шрифт текста:"), this);
    m_textFont->setObjectName(QStringLiteral("text-font"));
    // The picker is awaited in a coroutine, which a slot cannot wait for, so it is launched
    // detached. The argument chooses the font to set: false for the inscriptions, true for the
    // epitaph.
    connect(m_textFont, &FontRow::pickRequested, this,
        [this] { launchDetached(pickFont(false), QStringLiteral("pick the inscriptions' font")); });
    column->addWidget(m_textFont);
    m_scale = new ScaleRow(this);
    m_scale->setObjectName(QStringLiteral("text-scale"));
    connect(m_scale, &ScaleRow::stepped, this, [this](double step) {
        m_model.update([step](ConfiguratorState &s) { stepTextScale(s, step); });
    });
    column->addWidget(m_scale);
    addChoice(column, EngravingChoice::MetalFont);
    addChoice(column, EngravingChoice::MetalLetterSize);
    m_letters = smallPrimaryLine(QStringLiteral("letters-line"), this);
    column->addWidget(m_letters);
    column->addSpacing(4);

    m_epitaph = new GrTextField(model, QStringLiteral("epitaph"), QStringLiteral("Эпитафия (необязательно)"),
        DesignText {
            [](const ConfiguratorState &s) { return s.engraving.epitaph; },
            [](ConfiguratorState &s, const QString &text) { s.engraving.epitaph = text; },
        },
        this);
    column->addWidget(m_epitaph);
    m_epitaphFont = new FontRow(QStringLiteral("Шрифт эпитафии:"), this);
    m_epitaphFont->setObjectName(QStringLiteral("epitaph-font"));
    connect(m_epitaphFont, &FontRow::pickRequested, this,
        [this] { launchDetached(pickFont(true), QStringLiteral("pick the epitaph's font")); });
    column->addWidget(m_epitaphFont);
    m_epitaphNudge = new NudgeRow(QStringLiteral("Эпитафия:"), this);
    m_epitaphNudge->setObjectName(QStringLiteral("epitaph-placement"));
    connect(m_epitaphNudge, &NudgeRow::moved, this, [this](double dx, double dy) {
        m_model.update([dx, dy](ConfiguratorState &s) { nudgeEpitaph(s, dx, dy, 0); });
    });
    connect(m_epitaphNudge, &NudgeRow::resized, this, [this](double step) {
        m_model.update([step](ConfiguratorState &s) { nudgeEpitaph(s, 0, 0, step); });
    });
    column->addWidget(m_epitaphNudge);

    m_price = new PriceField(QStringLiteral("Гравировка, BYN (вручную)"),
        model.container().read(clockProvider), this);
    m_price->setObjectName(QStringLiteral("engraving-price"));
    // Each edit is stored silently and only committed tells the views. Without the second
    // connection the price would be in the state but the views would not be told of it.
    connect(m_price, &PriceField::edited, this, [this](const QString &text) {
        m_model.write([text](ConfiguratorState &s) { s.engraving.engravingPrice = text; });
    });
    connect(m_price, &PriceField::committed, this, [this] { m_model.flushPrice(); });
    column->addWidget(m_price);

    // The block follows the design by itself: the section view only places it.
    connect(&model, &ConfiguratorModel::changed, this, &EngravingBlockView::refresh);
    // Must come last: refresh() uses the widgets made above, and the fields, captions and
    // visibility get their first values from it.
    refresh();
}

EngravingBlockView::~EngravingBlockView() = default;

QWidget *EngravingBlockView::buildPortraitOptions()
{
    // One container for the portrait's settings, so that refresh() can hide them together; the
    // rows inside still have visibility of their own.
    m_portraitOptions = new QWidget(this);
    m_portraitOptions->setObjectName(QStringLiteral("portrait-options"));
    QVBoxLayout *column = engravingColumn(m_portraitOptions);
    addChoice(column, EngravingChoice::PortraitMode);

    // Read only when the engraving goes to an order: typing here prices nothing.
    m_portraitSize = new FormTextField(QStringLiteral("portrait-size"), QString(), m_portraitOptions);
    m_portraitSize->setLabel(QStringLiteral("Размер портрета, см"));
    m_portraitSize->setHelperText(QStringLiteral("Для расценки гравёра"));
    m_portraitSize->edit()->setPlaceholderText(QStringLiteral("30×40"));
    m_portraitSize->edit()->setMinimumHeight(40);
    m_portraitSize->setFixedWidth(220);
    // textEdited reports the user's typing but not setText(), so the text refresh() puts in is not
    // written back to the state.
    connect(m_portraitSize->edit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        m_model.write([text](ConfiguratorState &s) { s.engraving.portraitSize = text; });
    });
    column->addWidget(m_portraitSize);

    addChoice(column, EngravingChoice::PortraitColor);
    m_portraitNudge = new NudgeRow(QStringLiteral("Портрет:"), m_portraitOptions);
    m_portraitNudge->setObjectName(QStringLiteral("person1-placement"));
    connect(m_portraitNudge, &NudgeRow::moved, this, [this](double dx, double dy) {
        m_model.update([dx, dy](ConfiguratorState &s) { nudgePersonPortrait(s, 0, dx, dy, 0); });
    });
    connect(m_portraitNudge, &NudgeRow::resized, this, [this](double step) {
        m_model.update([step](ConfiguratorState &s) { nudgePersonPortrait(s, 0, 0, 0, step); });
    });
    column->addWidget(m_portraitNudge);
    addChoice(column, EngravingChoice::PortraitShape);
    addChoice(column, EngravingChoice::PortraitFrame);
    m_medallion = smallPrimaryLine(QStringLiteral("medallion-line"), m_portraitOptions);
    column->addWidget(m_medallion);
    return m_portraitOptions;
}

ChipsRow *EngravingBlockView::makeChoiceRow(EngravingChoice choice, QWidget *parent)
{
    const ChoiceRowSpec spec = engravingChoiceRow(m_model.state(), choice);
    auto *row = new ChipsRow(spec.label, engravingChipOptions(spec),
        engravingChosenKey(m_model.state(), choice), parent);
    // The name depends on the choice alone, so a row rebuilt later can be found under the same
    // name as the one it replaces.
    row->setObjectName(QStringLiteral("engraving-choice-%1").arg(int(choice)));
    // Captures the choice and not the row, so a replacement row behaves exactly like the first.
    connect(row, &ChipsRow::chosen, this, [this, choice](const QString &key) {
        m_model.update([choice, key](ConfiguratorState &s) { chooseEngraving(s, choice, key); });
    });
    return row;
}

ChipsRow *EngravingBlockView::addChoice(QVBoxLayout *column, EngravingChoice choice)
{
    // The column must already be installed on its widget, since the row takes that widget as its
    // parent.
    ChipsRow *row = makeChoiceRow(choice, column->parentWidget());
    column->addWidget(row);
    // Remembers the keys the row was built with, for refreshChoices() to compare against the
    // current ones.
    m_choices.append({ choice, row, engravingChipKeys(engravingChoiceRow(m_model.state(), choice)) });
    return row;
}

void EngravingBlockView::refreshChoices()
{
    const ConfiguratorState &s = m_model.state();
    for (ChoiceRow &entry : m_choices) {
        const ChoiceRowSpec spec = engravingChoiceRow(s, entry.choice);
        const QStringList keys = engravingChipKeys(spec);
        if (keys != entry.keys) {
            // The decors offered and the corners that fit a decor change: the row is made anew.
            QWidget *parent = entry.row->parentWidget();
            // The cast holds because rows are added only to widgets whose layout came from
            // engravingColumn(). A row placed in another kind of layout would break it.
            auto *layout = static_cast<QVBoxLayout *>(parent->layout());
            ChipsRow *fresh = makeChoiceRow(entry.choice, parent);
            // Takes the old row's place: with the old row at index 3, the new one goes to 3 and
            // the old one moves to 4 until it is deleted.
            layout->insertWidget(layout->indexOf(entry.row), fresh);
            entry.row->hide();
            // The old row lives on until the event loop deletes it; without its name, a search by
            // name finds the new row.
            entry.row->setObjectName(QString());
            // Not deleted at once, because this may be running inside the old row's own chosen
            // signal: a click updates the model, which emits changed() and leads here.
            entry.row->deleteLater();
            entry.row = fresh;
            entry.keys = keys;
        }
        // Applied to kept and new rows alike, so the selection follows the state even when the
        // choice was changed by something other than a click on this row.
        entry.row->setSelected(engravingChosenKey(s, entry.choice));
        entry.row->setVisible(showsEngravingChoice(s, entry.choice));
    }
}

void EngravingBlockView::refresh()
{
    const ConfiguratorState &s = m_model.state();
    refreshChoices();

    m_firstPersonCaption->setVisible(s.persons.personCount > 1);
    m_portrait->refresh();
    m_portraitOptions->setVisible(showsPortraitOptions(s));
    m_portraitSize->setVisible(showsPortraitSizeField(s));
    // Written only when it differs: setting a line edit's text moves the cursor to its end, which
    // would disturb someone typing in the middle.
    if (m_portraitSize->text() != s.engraving.portraitSize)
        m_portraitSize->setText(s.engraving.portraitSize);
    m_portraitNudge->setVisible(s.persons.person1.hasPortrait());
    m_portraitNudge->setCaption(portraitPlacementCaption(s, 0));
    const std::optional<MedallionLine> medallionText = medallionLine(s);
    m_medallion->setVisible(bool(medallionText));
    if (medallionText) {
        m_medallion->setText(medallionText->text);
        // Set in both cases, so that the colour of an earlier warning does not stay on an ordinary
        // line.
        m_medallion->setTone(medallionText->warning ? kit::pendingColor : nullptr);
    }
    m_decorNudge->setVisible(s.engraving.decorType != QStringLiteral("none"));

    m_person1->refresh();
    // The 1 stands for the first person, who has m_person1 instead of a block. With a count of 3
    // and no blocks, the loop makes those with index 1 and 2, then stops at 2 + 1 = 3. When the
    // count falls, nothing is removed here.
    while (m_persons.size() + 1 < s.persons.personCount) {
        auto *block = new PersonBlock(m_model, int(m_persons.size()) + 1, this);
        m_persons.append(block);
        m_personsSlot->addWidget(block);
        block->show(); // now, so that its fields can be reached at once
    }
    // Covers the blocks just made as well as those kept from a higher count.
    for (PersonBlock *block : std::as_const(m_persons))
        block->refresh();

    const EngraveFont &textFont = engraveFont(s.engraving.textFont);
    m_textFont->setFontLabel(textFont.label, textFont.previewFamilies);
    m_scale->setScale(s.engraving.textScale);
    const std::optional<QString> letters = metalLettersLine(s);
    m_letters->setVisible(bool(letters));
    m_letters->setText(letters.value_or(QString()));

    m_epitaph->refresh();
    const bool epitaphRows = showsEpitaphRows(s);
    m_epitaphFont->setVisible(epitaphRows);
    m_epitaphNudge->setVisible(epitaphRows);
    const QString &epitaphFontId = s.engraving.epitaphFont;
    // The epitaph may have no font of its own. An empty id is not looked up among the fonts and
    // gives an empty list of preview families.
    m_epitaphFont->setFontLabel(fontRowLabel(epitaphFontId, true),
        epitaphFontId.isEmpty() ? QStringList() : engraveFont(epitaphFontId).previewFamilies);

    // Hiding the field does not clear the price: it stays in the state and is there when engraving
    // is chosen again.
    m_price->setVisible(hasEngraving(s));
    m_price->setText(s.engraving.engravingPrice);
    m_price->setErrorText(engravingPriceFieldError(s));
}

QCoro::Task<void> EngravingBlockView::pickFont(bool epitaph)
{
    // The view may be destroyed while the picker is open, so members must not be used after the
    // wait until this guard has been tested.
    QPointer<EngravingBlockView> self(this);
    const std::optional<QString> chosen = co_await pickEngraveFont(this, epitaph,
        epitaph ? m_model.state().engraving.epitaphFont : m_model.state().engraving.textFont);
    // No value leaves the font as it was. An empty id is a value and is written like any other.
    if (!self || !chosen)
        co_return;
    m_model.update([epitaph, id = *chosen](ConfiguratorState &s) {
        (epitaph ? s.engraving.epitaphFont : s.engraving.textFont) = id;
    });
}

} // namespace lapidor
