/*
 * Builds the monument part of the configurator's form and shows the model's state in it. Control
 * runs outwards: a handler either passes the model a function that edits the state, or emits a
 * signal for the owner to act on. Data comes back through refresh(), which reads the state and
 * writes it into the controls. The top, down to the stela, is built in the constructor, while the
 * three parts below it may be built later by a StagedBuild. Until the pedestal part exists
 * m_tumbaSwitch is null, and refresh() uses that to leave the lower controls alone. Sliders and
 * chip rows are registered under their enum value, so one loop each refreshes them.
 */
#include "features/configurator/presentation/monument_section_view.h"

#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/theme/kit_style.h"
#include "core/widgets/chip.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/staged_build.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/configurator/domain/granite_kinds.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/monument_section.h"
#include "features/configurator/domain/stela_contours.h"
#include "features/configurator/presentation/back_side_view.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/engraving_block_view.h"
#include "features/configurator/presentation/widgets/chips_row.h"
#include "features/configurator/presentation/widgets/dim_slider.h"
#include "features/configurator/presentation/widgets/granite_cube.h"
#include "features/configurator/presentation/widgets/nudge_row.h"
#include "features/configurator/presentation/widgets/section_label.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace lapidor {

namespace {

// A granite tile: its sample cube and its name; the chosen one framed in the primary colour.
class GraniteTile final : public QPushButton
{
public:
    // The id serves twice, in the object name and as the file name of the texture, so changing an
    // id means renaming its picture too.
    GraniteTile(const GraniteKind &kind, QWidget *parent)
        : QPushButton(parent)
    {
        setCheckable(true);
        setObjectName(QStringLiteral("granite-") + kind.id);
        setAccessibleName(kind.name);
        setToolTip(kind.name);
        // 66 leaves one point on either side of the 64-point sample; paintEvent() and sizeHint()
        // count on the same numbers.
        setFixedWidth(66);
        setFocusPolicy(Qt::StrongFocus);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto *box = new QWidget(this);
        box->setFixedSize(64, 64);
        // The cube's box and the name are passed over by the mouse, so presses, hovering and the
        // tooltip belong to the button beneath them.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *cube = new GraniteCube(
            QStringLiteral("assets/web3d/tex/granite/") + kind.id + QStringLiteral(".jpg"), 54, box);
        // Centres the 54-point cube in its 64-point box: (64 − 54) / 2 = 5.
        cube->move(5, 5);
        column->addWidget(box, 0, Qt::AlignHCenter);
        m_name = new ThemedLabel(kind.name, &ColorScheme::onSurface, 9, this);
        m_name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_name->setWordWrap(true);
        m_name->setFixedWidth(66);
        m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(m_name);
    }

    // Safe to call over the tiles in any order. The exclusive group refuses to uncheck its checked
    // button, so passing false to the old tile may change only its font at first; checking the new
    // tile then makes the group uncheck the old one.
    void showChosen(bool chosen)
    {
        setChecked(chosen);
        m_name->setFont(sizedFont(m_name->font(), 9, chosen ? QFont::Bold : QFont::Normal));
        update();
    }

    // QPushButton works out its hint from its text and icon and takes no account of the layout
    // inside it, so the size is given here: 64 for the sample, 2 of spacing and two name lines of
    // 12, which makes 66 × 90.
    QSize sizeHint() const override { return { 66, 64 + 2 + 2 * 12 }; }

protected:
    // Replaces the button's own painting altogether, so the style draws no bevel or text; the cube
    // and the name are child widgets and appear on top.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &c = kit::colors();
        // The sample box is centred in 66 points and so starts at x = 1. The inset of 1.25 is half
        // the 2.5-point pen of a chosen tile: its stroke then runs from exactly 1 on the left. The
        // thin frame uses the same rectangle, so choosing a tile does not shift it.
        const QRectF box = QRectF(1, 0, 64, 64).adjusted(1.25, 1.25, -1.25, -1.25);
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        if (isChecked()) {
            painter.fillPath(path, kit::withAlpha(c.primary, 0.08));
            painter.setPen(QPen(c.primary, 2.5));
        } else {
            painter.fillPath(path, kit::withAlpha(c.onSurface, 0.03));
            painter.setPen(QPen(kit::withAlpha(c.onSurface, 0.15), 1));
        }
        painter.drawPath(path);
        if (hasFocus() && focusPolicy() != Qt::NoFocus) {
            painter.setPen(QPen(c.primary, 2, Qt::DotLine));
            // The ring lies one point outside the frame, and its radius grows by the same point,
            // from 10 to 11, to keep the corners parallel.
            painter.drawRoundedRect(box.adjusted(-1, -1, 1, 1), 11, 11);
        }
    }

