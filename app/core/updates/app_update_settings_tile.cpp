#include "core/updates/app_update_settings_tile.h"

#include "core/async/detached.h"
#include "core/theme/material_icons.h"
#include "core/updates/update_providers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyleOptionViewItem>
#include <QStylePainter>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int tileIconSize = 24;

QLabel *tileLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

AppUpdateSettingsTile::AppUpdateSettingsTile(ProviderContainer &container, QWidget *parent)
    : QAbstractButton(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("app-update-tile"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    QLabel *icon = tileLabel(QStringLiteral("app-update-tile-icon"), this);
    icon->setPixmap(
        materialIcon(QStringLiteral("system_update"), tileIconSize).pixmap(tileIconSize));
    row->addWidget(icon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = tileLabel(QStringLiteral("app-update-tile-title"), this);
    title->setText(QStringLiteral("Обновление приложения"));
    setText(title->text());
    texts->addWidget(title);
    m_subtitle = tileLabel(QStringLiteral("app-update-tile-subtitle"), this);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);

    connect(this, &QAbstractButton::clicked, this, &AppUpdateSettingsTile::startCheck);
    refresh();
}

QSize AppUpdateSettingsTile::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

void AppUpdateSettingsTile::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.state.setFlag(QStyle::State_Sunken, isDown());
    painter.drawPrimitive(QStyle::PE_PanelItemViewItem, option);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

void AppUpdateSettingsTile::startCheck()
{
    if (m_checking)
        return;
    m_checking = true;
    refresh();
    launchDetached(
        runCheck(QPointer<AppUpdateSettingsTile>(this), m_container.read(appUpdatesProvider)),
        QStringLiteral("manual update check"));
}

QCoro::Task<void> AppUpdateSettingsTile::runCheck(
    QPointer<AppUpdateSettingsTile> self, std::shared_ptr<AppUpdates> updates)
{
    co_await updates->checkAndPrompt(self.data(), true);
    if (!self)
        co_return;
    self->m_checking = false;
    self->refresh();
}

void AppUpdateSettingsTile::refresh()
{
    setEnabled(!m_checking);
    m_subtitle->setText(
        m_checking ? QStringLiteral("Проверяем…") : QStringLiteral("Проверить новую версию"));
}

} // namespace lapidor
