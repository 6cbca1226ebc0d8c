/*
 * Builds a scrolling page of policy links, personal-data actions, organisation details and licence
 * pages, and runs the work behind its buttons. The constructor creates the widgets and then
 * observes the requisites provider, so that one label follows loading, value and error. Opening a
 * policy and deleting the account are coroutines started detached; both hold a QPointer to the
 * page and their own share of the clock, because the page can be gone when they resume. Deletion
 * goes from the confirmation dialog to the auth notifier, with m_confirmation and m_deleting
 * keeping a second request out.
 */
#include "features/settings/presentation/legal_screen.h"

#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/platform/clipboard_service_provider.h"
#include "core/platform/url_launcher_provider.h"
#include "core/state/consumer.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/utils/errors.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/section_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "core/widgets/user_error_text.h"
#include "features/settings/data/org_requisites_providers.h"
#include "features/settings/presentation/font_licenses_screen.h"
#include "features/settings/presentation/legal_links.h"
#include "features/settings/presentation/third_party_licenses_screen.h"

#include <QFrame>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {


// A list entry: icon, title over subtitle, trailing chevron; one button for accessibility.
QPushButton *entry(const QString &icon, const QString &title, const QString &subtitle,
    const QString &name, QWidget *parent, ThemedLabel::Role accent = nullptr)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    // A list row, not a pill: the text variant draws no container or border.
    button->setProperty("variant", QStringLiteral("text"));
    // The visible texts are child labels, not the button's own text, so the name is set by hand as
    // "title. subtitle". A caller may replace it afterwards.
    button->setAccessibleName(title + QStringLiteral(". ") + subtitle);
    button->setMinimumHeight(64);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    auto *iconLabel = new QLabel(button);
    // The accent is a pointer to a ColorScheme member, resolved against the theme that is current
    // when the row is built. Without one an invalid QColor is passed, which leaves the colour to
    // materialIcon().
    iconLabel->setPixmap(materialIcon(icon, 24,
        accent ? AppTheme::current().colors.*accent : QColor()).pixmap(24, 24));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The same two text sizes as the settings list.
    auto *titleLabel
        = new ThemedLabel(title, accent ? accent : &ColorScheme::onSurface, 16, button);
    titleLabel->setWordWrap(true);
    auto *subtitleLabel = new ThemedLabel(subtitle, &ColorScheme::onSurfaceVariant, 14, button);
    subtitleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    // Mouse events over the icon and the texts go straight to the button, so the whole row acts as
    // one target.
    for (QLabel *label : { iconLabel, static_cast<QLabel *>(titleLabel), static_cast<QLabel *>(subtitleLabel) })
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(iconLabel);
    // The stretch gives the texts all spare width, so a widget appended to the row later, a
    // chevron or the progress bar, ends up at the right edge.
    row->addLayout(texts, 1);
    return button;
}

// Takes a button made by entry(): the static_cast relies on its layout being a QHBoxLayout.
void addChevron(QPushButton *button)
{
    auto *chevron = new QLabel(button);
    chevron->setPixmap(materialIcon(QStringLiteral("chevron_right"), 24).pixmap(24, 24));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    static_cast<QHBoxLayout *>(button->layout())->addWidget(chevron);
}

QWidget *sectionHeader(const QString &title, QWidget *parent)
{
    auto *header = new SectionHeader(title, parent);
    header->setAccessibleName(title);
    // Tells assistive technology that this text is a heading, since the widget itself is not a
    // list entry.
    header->setAccessibleDescription(QStringLiteral("heading"));
    return header;
}

QWidget *legalDivider(QWidget *parent)
{
    return new Divider(Qt::Horizontal, parent);
}

