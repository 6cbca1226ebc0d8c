#pragma once

#include "core/state/async_value.h"
#include "features/leads/data/lead_activity_feed.h"

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QStackedWidget;
class QToolButton;

namespace lapidor {

class ElidedLabel;
class LazyColumn;
class LeadActivityStore;
class ProviderContainer;
class ReloadFailureBanner;
class StateView;
class ThemedLabel;

// One row of the feed: an icon by its kind, the title, then the body, the time with author and
// lead, and the mark of a correction. Rows of notes and calls the user may touch carry a menu
// button; rows are not otherwise tappable.
//
// Object names: "lead-feed-item", its "lead-feed-item-title", "lead-feed-item-subtitle" and
// "lead-feed-item-menu".
class LeadFeedRow : public QWidget
{
    Q_OBJECT

public:
    LeadFeedRow(const FeedItem &item, bool withMenu, QWidget *parent = nullptr);

    const FeedItem &item() const { return m_item; }
    QString iconName() const { return m_icon; }
    QString title() const;
    QString subtitle() const;
    // Null on a row without a menu.
    QToolButton *menuButton() const { return m_menu; }

    // The lines under the title, joined with line breaks.
    static QString subtitleOf(const FeedItem &item);
    // The Material icon of a row of that kind.
    static QString iconOf(FeedKind kind);

Q_SIGNALS:
    void menuRequested();

private:
    FeedItem m_item;
    QString m_icon;
    ThemedLabel *m_title;
    ThemedLabel *m_subtitle;
    QToolButton *m_menu = nullptr;
};

// The feed of one lead, or read-only of all leads of a customer, latest first. An open lead's
// feed takes new notes and call outcomes ("Записать"); the head corrects and removes any note
// or call, the others correct their own. After each write the feed and the leads list are
// read again. A page without a route; Russian texts only.
//
// Object names: "lead-feed-screen", "lead-feed-back", "lead-feed-title", "lead-feed-state"
// (loading, failure, no lead), "lead-feed-list", "lead-feed-lock", "lead-feed-incomplete",
// "lead-feed-no-events", the rows (LeadFeedRow), "lead-feed-add"; the activity menu
// "lead-feed-activity" with "lead-feed-activity-edit" and "lead-feed-activity-remove".
class LeadFeedScreen : public QWidget
{
    Q_OBJECT

public:
    LeadFeedScreen(
        ProviderContainer &container, FeedScope scope, QString title, QWidget *parent = nullptr);
    ~LeadFeedScreen() override;

    const FeedScope &scope() const { return m_scope; }
    QString title() const { return m_titleText; }
    // Whether new entries may be recorded: one open lead.
    bool isWritable() const { return m_writable; }
    QPushButton *addButton() const { return m_add; }
    StateView *stateView() const { return m_state; }
    // The rows made so far, top to bottom.
    QList<LeadFeedRow *> rows() const;

    // The lock text of a lead in a closed stage, none for an open one.
    static std::optional<QString> lockText(LeadStage stage);

Q_SIGNALS:
    // The back button: whoever opened the page closes it.
    void backRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Shown
    {
        QList<Lead> leads;
        LeadFeed feed;
        QString me;
        bool head = false;
    };

    void render();
    void showList(const Shown &shown);
    QWidget *noticeRows(const std::optional<QString> &lock, bool incomplete, bool noEvents);
    void openActivityMenu(LeadFeedRow *row, bool canEdit, bool canRemove);
    void startWrite(QCoro::Task<void> task, QString what);

    QCoro::Task<void> addActivity(Lead lead);
    QCoro::Task<void> editActivity(Lead lead, LeadActivity activity);
    QCoro::Task<void> removeActivity(Lead lead, LeadActivity activity);
    // A dialog sent its change: the lists read again and the notice says so.
    void written(const QString &success);
    QCoro::Task<void> write(
        std::function<QCoro::Task<void>(std::shared_ptr<LeadActivityStore>)> run, QString success);

    ProviderContainer &m_container;
    FeedScope m_scope;
    QString m_titleText;
    AsyncValue<ActivityFeedValue> m_value;
    QString m_me;
    bool m_head = false;
    std::optional<Shown> m_shown;
    bool m_writable = false;

    ElidedLabel *m_title;
    QStackedWidget *m_body;
    StateView *m_state;
    ReloadFailureBanner *m_reloadFailed;
    LazyColumn *m_list;
    QPushButton *m_add;
};

} // namespace lapidor
