#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace lapidor {

class ProviderContainer;
struct CatalogFilters;

// A chip of the filter bar: an optional icon, the label, a count in a small primary badge and
// a drop-down arrow. Highlighted, it has the selected look and draws its icons in the primary
// colour (no check mark). The action chip ("Ещё") shows its count as a badge on its icon.
class FilterBarChip : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Kind { Filter, Action };

    FilterBarChip(const QString &text, Kind kind, QWidget *parent = nullptr);

    void setIconName(const QString &materialName);
    // 0 shows no count.
    void setCount(int count);
    int count() const { return m_count; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    void setLabel(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    QString m_icon;
    int m_count = 0;
    bool m_highlighted = false;
};

// The row of filter chips above the catalogue list: granite, price, purpose, sort and "Ещё".
// It follows the catalogue filters and only reads them; a tap on a chip opens its sheet.
//
// Object names: "chip-granite", "chip-price", "chip-purpose", "chip-sort", "chip-more".
class FilterChipBar : public QWidget
{
    Q_OBJECT

public:
    enum class Sheet { granite, price, purpose, sort, all };
    Q_ENUM(Sheet)

    explicit FilterChipBar(ProviderContainer &container, QWidget *parent = nullptr);

    FilterBarChip *chip(Sheet sheet) const;

Q_SIGNALS:
    void sheetRequested(lapidor::FilterChipBar::Sheet sheet);

private:
    void showFilters(const CatalogFilters &filters);

    FilterBarChip *m_granite = nullptr;
    FilterBarChip *m_price = nullptr;
    FilterBarChip *m_purpose = nullptr;
    FilterBarChip *m_sort = nullptr;
    FilterBarChip *m_more = nullptr;
};

} // namespace lapidor
