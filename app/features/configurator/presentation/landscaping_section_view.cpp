/*
 * Builds the two landscaping parts of the configurator: a panel that edits one LandscapingChoice
 * with drop-downs, steppers and a slider, and a section that lists the services added by hand. The
 * panel keeps the choice last given to setValue; a control does not alter it but hands a changed
 * copy to the callback, and the owner has to feed the accepted choice back through setValue. The
 * section writes to the shared ConfiguratorModel instead and redraws its rows from the model's
 * state in refresh. It does not subscribe to the model here, so its owner has to call refresh
 * after a change.
 */
#include "features/configurator/presentation/landscaping_section_view.h"

#include "core/async/detached.h"
#include "core/state/providers.h"
#include "core/theme/material_icons.h"
#include "core/utils/unit_labels.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/presentation/catalog_picker_sheet.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/widgets/dim_slider.h"
#include "features/configurator/presentation/widgets/nudge_row.h"
#include "features/configurator/presentation/widgets/tinted_notice.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

// The plus button is off from this count on: at 8 a press reports 9, at 9 there is nothing left to
// press.
constexpr int landscapingStepperMax = 9;

QString landscapingAreaTitle(double area)
{
    return QStringLiteral("Участок: основание и покрытие · площадь покрытия ") + displayQuantity(area)
        + QStringLiteral(" м²");
}

} // namespace

// ---- Panel ----

LandscapingWorksPanel::LandscapingWorksPanel(
    std::shared_ptr<Clock> clock, OnChanged onChanged, QWidget *parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("landscaping-works-panel"));
    // addPick and addStepper append to this layout, so it has to exist before they are called, and
    // the order of the calls below is the order on the screen.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_title = new ThemedLabel(landscapingAreaTitle(0), &ColorScheme::onSurface, 14, this, QFont::DemiBold);
    m_title->setObjectName(QStringLiteral("ls-title"));
    m_title->setWordWrap(true);
    m_title->setContentsMargins(0, 8, 0, 8);
    column->addWidget(m_title);

    // The list index is cast straight to the enumerator and setValue casts it back, so the labels
    // have to stand in the order of the enum's values, counted from 0. The other drop-downs rely
    // on the same match.
    m_foundation = addPick(QStringLiteral("Фундамент"), lsFoundationLabels(),
        [](int i) { return LandscapingChoiceChange { .foundation = LsFoundation(i) }; });
    m_beams = addStepper(QStringLiteral("Балок"),
        // The beams never drop below one.
        [](int n) { return LandscapingChoiceChange { .beams = std::max(n, 1) }; },
        [](const LandscapingChoice &c) { return c.beams; });
    // The gap is a margin inside the row, so it disappears together with the row when the
    // foundation has no beams.
    m_beams.row->setContentsMargins(0, 0, 0, 8);
    m_border = addPick(QStringLiteral("Обрамление"), lsBorderLabels(),
        [](int i) { return LandscapingChoiceChange { .border = LsBorder(i) }; });
    m_base = addPick(QStringLiteral("Основание покрытия"), lsBaseLabels(),
        [](int i) { return LandscapingChoiceChange { .base = LsBase(i) }; });

    // The slider sits in a box of its own so that setValue can hide it along with the margin below
    // it.
    m_screedRow = new QWidget(this);
    auto *screedLayout = new QVBoxLayout(m_screedRow);
    screedLayout->setContentsMargins(0, 0, 0, 8);
    // The range of 3 to 12 is repeated as the clamp in setValue; change both together.
    m_screed = new DimSlider(QStringLiteral("Стяжка, см"), 3, 12, m_value.screedCm, std::move(clock), m_screedRow);
    m_screed->setObjectName(QStringLiteral("ls-screed"));
    screedLayout->addWidget(m_screed);
    connect(m_screed, &DimSlider::valueCommitted, this,
        [this](double cm) { report(LandscapingChoiceChange { .screedCm = cm }); });
    column->addWidget(m_screedRow);

    m_cover = addPick(QStringLiteral("Покрытие"), lsCoverLabels(),
        [](int i) { return LandscapingChoiceChange { .cover = LsCover(i) }; });
    m_benches = addStepper(QStringLiteral("Скамейка"),
        [](int n) { return LandscapingChoiceChange { .benches = n }; },
        [](const LandscapingChoice &c) { return c.benches; });
    m_tables = addStepper(QStringLiteral("Стол"),
        [](int n) { return LandscapingChoiceChange { .tables = n }; },
        [](const LandscapingChoice &c) { return c.tables; });

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setObjectName(QStringLiteral("ls-divider"));
    column->addSpacing(4);
    column->addWidget(divider);

    // Comes last because setValue touches the widgets created above. It brings the texts,
    // selections and hidden rows in line with the default choice until the owner gives a real one.
    setValue(m_value, 0);
}

