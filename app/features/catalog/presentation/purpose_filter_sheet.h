#pragma once

#include <QStringList>
#include <QWidget>

class QPushButton;

namespace lapidor {

class BottomSheet;
class ProviderContainer;

// Picks the purposes the catalogue shows, as four cards two to a row. The choice starts from
// the filters when the sheet opens; applying writes it in the order chosen and asks to close.
//
// Object names: "purpose-reset", "purpose-apply", "purpose-<text>" for the cards.
class PurposeFilterSheet : public QWidget
{
    Q_OBJECT

public:
    explicit PurposeFilterSheet(ProviderContainer &container, QWidget *parent = nullptr);

    // Opens the sheet in a bottom sheet over the anchor's window; it closes itself.
    static BottomSheet *open(QWidget *anchor, ProviderContainer &container);

    QStringList selected() const { return m_selected; }

Q_SIGNALS:
    void closeRequested();

private:
    void refresh();
    void apply();

    ProviderContainer &m_container;
    QStringList m_selected;
    QPushButton *m_reset = nullptr;
    QPushButton *m_apply = nullptr;
};

} // namespace lapidor
