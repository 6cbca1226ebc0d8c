#pragma once

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace lapidor {

// A picture clipped to a circle inside a ring: a gold gradient ring with a soft shadow when
// selected, a faint thin ring otherwise. Size, ring and colours move over 180 ms. A picture
// that cannot be loaded is replaced by a circle icon (filled when selected). The picture is
// decoded off the UI thread from the frame's creation on, only as large as the circle gets, and
// shared with every frame that shows the same file.
class NavArtFrame : public QWidget
{
    Q_OBJECT

public:
    // picturePath: an absolute file path; size: the circle's diameter when unselected and
    // when selected.
    NavArtFrame(const QString &picturePath, int size, int selectedSize, bool selected,
        QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool hasPicture() const { return !picture().isNull(); }
    // Whether a circle icon stands in for a missing picture (the default).
    void setPlaceholderShown(bool shown);
    // The circle's diameter now (between the two sizes while it moves).
    qreal currentSize() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap picture() const;
    // The largest circle in device pixels: the picture is decoded no larger.
    QSize pictureBox() const;

    QString m_picturePath;
    int m_size;
    int m_selectedSize;
    bool m_selected;
    bool m_placeholderShown = true;
    qreal m_progress; // 0 unselected, 1 selected
    QVariantAnimation *m_animation;
};

} // namespace lapidor
