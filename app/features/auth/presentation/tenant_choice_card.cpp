#include "features/auth/presentation/tenant_choice_card.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/auth/presentation/auth_styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// A list row: building icon, name, "УНП <slug>" when the name is not the slug, chevron.
QPushButton *makeRow(QWidget *parent, const TenantOption &option)
{
    const ColorScheme &c = AppTheme::current().colors;
    QColor hover = c.onSurface;
    hover.setAlphaF(0.08);
    auto *row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("tenant-choice-") + option.slug);
    row->setMinimumHeight(option.name == option.slug ? 56 : 72);
    row->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none;"
                                      " border-radius: 8px; text-align: left; }"
                                      "QPushButton:hover { background: %1; }")
                           .arg(hover.name(QColor::HexArgb)));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(16);

    auto *icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("tenant-choice-icon"));
    icon->setPixmap(materialIcon(QStringLiteral("business"), 24, c.onSurfaceVariant).pixmap(24));
    layout->addWidget(icon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = plainLabel(row, 16);
    title->setObjectName(QStringLiteral("tenant-choice-title"));
    title->setText(option.name);
    texts->addWidget(title);
    if (option.name != option.slug) {
        auto *subtitle = plainLabel(row, 14);
        subtitle->setObjectName(QStringLiteral("tenant-choice-subtitle"));
        subtitle->setText(QStringLiteral("УНП ") + option.slug);
        QPalette palette = subtitle->palette();
        palette.setColor(QPalette::WindowText, c.onSurfaceVariant);
        subtitle->setPalette(palette);
        texts->addWidget(subtitle);
    }
    layout->addLayout(texts, 1);

    auto *chevron = new QLabel(row);
    chevron->setPixmap(
        materialIcon(QStringLiteral("chevron_right"), 24, c.onSurfaceVariant).pixmap(24));
    layout->addWidget(chevron);

    for (QLabel *label : row->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

} // namespace

TenantChoiceCard::TenantChoiceCard(QWidget *parent)
    : QFrame(parent)
    , m_rows(new QVBoxLayout)
    , m_cancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("tenant-choice-card"));
    const ThemeTokens &theme = AppTheme::current();
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#tenant-choice-card { background: %1; border-radius: %2px; }")
                      .arg(theme.colors.surfaceVariant.name())
                      .arg(int(theme.style.cardCornerRadius)));

    auto *prompt = plainLabel(this, 14, true);
    prompt->setObjectName(QStringLiteral("tenant-choice-prompt"));
    prompt->setText(QStringLiteral("Этот email есть в нескольких организациях. В какую войти?"));

    m_cancel->setObjectName(QStringLiteral("tenant-choice-cancel"));
    m_cancel->setText(QStringLiteral("Отмена"));
    m_cancel->setStyleSheet(textButtonStyle());
    connect(m_cancel, &QPushButton::clicked, this, &TenantChoiceCard::cancelled);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 16, 12, 8);
    layout->setSpacing(8);
    layout->addWidget(prompt);
    m_rows->setSpacing(0);
    layout->addLayout(m_rows);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
}

void TenantChoiceCard::setChoices(const QList<TenantOption> &choices)
{
    if (choices == m_choices)
        return;
    m_choices = choices;
    // A row may be the sender of the signal that got here: it goes later.
    for (QPushButton *button : std::as_const(m_buttons)) {
        m_rows->removeWidget(button);
        button->hide();
        button->setObjectName(QString());
        button->deleteLater();
    }
    m_buttons.clear();
    for (const TenantOption &option : choices) {
        QPushButton *row = makeRow(this, option);
        const QString slug = option.slug;
        connect(row, &QPushButton::clicked, this, [this, slug] { Q_EMIT chosen(slug); });
        m_rows->addWidget(row);
        m_buttons.append(row);
    }
    setBusy(m_busy);
}

void TenantChoiceCard::setBusy(bool busy)
{
    m_busy = busy;
    for (QPushButton *button : std::as_const(m_buttons))
        button->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
}

} // namespace lapidor