// Adds a titled drop-down at the end of the panel's column and returns it, so that setValue can
// select in it later. The caller's function turns the chosen index into a change of one field.
QComboBox *LandscapingWorksPanel::addPick(const QString &title, const QStringList &labels,
    std::function<LandscapingChoiceChange(int)> change)
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(2);
    layout->addWidget(new ThemedLabel(title, &ColorScheme::onSurfaceVariant, 12, box));
    auto *combo = new QComboBox(box);
    // The visible title is also the tail of the object name, so rewording a title renames the
    // widget for whoever looks it up.
    combo->setObjectName(QStringLiteral("ls-") + title);
    combo->setAccessibleName(title);
    combo->setMinimumHeight(40);
    combo->addItems(labels);
    layout->addWidget(combo);
    static_cast<QVBoxLayout *>(this->layout())->addWidget(box);
    // activated fires on the user's choice and not on setCurrentIndex, so a selection made by
    // setValue does not come back as a report.
    connect(combo, &QComboBox::activated, this, [this, change = std::move(change)](int index) {
        if (index >= 0)
            report(change(index));
    });
    return combo;
}

// Adds a row with a text and two buttons. The text starts empty and is filled by showStepper,
// which setValue calls. read takes the current count out of a choice, and change makes the new one
// from the count after the press.
LandscapingWorksPanel::Stepper LandscapingWorksPanel::addStepper(const QString &title,
    std::function<LandscapingChoiceChange(int)> change,
    std::function<int(const LandscapingChoice &)> read)
{
    Stepper stepper;
    stepper.row = new QWidget(this);
    auto *row = new QHBoxLayout(stepper.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    stepper.text = new ThemedLabel(QString(), &ColorScheme::onSurface, 13, stepper.row);
    stepper.text->setObjectName(QStringLiteral("ls-") + title);
    row->addWidget(stepper.text, 1);
    const QString key = QStringLiteral("ls-") + title;
    stepper.minus = compactIconButton(QStringLiteral("remove"), title + QStringLiteral(": меньше"),
        key + QStringLiteral("-minus"), stepper.row);
    stepper.plus = compactIconButton(QStringLiteral("add"), title + QStringLiteral(": больше"),
        key + QStringLiteral("-plus"), stepper.row);
    row->addWidget(stepper.minus);
    row->addWidget(stepper.plus);
    static_cast<QVBoxLayout *>(layout())->addWidget(stepper.row);
    // The count is read from m_value at the moment of the press, not when the button is made. With
    // 2 benches in m_value, plus reports a choice with 3, and the text stays at 2 until setValue
    // brings the new choice.
    connect(stepper.minus, &QToolButton::clicked, this,
        [this, change, read] { report(change(read(m_value) - 1)); });
    connect(stepper.plus, &QToolButton::clicked, this,
        [this, change, read] { report(change(read(m_value) + 1)); });
    return stepper;
}

void LandscapingWorksPanel::showStepper(const Stepper &stepper, const QString &title, int n)
{
    stepper.text->setText(title + QStringLiteral(": ") + QString::number(n));
    stepper.minus->setEnabled(n > 0);
    stepper.plus->setEnabled(n < landscapingStepperMax);
}

// m_value is left as it was: the callback gets a changed copy and the owner decides what becomes
// of it. An empty callback makes the controls report nothing.
void LandscapingWorksPanel::report(const LandscapingChoiceChange &change)
{
    if (m_onChanged)
        m_onChanged(m_value.copyWith(change));
}

// Takes over the choice as the new base for later reports and shows it. The covered area is only
// displayed in the title and not kept.
void LandscapingWorksPanel::setValue(const LandscapingChoice &value, double coverAreaM2)
{
    m_value = value;
    m_title->setText(landscapingAreaTitle(coverAreaM2));
    // The blocker keeps the combo's index signals from going out while the selection follows the
    // given value.
    const auto select = [](QComboBox *combo, int index) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(index);
    };
    select(m_foundation, int(value.foundation));
    select(m_border, int(value.border));
    select(m_base, int(value.base));
    select(m_cover, int(value.cover));
    m_beams.row->setVisible(value.foundation == LsFoundation::beams);
    showStepper(m_beams, QStringLiteral("Балок"), value.beams);
    showStepper(m_benches, QStringLiteral("Скамейка"), value.benches);
    showStepper(m_tables, QStringLiteral("Стол"), value.tables);
    m_screedRow->setVisible(value.base == LsBase::screed);
    // A thickness outside the range only moves the slider to its end: 2 cm shows as 3, while
    // m_value keeps the 2 it was given.
    m_screed->setValue(std::clamp(value.screedCm, 3.0, 12.0));
}

