#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace lapidor {

class AppRouter;
class ProviderContainer;
class S;

// The one page-not-found screen: a location that matches no route, a route whose id is
// missing or malformed, or a route whose screen the application does not have.
class MissingRouteParamScreen : public QWidget
{
    Q_OBJECT

public:
    // detail: shown under the message when not empty (the location that matched nothing).
    MissingRouteParamScreen(ProviderContainer &container, AppRouter &router,
        const QString &detail = QString(), QWidget *parent = nullptr);

private:
    void applyTexts(const S &texts);

    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_home;
};

} // namespace lapidor
