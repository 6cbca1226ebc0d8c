#pragma once

#include <QAbstractButton>
#include <QString>

namespace lapidor {

// "21 товар", "3 товара", "12 товаров": the count with the Russian plural of "товар".
QString catalogItemCountText(qint64 count);

// A tile of the catalogue's category and subcategory grids: the picture over the upper part
// (the icon on the primary container colour when the picture cannot be loaded), then the title
// on one line and, when the count is above 0, the count of items. A click runs its action.
//
// Object name: "taxonomy-card".
class TaxonomyCard : public QAbstractButton
{
    Q_OBJECT

public:
    // picturePath: an absolute path of a packaged picture; iconName: a Material icon name.
    TaxonomyCard(const QString &title, const QString &iconName, qint64 count,
        const QString &picturePath, QWidget *parent = nullptr);

    QString title() const { return text(); }
    qint64 count() const { return m_count; }
    // The count line as shown; empty when the count is 0 or less.
    QString countText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconName;
    qint64 m_count;
    QString m_picturePath;
};

} // namespace lapidor
