#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QVariantAnimation;

namespace lapidor {

class NetworkImageView;
class ProviderContainer;

// Pictures in a 250 px strip, one whole picture a page; the arrow keys, the wheel
// and a drag page through them. With two or more pictures, dots at the bottom and a counter
// ("2/5") in the top right corner tell where one is.
// The caller names it.
class ImagePager : public QWidget
{
    Q_OBJECT

public:
    static constexpr int stripHeight = 250;

    ImagePager(ProviderContainer &container, const QStringList &images,
        const QString &accessibleName, QWidget *parent = nullptr);

    int currentIndex() const { return m_index; }
    void setCurrentIndex(int index);
    int count() const { return int(m_pages.size()); }
    // Dots and counter are shown only with two or more pictures.
    bool showsMarks() const { return count() >= 2; }
    QString counterText() const;
    NetworkImageView *page(int index) const { return m_pages.value(index); }
    // Where the wide dot stands: the current index once its 200 ms move has ended.
    qreal dotPosition() const { return m_dotPosition; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QList<NetworkImageView *> m_pages;
    QWidget *m_marks;
    QVariantAnimation *m_dotMove;
    qreal m_dotPosition = 0;
    int m_index = 0;
    int m_pressX = -1;
};

// The grey block 200 px high, with a large icon, that stands in for pictures there are none of.
class NoImagesBlock : public QWidget
{
    Q_OBJECT

public:
    static constexpr int blockHeight = 200;

    NoImagesBlock(const QString &icon, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
};

} // namespace lapidor
