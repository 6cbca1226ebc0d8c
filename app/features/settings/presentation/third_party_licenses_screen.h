#pragma once

#include <QWidget>

class QBoxLayout;
class QListWidget;

namespace lapidor {

// The open-source components shipped with the application and their licence texts, read from
// "assets/licenses/". A page without a route. Object names: "third-party-list" (one row per
// component: its name, and its licence below), "third-party-text" (the chosen component's
// licence). On a wide window the list stands beside the text, on a narrow one above it.
class ThirdPartyLicensesScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ThirdPartyLicensesScreen(QWidget *parent = nullptr);

    bool isSideBySide() const;

Q_SIGNALS:
    void backRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QBoxLayout *m_panes = nullptr;
    QListWidget *m_list = nullptr;
};

} // namespace lapidor
