#pragma once

#include "core/state/container.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>

class QVariantAnimation;

namespace lapidor {

class NetworkImageLoader;

// A picture from an address, on a light grey ground with rounded corners: a placeholder icon
// while there is none, while it loads and when it cannot be had (with a short text under the
// icon when there is room); the picture fades in over 200 ms when it comes from the network.
// It loads once it has a size, at that size in device pixels, and again when it grows.
class NetworkImageView : public QWidget
{
    Q_OBJECT

public:
    enum class Fit { Contain, Cover };
    enum class State { Empty, Loading, Loaded, Failed };
    Q_ENUM(State)

    explicit NetworkImageView(ProviderContainer &container, QWidget *parent = nullptr);
    ~NetworkImageView() override;

    void setFit(Fit fit);
    Fit fit() const { return m_fit; }
    // An empty address shows the "no picture" placeholder.
    void setSource(const QString &url);
    QString source() const { return m_source; }
    // Material icon names; errorText goes under the error icon.
    void setPlaceholders(const QString &emptyIcon, const QString &loadingIcon,
        const QString &errorIcon, const QString &errorText, int iconSize);
    void setCornerRadius(int radius);

    State state() const { return m_state; }
    // The picture shown, scaled; null unless loaded.
    QImage image() const { return m_image; }

    QSize sizeHint() const override { return { 160, 120 }; }

Q_SIGNALS:
    void stateChanged(lapidor::NetworkImageView::State state);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QPixmap placeholder() const;
    QSize targetSize() const;
    void request(bool quiet);
    void setState(State state);

    std::shared_ptr<NetworkImageLoader> m_loader;
    QString m_source;
    Fit m_fit = Fit::Cover;
    State m_state = State::Empty;
    QImage m_image;
    QSize m_requested; // the size of the load under way or done; invalid before the first
    int m_generation = 0;
    QString m_emptyIcon = QStringLiteral("image");
    QString m_loadingIcon = QStringLiteral("hourglass_empty");
    QString m_errorIcon = QStringLiteral("broken_image");
    QString m_errorText;
    int m_iconSize = 32;
    int m_radius = 0;
    qreal m_opacity = 1.0;
    QVariantAnimation *m_fade;
};

} // namespace lapidor
