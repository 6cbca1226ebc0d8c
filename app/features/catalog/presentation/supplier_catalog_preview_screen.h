#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace lapidor {

class ProviderContainer;
class StateView;
class SupplierDrawingCard;
struct SupplierCatalogPreview;

// The reviewed supplier drawings shipped with the program, searchable by name, with the maker's
// card and the ways to the maker's arrangements and individual products. The package is read
// once, right after the page first shows; a package that cannot be read leaves the failure
// text until the page is opened again. Opened over another page; back closes it.
//
// Object names: "supplier-preview-state", "supplier-preview-count", "supplier-preview-search",
// "supplier-preview-configurations", "supplier-preview-products", "supplier-preview-no-match".
class SupplierCatalogPreviewScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SupplierCatalogPreviewScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~SupplierCatalogPreviewScreen() override;

    // The query in effect: the search text trimmed and lower-cased.
    QString query() const { return m_query; }

private:
    void readPackage();
    void buildList(const SupplierCatalogPreview &preview);
    void applyQuery(const QString &text);

    ProviderContainer &m_container;
    QStackedWidget *m_body;
    StateView *m_state;
    QList<SupplierDrawingCard *> m_cards;
    QList<QString> m_lowerNames; // of m_cards, in the same order
    QLabel *m_noMatch = nullptr;
    QString m_query;
};

} // namespace lapidor
