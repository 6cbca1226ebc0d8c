// Renders every component of the kit in its states, and every screen of galleryScreens() at
// three widths, in the light and the dark theme, to PNG files to look at:
// <build>/gallery/ (or $LAPIDOR_GALLERY_DIR).

#include "core/config/backend_config_provider.h"
#include "core/platform/desktop_file_picker.h"
#include "core/startup/qt_translations.h"
#include "core/storage/secure_storage_provider.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/shipped_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/badge.h"
#include "core/widgets/banner.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/card.h"
#include "core/widgets/chip.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/network_image.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/page_header.h"
#include "core/widgets/range_slider.h"
#include "core/widgets/section_header.h"
#include "core/widgets/segmented_button.h"
#include "core/widgets/state_view.h"
#include "core/widgets/suggestion_popup.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "gallery/gallery_screens.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;

namespace tst_gallery {

namespace {

// LAPIDOR_GALLERY_DIR wins when it is set and not empty. Otherwise the folder lies next to the
// program's own: a program in build/tests writes to build/tests/../gallery, which is
// build/gallery.
QString galleryDir()
{
    const QString configured = qEnvironmentVariable("LAPIDOR_GALLERY_DIR");
    return configured.isEmpty()
               ? QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../gallery"))
               : configured;
}

// Used in file names, so the light and the dark run of a test do not overwrite each other's
// pictures.
QString themeName(ThemeMode mode)
{
    return mode == ThemeMode::Dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// A sheet of rows, each a caption and the widgets of one state.
class Sheet : public QWidget
{
public:
    // The width is fixed and the height is left to the layout, so a sheet grows with its rows and
    // its pictures stay equally wide.
    explicit Sheet(int width)
    {
        setFixedWidth(width);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(24, 24, 24, 24);
        m_layout->setSpacing(12);
    }

    // Starts a new line and returns its layout, so the caller can go on adding widgets to it. The
    // caption has a fixed width, which makes the widgets of different rows begin at the same
    // place.
    QHBoxLayout *row(const QString &caption)
    {
        auto *line = new QHBoxLayout;
        line->setSpacing(16);
        auto *label = new ThemedLabel(caption, &ColorScheme::onSurfaceVariant, 12, this);
        label->setFixedWidth(130);
        line->addWidget(label);
        m_layout->addLayout(line);
        return line;
    }

    // Hands the widget over to the sheet, which deletes it from then on. It comes back under its
    // own type, so callers can create, add and configure it in one go.
    template <class W> W *add(QHBoxLayout *line, W *widget)
    {
        widget->setParent(this);
        line->addWidget(widget);
        return widget;
    }

    // Call this after the last row: the stretch takes up spare height below the rows, and a row
    // added later would land beneath it.
    void finish() { m_layout->addStretch(); }

    // Widgets to show with keyboard focus: the ring is drawn once the sheet is on screen.
    QList<QWidget *> focusOnShow;

private:
    QVBoxLayout *m_layout;
};

// The look is chosen by a dynamic property instead of a subclass; "destructive" further down works
// the same way. The button has no parent yet, so the caller has to add it to a sheet or a layout.
QPushButton *button(const QString &text, const QString &variant)
{
    auto *b = new QPushButton(text);
    b->setProperty("variant", variant);
    return b;
}

// The focus list ends up with two entries, the filled button of the "focused" row and the menu
// tool button, so this sheet gives two pictures per theme.
std::unique_ptr<Sheet> buttons()
{
    auto sheet = std::make_unique<Sheet>(900);
    const QStringList variants { "filled", "tonal", "outlined", "text" };
    for (const QString &state : { u"normal"_qs, u"focused"_qs, u"disabled"_qs }) {
        QHBoxLayout *line = sheet->row(state);
        for (const QString &variant : variants) {
            QPushButton *b = sheet->add(line, button(variant, variant));
            b->setEnabled(state != u"disabled");
            // Just one button of the row is put on the list, because a window has one focus widget
            // at a time. The others in the "focused" row look as in the normal one.
            if (state == u"focused" && variant == u"filled")
                sheet->focusOnShow.append(b);
        }
        QPushButton *icon = sheet->add(line, button(QString(), u"icon"_qs));
        icon->setIcon(materialIcon(u"delete"_qs));
        icon->setIconSize(QSize(24, 24));
        icon->setEnabled(state != u"disabled");
        line->addStretch();
    }
    QHBoxLayout *special = sheet->row(u"destructive, icon"_qs);
    QPushButton *remove = sheet->add(special, button(u"Удалить"_qs, u"filled"_qs));
    remove->setProperty("destructive", true);
    QPushButton *removeText = sheet->add(special, button(u"Удалить"_qs, u"text"_qs));
    removeText->setProperty("destructive", true);
    QPushButton *withIcon = sheet->add(special, button(u"Добавить"_qs, u"filled"_qs));
    withIcon->setIcon(materialIcon(u"add"_qs));
    QToolButton *tool = sheet->add(special, iconButton(u"menu"_qs, u"Меню"_qs, u"menu"_qs, nullptr));
    sheet->focusOnShow.append(tool);
    auto *checkedTool = sheet->add(special, iconButton(u"star"_qs, u"Избранное"_qs, u"star"_qs, nullptr));
    checkedTool->setCheckable(true);
    checkedTool->setChecked(true);
    special->addStretch();
    QHBoxLayout *busy = sheet->row(u"busy"_qs);
    // The busy and the idle button share label and minimum width, so the two can be compared side
    // by side.
    auto *busyButton = sheet->add(busy, new BusyButton);
    busyButton->setLabel(u"Войти"_qs);
    busyButton->setMinimumWidth(200);
    busyButton->setState(true, true);
    auto *idle = sheet->add(busy, new BusyButton);
    idle->setLabel(u"Войти"_qs);
    idle->setMinimumWidth(200);
    busy->addStretch();
    sheet->finish();
    return sheet;
}

// The focus list holds the city field's inner edit and the first select box, in that order.
std::unique_ptr<Sheet> fields()
{
    auto sheet = std::make_unique<Sheet>(900);
    QHBoxLayout *normal = sheet->row(u"normal, helper"_qs);
    auto *email = sheet->add(normal, new FormTextField(u"email"_qs, u"mail"_qs));
    email->setLabel(u"Электронная почта"_qs);
    email->setHelperText(u"На неё придёт приглашение"_qs);
    auto *password = sheet->add(normal, new FormTextField(u"password"_qs, u"lock"_qs));
    password->setLabel(u"Пароль"_qs);
    password->setText(u"secret"_qs);
    password->makeSecret(u"toggle"_qs);

    QHBoxLayout *error = sheet->row(u"error, focused"_qs);
    auto *name = sheet->add(error, new FormTextField(u"name"_qs, u"person"_qs));
    name->setLabel(u"Имя"_qs);
    // The rule returns its message whatever the text is, so the validate call below is certain to
    // put the field into its error state.
    name->setRule([](const QString &) { return std::optional(u"Укажите имя"_qs); });
    name->validate();
    auto *focused = sheet->add(error, new FormTextField(u"city"_qs, QString()));
    focused->setLabel(u"Город"_qs);
    focused->setText(u"Минск"_qs);
    // The focus goes to the line edit inside the field, since that is the widget that takes the
    // typing, not the field around it.
    sheet->focusOnShow.append(focused->edit());

    QHBoxLayout *kinds = sheet->row(u"date, number, off"_qs);
    auto *date = sheet->add(kinds, new FormTextField(u"due"_qs, u"event"_qs));
    date->setLabel(u"Срок"_qs);
    date->makeDate();
    date->setDate(QDate(2026, 3, 5));
    auto *price = sheet->add(kinds, new FormTextField(u"price"_qs, QString()));
    price->setLabel(u"Цена, BYN"_qs);
    // Two decimals, in keeping with the sample value "1250,50".
    price->makeNumber(2);
    price->setText(u"1250,50"_qs);
    auto *off = sheet->add(kinds, new FormTextField(u"off"_qs, QString()));
    off->setLabel(u"Недоступно"_qs);
    off->setText(u"только чтение"_qs);
    off->setEnabled(false);

    QHBoxLayout *more = sheet->row(u"multi-line, select"_qs);
    auto *note = sheet->add(more, new FormTextArea(u"note"_qs));
    note->setLabel(u"Комментарий"_qs);
    note->setText(u"Надпись золотом,\nшрифт как на образце"_qs);
    auto *select = sheet->add(more, new QComboBox);
    select->addItems({ u"Гранит"_qs, u"Мрамор"_qs, u"Габбро"_qs });
    sheet->focusOnShow.append(select);
    auto *selectOff = sheet->add(more, new QComboBox);
    selectOff->addItem(u"Недоступно"_qs);
    selectOff->setEnabled(false);
    auto *plain = sheet->add(more, new QLineEdit);
    plain->setPlaceholderText(u"Поиск"_qs);
    sheet->finish();
    return sheet;
}

// Three widgets ask for focus, in this order: the switched-on switch of the normal row, the first
// chip and the segmented button.
std::unique_ptr<Sheet> selection()
{
    auto sheet = std::make_unique<Sheet>(900);
    for (const QString &state : { u"normal"_qs, u"disabled"_qs }) {
        const bool enabled = state == u"normal";
        QHBoxLayout *boxes = sheet->row(state);
        auto *off = sheet->add(boxes, new QCheckBox(u"Выкл."_qs));
        auto *on = sheet->add(boxes, new QCheckBox(u"Вкл."_qs));
        on->setChecked(true);
        auto *partial = sheet->add(boxes, new QCheckBox(u"Частично"_qs));
        partial->setTristate(true);
        partial->setCheckState(Qt::PartiallyChecked);
        auto *radioOff = sheet->add(boxes, new QRadioButton(u"Один"_qs));
        auto *radioOn = sheet->add(boxes, new QRadioButton(u"Другой"_qs));
        radioOn->setChecked(true);
        auto *switchOff = sheet->add(boxes, new Switch);
        auto *switchOn = sheet->add(boxes, new Switch);
        switchOn->setChecked(true);
        // The whole row is switched at once, so a control added to it has to join this list as
        // well, or the disabled row would show it enabled.
        for (QWidget *w : std::initializer_list<QWidget *> { off, on, partial, radioOff, radioOn, switchOff, switchOn })
            w->setEnabled(enabled);
        // A disabled widget cannot take keyboard focus, so only the normal row offers one.
        if (enabled)
            sheet->focusOnShow.append(switchOn);
        boxes->addStretch();
    }
    QHBoxLayout *chips = sheet->row(u"chips"_qs);
    auto *filterOff = sheet->add(chips, new Chip(u"Гранит"_qs));
    auto *filterOn = sheet->add(chips, new Chip(u"Мрамор"_qs));
    filterOn->setChecked(true);
    // A button group is exclusive by default, so of the two chips only one can be on. It is a
    // child of the sheet and is deleted with it, because the unique_ptr returned here owns just
    // the sheet.
    auto *group = new QButtonGroup(sheet.get());
    for (const QString &text : { u"Все"_qs, u"Мои"_qs }) {
        auto *choice = sheet->add(chips, new Chip(text, Chip::Kind::Choice));
        group->addButton(choice);
        choice->setChecked(text == u"Все");
    }
    auto *withIcon = sheet->add(chips, new Chip(u"Фильтр"_qs, Chip::Kind::Choice));
    withIcon->setIconName(u"filter_list"_qs);
    auto *chipOff = sheet->add(chips, new Chip(u"Недоступно"_qs));
    chipOff->setEnabled(false);
    sheet->focusOnShow.append(filterOff);
    chips->addStretch();
    QHBoxLayout *segments = sheet->row(u"segmented"_qs);
    auto *period = sheet->add(segments, new SegmentedButton({ u"День"_qs, u"Неделя"_qs, u"Месяц"_qs, u"Год"_qs }));
    period->setCurrentIndex(1);
    period->setFixedWidth(420);
    sheet->focusOnShow.append(period);
    auto *badge = sheet->add(segments, new Badge);
    // One digit here and three digits below, so the badge is seen with a short and a long count,
    // next to the plain dot.
    badge->setCount(7);
    auto *many = sheet->add(segments, new Badge);
    many->setCount(120);
    auto *dot = sheet->add(segments, new Badge);
    dot->setDot(true);
    segments->addStretch();
    QHBoxLayout *progress = sheet->row(u"slider, progress"_qs);
    auto *slider = sheet->add(progress, new QSlider(Qt::Horizontal));
    slider->setValue(40);
    slider->setFixedWidth(200);
    auto *sliderOff = sheet->add(progress, new QSlider(Qt::Horizontal));
    sliderOff->setValue(60);
    sliderOff->setFixedWidth(160);
    sliderOff->setEnabled(false);
    auto *bar = sheet->add(progress, new QProgressBar);
    bar->setValue(65);
    bar->setFixedWidth(200);
    auto *ring = sheet->add(progress, new CircularProgress);
    ring->setValue(0.7);
    progress->addStretch();
    sheet->finish();
    return sheet;
}

std::unique_ptr<Sheet> rangeSliders()
{
    auto sheet = std::make_unique<Sheet>(900);
    for (const QString &state : { u"normal"_qs, u"focused"_qs, u"disabled"_qs }) {
        QHBoxLayout *line = sheet->row(u"range "_qs + state);
        auto *slider = sheet->add(line, new RangeSlider);
        slider->setRange(0, 250000);
        // 25 steps over 250000 make 10000 a step, so the values 30000 and 180000 fall exactly on
        // steps 3 and 18.
        slider->setSteps(25);
        slider->setValues(30000, 180000);
        slider->setFixedWidth(360);
        slider->setEnabled(state != u"disabled");
        // The slider has two thumbs that take focus separately; the ring is shown on the upper
        // one.
        if (state == u"focused")
            sheet->focusOnShow.append(slider->highThumb());
        line->addStretch();
    }
    sheet->finish();
    return sheet;
}

// The list is put together inside a card without a parent, and the card joins the sheet once it is
// full. The layouts take over the tiles, so everything ends up owned by the sheet.
std::unique_ptr<Sheet> containers()
{
    auto sheet = std::make_unique<Sheet>(900);
    QHBoxLayout *header = sheet->row(u"page header"_qs);
    auto *page = sheet->add(header, new PageHeader(u"Интеграции"_qs, true));
    page->setMinimumWidth(600);
    QHBoxLayout *tiles = sheet->row(u"list tiles"_qs);
    auto *column = new Card;
    column->setContentsMargins(0, 8, 0, 8);
    auto *list = new QVBoxLayout(column);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    list->addWidget(new SectionHeader(u"Аккаунт"_qs));
    auto *one = new ListTile(u"Уведомления"_qs);
    one->setLeadingIcon(u"notifications"_qs);
    one->setChevron(true);
    list->addWidget(one);
    list->addWidget(new Divider);
    auto *two = new ListTile(u"Организация"_qs);
    two->setLeadingIcon(u"business"_qs);
    two->setSubtitle(u"ООО «Гранит-М», УНП 190000000"_qs);
    two->setTrailingText(u"Владелец"_qs);
    two->setChevron(true);
    list->addWidget(two);
    auto *focused = new ListTile(u"Фокус с клавиатуры"_qs);
    focused->setLeadingIcon(u"keyboard"_qs);
    list->addWidget(focused);
    sheet->focusOnShow.append(focused);
    auto *disabled = new ListTile(u"Недоступно"_qs);
    disabled->setLeadingIcon(u"block"_qs);
    disabled->setEnabled(false);
    list->addWidget(disabled);
    column->setFixedWidth(480);
    sheet->add(tiles, column);
    auto *filled = new Card(nullptr, Card::Look::Filled);
    auto *cardText = new QVBoxLayout(filled);
    cardText->addWidget(new ThemedLabel(u"Заказ №128"_qs, &ColorScheme::onSurface, 16, nullptr, QFont::Medium));
    cardText->addWidget(new ThemedLabel(u"Памятник, гранит"_qs, &ColorScheme::onSurfaceVariant, 14, nullptr));
    filled->setFixedWidth(220);
    sheet->add(tiles, filled);
    tiles->addStretch();
    QHBoxLayout *banners = sheet->row(u"banners"_qs);
    auto *info = sheet->add(banners, new Banner(u"3 изменения ждут отправки на сервер."_qs));
    info->addAction(u"Отправить"_qs);
    auto *error = sheet->add(banners, new Banner(u"Нет связи с сервером."_qs, Banner::Tone::Error));
    error->addAction(u"Повторить"_qs);
    QHBoxLayout *states = sheet->row(u"states"_qs);
    // No state is set on this one: it shows what a StateView starts out with, beside the empty and
    // the failed one. The fixed sizes keep the three comparable.
    auto *loading = sheet->add(states, new StateView);
    loading->setFixedSize(220, 300);
    auto *empty = sheet->add(states, new StateView);
    empty->showEmpty(u"Заказов пока нет"_qs, u"Новые заказы появятся здесь"_qs);
    empty->setFixedSize(220, 300);
    auto *failed = sheet->add(states, new StateView);
    failed->showError(u"Не удалось загрузить"_qs, u"Сервер не ответил вовремя."_qs);
    failed->setFixedSize(260, 300);
    sheet->finish();
    return sheet;
}

// Returns false if the window does not become active in time; callers turn that into a test
// failure.
bool showActive(QWidget *widget)
{
    // The test's pointer rests at (10, 10), over whatever control sits in the top left corner
    // (a page's back button): parked outside, no picture shows a hover that nobody made.
    QCursor::setPos(QPoint(-1000, -1000));
    widget->show();
    QApplication::setActiveWindow(widget);
    // Waiting for an active window matters twice over: focus is drawn only in an active window,
    // and the wait processes events, which lets a page do work it has put off until it is shown.
    return QTest::qWaitForWindowActive(widget);
}

// Shows the sheet, puts keyboard focus on the first widget asked for, and saves it.
bool render(QWidget *widget, const QList<QWidget *> &focusOnShow, const QString &file)
{
    if (!showActive(widget))
        return false;
    // Only the first widget is focused here; components() goes through the rest. The tab reason
    // makes it count as keyboard focus for controls that tell it from a mouse click.
    if (!focusOnShow.isEmpty())
        focusOnShow.first()->setFocus(Qt::TabFocusReason);
    // Lets the focus change and the repaints it causes take place before the grab.
    QCoreApplication::processEvents();
    // Opaque and lightly compressed: the pictures are for looking at, and saving dominated the
    // run (an alpha channel of no use costs the encoder a quarter more).
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // PNG loses no pixels at any quality; a higher number means less compression, so a faster save
    // and a larger file. The null check catches a widget that could not be grabbed.
    return !image.isNull() && image.save(file, "PNG", 80);
}

} // namespace

// Each test function runs once per row of its _data function, sets up the theme of that row, shows
// its widgets and writes their pictures into m_dir. Pictures are not compared with anything: a
// test fails when a window does not become active, an awaited widget or state does not come, or a
// file cannot be saved. File names carry the theme, so the rows of a test can share the folder.
class TestGallery : public QObject
{
    Q_OBJECT