private:
    ThemedLabel *m_name;
};

// Makes a widget with an empty, marginless column and hands the column back through the pointer.
// The layout belongs to the widget, so hiding the widget hides the whole group at once; the
// refresh methods rely on that.
QWidget *columnWidget(QWidget *parent, QVBoxLayout **column)
{
    auto *widget = new QWidget(parent);
    *column = new QVBoxLayout(widget);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(4);
    return widget;
}

ThemedLabel *primaryNote(QWidget *parent, const QString &name)
{
    auto *note = new ThemedLabel(QString(), &ColorScheme::primary, 12, parent);
    note->setObjectName(name);
    note->setWordWrap(true);
    return note;
}

} // namespace

// The order of the calls is the order on screen. A null later means that the lower parts are built
// before the constructor returns.
MonumentSectionView::MonumentSectionView(
    ProviderContainer &container, ConfiguratorModel &model, StagedBuild *later, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_model(model)
{
    setObjectName(QStringLiteral("monument-section"));
    auto *column = new QVBoxLayout(this);
    // Kept because addPart() appends to it, which may happen long after the constructor has
    // finished.
    m_column = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    column->addWidget(buildModelCard());
    m_formHint = new QWidget(this);
    m_formHint->setObjectName(QStringLiteral("model-form-hint"));
    auto *hint = new QHBoxLayout(m_formHint);
    hint->setContentsMargins(0, 0, 0, 0);
    hint->setSpacing(6);
    m_formHintIcon = new MutedIcon(QStringLiteral("info"), 18, m_formHint);
    hint->addWidget(m_formHintIcon, 0, Qt::AlignTop);
    m_formHintText
        = new ThemedLabel(unmarkedModelHint(), &ColorScheme::onSurfaceVariant, 12, m_formHint);
    m_formHintText->setWordWrap(true);
    hint->addWidget(m_formHintText, 1);
    // While the hint text is visible its stretch of 1 takes the spare width. When it is hidden,
    // this spacer takes it instead and keeps the edit button at the right edge.
    hint->addStretch(0);
    m_formEdit = iconTextButton(QString(), QStringLiteral("gesture"),
        QStringLiteral("model-form-edit"), QStringLiteral("text"), m_formHint);
    connect(m_formEdit, &QPushButton::clicked, this, [this] { Q_EMIT formEditorRequested(); });
    hint->addWidget(m_formEdit, 0, Qt::AlignVCenter);
    column->addWidget(m_formHint);
    column->addSpacing(8);

    const ChoiceRowSpec persons = personCountChoices();
    m_persons = new ChipsRow(persons.label, ChipsRow::optionsOf(persons.options), QStringLiteral("1"), this);
    m_persons->setObjectName(QStringLiteral("person-count"));
    // The keys are numbers as text, "2" for two persons, and are turned back into a number here.
    // The count is not written to the model in this handler: the owner gets a request, and
    // refresh() selects whatever count the state then holds.
    connect(m_persons, &ChipsRow::chosen, this,
        [this](const QString &key) { Q_EMIT personCountRequested(key.toInt()); });
    column->addWidget(m_persons);

    m_graniteLabel = new SectionLabel(QString(), this);
    m_graniteLabel->setObjectName(QStringLiteral("granite-label"));
    column->addWidget(m_graniteLabel);
    column->addWidget(buildGraniteSelector());
    column->addSpacing(8);

    m_stelaLabel = new SectionLabel(QString(), this);
    m_stelaLabel->setObjectName(QStringLiteral("stela-label"));
    column->addWidget(m_stelaLabel);
    addSlider(column, MonumentDimension::StelaWidth);
    addSlider(column, MonumentDimension::StelaHeight);
    addSlider(column, MonumentDimension::StelaThickness);
    // The catalogue chip sits in the shape row, so the row has to be made first. refresh() uses
    // m_formCatalog without a check, so both must exist before it first runs.
    addFormCatalogChip(addChips(column, MonumentChoice::StelaShape));
    addSlider(column, MonumentDimension::Bevel);

    // Below the stela: the pedestal and the flower bed, the engraving, the back side. Given a
    // staged build they come one per turn after the screen's first frame.
    const std::function<void()> parts[] = {
        [this] { buildPedestalAndBed(); },
        [this] { buildEngraving(); },
        [this] { buildBackSide(); },
    };
    // The parts capture only this and none of the constructor's locals, so they can run after it
    // has returned. They must run in this order, since each one appends itself to the bottom of
    // the column.
    for (const std::function<void()> &part : parts) {
        if (later)
            later->add(part);
        else
            part();
    }

    // With a staged build this fills in the top alone, and buildPedestalAndBed() calls refresh()
    // again once its controls exist.
    refresh();
}

MonumentSectionView::~MonumentSectionView() = default;

// The returned widget's layout is a QVBoxLayout, which the callers depend on when they cast it.
// They show the part themselves when it is complete, because a child added to a parent that is
// already visible stays hidden until shown.
QWidget *MonumentSectionView::addPart()
{
    QVBoxLayout *column = nullptr;
    QWidget *part = columnWidget(this, &column);
    m_column->addWidget(part);
    return part;
}

// From the first switch header on, m_tumbaSwitch is set and refresh() would go on to
// refreshPedestalAndBed(). So whatever that method touches has to be built here before refresh()
// is called, and no refresh may come in between.
void MonumentSectionView::buildPedestalAndBed()
{
    QWidget *part = addPart();
    auto *column = static_cast<QVBoxLayout *>(part->layout());
    column->addWidget(buildSwitchHeader(QStringLiteral("Тумба"), &m_tumbaSwitch, &m_tumbaPrice));
    connect(m_tumbaSwitch, &Switch::clicked, this,
        [this](bool on) { m_model.update([on](ConfiguratorState &s) { setTumbaOn(s, on); }); });
    QVBoxLayout *tumba = nullptr;
    m_tumbaGroup = columnWidget(part, &tumba);
    addSlider(tumba, MonumentDimension::TumbaWidth);
    addSlider(tumba, MonumentDimension::TumbaHeight);
    addSlider(tumba, MonumentDimension::TumbaDepth);
    column->addWidget(m_tumbaGroup);

    column->addWidget(
        buildSwitchHeader(QStringLiteral("Цветник"), &m_cvetnikSwitch, &m_cvetnikPrice));
    connect(m_cvetnikSwitch, &Switch::clicked, this,
        [this](bool on) { m_model.update([on](ConfiguratorState &s) { setCvetnikOn(s, on); }); });
    column->addWidget(buildCvetnikGroup());
    // The constructor's refresh may have run before these controls existed. Refreshing before
    // show() means that groups switched off in the state do not appear for a moment.
    refresh();
    part->show();
}

void MonumentSectionView::buildEngraving()
{
    QWidget *part = addPart();
    auto *column = static_cast<QVBoxLayout *>(part->layout());
    column->addWidget(new SectionLabel(QStringLiteral("Гравировка"), part));
    auto *engraving = new EngravingBlockView(m_model, part);
    // Connected signal to signal: the request passes through this view unchanged to whoever owns
    // it.
    connect(engraving, &EngravingBlockView::personsFromOrderRequested, this,
        &MonumentSectionView::personsFromOrderRequested);
    column->addWidget(engraving);
    part->show();
}

void MonumentSectionView::buildBackSide()
{
    QWidget *part = addPart();
    auto *column = static_cast<QVBoxLayout *>(part->layout());
    column->addWidget(new SectionLabel(QStringLiteral("Задняя сторона стелы"), part));
    column->addWidget(new BackSideView(m_container, m_model, part));
    part->show();
}

// Holds two alternatives, the button for choosing a model and the row describing the chosen one.
// Both are built once, and refresh() shows one or the other depending on whether the state has a
// model. Their buttons emit the same request.
QWidget *MonumentSectionView::buildModelCard()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("model-card"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    m_chooseModel = iconTextButton(QStringLiteral("Выбрать модель памятника"), QStringLiteral("add"),
        QStringLiteral("model-choose"), QStringLiteral("outlined"), box);
    connect(m_chooseModel, &QPushButton::clicked, this, [this] { Q_EMIT pickModelRequested(); });
    layout->addWidget(m_chooseModel, 0, Qt::AlignLeft);

    m_modelRow = new QWidget(box);
    auto *row = new QHBoxLayout(m_modelRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_modelPicture = new NetworkImageView(m_container, m_modelRow);
    m_modelPicture->setObjectName(QStringLiteral("model-picture"));
    m_modelPicture->setFixedSize(44, 56);
    m_modelPicture->setFit(NetworkImageView::Fit::Cover);
    m_modelPicture->setPlaceholders(QStringLiteral("account_balance"), QStringLiteral("image"),
        QStringLiteral("broken_image"), QString(), 24);
    m_modelPicture->setCornerRadius(6);
    row->addWidget(m_modelPicture);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_modelName = new ElidedLabel(&ColorScheme::onSurface, 14, m_modelRow, QFont::Medium);
    m_modelName->setObjectName(QStringLiteral("model-name"));
    texts->addWidget(m_modelName);
    m_modelSubtitle = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, m_modelRow);
    m_modelSubtitle->setObjectName(QStringLiteral("model-subtitle"));
    texts->addWidget(m_modelSubtitle);
    row->addLayout(texts, 1);
    QPushButton *change = textButton(QStringLiteral("Изменить"), QStringLiteral("model-change"), m_modelRow);
    connect(change, &QPushButton::clicked, this, [this] { Q_EMIT pickModelRequested(); });
    row->addWidget(change);
    layout->addWidget(m_modelRow);
    return box;
}

// One index ties things together: the tile's place in graniteKinds(), its id in the group, its
// place in m_graniteTiles and the number given to selectGranite(). Tiles must therefore be
// appended in the order of the kinds, with none skipped.
QWidget *MonumentSectionView::buildGraniteSelector()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("granite-selector"));
    auto *flow = new FlowLayout(box, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    auto *group = new QButtonGroup(box);
    group->setExclusive(true);
    const QList<GraniteKind> &kinds = graniteKinds();
    for (int i = 0; i < kinds.size(); ++i) {
        auto *tile = new GraniteTile(kinds[i], box);
        group->addButton(tile, i);
        flow->addWidget(tile);
        m_graniteTiles.append(tile);
        // clicked comes from the user and not from setChecked(), so showChosen() during a refresh
        // does not write back to the model.
        connect(tile, &QPushButton::clicked, this, [this, i] {
            m_model.update([i](ConfiguratorState &s) { selectGranite(s, i); });
        });
    }
    return box;
}

