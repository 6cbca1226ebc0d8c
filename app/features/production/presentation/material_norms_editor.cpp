/*
 * Builds an editable list of material norms, one row of widgets per material, and reports the
 * valid ones as the user changes them. A row holds the material's identity, but its numbers live
 * only in the two text fields and are parsed again whenever a norm is asked for. A text change
 * makes the row validate the field and emit edited, upon which the editor gathers the valid norms
 * of its rows and emits normsChanged. Rows come from stored norms through seed or from the picker
 * through addMaterial; both paths end in appendRow, whose wiring removeRow and the destructor
 * undo.
 */
#include "features/production/presentation/material_norms_editor.h"

#include "core/async/detached.h"
#include "core/theme/material_icons.h"
#include "core/utils/numbers.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int normNameLines = 2;

// The material's name on at most two lines, the second cut with an ellipsis.
class NormNameLabel final : public ThemedLabel
{
public:
    NormNameLabel(const QString &text, QWidget *parent)
        : ThemedLabel(QString(), &ColorScheme::onSurface, 14, parent)
        , m_full(text)
    {
        // The two lines are broken here: wrapping again at another width would add lines.
        setToolTip(text);
        setAccessibleName(text);
        // The text's own width must not steer the layout, or a long name would squeeze the number
        // fields; the minimum below keeps some of it readable.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(80);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        ThemedLabel::resizeEvent(event);
        fit();
    }

private:
    void fit()
    {
        // The constructor calls fit before a layout has given the label its width, so a floor
        // keeps the line breaking from working with next to no room.
        const int room = std::max(40, width());
        const QString shown
            = elidedLines(m_full, font(), room, normNameLines).join(QLatin1Char('\n'));
        // Setting a text can change the size hint and bring another resize, which calls fit again;
        // skipping an equal text lets that settle.
        if (shown != text())
            setText(shown);
    }

    // Kept whole because text() may hold only the cut form; a wider label needs the full name to
    // show more of it.
    QString m_full;
};

FormTextField *normNumberField(
    const QString &key, const QString &label, const QString &suffix, QWidget *parent)
{
    auto *field = new FormTextField(key, QString(), parent);
    field->setLabel(label);
    field->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (!suffix.isEmpty())
        field->setSuffix(suffix);
    return field;
}

} // namespace

