#pragma once

#include "core/async/clock.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QStackedLayout;
class QToolButton;

namespace lapidor {

class NetworkImageView;
class ProviderContainer;

// The selected product's round picture (56 px). Each attempt loads the address as a new
// image ("#" and the attempt number keep a retry from joining the failed load) and gives it
// 10 seconds on the clock; a picture that fails or has not come by then turns into a grey
// placeholder with a broken-image mark that retries when pressed. Another address retries.
//
// Object names: "avatar-loading", "avatar-image", "avatar-retry".
class ProductAvatarImage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int size = 56;

    ProductAvatarImage(ProviderContainer &container, const QString &url, QWidget *parent = nullptr);
    ~ProductAvatarImage() override;

    void setUrl(const QString &url);
    QString url() const { return m_url; }
    void retry();

    bool timedOut() const { return m_timedOut; }
    bool failed() const { return m_failed; }
    int attempt() const { return m_attempt; }
    // What it shows: the loading box, the picture or the retry placeholder.
    QWidget *shownPart() const;

private:
    void startAttempt();
    void refresh();

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    QString m_url;
    TimerHandle m_timer;
    bool m_timedOut = false;
    bool m_failed = false;
    int m_attempt = 0;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QPointer<NetworkImageView> m_image;
    QToolButton *m_retry;
};

} // namespace lapidor