// The switch and the price label are returned through the pointers, for refreshPedestalAndBed() to
// fill. The row starts as a child of this view and moves to the part's widget when the caller adds
// it to that part's column.
QWidget *MonumentSectionView::buildSwitchHeader(
    const QString &title, Switch **toggle, ThemedLabel **price)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(8);
    auto *label = new ThemedLabel(title, &ColorScheme::onSurface, 14, row, QFont::DemiBold);
    layout->addWidget(label);
    *price = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, row);
    layout->addWidget(*price);
    layout->addStretch(1);
    *toggle = new Switch(row);
    (*toggle)->setAccessibleName(title);
    layout->addWidget(*toggle);
    return row;
}

// The column must already be installed on a widget, since parentWidget() supplies the slider's
// parent. There is one entry per dimension: a second slider for the same dimension would take its
// place in m_sliders, and the first would no longer be refreshed.
DimSlider *MonumentSectionView::addSlider(QVBoxLayout *column, MonumentDimension dimension)
{
    const DimensionSpec spec = dimensionSpec(dimension);
    auto *slider = new DimSlider(spec.label, spec.min, spec.max,
        dimensionValue(m_model.state(), dimension), m_container.read(clockProvider),
        column->parentWidget(), spec.unit);
    // The dimension is captured by value because the handler outlives this call.
    connect(slider, &DimSlider::valueCommitted, this, [this, dimension](double value) {
        m_model.update([dimension, value](ConfiguratorState &s) { setDimension(s, dimension, value); });
    });
    column->addWidget(slider);
    m_sliders[int(dimension)] = slider;
    return slider;
}

