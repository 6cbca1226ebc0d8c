#pragma once

#include "core/widgets/bottom_sheet.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace lapidor {

class ThemedLabel;

// Opens the body in a bottom sheet over the anchor's window; the body's closeRequested ends
// it. A height share above 0 makes the body at least that part of the window high.
BottomSheet *openCatalogSheet(QWidget *anchor, QWidget *body, double heightShare = 0);

template <class Body> BottomSheet *openCatalogSheet(QWidget *anchor, Body *body, double heightShare = 0)
{
    BottomSheet *sheet = openCatalogSheet(anchor, static_cast<QWidget *>(body), heightShare);
    QObject::connect(body, &Body::closeRequested, sheet, &BottomSheet::close);
    return sheet;
}

// The top of a catalogue sheet under the sheet's drag handle: the bold title with room for an
// action at the right (the returned row; the title is its first item).
QHBoxLayout *addSheetHeader(QVBoxLayout *column, const QString &title, QWidget *parent);

// The header's text button "Сбросить" (object name <prefix>-reset) and the filled button at
// the column's end that applies the choice (<prefix>-apply, its text set by the sheet).
QPushButton *addSheetReset(QHBoxLayout *header, const QString &prefix, QWidget *parent);
QPushButton *addSheetApply(QVBoxLayout *column, const QString &prefix, QWidget *parent);

// For a sheet that picks several values: reset shows while any is picked, and apply reads
// "Показать все" or "Применить (n)".
void showPickedCount(QPushButton *reset, QPushButton *apply, qsizetype picked);
// Picks the value, or unpicks it when it was picked; the order of picking is kept.
void togglePicked(QStringList &picked, const QString &value);

// A selectable row of a sheet: a leading icon or colour swatch, the text and, while checked, a
// check mark; checked rows draw their text semi-bold and their icon and text in the primary
// colour. Checkable; toggles with a click or Space.
class SheetOptionRow : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SheetOptionRow(const QString &text, QWidget *parent = nullptr);

    void setIconName(const QString &materialName);
    // A 40 px circle of this colour instead of an icon; its border is 3 px of the primary
    // colour while checked, else 1 px light grey.
    void setSwatch(const QColor &colour);
    QColor swatch() const { return m_swatch; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QColor m_swatch;
};

} // namespace lapidor