NormRow::NormRow(QString materialId, std::optional<QString> materialName,
    std::optional<QString> uom, QWidget *parent)
    : QWidget(parent)
    , m_materialId(std::move(materialId))
    , m_materialName(std::move(materialName))
    , m_uom(std::move(uom))
{
    setObjectName(QStringLiteral("norm-row"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);

    // A norm stored without a name is shown by its material id.
    auto *name = new NormNameLabel(m_materialName.value_or(m_materialId), this);
    name->setObjectName(QStringLiteral("norm-row-name"));
    // Level with the fields' text, below their labels.
    name->setContentsMargins(0, 22, 0, 0);
    // Stretch factors of 2, 1 and 1 give the name about twice the share of each number field; the
    // remove button's box has a stretch of 0.
    line->addWidget(name, 2, Qt::AlignTop);

    m_qty = normNumberField(
        QStringLiteral("norm-qty"), QStringLiteral("На ед."), m_uom.value_or(QString()), this);
    m_qty->setRule([](const QString &text) -> std::optional<QString> {
        const std::optional<double> value = parseNormNumber(text);
        if (value && *value > 0)
            return std::nullopt;
        return QStringLiteral("Больше нуля");
    });
    line->addWidget(m_qty, 1, Qt::AlignTop);

    m_waste = normNumberField(
        QStringLiteral("norm-waste"), QStringLiteral("Потери"), QStringLiteral("%"), this);
    // Unlike the quantity, an empty waste is accepted: it is optional, and toNorm turns it into 0.
    m_waste->setRule([](const QString &text) -> std::optional<QString> {
        const std::optional<double> value = parseNormNumber(text);
        if (value && *value < 0)
            return QStringLiteral("Не меньше 0");
        return std::nullopt;
    });
    line->addWidget(m_waste, 1, Qt::AlignTop);

    m_remove = iconButton(QStringLiteral("delete"), QStringLiteral("Убрать материал"),
        QStringLiteral("norm-remove"), this);
    // Level with the fields, below their labels.
    auto *removeBox = new QWidget(this);
    auto *removeColumn = new QVBoxLayout(removeBox);
    removeColumn->setContentsMargins(0, 18, 0, 0);
    removeColumn->addWidget(m_remove);
    line->addWidget(removeBox, 0, Qt::AlignTop);

    for (FormTextField *field : { m_qty, m_waste }) {
        // Every keystroke shows the message (an empty quantity too, at once).
        field->validate();
        // Validation comes before the signal, so the message already matches the text when
        // listeners run. textChanged also fires when code sets the text, not only on typing.
        connect(field->edit(), &QLineEdit::textChanged, this, [this, field] {
            field->validate();
            Q_EMIT edited();
        });
    }
    connect(m_remove, &QToolButton::clicked, this, &NormRow::removeRequested);
}

NormRow *NormRow::fromNorm(const MaterialNorm &norm, QWidget *parent)
{
    auto *row = new NormRow(norm.materialId, norm.materialName, norm.uom, parent);
    // Filling the fields is not an edit, so the row's textChanged handler must not run. That
    // handler is also what validates, hence the explicit validate calls after the texts are set.
    const QSignalBlocker qty(row->m_qty->edit());
    const QSignalBlocker waste(row->m_waste->edit());
    row->m_qty->setText(fmt(norm.qtyPerUnit));
    // A waste of 0 leaves the field empty, and toNorm reads the empty field back as 0.
    row->m_waste->setText(norm.wastePercent > 0 ? fmt(norm.wastePercent) : QString());
    row->m_qty->validate();
    row->m_waste->validate();
    return row;
}

MaterialNorm NormRow::toNorm() const
{
    MaterialNorm norm;
    norm.materialId = m_materialId;
    norm.materialName = m_materialName;
    norm.uom = m_uom;
    // A quantity of 0 makes the norm invalid, so validNorms leaves the row out. With "2,5" and an
    // empty waste the norm gets 2.5 and 0 and is kept.
    norm.qtyPerUnit = parseNormNumber(m_qty->text()).value_or(0.0);
    norm.wastePercent = parseNormNumber(m_waste->text()).value_or(0.0);
    return norm;
}

QString NormRow::fmt(double value)
{
    return formatCompactNumber(value);
}

std::optional<double> NormRow::parseNormNumber(const QString &text)
{
    QString prepared = text.trimmed();
    prepared.replace(QLatin1Char(','), QLatin1Char('.'));
    if (prepared.isEmpty())
        return std::nullopt;
    return parseFiniteDecimal(prepared);
}

MaterialNormsEditor::MaterialNormsEditor(
    QList<MaterialNorm> norms, MaterialPicker pickMaterial, QWidget *parent)
    : QWidget(parent)
    , m_pick(std::move(pickMaterial))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new ThemedLabel(QStringLiteral("Нормы расхода материалов"),
        &ColorScheme::onSurface, 16, this, QFont::DemiBold);
    title->setObjectName(QStringLiteral("norms-title"));
    column->addWidget(title);
    m_hint = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, this);
    m_hint->setObjectName(QStringLiteral("norms-hint"));
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);

    // Rows get a container of their own, so a row appended at its end still lands above the add
    // button.
    m_rowBox = new QWidget(this);
    auto *rows = new QVBoxLayout(m_rowBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    column->addWidget(m_rowBox);

    m_add = new QPushButton(
        materialIcon(QStringLiteral("add"), 18), QStringLiteral("Добавить материал"), this);
    m_add->setObjectName(QStringLiteral("norms-add"));
    m_add->setProperty("variant", QStringLiteral("text"));
    m_add->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    column->addWidget(m_add, 0, Qt::AlignLeft);
    connect(m_add, &QPushButton::clicked, this,
        [this] { launchDetached(addMaterial(), QStringLiteral("material norm add")); });

    // Seeding comes first because the hint depends on whether there are rows. It emits no
    // normsChanged.
    seed(norms);
    showHint();
}