// Gives one line per known value in the order name, bank, account. An empty value adds no line, so
// bank "B" and account "1" without a name give "B" and "Счёт: 1" on two lines.
QString requisitesText(const OrgRequisites &requisites)
{
    // One filled field is enough to skip this hint; it needs all three to be empty.
    if (requisites.companyName.isEmpty() && requisites.bankName.isEmpty()
        && requisites.account.isEmpty())
        return QStringLiteral("Реквизиты организации не заполнены. Их вносит администратор в "
                              "настройках организации.");
    QStringList lines;
    const QString name = requisites.displayName();
    if (!name.isEmpty())
        lines << name;
    if (!requisites.bankName.isEmpty())
        lines << requisites.bankName;
    if (!requisites.account.isEmpty())
        lines << QStringLiteral("Счёт: ") + requisites.account;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Builds the page from top to bottom and subscribes to the requisites at the end, when the label
// that the callback writes to exists.
LegalScreen::LegalScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
{
    setObjectName(QStringLiteral("legal-screen"));
    // A plain child widget is transparent by default; the fill keeps whatever the page lies over
    // from showing through.
    setAutoFillBackground(true);

    auto *appBar = new QWidget(this);
    auto *barRow = new QHBoxLayout(appBar);
    barRow->setContentsMargins(4, 4, 4, 4);
    auto *back = new QToolButton(appBar);
    back->setObjectName(QStringLiteral("legal-back"));
    back->setIcon(materialIcon(QStringLiteral("arrow_back")));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setFixedSize(48, 48);
    back->setAccessibleName(QStringLiteral("Назад"));
    QObject::connect(back, &QToolButton::clicked, this, &LegalScreen::backRequested);
    QLabel *title = plainLabel(QStringLiteral("Правовая информация"), appBar, true);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    title->setFont(titleFont);
    barRow->addWidget(back);
    barRow->addSpacing(12);
    barRow->addWidget(title, 1);

    auto *scroll = new QScrollArea(this);
    // The content follows the width of the viewport, so long texts wrap and the page scrolls
    // vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);

    list->addWidget(sectionHeader(QStringLiteral("Документы"), content));
    // One row describes one policy entry: name becomes the object name and path goes to
    // legalPageUrl(). The strings are UTF-8, hence the fromUtf8() calls in the loop.
    struct Doc
    {
        const char *icon, *title, *subtitle, *name, *path;
    };
    const Doc docs[] = {
        { "privacy_tip", "Политика конфиденциальности", "Какие данные собираем и зачем",
            "legal-privacy", "/privacy.html" },
        { "gavel", "Условия использования", "Правила работы с приложением", "legal-terms",
            "/terms.html" },
        { "currency_exchange", "Политика возврата средств", "Условия отмены подписки и возврата",
            "legal-refund", "/refund.html" },
        { "cookie", "Использование файлов cookie", "Касается веб-версии приложения",
            "legal-cookies", "/cookies.html" },
    };
    for (const Doc &doc : docs) {
        QPushButton *button = entry(QString::fromUtf8(doc.icon), QString::fromUtf8(doc.title),
            QString::fromUtf8(doc.subtitle), QString::fromUtf8(doc.name), content);
        addChevron(button);
        // The lambda keeps its own copy of the path, because the click comes long after the loop
        // variable is gone.
        const QString path = QString::fromUtf8(doc.path);
        QObject::connect(button, &QPushButton::clicked, this, [this, path] { openPage(path); });
        list->addWidget(button);
    }
    list->addWidget(legalDivider(content));

    list->addWidget(sectionHeader(QStringLiteral("Ваши данные"), content));
    QPushButton *request = entry(QStringLiteral("download"),
        QStringLiteral("Запросить копию моих данных"),
        QStringLiteral("Выгрузка по письменному запросу"), QStringLiteral("legal-request-data"),
        content);
    // Replaces the name that entry() composed, leaving the subtitle out of it.
    request->setAccessibleName(QStringLiteral("Запросить копию моих данных"));
    QObject::connect(request, &QPushButton::clicked, this, [this] { requestDataCopy(); });
    list->addWidget(request);
    m_delete = entry(QStringLiteral("person_remove"), QStringLiteral("Удалить аккаунт"),
        QStringLiteral("Учётная запись и профиль сотрудника"),
        QStringLiteral("legal-delete-account"), content, &ColorScheme::error);
    m_delete->setAccessibleName(QStringLiteral("Удалить аккаунт и персональные данные"));
    m_deleteProgress = new QProgressBar(m_delete);
    m_deleteProgress->setObjectName(QStringLiteral("legal-delete-progress"));
    // An equal minimum and maximum of 0 turn the bar into a busy indicator: the length of the
    // deletion is not known.
    m_deleteProgress->setRange(0, 0);
    m_deleteProgress->setTextVisible(false);
    m_deleteProgress->setFixedSize(20, 20);
    m_deleteProgress->hide();
    // Takes the place at the right edge where other rows have their chevron. While hidden it uses
    // no room in the layout.
    static_cast<QHBoxLayout *>(m_delete->layout())->addWidget(m_deleteProgress);
    QObject::connect(m_delete, &QPushButton::clicked, this, [this] { confirmDelete(); });
    list->addWidget(m_delete);
    list->addWidget(legalDivider(content));

    list->addWidget(sectionHeader(QStringLiteral("Сведения о приложении"), content));
    auto *company = new QWidget(content);
    auto *companyColumn = new QVBoxLayout(company);
    companyColumn->setContentsMargins(16, 0, 16, 8);
    QLabel *product = plainLabel(QStringLiteral("Lapidor"), company, true);
    QFont productFont = product->font();
    productFont.setWeight(QFont::DemiBold);
    product->setFont(productFont);
    // Starts empty; the observer at the end of the constructor fills it.
    m_requisites = plainLabel(QString(), company, true);
    m_requisites->setObjectName(QStringLiteral("legal-requisites"));
    QLabel *support = plainLabel(QStringLiteral("Оператор персональных данных приложения и "
                                                "контакты для обращений указаны в политике "
                                                "конфиденциальности.\nПоддержка: ")
            + supportEmail(),
        company, true);
    support->setObjectName(QStringLiteral("legal-support"));
    // Lets the user select and copy the support address.
    support->setTextInteractionFlags(Qt::TextSelectableByMouse);
    companyColumn->addWidget(product);
    companyColumn->addWidget(m_requisites);
    companyColumn->addWidget(support);
    list->addWidget(company);
    list->addWidget(legalDivider(content));

    QPushButton *fonts = entry(QStringLiteral("text_fields"), QStringLiteral("Лицензии шрифтов"),
        QStringLiteral("Шрифт значков Material Icons"), QStringLiteral("legal-fonts"), content);
    addChevron(fonts);
    QObject::connect(fonts, &QPushButton::clicked, this, [this] {
        // Created without a parent and handed to openPageOver(). The page is also the receiver of
        // its own back signal, so that connection does not depend on this screen.
        auto *page = new FontLicensesScreen;
        QObject::connect(page, &FontLicensesScreen::backRequested, page, &QWidget::close);
        openPageOver(this, page);
    });
    list->addWidget(fonts);
    QPushButton *libraries = entry(QStringLiteral("inventory_2"),
        QStringLiteral("Сторонние компоненты"),
        QStringLiteral("Открытые библиотеки в составе приложения"),
        QStringLiteral("legal-libraries"), content);
    addChevron(libraries);
    QObject::connect(libraries, &QPushButton::clicked, this, [this] {
        auto *page = new ThirdPartyLicensesScreen;
        QObject::connect(page, &ThirdPartyLicensesScreen::backRequested, page, &QWidget::close);
        openPageOver(this, page);
    });
    list->addWidget(libraries);
    list->addSpacing(24);
    list->addStretch();
    // Set after the content has its layout and entries: the scroll area takes ownership of the
    // widget and sizes it from that layout.
    scroll->setWidget(content);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(appBar);
    column->addWidget(scroll, 1);

    observe(this, m_container, orgRequisitesProvider,
        [this](const AsyncValue<OrgRequisites> &value) {
            // One of the three handlers runs for a given state. They share one label, so each sets
            // both the text and whether it can be selected; otherwise a failure notice would stay
            // selectable after a value had been shown.
            value.when(
                [this](const OrgRequisites &requisites) {
                    m_requisites->setText(requisitesText(requisites));
                    m_requisites->setTextInteractionFlags(Qt::TextSelectableByMouse);
                },
                [this](const std::exception_ptr &error) {
                    m_requisites->setText(failureNotice(
                        QStringLiteral("Не удалось загрузить реквизиты организации"), error,
                        QStringLiteral("Не удалось загрузить реквизиты организации.")));
                    m_requisites->setTextInteractionFlags(Qt::NoTextInteraction);
                },
                [this] {
                    m_requisites->setText(QStringLiteral("Загрузка реквизитов…"));
                    m_requisites->setTextInteractionFlags(Qt::NoTextInteraction);
                });
        });
}

LegalScreen::~LegalScreen()
{
    // An open dialog closing with the page must not answer into a half-destroyed page.
    if (m_confirmation) {
        // Cut before the delete: the finished handler writes to m_confirmation and can start
        // deleteAccount() on this object.
        disconnect(m_confirmation, nullptr, this, nullptr);
        // Its focus guard would otherwise run while its own fields are being destroyed.
        disconnect(qApp, &QApplication::focusChanged, m_confirmation, nullptr);
        // Deleted here, while the members of this class still exist. Left to the QWidget
        // destructor, the dialog would go as a child only after they had been destroyed.
        delete m_confirmation;
    }
}

// A click handler cannot await, so the task is started detached, with a name to tell it by.
void LegalScreen::openPage(const QString &path)
{
    launchDetached(launch(legalPageUrl(path)), QStringLiteral("legal page"));
}

// The address is taken by value because the caller passes a temporary, which is gone once the
// coroutine suspends. An address that fails isWebUrl() is not given to the launcher and ends in
// the same notice as a failed launch.
QCoro::Task<void> LegalScreen::launch(QUrl url)
{
    // Both are taken before the first co_await. After it the page may have been deleted, so the
    // code below uses these locals and no members.
    const QPointer<LegalScreen> self(this);
    const std::shared_ptr<Clock> clock = m_clock;
    bool opened = false;
    if (isWebUrl(url)) {
        try {
            opened = co_await m_container.read(urlLauncherProvider)->launch(url);
        } catch (...) {
            // An exception and a plain false from the launcher mean the same to the user: the page
            // did not open.
            opened = false;
        }
    }
    if (!opened && self)
        SnackBar::show(self, QStringLiteral("Не удалось открыть ") + url.toString(), *clock);
}

// No request is sent from here. The support address goes to the clipboard and the notice asks the
// user to write the request.
void LegalScreen::requestDataCopy()
{
    m_container.read(clipboardServiceProvider)->setText(supportEmail());
    SnackBar::show(
        this, QStringLiteral("Адрес скопирован — напишите нам запрос на выгрузку"), *m_clock);
}

void LegalScreen::confirmDelete()
{
    // One question at a time: a click while the dialog is open or a deletion runs does nothing.
    if (m_deleting || m_confirmation)
        return;
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("legal-delete-confirmation"));
    dialog->setTitle(QStringLiteral("Удалить аккаунт?"));
    dialog->setText(
        QStringLiteral("Будут удалены ваша учётная запись и профиль сотрудника — войти в "
                       "приложение станет нельзя.\n\nЗаказы, платежи и документы организации "
                       "сохранятся: это хозяйственные документы компании, а не ваши личные "
                       "данные, и компания обязана их хранить.\n\nДействие необратимо."));
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel)
        ->setObjectName(QStringLiteral("legal-delete-cancel"));
    dialog->addAction(QStringLiteral("Удалить"), InWindowDialog::ActionRole::Destructive)
        ->setObjectName(QStringLiteral("legal-delete-confirm"));
    // Only yes deletes; closing the dialog any other way is no.
    QObject::connect(dialog, &InWindowDialog::finished, this, [this](bool accepted) {
        m_confirmation = nullptr; // deleted later; a new question may open at once
        if (accepted && !m_deleting)
            launchDetached(deleteAccount(), QStringLiteral("account deletion"));
    });
    // Stored before open(), so that the reset in the finished handler comes after it and is not
    // overwritten.
    m_confirmation = dialog;
    dialog->open();
}

