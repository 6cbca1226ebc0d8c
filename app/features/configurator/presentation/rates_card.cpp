/*
 * Lays out the rate fields in a two-column grid and ties each one to its text in the design.
 * Typing writes the raw text through m_model.write(), a committed field calls flushPrice(), and
 * refresh() brings the design's texts and their error messages back into the fields. The fields
 * are built from rateFieldSpecs() in order, and refresh() relies on the same order to match them
 * up.
 */
#include "features/configurator/presentation/rates_card.h"

#include "core/state/providers.h"
#include "core/widgets/themed_label.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/widgets/price_field.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace lapidor {

RatesCard::RatesCard(ConfiguratorModel &model, QWidget *parent)
    : Card(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("rates-card"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(
        new ThemedLabel(ratesCardTitle(), &ColorScheme::onSurface, 14, this, QFont::Bold));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // The four fields price together: typing in any of them prices once, after the pause.
    const auto debounce = PriceField::makeDebounce(model.container().read(clockProvider));
    const QList<RateFieldSpec> &specs = rateFieldSpecs();
    for (int i = 0; i < specs.size(); ++i) {
        auto *field = new PriceField(specs[i].label, debounce, this);
        field->setObjectName(QStringLiteral("rate-field-%1").arg(i));
        // The pointer to member is copied into the lambda, so each field keeps writing to its own
        // text after the loop has moved on.
        const auto member = specs[i].text;
        connect(field, &PriceField::edited, this, [this, member](const QString &text) {
            m_model.write([member, text](ConfiguratorState &s) { s.rates.*member = text; });
        });
        connect(field, &PriceField::committed, this, [this] { m_model.flushPrice(); });
        m_fields.append(field);
        // Fields 0 and 1 fill row 0, the note spans both columns of row 1, and fields 2 and 3 fill
        // row 2.
        if (i == 2) {
            auto *note = new ThemedLabel(ratesManualNote(), &ColorScheme::onSurfaceVariant, 12, this);
            note->setWordWrap(true);
            grid->addWidget(note, 1, 0, 1, 2);
        }
        grid->addWidget(field, i < 2 ? 0 : 2, i % 2);
    }
    column->addLayout(grid);
    refresh();
}

void RatesCard::refresh()
{
    const QList<RateFieldSpec> &specs = rateFieldSpecs();
    for (int i = 0; i < specs.size() && i < m_fields.size(); ++i) {
        const QString &text = m_model.state().rates.*(specs[i].text);
        m_fields[i]->setText(text);
        // An empty message becomes no value, which takes an earlier error off the field.
        const QString error = priceFieldErrorText(text);
        m_fields[i]->setErrorText(error.isEmpty() ? std::nullopt : std::optional(error));
    }
}

} // namespace lapidor
