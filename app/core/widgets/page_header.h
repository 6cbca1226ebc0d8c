#pragma once

#include <QWidget>

class QHBoxLayout;
class QToolButton;

namespace lapidor {

class ElidedLabel;

// The bar at the top of a page: an optional back arrow (accessible name "Назад"), the title
// in 22 px, and room for actions at the end. 64 px high.
class PageHeader : public QWidget
{
    Q_OBJECT

public:
    explicit PageHeader(const QString &title, bool withBack = false, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    QToolButton *backButton() const { return m_back; }
    // Adds a widget (an icon button, a chip) at the end of the bar.
    void addAction(QWidget *action);

Q_SIGNALS:
    void backRequested();

private:
    QToolButton *m_back = nullptr;
    ElidedLabel *m_title;
    QHBoxLayout *m_layout;
};

} // namespace lapidor
