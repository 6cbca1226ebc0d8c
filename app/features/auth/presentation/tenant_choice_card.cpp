#include "features/auth/presentation/tenant_choice_card.h"

#include "core/widgets/list_tile.h"
#include "core/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// A list row: building icon, name, "УНП <slug>" when the name is not the slug, chevron. The
// server's choice carries no tax number of its own: the slug stands in its place.
ListTile *makeRow(QWidget *parent, const TenantOption &option)
{
    auto *row = new ListTile(option.name, parent);
    row->setObjectName(QStringLiteral("tenant-choice-") + option.slug);
    row->setLeadingIcon(QStringLiteral("business"));
    if (option.name != option.slug)
        row->setSubtitle(QStringLiteral("УНП ") + option.slug);
    row->setChevron(true);
    return row;
}

} // namespace

TenantChoiceCard::TenantChoiceCard(QWidget *parent)
    : Card(parent, Look::Filled)
    , m_rows(new QVBoxLayout)
    , m_cancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("tenant-choice-card"));
    // Rows run to the card's edges like a list; the prompt and the button keep a margin.
    setContentsMargins(0, 16, 0, 8);

    auto *prompt = new ThemedLabel(
        QStringLiteral("Этот email есть в нескольких организациях. В какую войти?"),
        &ColorScheme::onSurface, 14, this, QFont::Bold);
    prompt->setObjectName(QStringLiteral("tenant-choice-prompt"));
    prompt->setWordWrap(true);
    prompt->setContentsMargins(16, 0, 16, 0);

    m_cancel->setObjectName(QStringLiteral("tenant-choice-cancel"));
    m_cancel->setText(QStringLiteral("Отмена"));
    m_cancel->setProperty("variant", QStringLiteral("text"));
    connect(m_cancel, &QPushButton::clicked, this, &TenantChoiceCard::cancelled);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(prompt);
    m_rows->setSpacing(0);
    layout->addLayout(m_rows);
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 8, 0);
    actions->addStretch(1);
    actions->addWidget(m_cancel);
    layout->addLayout(actions);
}

void TenantChoiceCard::setChoices(const QList<TenantOption> &choices)
{
    if (choices == m_choices)
        return;
    m_choices = choices;
    // A row may be the sender of the signal that got here: it goes later.
    for (ListTile *tile : std::as_const(m_tiles)) {
        m_rows->removeWidget(tile);
        tile->hide();
        tile->setObjectName(QString());
        tile->deleteLater();
    }
    m_tiles.clear();
    // New rows would join the end of the window's tab chain: Tab reaches them in reading
    // order, before "Отмена".
    // (Qt only reorders widgets that take focus: start from the last such before the card.)
    QWidget *before = m_cancel->previousInFocusChain();
    while (before != m_cancel && before->focusPolicy() == Qt::NoFocus)
        before = before->previousInFocusChain();
    for (const TenantOption &option : choices) {
        ListTile *row = makeRow(this, option);
        const QString slug = option.slug;
        connect(row, &ListTile::activated, this, [this, slug] { Q_EMIT chosen(slug); });
        m_rows->addWidget(row);
        m_tiles.append(row);
        if (before != m_cancel)
            QWidget::setTabOrder(before, row);
        before = row;
    }
    if (!m_tiles.isEmpty())
        QWidget::setTabOrder(m_tiles.last(), m_cancel);
    setBusy(m_busy);
}

void TenantChoiceCard::setBusy(bool busy)
{
    m_busy = busy;
    for (ListTile *tile : std::as_const(m_tiles))
        tile->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
}

} // namespace lapidor
