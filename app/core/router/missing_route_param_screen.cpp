/*
 * Shows a full-page notice for a page that cannot be opened, with an optional detail and a button
 * leading home. The constructor builds and lays out the widgets without their translated texts,
 * then observes sProvider, whose callback fills them in through applyTexts(). The detail is set
 * once from the argument and does not follow the language.
 */
#include "core/router/missing_route_param_screen.h"

#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/themed_label.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace lapidor {

MissingRouteParamScreen::MissingRouteParamScreen(
    ProviderContainer &container, AppRouter &router, const QString &detail, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page-not-found"));
    // Read once: the icon's pixmap and the button's minimum height keep the values of the theme in
    // force at construction.
    const ThemeTokens &theme = AppTheme::current();
    const QColor muted = theme.colors.onSurfaceVariant;

    auto *appBar = new QWidget(this);
    appBar->setFixedHeight(64);
    auto *barLayout = new QHBoxLayout(appBar);
    barLayout->setContentsMargins(16, 0, 16, 0);
    m_title = new QLabel(appBar);
    m_title->setObjectName(QStringLiteral("page-not-found-title"));
    // Without this QLabel would guess the format, and a text that looks like markup would be
    // rendered as rich text.
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(22);
    m_title->setFont(titleFont);
    barLayout->addWidget(m_title);
    barLayout->addStretch(1);

    auto *icon = new QLabel(this);
    icon->setPixmap(materialIcon(QStringLiteral("error_outline"), 64, muted).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("page-not-found-message"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);

    m_home = new QPushButton(this);
    m_home->setObjectName(QStringLiteral("page-not-found-home"));
    m_home->setProperty("variant", QStringLiteral("filled"));
    m_home->setDefault(true);
    m_home->setMinimumHeight(theme.style.filledButtonMinimumSize.height());
    // With the router as context object, the connection ends if the router is destroyed first, so
    // the captured reference is not used after it. go() replaces the whole stack and applies the
    // redirect rule: a signed-out user lands on /login instead of /home.
    connect(
        m_home, &QPushButton::clicked, &router, [&router] { router.go(AppRouter::homeLocation); });

    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(16);
    // This stretch and the equal one at the end share the spare height, which centres the content
    // vertically.
    body->addStretch(1);
    body->addWidget(icon);
    body->addWidget(m_message);
    // An empty detail gets no label at all, since even an empty one would add a row and another 16
    // px of spacing.
    if (!detail.isEmpty()) {
        auto *detailLabel = new ThemedLabel(detail, &ColorScheme::onSurfaceVariant, 12, this);
        detailLabel->setObjectName(QStringLiteral("page-not-found-detail"));
        detailLabel->setAlignment(Qt::AlignCenter);
        detailLabel->setWordWrap(true);
        body->addWidget(detailLabel);
    }
    body->addWidget(m_home, 0, Qt::AlignHCenter);
    body->addStretch(1);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(appBar);
    root->addLayout(body, 1);

    // Comes last because applyTexts() dereferences m_title, m_message and m_home, which must exist
    // by the first callback.
    observe(this, container, sProvider, [this](const S *texts) { applyTexts(*texts); });
}

// Changes the texts in place, so another language needs no new widgets or layout.
void MissingRouteParamScreen::applyTexts(const S &texts)
{
    m_title->setText(texts.pageNotFoundTitle());
    m_message->setText(texts.pageNotFoundMessage());
    m_home->setText(texts.goToHome());
}

} // namespace lapidor
