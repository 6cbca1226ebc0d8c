#include "core/updates/update_dialog.h"

#include "core/async/detached.h"
#include "core/theme/app_theme.h"
#include "core/updates/update_url_policy.h"
#include "core/widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int contentWidth = 400;

QLabel *textLabel(const QString &text, const QString &name, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent, true);
    label->setObjectName(name);
    return label;
}

// As tall as its texts, scrolling only beyond a good part of the screen.
class FittedScrollArea final : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override { return QSize(contentWidth, fittedHeight()); }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int fittedHeight() const
    {
        const QWidget *content = widget();
        if (!content)
            return 0;
        const int screenHeight = screen() ? screen()->availableGeometry().height() : 800;
        return qMin(content->heightForWidth(contentWidth), screenHeight * 3 / 5);
    }
};

} // namespace

UpdateDialog::UpdateDialog(UpdateRelease release, OpenOperation open, QWidget *parent)
    : QDialog(parent)
    , m_release(std::move(release))
    , m_open(std::move(open))
{
    setObjectName(QStringLiteral("update-dialog"));
    const QString title = QStringLiteral("Доступно обновление");
    setWindowTitle(title);

    auto *layout = new QVBoxLayout(this);
    QLabel *heading = textLabel(title, QStringLiteral("update-dialog-title"), this);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(20);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    QString version = QStringLiteral("Lapidor ") + m_release.version;
    if (m_release.build)
        version += QStringLiteral(" (") + *m_release.build + u')';
    contentLayout->addWidget(textLabel(version, QStringLiteral("update-dialog-version"), content));
    if (!m_release.notes.isEmpty())
        contentLayout->addWidget(
            textLabel(m_release.notes, QStringLiteral("update-dialog-notes"), content));
    const QString hint = m_release.platform == u"windows"
        ? QStringLiteral("Сохраните работу перед установкой. Кнопка откроет загрузку установщика.")
        : QStringLiteral("Кнопка откроет страницу обновления приложения.");
    contentLayout->addWidget(textLabel(hint, QStringLiteral("update-dialog-hint"), content));
    m_failure = textLabel(QStringLiteral("Не удалось открыть обновление. Попробуйте ещё раз."),
        QStringLiteral("update-dialog-failure"), content);
    contentLayout->addWidget(m_failure);
    contentLayout->addStretch();

    m_scroll = new FittedScrollArea(this);
    QScrollArea *scroll = m_scroll;
    scroll->setObjectName(QStringLiteral("update-dialog-content"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(contentWidth);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_later = new QPushButton(QStringLiteral("Позже"), this);
    m_later->setObjectName(QStringLiteral("update-later"));
    m_later->setAutoDefault(false);
    buttons->addWidget(m_later);
    m_update = new QPushButton(QStringLiteral("Обновить"), this);
    m_update->setObjectName(QStringLiteral("update-open"));
    m_update->setDefault(true);
    buttons->addWidget(m_update);
    layout->addLayout(buttons);
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_update, &QPushButton::clicked, this, &UpdateDialog::startOpening);

    refresh();
}

void UpdateDialog::startOpening()
{
    if (m_opening)
        return;
    m_opening = true;
    m_failed = false;
    refresh();
    launchDetached(openRelease(QPointer<UpdateDialog>(this), m_open, m_release),
        QStringLiteral("opening an update"));
}

QCoro::Task<void> UpdateDialog::openRelease(
    QPointer<UpdateDialog> self, OpenOperation open, UpdateRelease release)
{
    bool opened = false;
    // Only an address the allow-list passes ever reaches the system.
    if (open && isAllowedUpdateUrl(release.url, release.platform, release.channel)) {
        try {
            opened = co_await open(release.url);
        } catch (...) {
            opened = false;
        }
    }
    if (!self)
        co_return;
    if (opened) {
        self->accept();
        co_return;
    }
    self->m_opening = false;
    self->m_failed = true;
    self->refresh();
}

void UpdateDialog::reject()
{
    if (!m_opening)
        QDialog::reject();
}

void UpdateDialog::refresh()
{
    QPalette failurePalette = m_failure->palette();
    failurePalette.setColor(QPalette::WindowText, AppTheme::current().colors.error);
    m_failure->setPalette(failurePalette);
    m_failure->setVisible(m_failed);

    m_scroll->updateGeometry();
    m_later->setEnabled(!m_opening);
    m_update->setEnabled(!m_opening);
    m_update->setText(m_opening ? QStringLiteral("Открываем…") : QStringLiteral("Обновить"));
}

} // namespace lapidor
