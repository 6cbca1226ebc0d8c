#pragma once

#include "features/catalog/domain/catalog_item.h"

#include <QList>
#include <QString>
#include <QWidget>

class QScrollArea;
class QToolButton;

namespace lapidor {

class ProviderContainer;

// One text cell of the comparison table: a label of the fixed column or an item's value.
// Its height follows its text at its width; a tinted cell marks a row whose values differ.
class ComparisonCell : public QWidget
{
    Q_OBJECT

public:
    enum class Look { Label, Name, Price, Value };

    ComparisonCell(const QString &text, Look look, int width, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    bool isTinted() const { return m_tinted; }
    void setTinted(bool tinted);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont textFont() const;
    int maxLines() const;

    QString m_text;
    Look m_look;
    bool m_tinted = false;
};

// The marked items side by side: a fixed column of labels at the left and, beside it, one
// column per item that scrolls sideways; the whole table scrolls up and down. Both sides give
// each row the height of its tallest cell, so labels stay level with their values.
class ComparisonTable : public QWidget
{
    Q_OBJECT

public:
    static constexpr int labelWidth = 140;
    static constexpr int columnWidth = 160;
    static constexpr int headerHeight = 170;

    ComparisonTable(ProviderContainer &container, const QList<CatalogItem> &items,
        QWidget *parent = nullptr);

    const QList<CatalogItem> &items() const { return m_items; }
    // The label of a row ("Название", "Цена", "Материал", ...) and its values in item order;
    // null and empty for a label the table does not have.
    ComparisonCell *labelCell(const QString &label) const;
    QList<ComparisonCell *> valueCells(const QString &label) const;
    QToolButton *removeButton(const QString &itemId) const;
    QWidget *labelColumn() const { return m_labelColumn; }
    QScrollArea *itemScroll() const { return m_itemScroll; }
    QScrollArea *verticalScroll() const { return m_verticalScroll; }

Q_SIGNALS:
    void removeRequested(const QString &itemId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row
    {
        ComparisonCell *label;
        QList<ComparisonCell *> values;
    };

    QWidget *buildHeader(ProviderContainer &container, const CatalogItem &item, QWidget *parent);
    void addRow(const QString &label, const QStringList &values, ComparisonCell::Look look,
        bool tinted, bool labelTinted);
    void fitItemScroll();

    QList<CatalogItem> m_items;
    QList<Row> m_rows;
    QScrollArea *m_verticalScroll;
    QWidget *m_labelColumn;
    QScrollArea *m_itemScroll;
    QWidget *m_itemArea;
};

} // namespace lapidor
