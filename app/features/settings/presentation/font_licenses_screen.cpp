/*
 * Lists the fonts shipped with the program, each with its rights holder, licence name and full
 * licence text. Everything comes from one constant table: the constructor walks it and adds a
 * heading and a read-only text box per row, so a new font needs only a new row. The page does not
 * close itself but passes the header's back request on as its own signal.
 */
#include "features/settings/presentation/font_licenses_screen.h"

#include "core/widgets/content_width.h"
#include "core/widgets/page_header.h"
#include "core/widgets/themed_label.h"
#include "features/settings/presentation/licence_texts.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// The font files the program carries (screen text uses the system's fonts): the icon font,
// the faces of the printed documents and those of the engraved inscriptions. Family, rights
// holder, licence, and its files under assets/licenses/.
struct ShippedFont
{
    // These are shown to the user and decoded as UTF-8, so names outside ASCII may be entered as
    // they are.
    const char *family;
    const char *holder;
    const char *licence;
    // One or more file names separated by single spaces; a name must not contain a space itself,
    // because the constructor splits on it.
    const char *files;
};

// The order here is the order on the page.
const ShippedFont shippedFonts[] = {
    { "Material Icons", "Material Design Authors", "Apache License 2.0",
        "material-icons.txt apache-2.0.txt" },
    { "PT Sans, PT Sans Narrow, PT Serif", "ParaType Ltd", "ParaType Free Font License",
        "pt-sans.txt" },
    { "DejaVu Sans", "Bitstream, Inc.; DejaVu changes in the public domain",
        "Bitstream Vera Fonts License", "dejavu.txt" },
    { "EB Garamond", "Georg Duffner", "SIL Open Font License 1.1", "eb-garamond.txt" },
    { "Old Standard TT", "Alexey Kryukov", "SIL Open Font License 1.0", "old-standard.txt" },
    { "Lobster Two", "Pablo Impallari, Igino Marini", "SIL Open Font License 1.1",
        "lobster-two.txt" },
};

} // namespace

FontLicensesScreen::FontLicensesScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("font-licenses-screen"));
    setAutoFillBackground(true);
    auto *header = new PageHeader(QStringLiteral("Лицензии шрифтов"), true, this);
    QObject::connect(header, &PageHeader::backRequested, this, &FontLicensesScreen::backRequested);

    // Created without a parent; it is handed to contentColumn below, once it is filled.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);
    auto *intro = new ThemedLabel(QStringLiteral("В состав приложения входят шрифт значков, "
                                                 "шрифты печатных документов и шрифты "
                                                 "гравировки. Их лицензии и полные тексты "
                                                 "приведены ниже."),
        &ColorScheme::onSurfaceVariant, 14, content);
    intro->setWordWrap(true);
    column->addWidget(intro);
    for (const ShippedFont &font : shippedFonts) {
        auto *entry = new ThemedLabel(QString::fromUtf8(font.family) + QStringLiteral(" — © ")
                + QString::fromUtf8(font.holder) + QStringLiteral(", ")
                + QString::fromUtf8(font.licence),
            &ColorScheme::onSurface, 16, content);
        // The same object name is given to each font's entry, so a lookup needs findChildren and
        // an index, not findChild.
        entry->setObjectName(QStringLiteral("font-license"));
        entry->setWordWrap(true);
        column->addWidget(entry);
        auto *text = new QPlainTextEdit(content);
        text->setObjectName(QStringLiteral("font-license-text"));
        text->setReadOnly(true);
        // "material-icons.txt apache-2.0.txt" splits into two names, so that font's box is filled
        // from both files, while a single name gives a list of one.
        text->setPlainText(licenceTexts(QString::fromUtf8(font.files).split(u' ')));
        // Equal stretch shares the spare height among the text boxes, while the headings keep the
        // height they need.
        column->addWidget(text, 1);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(contentColumn(content, ContentWidth::Text), 1);
}

} // namespace lapidor