    static constexpr int screenParts = LAPIDOR_GALLERY_SCREEN_PARTS;

    // Set in initTestCase, which Qt Test runs before the other functions; they build their file
    // paths from it.
    QDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // If the folder cannot be made, this failure keeps Qt Test from running the other
        // functions, which would have nowhere to write.
        QVERIFY(QDir().mkpath(galleryDir()));
        m_dir = QDir(galleryDir());
        // As the program does at start-up: the engraving previews show in their own faces.
        registerShippedFonts();
        qInfo().noquote() << "Gallery in" << m_dir.absolutePath();
    }

    // One row per theme. The data functions of the other tests, apart from screens, call this one,
    // so a new row here reaches them too.
    void components_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("light") << ThemeMode::Light;
        QTest::newRow("dark") << ThemeMode::Dark;
    }

    void components()
    {
        QFETCH(ThemeMode, mode);
        // The controller is made before any widget and lives until the function ends. It is what
        // brings the mode to the widgets; otherwise the mode only goes into the file names.
        ThemeController controller(mode);
        // The table holds builders, not finished sheets, so each sheet is made under the theme set
        // above and is gone before the next one is built.
        const QList<std::pair<QString, std::function<std::unique_ptr<Sheet>()>>> sheets {
            { u"buttons"_qs, buttons },
            { u"fields"_qs, fields },
            { u"selection"_qs, selection },
            { u"containers"_qs, containers },
            { u"range"_qs, rangeSliders },
        };
        for (const auto &[name, build] : sheets) {
            // One picture per focused widget, so every focus ring gets seen.
            std::unique_ptr<Sheet> sheet = build();
            const QString file = m_dir.filePath(u"kit-%1-%2.png"_qs.arg(name, themeName(mode)));
            QVERIFY2(render(sheet.get(), sheet->focusOnShow, file), qPrintable(file));
            // Starts at 1 because render() has already taken the picture of entry 0. For the
            // buttons in the light theme that gives kit-buttons-light.png with the first ring and
            // kit-buttons-focus1-light.png with the second. Sheets with one entry or none skip the
            // loop.
            for (qsizetype i = 1; i < sheet->focusOnShow.size(); ++i) {
                sheet->focusOnShow.at(i)->setFocus(Qt::TabFocusReason);
                QCoreApplication::processEvents();
                const QString focused = m_dir.filePath(u"kit-%1-focus%2-%3.png"_qs.arg(name).arg(i).arg(themeName(mode)));
                QVERIFY(sheet->grab().toImage().save(focused));
            }
        }
    }

