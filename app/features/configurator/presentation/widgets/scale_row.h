#pragma once

#include <QWidget>

namespace lapidor {

class ThemedLabel;

// "Размер текста:", a minus, the size as a percentage and a plus; the owner adds the step
// (−0.1 or +0.1) and keeps the size within its bounds.
class ScaleRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr double step = 0.1;

    explicit ScaleRow(QWidget *parent = nullptr);

    void setScale(double scale);
    QString valueText() const;

Q_SIGNALS:
    void stepped(double step);

private:
    ThemedLabel *m_value;
};

} // namespace lapidor
