#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;

namespace lapidor {

class AppRouter;
class Badge;
class Clock;
class HomeAccountBar;
class HomeTile;
class ProviderContainer;
class S;
struct AuthState;

// The launcher of the application at /home: the product name, the account bar and the quick
// actions above a grid of the 18 sections. While shown it keeps the realtime notification
// connection open and shows the number of unread notices on the bell.
class HomeScreen : public QWidget
{
    Q_OBJECT

public:
    // The pages the quick actions open on top of the current one.
    enum class Page { Notifications, Conversations, MorningSummary, Shift };
    Q_ENUM(Page)

    HomeScreen(ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
    ~HomeScreen() override;

    int columns() const;
    const std::vector<HomeTile *> &tiles() const { return m_tiles; }
    HomeAccountBar *accountBar() const { return m_accountBar; }

    // 4 × the size of a 14-point font at the current text scale, + 16, within 72 to 200.
    static int accountBarHeight(qreal textScale);

Q_SIGNALS:
    // A quick action asks for its page; whoever holds the navigator pushes it.
    void pageRequested(HomeScreen::Page page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildAppBar();
    void buildGrid();
    void applyTexts(const S &texts);
    void applySession(const AuthState &state);
    void showUnread();
    void layoutGrid();

    ProviderContainer &m_container;
    AppRouter &m_router;
    std::shared_ptr<Clock> m_clock;
    const S *m_texts = nullptr;

    QWidget *m_appBar = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_notifications = nullptr;
    Badge *m_badge = nullptr;
    std::shared_ptr<std::optional<int>> m_lastUnread;
    bool m_unreadFailed = false;
    bool m_offline = false;
    QToolButton *m_conversations = nullptr;
    QToolButton *m_morningSummary = nullptr;
    QToolButton *m_shift = nullptr;
    QWidget *m_accountSlot = nullptr;
    HomeAccountBar *m_accountBar = nullptr;
    // The account bar's key: a new bar for another organisation or user.
    std::optional<std::pair<std::optional<QString>, std::optional<QString>>> m_accountKey;
    std::optional<QString> m_email;
    QString m_fullName;
    std::optional<QString> m_role;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_grid = nullptr;
    std::vector<HomeTile *> m_tiles;
    int m_columns = 2;
};

} // namespace lapidor
