#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace lapidor {

// A small sample block of a granite: three faces of a cube (front, top, right) cut from the
// granite's texture and shaded. The cube is drawn off the UI thread, from the texture decoded at
// the size it is shown (one picture pixel per device pixel), and kept in a cache of the last 24
// shared by all cubes, so that painting it, and building the granite selector again, costs one
// picture's copy. Until its picture arrives, or when the texture cannot be read, a cube shows
// three flat greys.
class GraniteCube : public QWidget
{
    Q_OBJECT

public:
    // Drawn cubes kept for all cubes, the least recently used going first.
    static constexpr int cacheLimit = 24;

    // asset: the picture's path under the data folder ("assets/web3d/tex/granite/gabbro.jpg")
    // or an absolute one; size: the cube's edge in logical pixels.
    GraniteCube(const QString &asset, qreal size, QWidget *parent = nullptr);
    ~GraniteCube() override;

    // Another picture; the same one changes nothing.
    void setAsset(const QString &asset);
    QString asset() const { return m_asset; }
    qreal cubeSize() const { return m_size; }
    // A texture is painted (not the flat greys).
    bool hasPicture() const { return !m_image.isNull(); }

    // The edge in pixels a texture is decoded at for a cube of that size on a screen of that
    // pixel ratio: ratio × size × 1.6, rounded, at least 1.
    static int decodedEdge(qreal size, qreal pixelRatio);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ensureLoaded();
    void load();
    void detach();
    void showPicture(const QImage &image);
    QString keyFor(qreal pixelRatio) const;

    QString m_asset;
    qreal m_size;
    // The cube drawn with its texture; a copy shares the cache's pixels, so an eviction never
    // takes it away.
    QImage m_image;
    std::optional<qreal> m_pixelRatio;
    QString m_loadedKey; // asked for last, decoded or not
    QString m_waitingKey; // being decoded for this cube
};

} // namespace lapidor
