#pragma once

#include "core/utils/json.h"
#include "features/configurator/domain/stela_contours.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;

namespace lapidor {

class BottomSheet;
class ThemedLabel;

// One form of the catalogue: its outline in a square box with a light border. Enter or a click
// picks it; the arrow keys move through the grid.
class FormCatalogCell : public QAbstractButton
{
    Q_OBJECT

public:
    FormCatalogCell(const StelaFormChoice &form, QWidget *parent = nullptr);

    const Json &entry() const { return m_entry; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The arrow keys: a step through the grid (±1 sideways, ± a row up and down).
    void stepRequested(int step);
    void focused();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    Json m_entry;
};

// The body of the sheet "Каталог форм стелы": its title and a scrolling grid of six square
// cells a row, one per form. Picking a cell emits picked.
//
// Object names: "form-catalog-title", "form-catalog-grid" (the scroll area), the cells
// "form-" + the form's name.
class FormCatalogSheet : public QWidget
{
    Q_OBJECT

public:
    static constexpr int columns = 6;
    static constexpr int gap = 8;
    static constexpr int padding = 12;

    explicit FormCatalogSheet(const QList<StelaFormChoice> &forms, QWidget *parent = nullptr);

    QList<FormCatalogCell *> cells() const { return m_cells; }
    ThemedLabel *title() const { return m_title; }

    // Opens the sheet over the anchor's window; a pick emits picked and closes it.
    static BottomSheet *open(QWidget *anchor, const QList<StelaFormChoice> &forms);
    // Opens the sheet over the anchor's window and waits: the entry picked, or none when the
    // sheet was dismissed.
    static QCoro::Task<std::optional<Json>> pick(QWidget *anchor, QList<StelaFormChoice> forms);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void picked(const lapidor::Json &entry);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int titleHeight(int width) const;
    int gridHeight(int width) const;
    void step(FormCatalogCell *from, int by);

    ThemedLabel *m_title;
    QScrollArea *m_scroll;
    QWidget *m_grid;
    QList<FormCatalogCell *> m_cells;
};

} // namespace lapidor