// Runs the confirmed deletion and turns its outcome into one notice, whether it succeeded or
// failed. The busy state spans the whole wait.
QCoro::Task<void> LegalScreen::deleteAccount()
{
    const QPointer<LegalScreen> self(this);
    const std::shared_ptr<Clock> clock = m_clock;
    // Set before the await, so the entry is already disabled and a second confirmation is refused
    // while the request is under way.
    setDeleting(true);
    QString notice;
    try {
        auto auth = m_container.read(authProvider.notifier());
        co_await auth->deleteAccount();
        notice = QStringLiteral("Аккаунт удалён");
    } catch (const StateError &error) {
        // A StateError brings its own message, shown as it is; any other exception goes through
        // failureNotice() with a general text.
        notice = error.message();
    } catch (...) {
        notice = failureNotice(QStringLiteral("Не удалось удалить аккаунт"), std::current_exception());
    }
    // Without the page there is no place for the notice and no button to restore. The deletion
    // itself is not affected by leaving here.
    if (!self)
        co_return;
    SnackBar::show(self, notice, *clock);
    setDeleting(false);
}

// Keeps the flag, the entry and the progress bar in step; changing m_deleting elsewhere would let
// them drift apart.
void LegalScreen::setDeleting(bool deleting)
{
    m_deleting = deleting;
    m_delete->setEnabled(!deleting);
    m_deleteProgress->setVisible(deleting);
}

} // namespace lapidor
