#pragma once

#include <QString>
#include <QWidget>

#include <array>

class QFrame;
class QLabel;
class QStackedWidget;

namespace lapidor {

class AppRouter;
class NavDestination;
class PendingSyncChip;
class ProviderContainer;
class S;

// The frame around the pages of the router's shell: five sections in a permanent drawer
// (from 1024 px of width), a navigation rail (from 600 px) or a bottom bar, the page beside
// or above, and a chip with the number of offline changes waiting, which starts a full
// synchronisation when clicked and also says when the server cannot be reached.
class AdaptiveScaffold : public QWidget
{
    Q_OBJECT

public:
    enum class Layout { Drawer, Rail, BottomBar };
    static constexpr int drawerMinWidth = 1024;
    static constexpr int railMinWidth = 600;
    static constexpr int sectionCount = 5;

    struct Section
    {
        const char *route;
        const char *key; // the object names' suffix: "nav-drawer-" + key, ...
        // The bottom bar's icon. The icon font has filled glyphs only, so selection shows
        // through the indicator and colour rather than a filled twin.
        const char *icon;
        const char *picture; // under the data folder
    };
    static const std::array<Section, sectionCount> &sections();

    static Layout layoutFor(int width);
    // The first section whose route starts the location's text; Home when none does.
    static int sectionIndexFor(const QString &location);

    AdaptiveScaffold(ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
    ~AdaptiveScaffold() override;

    // The shell's own navigator: the router's view puts the section pages here.
    QStackedWidget *pages() const { return m_pages; }
    // The location of the page shown inside; selects its section.
    void setLocation(const QString &location);
    QString location() const { return m_location; }

    int currentIndex() const { return m_currentIndex; }
    Layout currentLayout() const { return m_layout; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildDrawer();
    void buildRail();
    void buildBottomBar();
    void applyTexts(const S &texts);
    void applyLayout(int width);
    void placeChip();
    void chooseSection(int index);

    ProviderContainer &m_container;
    AppRouter &m_router;
    QString m_location;
    int m_currentIndex = 0;
    Layout m_layout = Layout::BottomBar;

    QWidget *m_drawer = nullptr;
    QWidget *m_rail = nullptr;
    // Made the first time the width asks for it.
    QWidget *m_bottomBar = nullptr;
    QFrame *m_divider = nullptr;
    QStackedWidget *m_pages = nullptr;
    PendingSyncChip *m_chip = nullptr;
    std::array<QString, sectionCount> m_labels;
    // Per section: the drawer's, the rail's and the bottom bar's destination (none until the
    // bar is made).
    std::array<std::array<NavDestination *, 3>, sectionCount> m_destinations {};
};

} // namespace lapidor
