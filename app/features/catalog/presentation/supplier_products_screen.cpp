/*
 * Reads the shipped products package after the screen is set up, shows a card for each product and
 * reports one answer through the finished signal. Picking, going back, closing and destruction can
 * each give that answer; m_finished lets the first one through and silences the rest.
 * pickSupplierProduct wraps the screen in a coroutine that waits for the answer through a relay
 * object of its own, so the wait does not hang on the page's lifetime.
 */
#include "features/catalog/presentation/supplier_products_screen.h"

#include "core/async/detached.h"
#include "core/platform/url_launcher_provider.h"
#include "core/state/providers.h"
#include "core/utils/unit_labels.h"
#include "core/widgets/card.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/domain/supplier_package_rules.h"
#include "features/catalog/presentation/supplier_package_page.h"

#include <QCloseEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include <memory>

namespace lapidor {

Q_LOGGING_CATEGORY(lcSupplierProducts, "lapidor.catalog.supplier-products", QtWarningMsg)

namespace {

ThemedLabel *line(const QString &text, QWidget *parent)
{
    auto *label = new ThemedLabel(text, &ColorScheme::onSurfaceVariant, 14, parent);
    label->setWordWrap(true);
    return label;
}

// Carries the page's answer to the waiting picker even when the page is deleted right after.
class PickRelay : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void picked(const std::optional<lapidor::SupplierProduct> &product);
};

} // namespace