// The label and options are taken from the state as it is now. Later refreshes change only the
// selection, except for the stela's shape row, which refresh() can build anew.
ChipsRow *MonumentSectionView::addChips(QVBoxLayout *column, MonumentChoice choice)
{
    const ChoiceRowSpec spec = choiceRowSpec(m_model.state(), choice);
    auto *row = new ChipsRow(spec.label, ChipsRow::optionsOf(spec.options),
        chosenKey(m_model.state(), choice), column->parentWidget());
    connect(row, &ChipsRow::chosen, this, [this, choice](const QString &key) {
        m_model.update([choice, key](ConfiguratorState &s) { choose(s, choice, key); });
    });
    column->addWidget(row);
    m_chips[int(choice)] = row;
    return row;
}

// Called for the first shape row and again for each row that replaces it. It overwrites
// m_formCatalog, so a caller that still needs the old chip has to keep its pointer beforehand. The
// chip emits a request and does not go through the row's choice handler.
void MonumentSectionView::addFormCatalogChip(ChipsRow *shapeRow)
{
    m_formCatalog = shapeRow->addActionChip(QStringLiteral("form-catalog"),
        QStringLiteral("Каталог форм…"), QStringLiteral("grid_view"));
    m_formCatalog->setVisible(offersFormCatalog(m_model.state()));
    connect(
        m_formCatalog, &QAbstractButton::clicked, this, [this] { Q_EMIT formCatalogRequested(); });
}