    void dialogs_data() { components_data(); }

    // Takes five pictures per width from one window: a question, a form, the same form busy, and
    // the date picker's two faces. Each dialog is closed before the next one opens, so none shows
    // behind another.
    void dialogs()
    {
        QFETCH(ThemeMode, mode);
        ThemeController controller(mode);
        // A wide and a narrow window, so the dialogs are seen with room to spare and without.
        for (const int width : { 800, 480 }) {
            QWidget window;
            window.resize(width, 560);
            auto *layout = new QVBoxLayout(&window);
            layout->addWidget(new PageHeader(u"Настройки"_qs, true));
            layout->addWidget(new ListTile(u"Выйти из аккаунта"_qs));
            layout->addStretch();
            auto *question = new InWindowDialog(&window);
            question->setTitle(u"Выйти из аккаунта?"_qs);
            question->setText(u"3 изменения ещё не отправлены на сервер и будут потеряны."_qs);
            question->addAction(u"Отмена"_qs, InWindowDialog::ActionRole::Cancel);
            question->addAction(u"Выйти"_qs, InWindowDialog::ActionRole::Destructive);
            // The window is shown and active before a dialog opens in it, so the dialog is laid
            // out against the real size and can take the focus.
            QVERIFY(showActive(&window));
            question->open();
            QCoreApplication::processEvents();
            QVERIFY(window.grab().toImage().save(m_dir.filePath(u"dialog-confirm-%1-%2.png"_qs.arg(width).arg(themeName(mode)))));
            question->reject();

            auto *form = new InWindowDialog(&window);
            form->setTitle(u"Ключ интеграции"_qs);
            auto *fields = new QWidget;
            auto *column = new QVBoxLayout(fields);
            column->setContentsMargins(0, 0, 0, 0);
            auto *key = new FormTextField(u"key"_qs, u"key"_qs);
            key->setLabel(u"Ключ API"_qs);
            // As in the fields sheet, the rule refuses any text, which gives the form an error to
            // show.
            key->setRule([](const QString &) { return std::optional(u"Ключ должен быть не короче 32 знаков"_qs); });
            column->addWidget(key);
            auto *comment = new FormTextField(u"comment"_qs, QString());
            comment->setLabel(u"Комментарий"_qs);
            column->addWidget(comment);
            form->setContent(fields);
            form->addAction(u"Отмена"_qs, InWindowDialog::ActionRole::Cancel);
            auto *save = form->addAction(u"Сохранить"_qs, InWindowDialog::ActionRole::Confirm);
            form->open();
            // Validated after opening, then the focus moves to the save button: the picture shows
            // the error and the focus ring together.
            key->validate();
            save->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            QVERIFY(window.grab().toImage().save(m_dir.filePath(u"dialog-form-%1-%2.png"_qs.arg(width).arg(themeName(mode)))));
            form->setBusy(true);
            QCoreApplication::processEvents();
            QVERIFY(window.grab().toImage().save(m_dir.filePath(u"dialog-busy-%1-%2.png"_qs.arg(width).arg(themeName(mode)))));
            // Busy is taken off first, so the reject is not made on a busy dialog.
            form->setBusy(false);
            form->reject();

            // The date picker, on its days and on its list of years.
            QCoro::Task<std::optional<QDate>> picking = pickDateInWindow(
                &window, { QDate(2026, 3, 5), QDate(1900, 1, 1), QDate(2026, 12, 31) });
            // The coroutine called above runs up to its first wait right away, so the dialog is
            // already there to be searched. Its task is kept in "picking" while the pictures are
            // taken.
            QCalendarWidget *calendar = openDatePickerCalendar(&window);
            QVERIFY(calendar);
            QCoreApplication::processEvents();
            QVERIFY(window.grab().toImage().save(
                m_dir.filePath(u"date-picker-%1-%2.png"_qs.arg(width).arg(themeName(mode)))));
            // Switches the same dialog from its days to its years, so no second picker has to be
            // opened.
            window.findChild<QToolButton *>(u"date-picker-years-toggle"_qs)->click();
            QCoreApplication::processEvents();
            QVERIFY(window.grab().toImage().save(
                m_dir.filePath(u"date-picker-years-%1-%2.png"_qs.arg(width).arg(themeName(mode)))));
            QWidget *picker = calendar;
            // The picker's dialog is not handed out, so it is found by climbing from the calendar
            // through its parents. The loop stops at the dialog or at null, and the check below
            // makes the static_cast sound.
            while (picker && !qobject_cast<InWindowDialog *>(picker))
                picker = picker->parentWidget();
            QVERIFY(picker);
            static_cast<InWindowDialog *>(picker)->reject();
            // Gives the coroutine a chance to finish after the reject, before the task and the
            // window are destroyed at the end of this round.
            QCoreApplication::processEvents();
        }
    }

