#pragma once

#include "features/inventory/domain/stock_item.h"
#include "features/production/domain/material_norm.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QPushButton;
class QToolButton;

namespace lapidor {

class FormTextField;
class ThemedLabel;

// One material of the norms editor: its name, the quantity per unit of the item ("На ед.",
// the material's unit as suffix) and the waste allowance ("Потери", in percent), and a button
// that removes it. The quantity shows "Больше нуля" whenever it does not read as a number above
// 0, the waste "Не меньше 0" only when it reads as a number below 0.
//
// Object names: "norm-row", "norm-row-name", "norm-qty" and "norm-waste" (the line edits; their
// messages "norm-qty-error", "norm-waste-error"), "norm-remove".
class NormRow : public QWidget
{
    Q_OBJECT

public:
    // A row of a material with empty fields.
    NormRow(QString materialId, std::optional<QString> materialName, std::optional<QString> uom,
        QWidget *parent = nullptr);
    // A row of an existing norm: its quantity, and its waste when above 0, written by fmt.
    static NormRow *fromNorm(const MaterialNorm &norm, QWidget *parent = nullptr);

    // The norm the row stands for: unreadable or empty numbers count as 0, so the norm may be
    // invalid.
    MaterialNorm toNorm() const;

    QString materialId() const { return m_materialId; }
    FormTextField *qtyField() const { return m_qty; }
    FormTextField *wasteField() const { return m_waste; }
    QToolButton *removeButton() const { return m_remove; }

    // A whole number without decimals (2.0 → "2"), any other value in its shortest form that
    // reads back (2.5 → "2.5", 0.1 → "0.1").
    static QString fmt(double value);
    // Trimmed, "," read as "."; an empty text, one that is no finite decimal number ("inf",
    // "nan", hex) gives none.
    static std::optional<double> parseNormNumber(const QString &text);

Q_SIGNALS:
    void edited();
    void removeRequested();

private:
    QString m_materialId;
    std::optional<QString> m_materialName;
    std::optional<QString> m_uom;
    FormTextField *m_qty;
    FormTextField *m_waste;
    QToolButton *m_remove;
};

// The item form's "Нормы расхода материалов": which stock materials one unit of the item uses
// and how much, one row per material, and "Добавить материал", which asks pickMaterial for a
// material not yet in the rows. After each edit and removal it reports the rows' valid norms
// in row order; adding a row reports nothing (it has no quantity yet).
//
// Object names: "material-norms" (set by the owner), "norms-title", "norms-hint", "norms-add".
class MaterialNormsEditor : public QWidget
{
    Q_OBJECT

public:
    // Resolves to the chosen material, or none when the user chose none; host shows the dialog.
    using MaterialPicker = std::function<QCoro::Task<std::optional<StockItem>>(
        QWidget *host, QSet<QString> excludedMaterialIds)>;

    MaterialNormsEditor(
        QList<MaterialNorm> norms, MaterialPicker pickMaterial, QWidget *parent = nullptr);
    ~MaterialNormsEditor() override;

    // New norms from the form: taken only while the editor has no rows and they are not empty
    // (the edited item arriving after the editor was made); otherwise the rows stay.
    void setNorms(const QList<MaterialNorm> &norms);

    QList<NormRow *> rows() const { return m_rows; }
    // The valid norms of the rows, in row order.
    QList<MaterialNorm> validNorms() const;
    // "Добавить материал": waits for the picker and appends the chosen material's row.
    QCoro::Task<void> addMaterial();

Q_SIGNALS:
    void normsChanged(QList<lapidor::MaterialNorm> norms);

private:
    void seed(const QList<MaterialNorm> &norms);
    void appendRow(NormRow *row);
    void removeRow(NormRow *row);
    void showHint();
    void report();

    MaterialPicker m_pick;
    QList<NormRow *> m_rows;
    ThemedLabel *m_hint;
    QWidget *m_rowBox;
    QPushButton *m_add;
};

} // namespace lapidor
