#pragma once

#include <QWidget>

namespace lapidor {

class ProviderContainer;

// "Воронка обращений": the organisation's recent leads as a list grouped by stage or as a
// board, a new lead handed out by the rotation, and a sheet per lead with everything that can
// be done with it. A page without a route, always opened without parameters.
class LeadsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit LeadsScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~LeadsScreen() override;

Q_SIGNALS:
    // The back button: whoever opened the page closes it.
    void backRequested();

private:
    ProviderContainer &m_container;
};

} // namespace lapidor
