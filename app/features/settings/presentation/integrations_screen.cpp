/*
 * Shows a fixed set of integration keys with the state the server reports for each, and lets the
 * user replace or clear one at a time. load() fetches the report into m_items, rebuildRows() turns
 * the table and m_items into rows, and a click leads through edit() and its dialog to save(),
 * whose answer refreshes the same map. The stacked body holds the loading and error view at index
 * 0 and the rows at index 1. Both coroutines check that the page still exists after each wait.
 */
#include "features/settings/presentation/integrations_screen.h"

#include "core/async/detached.h"
#include "core/state/async_value.h"
#include "core/state/providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/content_width.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/settings/data/integrations_providers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

struct KeyEntry
{
    // The name sent to the server and looked up in its report; the label is only for display.
    const char *key;
    const char *label;
};

struct KeyGroup
{
    const char *title;
    const char *description;
    // rebuildRows() walks all three slots, so each group must fill them: an unfilled one would
    // hold null pointers and produce a nameless row.
    KeyEntry keys[3];
};

const KeyGroup keyGroups[] = {
    { "Telegram-бот замерщика",
        "Токен и имя бота от @BotFather. Секрет вебхука — любая длинная строка.",
        { { "TELEGRAM_BOT_TOKEN", "Токен бота" }, { "TELEGRAM_BOT_USERNAME", "Имя бота (без @)" },
            { "TELEGRAM_WEBHOOK_SECRET", "Секрет вебхука" } } },
    { "ЕРИП (Express Pay)", "Данные из личного кабинета Express Pay.",
        { { "EXPRESSPAY_TOKEN", "Токен API" }, { "EXPRESSPAY_SECRET_WORD", "Секретное слово" },
            { "EXPRESSPAY_BASE_URL", "Адрес API (необязательно)" } } },
};

// A key row: label, status, edit icon; the whole row is the button.
class KeyRow : public QPushButton
{
public:
    KeyRow(const QString &label, const QString &status, QWidget *parent)
        : QPushButton(parent)
    {
        setProperty("variant", QStringLiteral("text"));
        setProperty("kitShapeRadius", 12);
        setCursor(Qt::PointingHandCursor);
        // The button has no text of its own, so a screen reader needs the label given here.
        setAccessibleName(label);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new ThemedLabel(label, &ColorScheme::onSurface, 16, this);
        auto *subtitle = new ThemedLabel(status, &ColorScheme::onSurfaceVariant, 14, this);
        subtitle->setObjectName(QStringLiteral("integ-status"));
        for (QLabel *text : std::initializer_list<QLabel *> { title, subtitle }) {
            // Plain text keeps a label or status from being read as markup.
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
        }
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        auto *icon = new QLabel(this);
        icon->setPixmap(materialIcon(QStringLiteral("edit"), 24).pixmap(24, 24));
        row->addWidget(icon);
        // The labels and the icon lie on top of the button; letting the mouse through makes a
        // click on them a click on the row.
        for (QWidget *l : std::initializer_list<QWidget *> { title, subtitle, icon })
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        setMinimumHeight(64);
    }
    // A push button sizes itself by its own text and icon, which are unset here, so the size has
    // to come from the layout inside it.
    QSize sizeHint() const override { return layout()->sizeHint(); }
};

} // namespace

IntegrationsScreen::IntegrationsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("integrations-screen"));
    setAutoFillBackground(true);

    auto *appBar = new PageHeader(QStringLiteral("Интеграции"), true, this);
    appBar->backButton()->setObjectName(QStringLiteral("integrations-back"));
    connect(appBar, &PageHeader::backRequested, this, &IntegrationsScreen::backRequested);

    m_body = new QStackedWidget(this);
    m_state = new StateView(m_body);
    m_state->setObjectName(QStringLiteral("integrations-state"));
    m_state->retryButton()->setObjectName(QStringLiteral("integrations-retry"));
    // Retry runs the same load() as the first opening, which also clears the previous error.
    connect(m_state, &StateView::retryRequested, this,
        [this] { launchDetached(load(), QStringLiteral("integrations load")); });
    m_body->addWidget(m_state);

    auto *scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    // rebuildRows() refills this layout and finds the parent for new rows through it, so it has to
    // stay installed on the list widget.
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(16, 16, 16, 16);
    m_rows->setSpacing(0);
    scroll->setWidget(contentColumn(list, ContentWidth::Text));
    m_body->addWidget(scroll);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar);
    layout->addWidget(m_body, 1);

    // Started last, because load() touches m_state and m_body before its first wait.
    launchDetached(load(), QStringLiteral("integrations load"));
}

