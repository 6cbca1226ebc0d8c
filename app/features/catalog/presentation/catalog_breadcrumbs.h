#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>

#include <functional>

class QHBoxLayout;

namespace lapidor {

// One crumb: tappable when it has an action, else the current place.
struct CatalogCrumb
{
    QString text;
    std::function<void()> onTap;
};

// The catalogue screen's breadcrumbs: a row that scrolls sideways, crumbs separated by a grey
// chevron. A tappable crumb is a medium-weight text button in the primary colour; the current
// one semi-bold in dark grey.
//
// Object names: "catalog-breadcrumbs"; each crumb "catalog-crumb" (a QPushButton when tappable,
// else a label).
class CatalogBreadcrumbs : public QScrollArea
{
    Q_OBJECT

public:
    explicit CatalogBreadcrumbs(QWidget *parent = nullptr);

    void setCrumbs(const QList<CatalogCrumb> &crumbs);
    QStringList texts() const { return m_texts; }

private:
    QWidget *m_row = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QStringList m_texts;
};

} // namespace lapidor
