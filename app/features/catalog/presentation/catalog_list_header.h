#pragma once

#include "features/catalog/domain/catalog_filters.h"
#include "features/catalog/domain/catalog_view_mode.h"

#include <QList>
#include <QWidget>

class QLabel;
class QToolButton;

namespace lapidor {

class Chip;
class FlowLayout;

// The head of the item list: the active extended filters as removable chips (with "Сбросить
// все" from two chips on), then "Найдено: ≈N" and the grid and list switches.
class CatalogListHeader : public QWidget
{
    Q_OBJECT

public:
    // One removable chip: its text and the filters without it.
    struct FilterChip
    {
        QString text;
        CatalogFilters without;
    };
    // The chips of the filters, in the order they are shown.
    static QList<FilterChip> filterChips(const CatalogFilters &filters);
    // The filters with every extended filter cleared and the sort order back to popular;
    // search and groups stay.
    static CatalogFilters resetExtended(const CatalogFilters &filters);
    // "1500 – 3000 BYN", "до 3000 BYN", "от 1500 BYN"; bounds cut to whole numbers.
    static QString priceChipText(std::optional<double> min, std::optional<double> max);

    explicit CatalogListHeader(QWidget *parent = nullptr);

    void setFilters(const CatalogFilters &filters);
    void setTotal(qint64 total);
    void setViewMode(CatalogViewMode mode);

    QList<Chip *> chips() const { return m_chips; }
    QString countText() const;
    QToolButton *gridButton() const { return m_grid; }
    QToolButton *listButton() const { return m_list; }

Q_SIGNALS:
    void filtersChosen(const lapidor::CatalogFilters &filters);
    void viewModeChosen(lapidor::CatalogViewMode mode);

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintSwitches();

    QWidget *m_chipArea;
    FlowLayout *m_flow;
    QList<Chip *> m_chips;
    QLabel *m_count;
    QToolButton *m_grid;
    QToolButton *m_list;
    CatalogViewMode m_mode = CatalogViewMode::grid;
    std::optional<CatalogFilters> m_filters;
};

} // namespace lapidor