// ---- Manual lines ----

LandscapingSectionView::LandscapingSectionView(ConfiguratorModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("landscaping-section"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_empty = new TintedNotice(QStringLiteral("warning_amber"),
        QStringLiteral("Добавьте элементы благоустройства"), 0.12, this);
    m_empty->setObjectName(QStringLiteral("ls-lines-empty"));
    column->addWidget(m_empty);
    column->addSpacing(8);

    // The rows get a box of their own, so that makeRow can append to it and still stay above the
    // button and the note.
    m_rowsBox = new QWidget(this);
    auto *rows = new QVBoxLayout(m_rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    column->addWidget(m_rowsBox);

    m_add = iconTextButton(QStringLiteral("Добавить услугу"), QStringLiteral("add"),
        QStringLiteral("ls-add"), QStringLiteral("text"), this);
    connect(m_add, &QPushButton::clicked, this,
        [this] { launchDetached(addLandscaping(), QStringLiteral("add a landscaping service")); });
    column->addWidget(m_add, 0, Qt::AlignLeft);
    auto *note = new ThemedLabel(QStringLiteral("Детальный калькулятор благоустройства — обсудим отдельно."),
        &ColorScheme::onSurfaceVariant, 12, this);
    note->setWordWrap(true);
    column->addWidget(note);
    // Shows the lines the model already has when the view is created.
    refresh();
}

// Creates the widgets for the line at this position; refresh fills in the texts. The handlers keep
// the position and not the line, which works because refresh never reorders rows: row 1 acts on
// whatever line is at index 1 when pressed.
LandscapingSectionView::LineRow LandscapingSectionView::makeRow(int index)
{
    LineRow line;
    line.row = new QWidget(m_rowsBox);
    line.row->setObjectName(QStringLiteral("ls-line-%1").arg(index));
    auto *row = new QHBoxLayout(line.row);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    row->addWidget(new MutedIcon(QStringLiteral("foundation"), 20, line.row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    // This label is kept as a ThemedLabel pointer in LineRow, and refresh casts it back to
    // ElidedLabel. Another label type here would break that cast.
    auto *title = new ElidedLabel(&ColorScheme::onSurface, 14, line.row);
    title->setObjectName(QStringLiteral("ls-line-title"));
    line.title = title;
    line.subtitle = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, line.row);
    line.subtitle->setObjectName(QStringLiteral("ls-line-subtitle"));
    texts->addWidget(line.title);
    texts->addWidget(line.subtitle);
    row->addLayout(texts, 1);
    auto *minus = compactIconButton(QStringLiteral("remove"), QStringLiteral("Меньше"),
        QStringLiteral("ls-line-minus"), line.row);
    line.total = new ThemedLabel(QString(), &ColorScheme::onSurface, 13, line.row, QFont::DemiBold);
    line.total->setObjectName(QStringLiteral("ls-line-total"));
    auto *plus = compactIconButton(QStringLiteral("add"), QStringLiteral("Больше"),
        QStringLiteral("ls-line-plus"), line.row);
    auto *remove = compactIconButton(QStringLiteral("close"), QStringLiteral("Убрать"),
        QStringLiteral("ls-line-remove"), line.row);
    row->addWidget(minus);
    row->addWidget(line.total);
    row->addWidget(plus);
    row->addWidget(remove);
    connect(minus, &QToolButton::clicked, this,
        [this, index] { m_model.update([index](ConfiguratorState &s) { landscapeLineMinus(s, index); }); });
    connect(plus, &QToolButton::clicked, this,
        [this, index] { m_model.update([index](ConfiguratorState &s) { landscapeLinePlus(s, index); }); });
    connect(remove, &QToolButton::clicked, this,
        [this, index] { m_model.update([index](ConfiguratorState &s) { removeLandscapeLine(s, index); }); });
    m_rowsBox->layout()->addWidget(line.row);
    return line;
}

// Matches the number of rows to the number of lines, then rewrites the texts. When the first of
// three lines is removed, the last row goes and the other two take over the texts of the lines
// that moved up.
void LandscapingSectionView::refresh()
{
    const ConfiguratorState &s = m_model.state();
    const QList<LandscapeLine> &lines = s.landscape.landscapeLines;
    m_empty->setVisible(lines.isEmpty());
    // Rows are kept by position and only their texts change, so a press keeps its focus.
    while (m_rows.size() > lines.size()) {
        // This can run while a click from a button in that very row is still being handled, so the
        // row is hidden at once and deleted later from the event loop.
        LineRow gone = m_rows.takeLast();
        gone.row->hide();
        gone.row->deleteLater();
    }
    // The current size is the position of the next row, which keeps each handler's index equal to
    // the row's place in m_rows.
    while (m_rows.size() < lines.size())
        m_rows.append(makeRow(int(m_rows.size())));
    for (int i = 0; i < lines.size(); ++i) {
        static_cast<ElidedLabel *>(m_rows[i].title)->setFullText(lines[i].item.name);
        m_rows[i].subtitle->setText(landscapeLineSubtitle(s, i));
        m_rows[i].total->setText(money(lines[i].total()));
    }
}

QString LandscapingSectionView::noPriceText()
{
    return QStringLiteral("У услуги нет цены в каталоге — задайте цену или выберите другую");
}

QCoro::Task<void> LandscapingSectionView::addLandscaping()
{
    // The view can be destroyed while the picker is open, so it is watched through a guarded
    // pointer and checked before any member is used again.
    QPointer<LandscapingSectionView> self(this);
    ProviderContainer &container = m_model.container();
    const std::optional<CatalogItem> item
        = co_await CatalogPickerSheet::pick(this, container, landscapingServicePickerSettings());
    // Without an item the picker was left without a choice, and there is nothing to add or to say.
    if (!self || !item)
        co_return;
    if (canAddLandscapeLine(*item)) {
        m_model.update([&item](ConfiguratorState &s) { addLandscapeLine(s, *item); });
        co_return;
    }
    // The notice is skipped when the section is not on view at the moment the picker returns.
    if (isVisible())
        SnackBar::show(window(), noPriceText(), *container.read(clockProvider));
}

} // namespace lapidor
