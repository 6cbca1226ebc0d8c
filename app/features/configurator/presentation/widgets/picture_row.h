#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QWidget>

class QPushButton;
class QToolButton;

namespace lapidor {

class PictureThumb;

// A picture the user picked for the monument: a small thumbnail with "Заменить" and a close
// button beside it, or, while there is none, one outlined button that asks for one. The owner
// picks and stores; the row only shows the bytes it is given.
class PictureRow : public QWidget
{
    Q_OBJECT

public:
    struct Texts
    {
        QString addText; // the button without a picture
        QString addIcon;
        QString accessibleName; // of the thumbnail
        QString removeTooltip; // of the close button
    };

    PictureRow(QSize thumbSize, Texts texts, QWidget *parent = nullptr);

    // Empty bytes show the add button; equal bytes change nothing.
    void setPicture(const QByteArray &bytes);
    bool hasPicture() const { return !m_bytes.isEmpty(); }

Q_SIGNALS:
    void pickRequested(); // the add button or "Заменить"
    void removeRequested(); // the close button

private:
    QByteArray m_bytes;
    QPushButton *m_add;
    QWidget *m_shown;
    PictureThumb *m_thumb;
    QPushButton *m_replace;
    QToolButton *m_remove;
};

} // namespace lapidor
