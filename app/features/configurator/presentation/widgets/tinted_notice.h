#pragma once

#include <QWidget>

namespace lapidor {

class ThemedLabel;

// A notice inside a section: a box tinted in the warning colour with a thin border of it, an
// 18 px icon and the text in small type of that colour. It carries no action.
class TintedNotice : public QWidget
{
    Q_OBJECT

public:
    // tint: the fill's opacity of the warning colour (0.10 for the works' notices, 0.12 for
    // the empty landscaping list).
    TintedNotice(const QString &icon, const QString &text, qreal tint, QWidget *parent = nullptr);

    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    qreal m_tint;
    ThemedLabel *m_text;
};

} // namespace lapidor
