/*
 * Shows the deceased persons of one customer and keeps the list in step with its provider. The
 * constructor builds the fixed part, a title and an add button, and then observes the provider;
 * each state that arrives goes to show(), which rebuilds the title and the body from scratch. The
 * body holds record cards, an empty message, an error card or a progress indicator. The retry
 * button of the error card sets a flag that show() reads, so the error stays visible while the new
 * request runs.
 */
#include "features/customers/presentation/customer_deceased_section.h"

#include "core/network/path_encoding.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/utils/date_time.h"
#include "core/widgets/card.h"
#include "core/widgets/pressable_card.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/presentation/customer_detail_parts.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// A date as it was stored: its own day, month and year.
QString dayText(const std::optional<DateTime> &date)
{
    if (!date)
        return QStringLiteral("?");
    // Day and month are padded to two digits and the year to four, so 5 March 1950 becomes
    // "05.03.1950".
    return QString::asprintf("%02d.%02d.%04d", date->day(), date->month(), date->year());
}

} // namespace

QString deceasedDateRange(
    const std::optional<DateTime> &birth, const std::optional<DateTime> &death)
{
    // One known date is enough for a range: a death on 5 March 1950 with no birth date gives "? —
    // 05.03.1950". Only when both are missing is the result empty, which recordCard() takes as a
    // sign to leave the line out.
    if (!birth && !death)
        return {};
    return dayText(birth) + QStringLiteral(" — ") + dayText(death);
}

QString deceasedSectionTitle(const QList<Deceased> *records)
{
    if (!records)
        return QStringLiteral("Усопшие");
    // A full list can't tell whether more records exist, so the plus appears from the limit on: 3
    // records give "(3)", 100 give "(100+)".
    const qsizetype count = records->size();
    return QStringLiteral("Усопшие (%1%2)")
        .arg(count)
        .arg(count >= deceasedListLimit ? QStringLiteral("+") : QString());
}

// The title starts without a count, because no list has arrived yet. The body layout is created
// without a parent and gets one when it is added to the column.
CustomerDeceasedSection::CustomerDeceasedSection(
    ProviderContainer &container, AppRouter &router, QString customerId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_customerId(std::move(customerId))
    , m_title(customerparts::sectionTitle(deceasedSectionTitle(nullptr), this))
    , m_body(new QVBoxLayout)
{
    setObjectName(QStringLiteral("customer-deceased"));
    m_title->setObjectName(QStringLiteral("deceased-title"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *add = customerparts::addButton(
        QStringLiteral("Добавить"), QStringLiteral("deceased-add"), this);
    connect(add, &QPushButton::clicked, this, [this] {
        m_router.push(QStringLiteral("/customers/") + encodePathSegment(m_customerId)
            + QStringLiteral("/deceased/create"));
    });
    column->addWidget(customerparts::headerRow(m_title, add, this));
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(8);
    column->addLayout(m_body);

    // This comes last, since show() writes to the title and the body layout, and both have to be
    // in place before a state is delivered.
    observe(this, container, deceasedByCustomerProvider(m_customerId),
        [this](const AsyncValue<QList<Deceased>> &records) { show(records); });
}

void CustomerDeceasedSection::show(const AsyncValue<QList<Deceased>> &records)
{
    // After a retry the provider goes through loading without a value, and skipping that state
    // leaves the error card where it is. The first other state, a list or a new error, passes this
    // check, clears the flag and redraws.
    if (m_retrying && records.isLoading() && !records.hasValue())
        return;
    m_retrying = false;
    // An error takes the count away even if an older list is still held, so the title never shows
    // a number above an error card.
    m_title->setText(deceasedSectionTitle(records.hasError() ? nullptr : records.valueOrNull()));
    customerparts::clear(m_body);
    records.when(
        [this](const QList<Deceased> &list) {
            if (list.isEmpty()) {
                m_body->addWidget(
                    customerparts::messageCard(QStringLiteral("Нет добавленных усопших"),
                        QStringLiteral("deceased-empty"), true, this));
                return;
            }
            for (const Deceased &record : list)
                m_body->addWidget(recordCard(record));
            // Exactly 100 records also get the note, in line with the plus in the title. The
            // number is written out in the text, so it has to be changed together with
            // deceasedListLimit.
            if (list.size() >= deceasedListLimit)
                m_body->addWidget(customerparts::note(QStringLiteral("Показаны первые 100 записей"),
                    QStringLiteral("deceased-note"), this));
        },
        [this](const std::exception_ptr &error) { m_body->addWidget(errorCard(error)); },
        [this] { m_body->addWidget(customerparts::progress(this)); });
}

QWidget *CustomerDeceasedSection::recordCard(const Deceased &record)
{
    auto *card = new PressableCard(this);
    card->setObjectName(QStringLiteral("deceased-card-") + record.id);
    card->setAccessibleName(record.fullName);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    auto *name = new ThemedLabel(record.fullName, &ColorScheme::onSurface, 15, card, QFont::Bold);
    name->setObjectName(QStringLiteral("deceased-name"));
    name->setWordWrap(true);
    column->addWidget(name);
    const QString dates = deceasedDateRange(record.birthDate, record.deathDate);
    if (!dates.isEmpty()) {
        auto *label = new ThemedLabel(dates, &ColorScheme::onSurface, 14, card);
        label->setObjectName(QStringLiteral("deceased-dates"));
        column->addWidget(label);
    }
    if (record.cemetery && !record.cemetery->isEmpty()) {
        auto *cemetery
            = new ThemedLabel(*record.cemetery, &ColorScheme::onSurfaceVariant, 12, card);
        cemetery->setObjectName(QStringLiteral("deceased-cemetery"));
        cemetery->setWordWrap(true);
        column->addWidget(cemetery);
    }
    // The id is copied for the click handler, because the record belongs to the list handed to
    // show() and may be gone by the time of the click.
    const QString id = record.id;
    connect(card, &PressableCard::activated, this, [this, id] {
        m_router.push(QStringLiteral("/customers/deceased/") + encodePathSegment(id));
    });
    return card;
}

QWidget *CustomerDeceasedSection::errorCard(const std::exception_ptr &error)
{
    auto *card = new Card(this);
    card->setObjectName(QStringLiteral("deceased-error"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto *text = new ThemedLabel(QStringLiteral("Ошибка загрузки усопших: ") + userErrorText(error),
        &ColorScheme::error, 14, card);
    text->setObjectName(QStringLiteral("deceased-error-text"));
    text->setWordWrap(true);
    column->addWidget(text);
    auto *retry = textButton(QStringLiteral("Повторить"), QStringLiteral("deceased-retry"), card);
    column->addWidget(retry, 0, Qt::AlignLeft);
    connect(retry, &QPushButton::clicked, this, [this] {
        // The flag has to be set before the provider is invalidated, otherwise a loading state
        // that follows would reach show() unmarked and replace the error card with the progress
        // indicator.
        m_retrying = true;
        m_container.invalidate(deceasedByCustomerProvider(m_customerId));
    });
    return card;
}

} // namespace lapidor