    void fileChoosers_data() { components_data(); }

    // Qt's own file dialog as the program sets it up, over windows of the usual sizes: a folder
    // to save into, and a file to open, in the detailed view.
    void fileChoosers()
    {
        QFETCH(ThemeMode, mode);
        ThemeController controller(mode);
        QObject translations; // Qt's own words in Russian, as the program loads them
        installQtTranslations(&translations);
        // A folder of the test's own with known contents, so the pictures show the same names on
        // any machine. It is removed when the function ends.
        QTemporaryDir files;
        QVERIFY(files.isValid());
        for (const QString &folder : { u"Заказы"_qs, u"Сметы 2026"_qs })
            QVERIFY(QDir(files.path()).mkpath(folder));
        // Opening for writing creates the file, and the temporary QFile closes it again at the end
        // of the statement. The files stay empty; only their names and types matter here.
        for (const QString &name : { u"Смета ORD-1040.pdf"_qs, u"Табель 12.2026.xlsx"_qs })
            QVERIFY(QFile(files.filePath(name)).open(QIODevice::WriteOnly));
        DesktopFilePicker picker;
        for (const QSize size : { QSize(1280, 720), QSize(1600, 1000) }) {
            for (const bool folders : { true, false }) {
                QWidget owner;
                owner.resize(size);
                // The picker is not told which window to use, yet the dialog is looked for among
                // the children of owner: that is why owner is shown and made active before the
                // picker is called.
                QVERIFY(showActive(&owner));
                QCoro::Task<std::optional<QString>> task = folders
                    ? picker.pickFolder(u"Папка для сохранения"_qs, files.path())
                    : picker.openFile(u"Открыть файл"_qs, {});
                QFileDialog *dialog = nullptr;
                // The task does not hand out its dialog, so the children of owner are polled until
                // a visible one turns up. If none does, the wait times out and the test fails.
                QVERIFY(QTest::qWaitFor([&] {
                    dialog = owner.findChild<QFileDialog *>();
                    return dialog && dialog->isVisible();
                }));
                dialog->setViewMode(QFileDialog::Detail);
                dialog->setDirectory(files.path());
                QTest::qWait(300); // the folder is read on a thread of Qt's
                // A folder dialog over the smaller window in the light theme becomes
                // file-chooser-folder-1280x720-light.png.
                const QString file = m_dir.filePath(u"file-chooser-%1-%2x%3-%4.png"_qs
                        .arg(folders ? u"folder"_qs : u"file"_qs)
                        .arg(size.width())
                        .arg(size.height())
                        .arg(themeName(mode)));
                QVERIFY(dialog->grab().toImage().save(file));
                dialog->reject();
                // The reject above ends the dialog, and the task is then run to its end, so that
                // no coroutine is left waiting when owner goes out of scope.
                runTask(std::move(task));
            }
        }
    }

