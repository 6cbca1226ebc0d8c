/*
 * Shows the engraving fonts in a bottom sheet and turns a click into the result of an awaited
 * coroutine. A click on an entry writes its id into a shared holder and closes the sheet; the
 * sheet's finished signal then passes the holder's content to the waiting caller. The holder
 * starts without a value, so closing the sheet in another way yields nullopt, which callers must
 * keep apart from a chosen empty id.
 */
#include "features/configurator/presentation/font_picker_sheet.h"

#include "core/async/shared_future.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/configurator/domain/engraving.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int fontSamplePixels = 21;

// One font of the sheet: the sample name drawn in the font, its label beneath, a check mark on
// the current one. Enter chooses it; the arrows go to the next or previous entry.
class FontPickerEntry final : public QAbstractButton
{
public:
    FontPickerEntry(const QString &sample, const QString &label, const QStringList &families,
        bool current, QWidget *parent)
        : QAbstractButton(parent)
        , m_label(label)
        , m_current(current)
    {
        setText(sample);
        // The font entries share one sample text, so the label is what tells them apart for a
        // screen reader.
        setAccessibleName(label);
        setFocusPolicy(Qt::StrongFocus);
        // Makes Qt repaint on enter and leave; paintEvent() relies on that for its underMouse()
        // test.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The size is set first and the families replaced after it. An empty list keeps the
        // widget's own family, as for the entry that follows the main text.
        m_sampleFont = sizedFont(font(), fontSamplePixels);
        if (!families.isEmpty())
            m_sampleFont.setFamilies(families);
    }

    // Two text lines with 8 px above and below: lines of 26 and 15 px give 57. paintEvent() places
    // the texts by the same numbers, so both have to change together.
    QSize sizeHint() const override
    {
        const int sample = QFontMetrics(m_sampleFont).height();
        const int label = QFontMetrics(sizedFont(font(), 12)).height();
        return { 240, 8 + sample + label + 8 };
    }
    QSize minimumSizeHint() const override { return { 120, sizeHint().height() }; }

protected:
    // Up and Down walk the tab order, which follows the order in which the entries are created.
    // Returning without the base call keeps QAbstractButton's own arrow handling from moving the
    // focus as well.
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            click();
            return;
        case Qt::Key_Down:
            focusNextPrevChild(true);
            return;
        case Qt::Key_Up:
            focusNextPrevChild(false);
            return;
        default:
            QAbstractButton::keyPressEvent(event);
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &c = kit::colors();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        if (isDown() || underMouse())
            painter.fillPath(shape, kit::withAlpha(c.onSurface, isDown() ? kit::pressedOpacity : kit::hoverOpacity));
        if (hasFocus())
            painter.fillPath(shape, kit::withAlpha(c.onSurface, kit::focusOpacity));

        // The right edge of the text. At width 300 it is 284, leaving 268 px for text; on the
        // current entry the check mark takes 260 to 284 and the edge moves to 248, leaving 232.
        int right = width() - 16;
        if (m_current) {
            materialIcon(QStringLiteral("check"), 24, c.primary)
                .paint(&painter, QRect(right - 24, (height() - 24) / 2, 24, 24));
            right -= 24 + 12;
        }
        const int textWidth = std::max(0, right - 16);
        const QFontMetrics sample(m_sampleFont);
        painter.setFont(m_sampleFont);
        painter.setPen(c.onSurface);
        painter.drawText(QRect(16, 8, textWidth, sample.height()), Qt::AlignLeft | Qt::AlignVCenter,
            sample.elidedText(text(), Qt::ElideRight, textWidth));
        const QFont labelFont = sizedFont(font(), 12);
        painter.setFont(labelFont);
        painter.setPen(c.onSurfaceVariant);
        const QFontMetrics label(labelFont);
        painter.drawText(QRect(16, 8 + sample.height(), textWidth, label.height()),
            Qt::AlignLeft | Qt::AlignVCenter, label.elidedText(m_label, Qt::ElideRight, textWidth));
    }

private:
    QString m_label;
    bool m_current;
    QFont m_sampleFont;
};

} // namespace

QCoro::Task<std::optional<QString>> pickEngraveFont(QWidget *anchor, bool epitaph, QString current)
{
    auto *sheet = new BottomSheet(anchor);
    sheet->setObjectName(QStringLiteral("font-picker"));
    sheet->setTitle(fontPickerTitle(epitaph));
    sheet->setAccessibleName(fontPickerTitle(epitaph));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(8, 0, 8, 16);
    column->setSpacing(0);
    auto *note = new ThemedLabel(QStringLiteral("Канон мастерских: не более двух шрифтов на памятнике"),
        &ColorScheme::onSurfaceVariant, 12, body);
    note->setWordWrap(true);
    note->setContentsMargins(16, 0, 16, 8);
    column->addWidget(note);

    auto choice = std::make_shared<std::optional<QString>>();
    QPointer<BottomSheet> guard(sheet);
    // Keeps the id before closing, because close() leads to the finished signal that hands the
    // choice out.
    const auto choose = [choice, guard](const QString &id) {
        *choice = id;
        if (guard)
            guard->close();
    };
    // This helper borrows the locals by reference and serves only while the sheet is being built.
    // The click handler outlives that, so it holds its own copies of choose and id.
    const auto addEntry = [&](FontPickerEntry *entry, const QString &name, const QString &id) {
        entry->setObjectName(name);
        QObject::connect(entry, &QAbstractButton::clicked, entry, [choose, id] { choose(id); });
        column->addWidget(entry);
    };
    // Stays null when no entry matches the current id, and then no entry is given the focus after
    // opening.
    QAbstractButton *currentEntry = nullptr;
    if (epitaph) {
        auto *same = new FontPickerEntry(QStringLiteral("Как основной текст"),
            QString(), {}, current.isEmpty(), body);
        addEntry(same, QStringLiteral("font-entry-same"), QString());
        if (current.isEmpty())
            currentEntry = same;
    }
    for (const EngraveFontGroup &group : engraveFontGroups()) {
        auto *caption = new ThemedLabel(group.caption, &ColorScheme::primary, 14, body, QFont::Bold);
        caption->setWordWrap(true);
        caption->setContentsMargins(16, 12, 16, 4);
        column->addWidget(caption);
        for (const EngraveFont &font : group.fonts) {
            const bool on = font.id == current;
            auto *entry = new FontPickerEntry(
                QStringLiteral("Иванов Иван Иванович"), font.label, font.previewFamilies, on, body);
            addEntry(entry, QStringLiteral("font-entry-") + font.id, font.id);
            if (on)
                currentEntry = entry;
        }
    }
    sheet->setContent(body);

    Completer<std::optional<QString>> answer;
    // The answer is read after the sheet's own close has run, by when the choice is kept.
    QObject::connect(sheet, &BottomSheet::finished, qApp, [choice, answer]() mutable {
        // qApp is the receiver because Qt drops queued calls to a destroyed object. Tied to the
        // sheet, the answer could be lost with it and the awaiting coroutine would never resume.
        QMetaObject::invokeMethod(
            qApp, [choice, answer]() mutable { answer.complete(*choice); }, Qt::QueuedConnection);
    });
    sheet->open();
    if (currentEntry)
        currentEntry->setFocus(Qt::OtherFocusReason);
    co_return co_await answer.future();
}

} // namespace lapidor
