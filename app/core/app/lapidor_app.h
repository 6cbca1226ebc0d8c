#pragma once

#include <QWidget>

namespace lapidor {

class ProviderContainer;

// The root component of a normal start: the router's pages, wrapped once in the update gate.
class LapidorApp : public QWidget
{
    Q_OBJECT
public:
    explicit LapidorApp(ProviderContainer &container, QWidget *parent = nullptr);
};

} // namespace lapidor
