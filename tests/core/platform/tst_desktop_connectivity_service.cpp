/*
 * Checks how a reachability and a transport medium become a list of link kinds, and that a live
 * check agrees with that mapping. The table-driven test calls the static linksFor with fixed
 * pairs, so it needs no real network. The other test runs the service on the host and uses
 * linksFor to compute its expected value, so it relies on the table test for the mapping itself.
 */
#include "core/platform/desktop_connectivity_service.h"
#include "support/run_task.h"

#include <QTest>

using namespace lapidor;
using namespace lapidor::test;

namespace tst_desktop_connectivity_service {

using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;

class TestDesktopConnectivityService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reportsLinksFaithfully_data();
    void reportsLinksFaithfully();
    void checkReportsCurrentState();
};

void TestDesktopConnectivityService::reportsLinksFaithfully_data()
{
    // Column names and types must match the QFETCH calls in reportsLinksFaithfully, which runs
    // once per row.
    QTest::addColumn<Reachability>("reachability");
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<QList<LinkKind>>("links");

    QTest::newRow("online wifi") << Reachability::Online << Medium::WiFi
                                 << QList { LinkKind::Wifi };
    QTest::newRow("online ethernet")
        << Reachability::Online << Medium::Ethernet << QList { LinkKind::Ethernet };
    QTest::newRow("online cellular")
        << Reachability::Online << Medium::Cellular << QList { LinkKind::Mobile };
    QTest::newRow("online bluetooth")
        << Reachability::Online << Medium::Bluetooth << QList { LinkKind::Bluetooth };
    QTest::newRow("online, medium unknown")
        << Reachability::Online << Medium::Unknown << QList { LinkKind::Other };
    // Reachability short of Online still counts as a link: Site with an unknown medium gives
    // Other, not None.
    QTest::newRow("site, medium unknown")
        << Reachability::Site << Medium::Unknown << QList { LinkKind::Other };
    QTest::newRow("local, medium unknown")
        << Reachability::Local << Medium::Unknown << QList { LinkKind::Other };
    QTest::newRow("local wifi") << Reachability::Local << Medium::WiFi << QList { LinkKind::Wifi };
    // Unknown reachability does not hide a known medium, so Cellular still gives Mobile.
    QTest::newRow("reachability unknown, cellular")
        << Reachability::Unknown << Medium::Cellular << QList { LinkKind::Mobile };
    QTest::newRow("nothing known")
        << Reachability::Unknown << Medium::Unknown << QList { LinkKind::Other };
    // Disconnected overrides the medium: WiFi gives None here, while the same medium with Local
    // gives Wifi.
    QTest::newRow("disconnected wifi")
        << Reachability::Disconnected << Medium::WiFi << QList { LinkKind::None };
    QTest::newRow("disconnected") << Reachability::Disconnected << Medium::Unknown
                                  << QList { LinkKind::None };
}

void TestDesktopConnectivityService::reportsLinksFaithfully()
{
    QFETCH(Reachability, reachability);
    QFETCH(Medium, medium);
    QFETCH(QList<LinkKind>, links);
    QCOMPARE(DesktopConnectivityService::linksFor(reachability, medium), links);
}

// Whatever backend this machine has (or none), a check answers its present state.
void TestDesktopConnectivityService::checkReportsCurrentState()
{
    DesktopConnectivityService service;
    const QList<LinkKind> links = runTask(service.checkConnectivity());
    // instance() is null until a backend is loaded, so it is read after the check has run.
    const QNetworkInformation *info = QNetworkInformation::instance();
    // Without a backend the expected answer is Other, the same as for the "nothing known" row,
    // rather than None.
    const QList<LinkKind> expected = info
        ? DesktopConnectivityService::linksFor(info->reachability(), info->transportMedium())
        : QList { LinkKind::Other };
    QCOMPARE(links, expected);
}

LAPIDOR_TEST_GUILESS_MAIN(TestDesktopConnectivityService)
} // namespace tst_desktop_connectivity_service
#include "tst_desktop_connectivity_service.moc"