MaterialNormsEditor::~MaterialNormsEditor()
{
    // The rows are child widgets, destroyed by the base class after this class's members are gone;
    // a signal they sent then would reach a half-destroyed editor.
    for (NormRow *row : std::as_const(m_rows))
        row->disconnect(this);
}

void MaterialNormsEditor::setNorms(const QList<MaterialNorm> &norms)
{
    if (!m_rows.isEmpty() || norms.isEmpty())
        return;
    seed(norms);
    showHint();
}

void MaterialNormsEditor::seed(const QList<MaterialNorm> &norms)
{
    for (const MaterialNorm &norm : norms)
        appendRow(NormRow::fromNorm(norm, m_rowBox));
}

QList<MaterialNorm> MaterialNormsEditor::validNorms() const
{
    QList<MaterialNorm> norms;
    // Positions in the result can differ from those of the rows: quantities "2", "" and "3" give
    // two norms, the second from the third row.
    for (const NormRow *row : m_rows) {
        const MaterialNorm norm = row->toNorm();
        if (norm.isValid())
            norms.append(norm);
    }
    return norms;
}

QCoro::Task<void> MaterialNormsEditor::addMaterial()
{
    // Calling an empty std::function would throw.
    if (!m_pick)
        co_return;
    // The editor may be destroyed while the picker is open, so after the wait this pointer is
    // tested before any member is touched.
    QPointer<MaterialNormsEditor> self(this);
    QSet<QString> taken;
    for (const NormRow *row : std::as_const(m_rows))
        taken.insert(row->materialId());
    const std::optional<StockItem> item = co_await m_pick(this, taken);
    if (!item || !self)
        co_return;
    appendRow(new NormRow(item->materialId, item->name, item->uom, m_rowBox));
    showHint();
}

void MaterialNormsEditor::appendRow(NormRow *row)
{
    m_rows.append(row);
    m_rowBox->layout()->addWidget(row);
    // A widget created under an already visible parent starts out hidden.
    row->show();
    // Both connections have the editor as receiver, the lambda through its context argument, so a
    // single row->disconnect(this) removes them.
    connect(row, &NormRow::edited, this, &MaterialNormsEditor::report);
    connect(row, &NormRow::removeRequested, this, [this, row] { removeRow(row); });
}

void MaterialNormsEditor::removeRow(NormRow *row)
{
    // Taking the row off the list first makes a repeated request for it harmless, and lets
    // showHint and report below see the list without it.
    if (!m_rows.removeOne(row))
        return;
    // The row lives on until the event loop deletes it; from here on it can no longer trigger a
    // report.
    row->disconnect(this);
    m_rowBox->layout()->removeWidget(row);
    // Its button is still delivering the click.
    row->hide();
    row->deleteLater();
    showHint();
    report();
}

void MaterialNormsEditor::showHint()
{
    // Only the presence of rows counts: a row without a valid quantity already switches the hint.
    m_hint->setText(m_rows.isEmpty()
            ? QStringLiteral(
                "Не заданы — при запуске заказа в производство потребность в материалах "
                "будет неизвестна, и резерв не проведётся.")
            : QStringLiteral("Расход на одну единицу позиции. Потери — рез, брак, припуск."));
}

void MaterialNormsEditor::report()
{
    // The whole list is sent each time, so a receiver can replace its copy without tracking single
    // changes.
    Q_EMIT normsChanged(validNorms());
}

} // namespace lapidor
