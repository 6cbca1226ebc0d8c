/*
 * Lays out one notice as a bell beside its title and body, and makes the row look tappable only
 * while it is unread. The constructor fixes the look from the notice, and nothing updates it
 * later, so a changed notice needs a new row. paintEvent() adds just the tint for hover, press and
 * focus, as the child widgets draw the rest.
 */
#include "features/notifications/presentation/notice_row.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int bellSize = 24;

} // namespace

NoticeRow::NoticeRow(const StaffNotice &notice, QWidget *parent)
    : QAbstractButton(parent)
    , m_notice(notice)
{
    setObjectName(QStringLiteral("notice-") + notice.id);
    // The button's own text is not drawn, since paintEvent() leaves it out; the title label shows
    // it.
    setText(notice.title);
    setAccessibleName(notice.title);
    // A read row can still emit clicked() for the mouse; it merely gives no hint of it and takes
    // no focus. The screen connects no handler to such a row.
    setCursor(notice.isUnread() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(notice.isUnread() ? Qt::StrongFocus : Qt::NoFocus);

    const ColorScheme &colors = AppTheme::current().colors;
    m_icon = new QLabel(this);
    m_icon->setPixmap(materialIcon(notice.isUnread() ? QStringLiteral("notifications_active")
                                                     : QStringLiteral("notifications_none"),
        bellSize, notice.isUnread() ? colors.primary : colors.onSurfaceVariant)
                          .pixmap(bellSize, bellSize));
    m_icon->setFixedSize(bellSize, bellSize);

    QLabel *title = plainLabel(notice.title, this, true);
    title->setObjectName(QStringLiteral("notice-title"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(16);
    title->setFont(titleFont);
    QLabel *body = plainLabel(notice.body, this, true);
    body->setObjectName(QStringLiteral("notice-body"));
    QPalette bodyPalette = body->palette();
    bodyPalette.setColor(QPalette::WindowText, colors.onSurfaceVariant);
    body->setPalette(bodyPalette);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(body);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 24, 8);
    row->setSpacing(16);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
}

QSize NoticeRow::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

void NoticeRow::paintEvent(QPaintEvent *)
{
    if (!m_notice.isUnread() || !isEnabled())
        return;
    if (!isDown() && !underMouse() && !hasFocus())
        return;
    QPainter painter(this);
    QColor overlay = AppTheme::current().colors.onSurface;
    // A press wins over hover and focus: 0.12 while down, otherwise 0.08, even when both others
    // hold.
    overlay.setAlphaF(isDown() ? 0.12 : 0.08);
    painter.fillRect(rect(), overlay);
}

} // namespace lapidor