IntegrationsScreen::~IntegrationsScreen()
{
    // An open dialog closing with the page must not answer into a half-destroyed page.
    if (m_editor) {
        disconnect(m_editor, nullptr, this, nullptr);
        // Its focus guard would otherwise run while its own fields are being destroyed.
        disconnect(qApp, &QApplication::focusChanged, m_editor, nullptr);
        delete m_editor;
    }
}

// Decides by a case-sensitive part of the name: "EXPRESSPAY_SECRET_WORD" is masked while typed,
// "TELEGRAM_BOT_USERNAME" and "EXPRESSPAY_BASE_URL" are not. A new key with a confidential value
// needs one of these two words in its name.
bool IntegrationsScreen::isSecretKey(const QString &key)
{
    return key.contains(QLatin1String("TOKEN")) || key.contains(QLatin1String("SECRET"));
}

QString IntegrationsScreen::statusOf(const QString &key) const
{
    // A key the report did not mention gives a default item, whose source is "none", and so reads
    // as not set.
    const QString source = m_items.value(key).source;
    if (source == QLatin1String("db"))
        return QStringLiteral("задано");
    if (source == QLatin1String("env"))
        return QStringLiteral("задано на сервере");
    return QStringLiteral("не задано");
}

QCoro::Task<void> IntegrationsScreen::load()
{
    // The page can be destroyed during the request; this pointer then becomes null, and members
    // may be used after the wait only when it is not.
    QPointer<IntegrationsScreen> self(this);
    m_loading = true;
    m_error.reset();
    m_state->showLoading();
    m_body->setCurrentIndex(0);
    // The local pointer keeps the store alive until the request ends, even if the provider
    // replaces it.
    const auto store = m_container.read(integrationsStoreProvider);
    try {
        const QList<IntegrationItem> items = co_await store->status();
        if (self)
            showItems(items);
    } catch (...) {
        // The text is made inside the handler, the only place where current_exception() still
        // refers to this failure.
        if (self)
            m_error = userErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Has to be cleared before the rebuild, which would otherwise go back to the loading view and
    // stop there.
    m_loading = false;
    rebuildRows();
}

void IntegrationsScreen::showItems(const QList<IntegrationItem> &items)
{
    // Each report replaces the map as a whole, so a key missing from the new one reads as not set
    // instead of keeping its old state.
    m_items.clear();
    for (const IntegrationItem &item : items)
        m_items.insert(item.name, item);
}

void IntegrationsScreen::rebuildRows()
{
    // Loading is tested before the error, and both before the rows; the early returns leave the
    // existing row widgets untouched behind the state view.
    if (m_loading) {
        m_body->setCurrentIndex(0);
        return;
    }
    if (m_error) {
        m_state->showError(QStringLiteral("Не удалось загрузить интеграции"), *m_error);
        m_body->setCurrentIndex(0);
        return;
    }
    // takeAt() only detaches the item, so the widget and the item are deleted separately. For
    // spacing and stretch items widget() is null, and deleting null does nothing.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget *list = m_rows->parentWidget();
    for (const KeyGroup &group : keyGroups) {
        auto *title = new ThemedLabel(
            QString::fromUtf8(group.title), &ColorScheme::onSurface, 16, list, QFont::DemiBold);
        title->setTextFormat(Qt::PlainText);
        m_rows->addWidget(title);
        m_rows->addSpacing(4);
        auto *description = new ThemedLabel(
            QString::fromUtf8(group.description), &ColorScheme::onSurfaceVariant, 12, list);
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true);
        m_rows->addWidget(description);
        for (const KeyEntry &entry : group.keys) {
            const QString key = QString::fromLatin1(entry.key);
            const QString label = QString::fromUtf8(entry.label);
            auto *row = new KeyRow(label, statusOf(key), list);
            row->setObjectName(QStringLiteral("integ-row-") + key);
            // The key and label are copied into the handler, because the loop's locals are gone by
            // the time of a click.
            connect(row, &QPushButton::clicked, this, [this, key, label] { edit(key, label); });
            m_rows->addWidget(row);
        }
        m_rows->addSpacing(16);
    }
    // Takes up the spare height, so the rows stay together at the top of a tall window.
    m_rows->addStretch(1);
    m_body->setCurrentIndex(1);
}

