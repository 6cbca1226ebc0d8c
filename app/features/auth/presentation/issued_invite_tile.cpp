/*
 * Shows one issued invite as a row: the code, a summary line and three actions. The constructor
 * and setInvite both store the invite and let apply() redraw everything that depends on it, so the
 * widgets follow m_invite alone. Clicks change nothing here; they emit a signal with the code, and
 * a new state comes back in through setInvite or setBusy.
 */
#include "features/auth/presentation/issued_invite_tile.h"

#include "core/theme/material_icons.h"
#include "core/widgets/themed_label.h"
#include "features/auth/presentation/invite_texts.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

QToolButton *actionButton(
    QWidget *parent, const QString &icon, const QString &tooltip, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(materialIcon(icon, 24));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setProperty("variant", QStringLiteral("icon"));
    button->setFixedSize(40, 40);
    return button;
}

} // namespace

IssuedInviteTile::IssuedInviteTile(const TenantInvite &invite, QWidget *parent)
    : Card(parent, Look::Filled)
    , m_invite(invite)
    , m_code(new ThemedLabel(&ColorScheme::onSurface, this))
    , m_subtitle(new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 14, this))
{
    // The names of the tile and its buttons come from the code given here and are not renewed by
    // setInvite.
    setObjectName(QStringLiteral("invite-tile-") + invite.code);
    setContentsMargins(0, 0, 0, 0);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(16);
    mono.setBold(true);
    m_code->setFont(mono);
    m_code->setObjectName(QStringLiteral("invite-tile-code"));
    m_code->setWordWrap(false);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_subtitle->setObjectName(QStringLiteral("invite-tile-subtitle"));
    m_subtitle->setWordWrap(true);

    const QString code = invite.code;
    m_copy = actionButton(this, QStringLiteral("content_copy"), QStringLiteral("Скопировать код"),
        QStringLiteral("invite-copy-") + code);
    m_share = actionButton(this, QStringLiteral("share"), QStringLiteral("Поделиться кодом"),
        QStringLiteral("invite-share-") + code);
    m_revoke = actionButton(this, QStringLiteral("block"), QStringLiteral("Отозвать код"),
        QStringLiteral("invite-revoke-") + code);
    // The code is read from m_invite at the click, so the signals carry what setInvite stored
    // last.
    connect(m_copy, &QToolButton::clicked, this, [this] { Q_EMIT copyRequested(m_invite.code); });
    connect(m_share, &QToolButton::clicked, this, [this] { Q_EMIT shareRequested(m_invite.code); });
    connect(
        m_revoke, &QToolButton::clicked, this, [this] { Q_EMIT revokeRequested(m_invite.code); });

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_code);
    texts->addWidget(m_subtitle);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 8, 12);
    layout->setSpacing(4);
    layout->addLayout(texts, 1);
    layout->addWidget(m_copy);
    layout->addWidget(m_share);
    layout->addWidget(m_revoke);
    // Comes last because apply() also sets the visibility of the buttons, which are created in
    // this body.
    apply();
}

void IssuedInviteTile::setInvite(const TenantInvite &invite)
{
    m_invite = invite;
    apply();
}

void IssuedInviteTile::setBusy(bool busy)
{
    // Copying and sharing stay possible while busy; only a further revoke is blocked.
    m_revoke->setEnabled(!busy);
}

void IssuedInviteTile::apply()
{
    // Starting from the label's own font keeps the bold fixed-width face set in the constructor.
    QFont font = m_code->font();
    font.setStrikeOut(m_invite.revoked);
    m_code->setFont(font);
    m_code->setText(m_invite.code);

    QStringList parts { shortRoleName(m_invite.role), QStringLiteral("доступ бессрочно"),
        QStringLiteral("код до ") + formatInviteDate(m_invite.expiresAt) };
    // A missing or empty note adds no part, so the line never ends in a separator. With the note
    // "Склад" it ends in " · Склад", and a revoked code puts "Отозван · " in front.
    if (m_invite.note && !m_invite.note->isEmpty())
        parts << *m_invite.note;
    QString subtitle = parts.join(QStringLiteral(" · "));
    if (m_invite.revoked)
        subtitle.prepend(QStringLiteral("Отозван · "));
    m_subtitle->setText(subtitle);

    m_copy->setVisible(!m_invite.revoked);
    m_share->setVisible(!m_invite.revoked);
    m_revoke->setVisible(!m_invite.revoked);
}

} // namespace lapidor