// The nested columns follow the rules of visibility: the sizes, the plate block and the split row
// can each be hidden on their own, and the whole group goes with the flower bed's switch.
QWidget *MonumentSectionView::buildCvetnikGroup()
{
    QVBoxLayout *column = nullptr;
    m_cvetnikGroup = columnWidget(this, &column);
    addChips(column, MonumentChoice::CvetnikType);
    QVBoxLayout *sizes = nullptr;
    m_cvetnikSizes = columnWidget(m_cvetnikGroup, &sizes);
    addSlider(sizes, MonumentDimension::CvetnikWidth);
    addSlider(sizes, MonumentDimension::CvetnikLength);
    column->addWidget(m_cvetnikSizes);
    // buildPlateBlock() takes m_cvetnikGroup as its parent, so the group has to be assigned before
    // this call.
    column->addWidget(buildPlateBlock());

    m_splitRow = new QWidget(m_cvetnikGroup);
    auto *split = new QHBoxLayout(m_splitRow);
    split->setContentsMargins(0, 4, 0, 4);
    auto *splitTexts = new QVBoxLayout;
    splitTexts->setSpacing(0);
    splitTexts->addWidget(new ThemedLabel(QStringLiteral("Два цветника (с разделителем)"),
        &ColorScheme::onSurface, 13, m_splitRow));
    auto *splitNote = new ThemedLabel(QStringLiteral("Центральный борт делит цветник на две ячейки"),
        &ColorScheme::onSurfaceVariant, 12, m_splitRow);
    splitNote->setWordWrap(true);
    splitTexts->addWidget(splitNote);
    split->addLayout(splitTexts, 1);
    m_splitSwitch = new Switch(m_splitRow);
    m_splitSwitch->setObjectName(QStringLiteral("cvetnik-split"));
    m_splitSwitch->setAccessibleName(QStringLiteral("Два цветника (с разделителем)"));
    connect(m_splitSwitch, &Switch::clicked, this, [this](bool on) {
        m_model.update([on](ConfiguratorState &s) { setCvetnikSplit(s, on); });
    });
    split->addWidget(m_splitSwitch);
    column->addWidget(m_splitRow);

    addChips(column, MonumentChoice::CvetnikAccessory);
    m_accessoryNote = primaryNote(m_cvetnikGroup, QStringLiteral("accessory-note"));
    column->addWidget(m_accessoryNote);
    return m_cvetnikGroup;
}