    void sheetAndSuggestions_data() { components_data(); }

    // Takes two pictures per width from one window: the suggestions under a search field, then a
    // bottom sheet.
    void sheetAndSuggestions()
    {
        QFETCH(ThemeMode, mode);
        ThemeController controller(mode);
        for (const int width : { 1000, 480 }) {
            QWidget window;
            window.resize(width, 560);
            auto *layout = new QVBoxLayout(&window);
            layout->addWidget(new PageHeader(u"Каталог"_qs, false));
            auto *search = new QLineEdit;
            search->setPlaceholderText(u"Поиск"_qs);
            search->setText(u"гра"_qs);
            layout->addWidget(search);
            layout->addStretch();
            QVERIFY(showActive(&window));
            search->setFocus(Qt::TabFocusReason);
            // Declared after window, so it is destroyed before it. Should the popup have become a
            // child of the window, the window then no longer tries to delete it.
            SuggestionPopup popup;
            popup.setItems({
                { u"diamond"_qs, u"Гранит Дымовский"_qs, u"Камень"_qs, {} },
                { u"category"_qs, u"Гранит"_qs, u"Материал"_qs, {} },
                { u"tag"_qs, u"ГР-204"_qs, u"Артикул"_qs, {} },
                { u"search"_qs, u"Стела гранитная прямая"_qs, u"Название"_qs, {} },
            });
            // The window is already on screen at this point, so the search field has its final
            // place for the popup to be set against.
            popup.showBelow(search);
            // Marks the second suggestion, as the arrow keys would, so the picture shows a
            // highlighted row among plain ones.
            popup.setCurrentIndex(1);
            QCoreApplication::processEvents();
            QVERIFY(window.grab().toImage().save(m_dir.filePath(u"suggestions-%1-%2.png"_qs.arg(width).arg(themeName(mode)))));
            // Hidden before the sheet opens, or the popup would be in the next picture too.
            popup.hide();

            auto *sheet = new BottomSheet(search);
            sheet->setTitle(u"Цена"_qs);
            auto *content = new QWidget;
            auto *column = new QVBoxLayout(content);
            column->setContentsMargins(24, 0, 24, 0);
            auto *slider = new RangeSlider;
            slider->setRange(0, 250000);
            slider->setSteps(25);
            // These are steps 2 and 15 of 10000 each. The label below spells out the same two
            // numbers as fixed text, so change them together.
            slider->setValues(20000, 150000);
            column->addWidget(new ThemedLabel(u"от 20 000 до 150 000 ₽"_qs, &ColorScheme::onSurfaceVariant, 14, nullptr));
            column->addWidget(slider);
            auto *apply = new QPushButton(u"Применить"_qs);
            apply->setProperty("variant", u"filled"_qs);
            column->addWidget(apply);
            sheet->setContent(content);
            sheet->open();
            slider->lowThumb()->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            QVERIFY(window.grab().toImage().save(m_dir.filePath(u"bottom-sheet-%1-%2.png"_qs.arg(width).arg(themeName(mode)))));
            sheet->close();
        }
    }

