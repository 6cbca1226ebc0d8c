/*
 * Keeps a list of key and value rows and turns them into one JSON object when they change.
 * Keystrokes go through scheduleReport and its timer, while settled changes call report directly;
 * report then reads the rows afresh, updates the duplicate marks and emits the map. Filling the
 * editor and adding an empty row emit nothing. The rows are children of the editor, and their
 * signals are cut before a row or the editor goes away, since a late loss of focus could start
 * another report.
 */
#include "features/catalog/presentation/attributes_editor.h"

#include "core/async/clock.h"
#include "core/state/providers.h"
#include "core/theme/material_icons.h"
#include "features/catalog/presentation/attribute_row.h"
#include "features/catalog/presentation/form_editor_parts.h"

#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace lapidor {

struct AttributesEditor::Private
{
    std::shared_ptr<Clock> clock;
    QList<AttributeRow *> rows;
    // The keys marked by the last report, kept so that rows are marked again only when the set
    // changes.
    QSet<QString> duplicates;
    TimerHandle reportTimer;
    QVBoxLayout *rowLayout = nullptr;
};

AttributesEditor::AttributesEditor(Json attributes, QWidget *parent)
    : QWidget(parent), d(std::make_unique<Private>())
{
    d->clock = Clock::system();
    QVBoxLayout *layout = editorColumn(this, QStringLiteral("Характеристики"), QFont::DemiBold);
    d->rowLayout = new QVBoxLayout;
    d->rowLayout->setContentsMargins(0, 0, 0, 0);
    d->rowLayout->setSpacing(4);
    layout->addLayout(d->rowLayout);

    auto *add = new QPushButton(materialIcon(QStringLiteral("add"), 18), QStringLiteral("Добавить параметр"), this);
    add->setObjectName(QStringLiteral("attribute-add"));
    add->setProperty("variant", QStringLiteral("text"));
    add->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(add, &QPushButton::clicked, this, &AttributesEditor::addRow);
    layout->addWidget(add, 0, Qt::AlignLeft);

    seed(attributes);
}

AttributesEditor::AttributesEditor(ProviderContainer &container, Json attributes, QWidget *parent)
    : AttributesEditor(std::move(attributes), parent)
{
    // Replacing the clock here is in time: seeding starts no timer, so none waits on the system
    // clock.
    d->clock = container.read(clockProvider);
}

AttributesEditor::~AttributesEditor()
{
    // A report still waiting is dropped with the editor.
    d->reportTimer.cancel();
    // The base class destroys the rows after d is gone. A key field losing focus at that point
    // would emit committed and run report without its state.
    for (AttributeRow *row : std::as_const(d->rows))
        row->disconnect(this);
}

void AttributesEditor::setAttributes(const Json &attributes)
{
    // A row added by hand counts too, so attributes arriving late do not mix with what the user
    // has begun.
    if (d->rows.isEmpty())
        seed(attributes);
}

QList<AttributeRow *> AttributesEditor::rows() const
{
    return d->rows;
}

void AttributesEditor::seed(const Json &attributes)
{
    // Anything but an object, such as null, gives no rows.
    if (!attributes.is_object())
        return;
    for (const auto &[key, value] : attributes.items())
        appendRow(new AttributeRow(QString::fromStdString(key), value, this));
}

void AttributesEditor::addRow()
{
    appendRow(new AttributeRow(QString(), std::nullopt, this));
}

void AttributesEditor::appendRow(AttributeRow *row)
{
    d->rows.append(row);
    d->rowLayout->addWidget(row);
    row->show(); // at once, not on the next turn of the event loop: its key field may get the focus now
    // The row's own object says which row it is, so removing one leaves the others alone.
    connect(row, &AttributeRow::edited, this, &AttributesEditor::scheduleReport);
    connect(row, &AttributeRow::committed, this, &AttributesEditor::report);
    connect(row, &AttributeRow::removeRequested, this, [this, row] { removeRow(row); });
    row->setDuplicate(d->duplicates.contains(row->key()));
}

void AttributesEditor::removeRow(AttributeRow *row)
{
    if (!d->rows.removeOne(row))
        return;
    // Cut before hide(): hiding a row whose key field has the focus makes it emit committed, which
    // would add a second report.
    row->disconnect(this);
    d->rowLayout->removeWidget(row);
    // Its button is still delivering the click.
    row->hide();
    row->deleteLater();
    report();
}

void AttributesEditor::scheduleReport()
{
    // The callback holds a QPointer, not this, so it does nothing if it runs after the editor is
    // destroyed.
    QPointer<AttributesEditor> self(this);
    d->reportTimer = d->clock->singleShot(reportDelay, [self] {
        if (self)
            self->report();
    });
}

void AttributesEditor::report()
{
    // Enter pressed within the delay after a keystroke would otherwise report twice, now and when
    // the timer fires.
    d->reportTimer.cancel();
    Json result = Json::object();
    QHash<QString, int> counts;
    for (AttributeRow *row : std::as_const(d->rows)) {
        const QString key = row->key();
        // Skipped before counting, so two new rows with empty keys are not duplicates.
        if (key.isEmpty())
            continue;
        ++counts[key];
        // For a repeated key the later row wins: "Цвет" as red and then as blue reports blue, and
        // both rows are marked.
        result[key.toStdString()] = row->value();
    }
    QSet<QString> duplicates;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > 1)
            duplicates.insert(it.key());
    }
    if (duplicates != d->duplicates) {
        d->duplicates = duplicates;
        for (AttributeRow *row : std::as_const(d->rows))
            row->setDuplicate(duplicates.contains(row->key()));
    }
    Q_EMIT attributesChanged(result);
}

} // namespace lapidor