// The wave's depth and cut side have a column of their own so that they can be hidden together
// while the other plate controls stay.
QWidget *MonumentSectionView::buildPlateBlock()
{
    QVBoxLayout *column = nullptr;
    m_plateBlock = columnWidget(m_cvetnikGroup, &column);
    m_plateBlock->setObjectName(QStringLiteral("plate-block"));
    addChips(column, MonumentChoice::PlateCover);
    addChips(column, MonumentChoice::PlatePosition);
    addChips(column, MonumentChoice::PlateShape);
    QVBoxLayout *wave = nullptr;
    m_plateWave = columnWidget(m_plateBlock, &wave);
    addSlider(wave, MonumentDimension::PlateWaveDepth);
    addChips(wave, MonumentChoice::PlateCutSide);
    column->addWidget(m_plateWave);
    addSlider(column, MonumentDimension::PlateWidth);
    addSlider(column, MonumentDimension::PlateLength);
    addSlider(column, MonumentDimension::PlateThickness);

    // The inscriptions are typed into the design at once and priced after the typing pause.
    const auto inscription = [this, column](PlateInscription plate, const QString &name,
                                 ThemedLabel **label, NudgeRow **nudge) {
        // Run once for each inscription. The label and the nudge row go out through the pointers
        // and the field is the result, so that refreshPedestalAndBed() can reach all three as
        // members.
        auto *field = new FormTextField(name, QStringLiteral("edit"), m_plateBlock);
        *label = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, m_plateBlock);
        column->addWidget(*label);
        column->addWidget(field);
        // textEdited reports typing only and is not emitted by setText(), so text set from code
        // would not come back as an edit.
        connect(field->edit(), &QLineEdit::textEdited, this, [this, plate](const QString &text) {
            m_model.editText([plate, text](ConfiguratorState &s) {
                (plate == PlateInscription::Head ? s.monument.plateText : s.monument.plate2Text) = text;
            });
        });
        // Return asks the model to flush the typed text and so does not leave it to the pause.
        connect(field->edit(), &QLineEdit::returnPressed, this, [this] { m_model.flushText(); });
        *nudge = new NudgeRow(plate == PlateInscription::Head ? QStringLiteral("Надпись:")
                                                              : QStringLiteral("Надпись 2:"),
            m_plateBlock);
        connect(*nudge, &NudgeRow::moved, this, [this, plate](double dx, double dy) {
            m_model.update([plate, dx, dy](ConfiguratorState &s) { nudgePlateText(s, plate, dx, dy); });
        });
        connect(*nudge, &NudgeRow::resized, this, [this, plate](double step) {
            m_model.update([plate, step](ConfiguratorState &s) { resizePlateText(s, plate, step); });
        });
        column->addWidget(*nudge);
        return field;
    };
    // Head edits plateText and Foot edits plate2Text. Both sets of controls are built once, and
    // the second is shown only while showPlate2() holds.
    m_plateText = inscription(
        PlateInscription::Head, QStringLiteral("plate-text"), &m_plateTextLabel, &m_plateNudge);
    m_plate2Text = inscription(
        PlateInscription::Foot, QStringLiteral("plate2-text"), &m_plate2TextLabel, &m_plate2Nudge);
    m_platePrice = primaryNote(m_plateBlock, QStringLiteral("plate-price"));
    column->addWidget(m_platePrice);
    return m_plateBlock;
}

