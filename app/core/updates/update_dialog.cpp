/*
 * Builds the dialog that offers a release and drives the opening of its address. The constructor
 * stacks the texts in a scroll area, adds the two actions and routes confirmRequested to
 * startOpening, which launches openRelease detached. That coroutine comes back through a QPointer
 * and either accepts the dialog or records a failure. m_opening and m_failed hold the state, and
 * refresh carries them over to the busy state and the failure line.
 */
#include "core/updates/update_dialog.h"

#include "core/async/detached.h"
#include "core/updates/update_url_policy.h"
#include "core/widgets/themed_label.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lapidor {

namespace {

ThemedLabel *textLabel(const QString &text, const QString &name, ThemedLabel::Role role,
    QWidget *parent)
{
    auto *label = new ThemedLabel(text, role, 14, parent);
    // Version and notes come from the feed; as plain text, any markup in them is shown literally
    // instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(name);
    return label;
}

// As tall as its texts, scrolling only beyond a good part of the window: long release notes
// must not push the actions out of it.
class FittedScrollArea final : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override { return QSize(QScrollArea::sizeHint().width(), fittedHeight()); }
    // The minimum equals the preferred height, so a layout that respects minimum sizes does not
    // squeeze the texts.
    QSize minimumSizeHint() const override
    {
        return QSize(QScrollArea::minimumSizeHint().width(), fittedHeight());
    }

private:
    // Takes the content's wrapped height, capped at two fifths of the window. In a window 700 high
    // the cap is 280: content needing 180 gets 180, content needing 900 gets 280 and scrolls.
    int fittedHeight() const
    {
        const QWidget *content = widget();
        if (!content)
            return 0;
        // Before the first layout the viewport may still be very narrow, and wrapping at that
        // width would make the texts look far taller than they will be.
        const int width = qMax(viewport()->width(), 232); // the narrowest dialog's text width
        const int windowHeight = window() ? window()->height() : 800;
        return qMin(content->heightForWidth(width), windowHeight * 2 / 5);
    }
};

} // namespace

UpdateDialog::UpdateDialog(UpdateRelease release, OpenOperation open, QWidget *anchor)
    : InWindowDialog(anchor)
    , m_release(std::move(release))
    , m_open(std::move(open))
{
    setObjectName(QStringLiteral("update-dialog"));
    setTitle(QStringLiteral("Доступно обновление"));

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(8);
    // Version 1.5.0 with build 42 reads "Lapidor 1.5.0 (42)"; without a build the brackets are
    // left out.
    QString version = QStringLiteral("Lapidor ") + m_release.version;
    if (m_release.build)
        version += QStringLiteral(" (") + *m_release.build + u')';
    contentLayout->addWidget(textLabel(
        version, QStringLiteral("update-dialog-version"), &ColorScheme::onSurface, content));
    if (!m_release.notes.isEmpty())
        contentLayout->addWidget(textLabel(m_release.notes, QStringLiteral("update-dialog-notes"),
            &ColorScheme::onSurfaceVariant, content));
    // isAllowedUpdateUrl admits only an .exe file for windows and store or testing pages for the
    // other platforms, hence the two hints.
    const QString hint = m_release.platform == u"windows"
        ? QStringLiteral("Сохраните работу перед установкой. Кнопка откроет загрузку установщика.")
        : QStringLiteral("Кнопка откроет страницу обновления приложения.");
    contentLayout->addWidget(textLabel(
        hint, QStringLiteral("update-dialog-hint"), &ColorScheme::onSurfaceVariant, content));
    m_failure = textLabel(QStringLiteral("Не удалось открыть обновление. Попробуйте ещё раз."),
        QStringLiteral("update-dialog-failure"), &ColorScheme::error, content);
    // Kept in the layout while hidden, so the dialog does not jump when it shows.
    QSizePolicy keep = m_failure->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_failure->setSizePolicy(keep);
    contentLayout->addWidget(m_failure);
    contentLayout->addStretch();

    m_scroll = new FittedScrollArea;
    m_scroll->setObjectName(QStringLiteral("update-dialog-content"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The scroll area takes ownership of content, which was created without a parent. The layout
    // has to be set on it before this call, or QScrollArea would not show the widget.
    m_scroll->setWidget(content);
    setContent(m_scroll);

    m_later = addAction(QStringLiteral("Позже"), ActionRole::Cancel);
    m_later->setObjectName(QStringLiteral("update-later"));
    m_update = addAction(QStringLiteral("Обновить"), ActionRole::Confirm);
    m_update->setObjectName(QStringLiteral("update-open"));
    // The dialog closes only when the system took the address.
    setCloseOnConfirm(false);
    connect(this, &InWindowDialog::confirmRequested, this, &UpdateDialog::startOpening);

    // Hides the failure line, which would otherwise be visible from the start.
    refresh();
}

void UpdateDialog::startOpening()
{
    // A repeated confirm while an opening runs must not launch a second one.
    if (m_opening)
        return;
    m_opening = true;
    // Clears the failure of an earlier try, so its line disappears while the new try runs.
    m_failed = false;
    refresh();
    launchDetached(openRelease(QPointer<UpdateDialog>(this), m_open, m_release),
        QStringLiteral("opening an update"));
}

// Static, with its own copies of the operation and the release, so it can finish even if the
// dialog is destroyed meanwhile; the dialog is touched only after self has been checked.
QCoro::Task<void> UpdateDialog::openRelease(
    QPointer<UpdateDialog> self, OpenOperation open, UpdateRelease release)
{
    // Stays false when there is no open operation, the address is refused, the operation throws or
    // it reports false, so all four end in the same failure line.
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
    self->m_opening = false;
    if (opened) {
        // This path does not go through refresh, so the busy state is lifted here before the
        // dialog is accepted.
        self->setBusy(false);
        self->accept();
        co_return;
    }
    // refresh shows the failure line and, as m_opening is already false, ends the busy state so
    // that the user can try again.
    self->m_failed = true;
    self->refresh();
}

void UpdateDialog::refresh()
{
    m_failure->setVisible(m_failed);
    // Busy: the actions are disabled, "Обновить" shows progress, Escape and the scrim do nothing.
    setBusy(m_opening);
}

} // namespace lapidor