void IntegrationsScreen::edit(const QString &key, const QString &label)
{
    // One editor at a time: a further request while one is open is ignored, which also keeps
    // m_editor pointing at the dialog the destructor must close.
    if (m_editor)
        return;

    // The field starts empty: a stored value is never read back, so it cannot be shown.
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("integ-editor"));
    dialog->setTitle(label);
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *field = new QLineEdit(form);
    field->setObjectName(QStringLiteral("integ-") + key);
    field->setAccessibleName(label);
    // Besides masking the field, the hints ask an on-screen keyboard not to predict or remember
    // the value, nor to capitalise it.
    if (isSecretKey(key)) {
        field->setEchoMode(QLineEdit::Password);
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData
            | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    }
    column->addWidget(field);
    column->addWidget(new ThemedLabel(
        QStringLiteral("Пусто — очистить значение"), &ColorScheme::onSurfaceVariant, 12, form));
    // The field gets focus when the dialog opens; Enter saves.
    dialog->setContent(form);
    QPushButton *cancel = dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    cancel->setObjectName(QStringLiteral("integ-cancel"));
    QPushButton *save = dialog->addAction(QStringLiteral("Сохранить"), InWindowDialog::ActionRole::Confirm);
    save->setObjectName(QStringLiteral("integ-save"));
    connect(dialog, &InWindowDialog::finished, this, [this, key, field](bool accepted) {
        m_editor = nullptr; // deleted later; another key may be edited at once
        // The text is read now, while the field still exists, and passed on by value. Trimming
        // means that a field holding only spaces counts as empty and clears the key, as the hint
        // under the field says.
        if (accepted)
            launchDetached(this->save(key, field->text().trimmed()), QStringLiteral("integrations save"));
    });

    // Recorded before opening, so the handler above resets a pointer that is already set, however
    // soon the dialog finishes.
    m_editor = dialog;
    dialog->open();
}

// The value lives only here and in the request; it is never logged.
QCoro::Task<void> IntegrationsScreen::save(QString key, QString value)
{
    QPointer<IntegrationsScreen> self(this);
    const auto store = m_container.read(integrationsStoreProvider);
    // Read before the wait, while the page and its container reference are known to exist; the
    // message shown afterwards needs it.
    const auto clock = m_container.read(clockProvider);
    QList<IntegrationItem> report;
    std::optional<QString> failure;
    try {
        report = co_await store->set(key, value);
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }
    // Leaving the page does not undo the change: the request may well have succeeded, and only its
    // message and the new rows are dropped.
    if (!self)
        co_return;
    // On failure m_items and the rows stay as they were, and the typed value is not kept, so
    // another attempt starts from an empty field.
    if (failure) {
        SnackBar::show(this, QStringLiteral("Не сохранилось: ") + *failure, *clock);
        co_return;
    }
    // The answer to the write is itself a full report, so the rows are rebuilt from it without a
    // second request. The map must be updated first, since rebuildRows() takes each status from
    // it.
    showItems(report);
    rebuildRows();
    SnackBar::show(this, QStringLiteral("Сохранено"), *clock);
}

} // namespace lapidor