// Writes the state into the controls and may be repeated freely. It needs the top of the form,
// which the constructor builds before its first call, but not the parts below.
void MonumentSectionView::refresh()
{
    const ConfiguratorState &s = m_model.state();
    m_chooseModel->setVisible(!s.model);
    m_modelRow->setVisible(bool(s.model));
    if (s.model) {
        // value(0) gives an empty default for a model with no images, where plain indexing would
        // read past the end.
        m_modelPicture->setSource(s.model->images.value(0));
        m_modelName->setFullText(s.model->name);
        m_modelSubtitle->setText(modelCardSubtitle(s));
    }
    const ModelFormRow form = modelFormRow(s);
    m_formHint->setVisible(form.shown);
    m_formHintIcon->setVisible(form.unmarkedHint);
    m_formHintText->setVisible(form.unmarkedHint);
    // An empty caption stands for "no button". The hint and the button are decided separately, so
    // either can be shown without the other.
    m_formEdit->setVisible(!form.editButton.isEmpty());
    m_formEdit->setText(form.editButton);

    m_persons->setSelected(QString::number(s.persons.personCount));
    m_graniteLabel->setText(graniteLabel(s));
    // The chosen granite is looked up by id, and the resulting index is compared with each tile's
    // place in the list.
    const int granite = graniteIndexOf(chosenGranite(s).id);
    for (int i = 0; i < m_graniteTiles.size(); ++i)
        static_cast<GraniteTile *>(m_graniteTiles[i])->showChosen(i == granite);
    m_stelaLabel->setText(stelaLabel(s));

    // Covers the sliders registered so far: before the pedestal part is built, those are the
    // stela's width, height, thickness and bevel. Hidden sliders are written too, so a group that
    // is shown later already has the right values.
    for (const auto &[dimension, slider] : m_sliders)
        slider->setValue(dimensionValue(s, MonumentDimension(dimension)));
    for (const auto &[choice, row] : m_chips) {
        if (MonumentChoice(choice) == MonumentChoice::StelaShape) {
            // "По модели" comes and goes with the contour: the row is made again then.
            const ChoiceRowSpec spec = choiceRowSpec(s, MonumentChoice::StelaShape);
            // The test looks only at the first option now offered: if the row has no chip with
            // that key, it is replaced. For example, when the options begin with "По модели" and
            // the row was made without it, chip() finds nothing.
            if (!row->chip(spec.options.value(0).key)) {
                auto *layout = static_cast<QVBoxLayout *>(row->parentWidget()->layout());
                // The place is read before the new row goes in, so the new row takes the old one's
                // position. addChips() would not do here, as it appends to the end of the column.
                const int at = layout->indexOf(row);
                auto *fresh = new ChipsRow(spec.label, ChipsRow::optionsOf(spec.options), QString(),
                    row->parentWidget());
                // The handler belongs to the old row's connection and goes with it, so the new row
                // needs its own.
                connect(fresh, &ChipsRow::chosen, this, [this](const QString &key) {
                    m_model.update([key](ConfiguratorState &st) { choose(st, MonumentChoice::StelaShape, key); });
                });
                layout->insertWidget(at, fresh);
                fresh->show(); // now, not when the layout gets to it: it may take the focus
                // A form picked from the catalogue brings "По модели": the focus that came back
                // to the catalogue chip moves on to the new row's one, its ring kept.
                Chip *oldCatalog = m_formCatalog;
                // Focus and ring are both read before addFormCatalogChip() points m_formCatalog at
                // the new chip and before the focus moves.
                const bool catalogFocused = oldCatalog->hasFocus();
                const bool ringed = KitStyle::focusRingTarget() == oldCatalog;
                addFormCatalogChip(fresh);
                // isVisibleTo() asks whether the chip would show if this view were visible, so the
                // result does not depend on the view being on screen. The focus reason is what
                // carries the ring over to the new chip.
                if (catalogFocused && m_formCatalog->isVisibleTo(this))
                    m_formCatalog->setFocus(ringed ? Qt::TabFocusReason : Qt::OtherFocusReason);
                // This has to precede the assignment below: row is a reference into m_chips and
                // would mean the new row afterwards. deleteLater() keeps the old row alive until
                // the event loop runs again, so a signal it is still sending can finish.
                row->deleteLater();
                // The key already exists, so this replaces a value without inserting an entry, and
                // the loop can go on.
                m_chips[choice] = fresh;
                // The new row was made with no selection; it gets one here because continue skips
                // the common line below.
                fresh->setSelected(chosenKey(s, MonumentChoice::StelaShape));
                continue;
            }
        }
        row->setSelected(chosenKey(s, MonumentChoice(choice)));
    }
    // Comes after the loop, which may have put a new chip in m_formCatalog.
    m_formCatalog->setVisible(offersFormCatalog(s));
    if (m_tumbaSwitch)
        refreshPedestalAndBed();
}