// pickMode changes only the cards, which then carry a pick button. Going back ends with an empty
// answer in both modes.
SupplierProductsScreen::SupplierProductsScreen(
    ProviderContainer &container, bool pickMode, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_pickMode(pickMode)
    , m_page(new SupplierPackagePage(QStringLiteral("Изделия Вессан"), this))
{
    setObjectName(QStringLiteral("supplier-products-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    connect(m_page, &SupplierPackagePage::backRequested, this, [this] { finish(std::nullopt); });
    // Focus given to the screen lands on the page, which closes it on Escape.
    setFocusProxy(m_page);
    // After the first paint: the page shows its progress ring while the file is read.
    QTimer::singleShot(0, this, &SupplierProductsScreen::load);
}

SupplierProductsScreen::~SupplierProductsScreen()
{
    // Deleted with its host, never closed: whoever waits still gets its answer.
    if (!m_finished) {
        m_finished = true;
        Q_EMIT finished(std::nullopt);
    }
}

// Called once, by the constructor's timer, which is dropped if the screen is deleted first. A
// failure in reading and one in parsing end alike: the reason goes to the log, the page shows a
// general text and m_products stays empty.
void SupplierProductsScreen::load()
{
    try {
        m_products = SupplierProduct::parsePackage(
            supplier_package::readPackageObject(QString::fromLatin1(supplierProductsPackageAsset)));
    } catch (const std::exception &error) {
        qCWarning(lcSupplierProducts) << "Supplier products package refused:" << error.what();
        m_page->showFailure(QStringLiteral("Не удалось загрузить изделия"));
        return;
    }
    // m_products must be filled before this call and left unchanged afterwards: the factory looks
    // products up by index whenever the list asks for a card, and the count is fixed here.
    m_page->showList(supplierPackageNotice(QStringLiteral(
                         "Отдельные изделия из официального каталога завода. Состав комплекта уточняется "
                         "отдельно. Это часть каталога; позиции ещё не добавлены в каталог организации.")),
        int(m_products.size()), [this](int index) { return productCard(m_products.at(index)); });
}

// Returns a card without a parent for the list to take over; the labels and buttons inside belong
// to the card.
QWidget *SupplierProductsScreen::productCard(const SupplierProduct &product)
{
    auto *card = new Card;
    card->setObjectName(QStringLiteral("supplier-product-") + product.article);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *title = new ThemedLabel(product.model + QStringLiteral(" · ") + product.shape,
        &ColorScheme::onSurface, 22, card);
    title->setObjectName(QStringLiteral("supplier-product-title"));
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(4);
    column->addWidget(line(QStringLiteral("Артикул ") + product.article, card));
    // Materials "A" and "B" are shown as "A / B"; a single one has no separator.
    column->addWidget(line(product.materials.join(QStringLiteral(" / ")), card));
    column->addWidget(line(QStringLiteral("Размер: ") + displayQuantity(product.length)
            + QStringLiteral(" × ") + displayQuantity(product.width) + QStringLiteral(" мм"),
        card));
    column->addWidget(
        line(QStringLiteral("Толщина по каталогу: ") + product.thicknessLabel + QStringLiteral(" мм"), card));
    column->addWidget(line(QStringLiteral("Вес: ") + displayQuantity(product.weight) + QStringLiteral(" кг"), card));
    column->addSpacing(12);
    auto *note = new ThemedLabel(QStringLiteral("Цену, наличие, состав поставки и доставку уточните у производителя."),
        &ColorScheme::onSurface, 14, card);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addSpacing(8);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    if (m_pickMode) {
        auto *pick = new QPushButton(QStringLiteral("Выбрать изделие"), card);
        pick->setObjectName(QStringLiteral("supplier-product-pick"));
        pick->setProperty("variant", QStringLiteral("filled"));
        pick->setMinimumHeight(40);
        pick->setCursor(Qt::PointingHandCursor);
        // The handler holds its own copy of the product, so the answer does not depend on
        // m_products or on the reference passed to this method.
        connect(pick, &QPushButton::clicked, this, [this, product] { finish(product); });
        actions->addWidget(pick);
    }
    QPushButton *site = iconTextButton(QStringLiteral("Изделие на сайте завода"), QStringLiteral("open_in_new"),
        QStringLiteral("supplier-product-site"), QStringLiteral("text"), card);
    // Only the address that passed every check of the package is ever opened.
    connect(site, &QPushButton::clicked, this,
        [this, url = product.sourceUrl] { launchDetached(openSourcePage(url), QStringLiteral("open supplier product page")); });
    actions->addWidget(site);
    actions->addStretch();
    column->addLayout(actions);
    return card;
}

// The address is taken by value because the coroutine can outlive the click that started it. A
// launch that returns false and one that throws are treated alike: opened stays false and the user
// is told.
QCoro::Task<void> SupplierProductsScreen::openSourcePage(QUrl url)
{
    const QPointer<SupplierProductsScreen> self(this);
    // Both services are fetched before the wait, since the screen may be deleted during it. The
    // shared pointers keep them alive until the coroutine ends, and after the wait the screen is
    // reached only through self.
    const std::shared_ptr<Clock> clock = m_container.read(clockProvider);
    const std::shared_ptr<UrlLauncher> launcher = m_container.read(urlLauncherProvider);
    bool opened = false;
    try {
        opened = co_await launcher->launch(url);
    } catch (const std::exception &error) {
        qCWarning(lcSupplierProducts) << "Opening the supplier's product page failed:" << error.what();
    }
    // Without a screen, or with one already closed or hidden, there is nowhere to show the
    // message, so the failure is dropped silently.
    if (!opened && self && self->isVisible())
        SnackBar::show(self, QStringLiteral("Не удалось открыть сайт производителя"), *clock);
}

// The order matters. The flag is set before the signal, so a receiver that closes the page cannot
// cause a second answer, and close() comes last, when closeEvent finds the flag set and does not
// send an empty answer after the chosen product.
void SupplierProductsScreen::finish(const std::optional<SupplierProduct> &product)
{
    if (m_finished)
        return;
    m_finished = true;
    const QPointer<SupplierProductsScreen> self(this);
    Q_EMIT finished(product);
    // A receiver of finished may have deleted the screen, in which case close() must not be
    // called.
    if (self)
        close();
}

void SupplierProductsScreen::closeEvent(QCloseEvent *event)
{
    // Reached with the flag unset when the page is closed without going through finish, for
    // example by a direct close(); the waiting side then gets an empty answer.
    if (!m_finished) {
        m_finished = true;
        Q_EMIT finished(std::nullopt);
    }
    QWidget::closeEvent(event);
}

// Without a host no page is made and the answer is empty at once. Otherwise the coroutine stays
// suspended until the page reports, and it returns that report unchanged.
QCoro::Task<std::optional<SupplierProduct>> pickSupplierProduct(
    QWidget *host, ProviderContainer &container)
{
    if (!host)
        co_return std::nullopt;
    auto *page = new SupplierProductsScreen(container, true);
    // The relay belongs to the coroutine, not to the page, so it lasts until the wait is over.
    auto relay = std::make_unique<PickRelay>();
    QObject::connect(page, &SupplierProductsScreen::finished, relay.get(), &PickRelay::picked);
    // The connection and the wait are prepared before the page opens, so that even an answer given
    // during the opening is not missed.
    auto picked = qCoro(relay.get(), &PickRelay::picked);
    openPageOver(host, page);
    co_return co_await std::move(picked);
}

} // namespace lapidor

#include "supplier_products_screen.moc"
