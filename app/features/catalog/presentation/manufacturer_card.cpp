/*
 * Lays out one manufacturer's details once, in the constructor, and opens a contact on request.
 * The distinct addresses are collected first and drive the rows, whose buttons each carry their
 * own address. A click starts a coroutine that runs detached from the card, so the card may be
 * gone before the launch ends. The user gets a message only if the launch did not succeed and the
 * card still exists.
 */
#include "features/catalog/presentation/manufacturer_card.h"

#include "core/async/detached.h"
#include "core/platform/url_launcher_provider.h"
#include "core/state/container.h"
#include "core/theme/material_icons.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcManufacturer, "lapidor.catalog.manufacturer", QtWarningMsg)

const QString openFailedText
    = QStringLiteral("Не удалось открыть контакт. Скопируйте его из карточки.");

ThemedLabel *textLine(const QString &text, ThemedLabel::Role role, int size, const QString &name,
    QWidget *parent, QFont::Weight weight = QFont::Normal)
{
    auto *label = new ThemedLabel(text, role, size, parent, weight);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// The message for a failed launch tells the user to copy the contact from the card, so its text
// has to be selectable, by keyboard as well.
void makeSelectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

} // namespace

QList<QUrl> ManufacturerCard::contactAddresses(const CatalogManufacturer &m)
{
    QList<QUrl> addresses;
    // The order here is the order of the rows, and the first of two equal addresses keeps its
    // place. If the website and the contacts page are the same address and the other three are
    // set, five candidates give four rows. Unset ones are skipped.
    for (const std::optional<QUrl> &address :
        { m.website, m.contactsUrl, m.partnersUrl, m.phoneUri(), m.emailUri() }) {
        if (address && !addresses.contains(*address))
            addresses.append(*address);
    }
    return addresses;
}

QString ManufacturerCard::contactText(const QUrl &address)
{
    // For an address without a host, such as tel:123, QUrl keeps what follows the scheme as the
    // path, so the row reads 123.
    return address.scheme() == QLatin1String("https") ? address.toString() : address.path();
}

// The container is kept by reference and read at each click, so it must outlive the card. Of the
// manufacturer only the addresses are kept; later changes to it do not reach the labels.
ManufacturerCard::ManufacturerCard(
    ProviderContainer &container, CatalogManufacturer manufacturer, QWidget *parent)
    : Card(parent)
    , m_container(container)
    , m_contacts(contactAddresses(manufacturer))
{
    setObjectName(QStringLiteral("manufacturer-card"));
    setContentsMargins(0, 0, 0, 0);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 8, 16);
    column->setSpacing(8);

    column->addWidget(textLine(QStringLiteral("Производитель"), &ColorScheme::onSurfaceVariant,
        12, QStringLiteral("manufacturer-heading"), this, QFont::Medium));
    auto *name = textLine(manufacturer.name, &ColorScheme::onSurface, 16,
        QStringLiteral("manufacturer-name"), this, QFont::DemiBold);
    makeSelectable(name);
    column->addWidget(name);
    if (manufacturer.orderingNote) {
        column->addWidget(textLine(*manufacturer.orderingNote, &ColorScheme::onSurface, 14,
            QStringLiteral("manufacturer-note"), this));
    }
    if (manufacturer.verifiedAt) {
        column->addWidget(textLine(QStringLiteral("Контакты проверены: ")
                + manufacturer.verifiedAt->toString(QStringLiteral("dd.MM.yyyy")),
            &ColorScheme::onSurfaceVariant, 12, QStringLiteral("manufacturer-verified"), this));
    }

    // The index in both object names is the position in contacts(), so the label and the button of
    // a row share their number.
    for (int i = 0; i < m_contacts.size(); ++i) {
        const QUrl address = m_contacts.at(i);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *text = textLine(contactText(address), &ColorScheme::onSurface, 14,
            QStringLiteral("manufacturer-contact-%1").arg(i), this);
        makeSelectable(text);
        auto *button = iconButton(QStringLiteral("open_in_new"), QStringLiteral("Открыть контакт"),
            QStringLiteral("manufacturer-open-%1").arg(i), this);
        connect(button, &QToolButton::clicked, this, [this, address] {
            launchDetached(open(address), QStringLiteral("open manufacturer contact"));
        });
        row->addWidget(text, 1);
        row->addWidget(button);
        column->addLayout(row);
    }

    column->addWidget(textLine(
        QStringLiteral("Цену, наличие, состав поставки и доставку уточните у производителя."),
        &ColorScheme::onSurfaceVariant, 12, QStringLiteral("manufacturer-closing"), this));
}

// The address is taken by value: the coroutine's frame then owns it across the suspension, when a
// reference to the caller's copy could dangle.
QCoro::Task<void> ManufacturerCard::open(QUrl address)
{
    QPointer<ManufacturerCard> self(this);
    // Both services are read before the wait and held by shared pointers, since m_container
    // belongs to a card that may be deleted meanwhile.
    const std::shared_ptr<UrlLauncher> launcher = m_container.read(urlLauncherProvider);
    const std::shared_ptr<Clock> clock = m_container.read(clockProvider);
    bool opened = false;
    try {
        opened = co_await launcher->launch(address);
    } catch (const std::exception &error) {
        // After an exception opened is still false, so a throwing launch and one that returns
        // false end in the same message.
        qCWarning(lcManufacturer) << "opening a contact failed:" << error.what();
    }
    if (opened || !self)
        co_return;
    SnackBar::Options options;
    options.duration = std::chrono::seconds(4);
    SnackBar::show(self->window(), openFailedText, *clock, options);
}

} // namespace lapidor
