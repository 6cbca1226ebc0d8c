#pragma once

#include <QWidget>

namespace lapidor {

// A circle in the primary container colour with a person in it; clicks pass through it.
class PersonAvatar : public QWidget
{
public:
    PersonAvatar(int size, int iconSize, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_iconSize;
};

} // namespace lapidor