// Call only when the pedestal part is complete: the members are used unchecked, and m_chips[...]
// would yield a null pointer for a row that was not built.
void MonumentSectionView::refreshPedestalAndBed()
{
    const ConfiguratorState &s = m_model.state();
    m_tumbaSwitch->setChecked(s.monument.tumbaOn);
    // With the pedestal switched off the price is blank, not zero, and is not calculated; the
    // flower bed's price below works the same way.
    m_tumbaPrice->setText(s.monument.tumbaOn ? money(tumbaPrice(s)) : QString());
    m_tumbaGroup->setVisible(s.monument.tumbaOn);
    m_cvetnikSwitch->setChecked(s.monument.cvetnikOn);
    m_cvetnikPrice->setText(s.monument.cvetnikOn ? money(cvetnikPrice(s)) : QString());
    m_cvetnikGroup->setVisible(s.monument.cvetnikOn);
    m_cvetnikSizes->setVisible(showsCvetnikSizeSliders(s));
    m_plateBlock->setVisible(showsPlateBlock(s));
    // These two rows have conditions of their own, narrower than the plate block's, while the
    // shape row simply follows the block.
    m_chips[int(MonumentChoice::PlateCover)]->setVisible(showsPlateCoverChips(s));
    m_chips[int(MonumentChoice::PlatePosition)]->setVisible(showsPlatePositionChips(s));
    m_plateWave->setVisible(showsPlateWaveControls(s));
    // The divider is offered for two persons or more and a bed that is not a "плита": a count of 2
    // with that type hides the row, and so does a count of 1 with any type.
    m_splitRow->setVisible(s.persons.personCount > 1 && s.monument.cvetnikType != u"плита");
    m_splitSwitch->setChecked(s.monument.cvetnikSplit);
    const std::optional<QString> note = accessoryInstallNote(s);
    m_accessoryNote->setVisible(bool(note));
    m_accessoryNote->setText(note.value_or(QString()));

    m_plateTextLabel->setText(plateTextLabel(s, PlateInscription::Head));
    m_plateNudge->setVisible(showsPlateTextNudge(s, PlateInscription::Head));
    // Governs the second inscription's label, field and nudge row alike; the nudge row must also
    // meet its own condition.
    const bool two = showPlate2(s);
    m_plate2TextLabel->setVisible(two);
    m_plate2Text->setVisible(two);
    m_plate2TextLabel->setText(plateTextLabel(s, PlateInscription::Foot));
    m_plate2Nudge->setVisible(two && showsPlateTextNudge(s, PlateInscription::Foot));
    m_platePrice->setText(platePriceLine(s));
}

} // namespace lapidor