    void networkImages_data() { components_data(); }

    // Puts views into one row with no source, a held download, an address that fails, and a loaded
    // picture in both fits. The objects are declared so that they go in the opposite order of use:
    // sheet, container, cache folder, backend.
    void networkImages()
    {
        QFETCH(ThemeMode, mode);
        ThemeController controller(mode);
        FakeBackend backend;
        // The picture is wider than tall (320 by 240) while the views are taller than wide (140 by
        // 180). Neither fit can match the frame exactly, so the two can be told apart.
        QImage picture(320, 240, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, 320, 240);
        gradient.setColorAt(0, QColor(90, 90, 100));
        gradient.setColorAt(1, QColor(200, 190, 180));
        painter.fillRect(picture.rect(), gradient);
        // Painting has to be finished before the image is read for saving.
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        backend.on(u"GET"_qs, "/media/stone.png", FakeReply::text(bytes, 200, "image/png"));
        auto gate = std::make_shared<FakeGate>();
        // The same bytes, but the reply is held at the gate, which keeps this view in its loading
        // state for as long as the picture needs.
        backend.on(u"GET"_qs, "/media/slow.png", FakeReply::text(bytes, 200, "image/png").heldBy(gate));
        // A new cache folder per row, so the dark run downloads its pictures again instead of
        // finding those of the light run.
        QTemporaryDir cache;
        ProviderContainer container(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(backend.baseUrl()),
            secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(std::make_shared<FakeSecureStore>())),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
            networkImageCacheDirProvider.overrideWithValue(cache.path()),
        });

        // Made after the container, because the views are given the container and must be gone
        // before it is.
        Sheet sheet(900);
        QHBoxLayout *line = sheet.row(u"network image"_qs);
        const QList<std::pair<QString, NetworkImageView::Fit>> sources {
            { QString(), NetworkImageView::Fit::Cover },
            { backend.origin() + u"/media/slow.png"_qs, NetworkImageView::Fit::Cover },
            { u"ftp://example.org/a.png"_qs, NetworkImageView::Fit::Cover },
            { backend.origin() + u"/media/stone.png"_qs, NetworkImageView::Fit::Cover },
            { backend.origin() + u"/media/stone.png"_qs, NetworkImageView::Fit::Contain },
        };
        QList<NetworkImageView *> views;
        for (const auto &[url, fit] : sources) {
            auto *view = sheet.add(line, new NetworkImageView(container));
            view->setFixedSize(140, 180);
            view->setCornerRadius(12);
            view->setFit(fit);
            view->setPlaceholders(u"image"_qs, u"hourglass_empty"_qs, u"broken_image"_qs, u"Не загрузилось"_qs, 40);
            view->setSource(url);
            views.append(view);
        }
        line->addStretch();
        sheet.finish();
        QVERIFY(showActive(&sheet));
        // Only views 2 to 4 are waited for. View 0 has nothing to fetch, and view 1 cannot finish
        // while the gate is shut.
        QTRY_COMPARE(views.at(2)->state(), NetworkImageView::State::Failed);
        QTRY_COMPARE(views.at(3)->state(), NetworkImageView::State::Loaded);
        QTRY_COMPARE(views.at(4)->state(), NetworkImageView::State::Loaded);
        QTest::qWait(300); // the fade-in
        QVERIFY(sheet.grab().toImage().save(m_dir.filePath(u"kit-network-image-%1.png"_qs.arg(themeName(mode)))));
        // Lets the held reply go once the picture is saved, so no request is still waiting when
        // the backend is taken down.
        gate->open();
    }

    void menuAndScrolling_data() { components_data(); }

    void menuAndScrolling()
    {
        QFETCH(ThemeMode, mode);
        ThemeController controller(mode);
        QMenu menu;
        menu.addAction(materialIcon(u"edit"_qs), u"Изменить"_qs);
        menu.addAction(materialIcon(u"content_copy"_qs), u"Копировать"_qs);
        menu.addSeparator();
        menu.addAction(materialIcon(u"delete"_qs), u"Удалить"_qs)->setEnabled(false);
        // popup() returns at once, where exec() would wait for a choice and the code below would
        // never get to the grab.
        menu.popup(QPoint(100, 100));
        // Waits until the menu is exposed, not active: a popup can be on screen without being the
        // active window.
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // Highlights the first entry as if the pointer were on it, so the picture has a
        // highlighted, a plain and a disabled entry.
        menu.setActiveAction(menu.actions().first());
        QCoreApplication::processEvents();
        QVERIFY(menu.grab().toImage().save(m_dir.filePath(u"kit-menu-%1.png"_qs.arg(themeName(mode)))));
        menu.close();

        QScrollArea area;
        area.resize(300, 200);
        auto *content = new StateView;
        content->showEmpty(u"Длинный список"_qs, u"Прокрутка"_qs);
        // The content is larger than the 300 by 200 area in both directions, so both scroll bars
        // appear. The area owns it from setWidget on.
        content->setFixedSize(600, 600);
        area.setWidget(content);
        QVERIFY(render(&area, {}, m_dir.filePath(u"kit-scrolling-%1.png"_qs.arg(themeName(mode)))));
    }

    // The screens of a theme in parts ("light-1", "light-2", ...), each a CTest entry of its own
    // (tests/CMakeLists.txt sets how many): a part's time stays a share of the whole.
    void screens_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<int>("part");
        // Row names count from 1 while the part passed on counts from 0. With two parts the rows
        // are light-1, light-2, dark-1 and dark-2.
        for (const ThemeMode mode : { ThemeMode::Light, ThemeMode::Dark })
            for (int part = 0; part < screenParts; ++part)
                QTest::addRow("%s-%d", qPrintable(themeName(mode)), part + 1) << mode << part;
    }

    // Each screen is built once per theme and narrowed step by step, as a user would resize
    // the window: a screen that only lays itself out right when built at a width shows here.
    void screens()
    {
        // Skips when the variable is set at all, whatever its value.
        if (qEnvironmentVariableIsSet("LAPIDOR_GALLERY_SKIP_SCREENS"))
            QSKIP("the screens run as their own tests, one per theme");
        QFETCH(ThemeMode, mode);
        QFETCH(int, part);
        ThemeController controller(mode);
        // To look at a few screens at the window sizes of a report: LAPIDOR_GALLERY_ONLY names
        // them (parts of names, comma-separated), LAPIDOR_GALLERY_SIZES the sizes ("1280x720").
        const QStringList only = qEnvironmentVariable("LAPIDOR_GALLERY_ONLY").split(u',', Qt::SkipEmptyParts);
        // Widest first, which gives the narrowing described above.
        QList<QSize> sizes { { 1400, 900 }, { 800, 900 }, { 480, 900 } };
        if (const QString asked = qEnvironmentVariable("LAPIDOR_GALLERY_SIZES"); !asked.isEmpty()) {
            // The asked sizes replace the usual three instead of adding to them. An entry that
            // does not split into exactly two sides at "x" is dropped, so "1280x720,wide" leaves
            // one size.
            sizes.clear();
            for (const QString &size : asked.split(u',', Qt::SkipEmptyParts)) {
                const QStringList sides = size.split(u'x');
                if (sides.size() == 2)
                    sizes.append(QSize(sides[0].toInt(), sides[1].toInt()));
            }
        }
        // Kept in a variable for the whole loop, since the loop body holds a reference into the
        // list. The entries are only names and builders at this point; no screen has been made
        // yet.
        const QList<GalleryScreen> all = galleryScreens();
        // Deals the screens out in turn. With 4 parts and 10 screens, part 1 takes indexes 1, 5
        // and 9. The parts never overlap and together cover the list, and neighbours, which are
        // often states of the same page, are spread over different parts.
        for (qsizetype i = part; i < all.size(); i += screenParts) {
            const GalleryScreen &screen = all.at(i);
            // The filter comes after the dealing, so a screen keeps its part whatever is asked
            // for, and a part without a match passes without pictures. Any listed text may match
            // anywhere in the name: "templates" also selects "templates-empty".
            if (!only.isEmpty()
                && std::none_of(only.begin(), only.end(),
                    [&](const QString &name) { return screen.name.contains(name); }))
                continue;
            // Built inside the loop and destroyed at the end of the round, so one screen is alive
            // at a time.
            std::unique_ptr<QWidget> widget = screen.build();
            for (const QSize &size : sizes) {
                widget->resize(size);
                // At the usual height of 900 the width alone names the picture, as in
                // screen-templates-800-light.png; other heights write both sides, such as
                // 1280x720.
                const QString shape = size.height() == 900 ? QString::number(size.width())
                                                           : u"%1x%2"_qs.arg(size.width()).arg(size.height());
                const QString file = m_dir.filePath(u"screen-%1-%2-%3.png"_qs.arg(screen.name, shape, themeName(mode)));
                // No focus is asked for, so a screen keeps the focus it gives itself. From the
                // second size on the widget is already showing, and this is a resize of a live
                // window. A failure ends the function, so the rest of the part is not drawn.
                QVERIFY2(render(widget.get(), {}, file), qPrintable(file));
            }
        }
    }
};

LAPIDOR_TEST_MAIN(TestGallery)
} // namespace tst_gallery
#include "tst_gallery.moc"
