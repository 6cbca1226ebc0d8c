#pragma once

// TEMPORARY stand-in until the network picture view lands on this branch: shows only its
// placeholders.

#include "core/state/container.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace lapidor {

class NetworkImageView : public QWidget
{
    Q_OBJECT

public:
    enum class Fit { Contain, Cover };
    enum class State { Empty, Loading, Loaded, Failed };
    Q_ENUM(State)

    explicit NetworkImageView(ProviderContainer &container, QWidget *parent = nullptr);
    ~NetworkImageView() override;

    void setFit(Fit fit) { m_fit = fit; }
    Fit fit() const { return m_fit; }
    void setSource(const QString &url);
    QString source() const { return m_source; }
    void setPlaceholders(const QString &emptyIcon, const QString &loadingIcon,
        const QString &errorIcon, const QString &errorText, int iconSize);
    void setCornerRadius(int radius) { m_radius = radius; update(); }

    State state() const { return m_state; }
    QImage image() const { return {}; }

    QSize sizeHint() const override { return { 160, 120 }; }

Q_SIGNALS:
    void stateChanged(lapidor::NetworkImageView::State state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_source;
    Fit m_fit = Fit::Cover;
    State m_state = State::Empty;
    QString m_emptyIcon = QStringLiteral("image");
    QString m_loadingIcon = QStringLiteral("hourglass_empty");
    QString m_errorIcon = QStringLiteral("broken_image");
    QString m_errorText;
    int m_iconSize = 32;
    int m_radius = 0;
};

} // namespace lapidor
