#pragma once

#include <QString>
#include <QWidget>

namespace lapidor {

// A Material icon painted in the theme's muted colour of the moment.
class MutedIcon : public QWidget
{
    Q_OBJECT

public:
    MutedIcon(const QString &name, int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_size;
};

} // namespace lapidor
