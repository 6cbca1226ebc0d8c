/*
 * Shows the works derived from the configurator state, one row to a work, under the landscaping
 * panel and the notices. Data goes one way: refresh() reads the state, computes the works and
 * hands each row its own, while clicks go back as changes through the model's update() and do not
 * touch the widgets directly. Rows are matched to works by code, so a row outlives a refresh as
 * long as its work is listed. The model is held by reference and must outlive the view and its
 * rows.
 */
#include "features/configurator/presentation/works_section_view.h"

#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/configurator/domain/auto_works.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/landscaping_estimate.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/landscaping_section_view.h"
#include "features/configurator/presentation/widgets/nudge_row.h"
#include "features/configurator/presentation/widgets/tinted_notice.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// A title of at most two lines, the second cut with an ellipsis; as high as the lines it shows.
class WorkTitleLabel final : public ThemedLabel
{
public:
    explicit WorkTitleLabel(QWidget *parent)
        : ThemedLabel(QString(), &ColorScheme::onSurface, 14, parent)
    {
        setObjectName(QStringLiteral("work-title"));
        // Ignored lets the title shrink below its full width, so a long name does not push the
        // buttons out; the height then follows from the width.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setFullText(const QString &text)
    {
        if (text == m_full)
            return;
        m_full = text;
        // Screen readers get the whole name even when the shown text is cut.
        setAccessibleName(text);
        fit();
        // The hints are computed from m_full, so the layout must ask again even if fit() left the
        // shown text as it was.
        updateGeometry();
    }
    QString fullText() const { return m_full; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Measures the full text, not the cut one, so a wider label can get its words back. An
        // empty title still counts as one line; with a line spacing of 18 px, two lines make 36.
        const qsizetype lines = elidedLines(m_full, font(), std::max(1, width), 2).size();
        return int(std::max<qsizetype>(1, lines)) * fontMetrics().lineSpacing();
    }
    QSize sizeHint() const override
    {
        return { fontMetrics().horizontalAdvance(m_full), fontMetrics().lineSpacing() };
    }
    QSize minimumSizeHint() const override { return { 40, fontMetrics().lineSpacing() }; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        ThemedLabel::resizeEvent(event);
        fit();
    }

private:
    void fit()
    {
        const QString shown = elidedLines(m_full, font(), std::max(1, width()), 2).join(u'\n');
        // Setting a QLabel's text asks for a new layout, so an equal text is skipped to keep
        // resizeEvent() from setting off needless rounds.
        if (shown != text())
            setText(shown);
    }

    QString m_full;
};

// The warning triangle in front of an unpriced work's name.
class WorkWarningIcon final : public QWidget
{
public:
    explicit WorkWarningIcon(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("work-unpriced-icon"));
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        materialIcon(QStringLiteral("warning_amber"), 16, kit::pendingColor()).paint(&painter, rect());
    }
};

} // namespace

// One work: its switch, name, note with quantity and price, the quantity buttons and amount.
class WorksSectionView::WorkRow final : public QWidget
{
public:
    // Builds the widgets without any work's data; showWork() must follow before the row is used,
    // since the click handlers read m_work.
    WorkRow(ConfiguratorModel &model, const QString &code, QWidget *parent)
        : QWidget(parent)
        , m_model(model)
        , m_code(code)
    {
        setObjectName(QStringLiteral("work-") + code);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(6);
        m_check = new QCheckBox(this);
        m_check->setObjectName(QStringLiteral("work-check"));
        row->addWidget(m_check, 0, Qt::AlignVCenter);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(4);
        m_warning = new WorkWarningIcon(this);
        titleRow->addWidget(m_warning, 0, Qt::AlignTop);
        m_title = new WorkTitleLabel(this);
        titleRow->addWidget(m_title, 1);
        texts->addLayout(titleRow);
        m_subtitle = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, this);
        m_subtitle->setObjectName(QStringLiteral("work-subtitle"));
        m_subtitle->setWordWrap(true);
        // As with the title, the subtitle's natural width must not widen the row.
        m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_unpriced = new ThemedLabel(workUnpricedNote(), &ColorScheme::onSurface, 12, this);
        m_unpriced->setObjectName(QStringLiteral("work-unpriced-note"));
        m_unpriced->setTone(&kit::pendingColor);
        m_unpriced->setWordWrap(true);
        // Under the subtitle rather than after it: the subtitle wraps on narrow windows.
        texts->addWidget(m_subtitle);
        texts->addWidget(m_unpriced);
        row->addLayout(texts, 1);

        m_minus = compactIconButton(QStringLiteral("remove"), QStringLiteral("Меньше"),
            QStringLiteral("work-minus"), this);
        m_plus = compactIconButton(QStringLiteral("add"), QStringLiteral("Больше"),
            QStringLiteral("work-plus"), this);
        m_reset = compactIconButton(QStringLiteral("restart_alt"), workResetTooltip(),
            QStringLiteral("work-reset"), this);
        // The reset keeps its room while hidden, so the quantity buttons line up from row to row.
        QSizePolicy resetPolicy = m_reset->sizePolicy();
        resetPolicy.setRetainSizeWhenHidden(true);
        m_reset->setSizePolicy(resetPolicy);
        row->addWidget(m_minus);
        row->addWidget(m_plus);
        row->addWidget(m_reset);
        m_amount = new ThemedLabel(QString(), &ColorScheme::onSurface, 13, this, QFont::DemiBold);
        m_amount->setObjectName(QStringLiteral("work-amount"));
        m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_amount->setMinimumWidth(64);
        row->addWidget(m_amount);

        // clicked comes from the user, not from setChecked(), so showWork() can set the box
        // without writing to the model.
        connect(m_check, &QCheckBox::clicked, this, [this](bool on) {
            m_model.update([this, on](ConfiguratorState &s) {
                setWorkEnabled(s, m_code, m_work.defaultOn, on);
            });
        });
        connect(m_minus, &QToolButton::clicked, this, [this] {
            // The change carries its own copy of the work as it was at the click, so it does not
            // depend on m_work, which showWork() overwrites.
            m_model.update([work = m_work](ConfiguratorState &s) { workQtyMinus(s, work); });
        });
        connect(m_plus, &QToolButton::clicked, this, [this] {
            m_model.update([work = m_work](ConfiguratorState &s) { workQtyPlus(s, work); });
        });
        connect(m_reset, &QToolButton::clicked, this, [this] {
            m_model.update([code = m_code](ConfiguratorState &s) { resetWorkQty(s, code); });
        });
    }

    QString code() const { return m_code; }

    // Brings the whole row in line with the state. Rows are reused, so each property is set both
    // ways, on and off, and nothing stays from the work's earlier condition.
    void showWork(const ConfiguratorState &state, const AutoWork &work)
    {
        // A copy, because refresh() passes an element of a local list that is gone once it
        // returns.
        m_work = work;
        const bool on = workEnabled(state, m_code, work.defaultOn);
        const bool unpriced = workUnpriced(work);
        m_check->setChecked(on);
        m_check->setAccessibleName(work.item.name);
        m_warning->setVisible(unpriced);
        m_title->setFullText(work.item.name);
        m_subtitle->setText(workSubtitle(work));
        m_unpriced->setVisible(unpriced);
        m_minus->setVisible(on);
        m_plus->setVisible(on);
        // The reset appears when the work is on and workQty holds an entry for its code. A work
        // that is switched off hides it even if the entry is still there.
        m_reset->setVisible(on && state.works.workQty.contains(m_code));
        m_amount->setText(workAmountText(state, work));
        // The null tone takes back the warning colour when a work that had no price gets one.
        m_amount->setTone(unpriced ? &kit::pendingColor : nullptr);
    }

private:
    ConfiguratorModel &m_model;
    QString m_code;
    AutoWork m_work;
    QCheckBox *m_check;
    WorkWarningIcon *m_warning;
    WorkTitleLabel *m_title;
    ThemedLabel *m_subtitle;
    ThemedLabel *m_unpriced;
    QToolButton *m_minus;
    QToolButton *m_plus;
    QToolButton *m_reset;
    ThemedLabel *m_amount;
};

WorksSectionView::WorksSectionView(ConfiguratorModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("works-section"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_loadError = new TintedNotice(QStringLiteral("error_outline"), priceLoadErrorText(), 0.10, this);
    m_loadError->setObjectName(QStringLiteral("works-load-error"));
    m_truncated = new TintedNotice(QStringLiteral("warning_amber"), blgWorksTruncatedText(), 0.10, this);
    m_truncated->setObjectName(QStringLiteral("works-truncated"));
    for (TintedNotice *notice : { m_loadError, m_truncated }) {
        column->addSpacing(4);
        column->addWidget(notice);
        column->addSpacing(8);
    }
    m_emptyText = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, this);
    m_emptyText->setObjectName(QStringLiteral("works-empty-text"));
    m_emptyText->setWordWrap(true);
    column->addWidget(m_emptyText);

    m_content = new QWidget(this);
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(4);
    // The panel reports a choice through this callback instead of a signal; the choice is copied
    // into the change to the state.
    m_panel = new LandscapingWorksPanel(model.container().read(clockProvider),
        [this](const LandscapingChoice &choice) {
            m_model.update([choice](ConfiguratorState &s) { setLandscapingChoice(s, choice); });
        },
        m_content);
    content->addWidget(m_panel);
    auto *hint = new ThemedLabel(worksHintText(), &ColorScheme::onSurfaceVariant, 12, m_content);
    hint->setObjectName(QStringLiteral("works-hint"));
    hint->setWordWrap(true);
    content->addWidget(hint);
    m_rowsBox = new QWidget(m_content);
    auto *rows = new QVBoxLayout(m_rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    content->addWidget(m_rowsBox);
    column->addWidget(m_content);
    // Last, because refresh() uses the widgets and layouts made above.
    refresh();
}

QStringList WorksSectionView::rowCodes() const
{
    QStringList codes;
    for (const WorkRow *row : m_rows)
        codes.append(row->code());
    return codes;
}

// Gives the first row with the code, or null if there is none; refresh() relies on the null to
// know that a row must be made.
QWidget *WorksSectionView::row(const QString &code) const
{
    for (WorkRow *row : m_rows) {
        if (row->code() == code)
            return row;
    }
    return nullptr;
}

// Recomputes the works and updates the widgets in place. The notices and the empty text are set
// before the early return, so they are right with no works too.
void WorksSectionView::refresh()
{
    const ConfiguratorState &s = m_model.state();
    const QList<AutoWork> works = autoWorks(s);
    m_loadError->setVisible(s.catalog.blgWorksFailed);
    m_truncated->setVisible(s.catalog.blgWorksTruncated);
    m_emptyText->setVisible(works.isEmpty());
    m_emptyText->setText(worksEmptyText(s));
    m_content->setVisible(!works.isEmpty());
    // With no works the old rows stay in m_rows, hidden along with m_content; the next refresh
    // that has works sorts them out.
    if (works.isEmpty())
        return;
    m_panel->setValue(s.landscape.landscaping, landscapingEst(s).coverAreaM2);

    // A row stays while its work does, so the button just pressed keeps its focus.
    QStringList codes;
    for (const AutoWork &work : works)
        codes.append(work.item.code);
    // The lists are compared in order, so a mere change of order rearranges the rows as well. With
    // rows A, B, C and works A, C, D, B is dropped, A and C are reused, D is made, and the layout
    // ends as A, C, D.
    if (codes != rowCodes()) {
        QList<WorkRow *> kept;
        for (WorkRow *old : std::as_const(m_rows)) {
            if (!codes.contains(old->code())) {
                // Hidden at once, since deleteLater() waits for the event loop. Deleting directly
                // could destroy a row whose own click handler is still running.
                old->hide();
                old->deleteLater();
            }
        }
        auto *rows = static_cast<QVBoxLayout *>(m_rowsBox->layout());
        for (const QString &code : codes) {
            WorkRow *existing = static_cast<WorkRow *>(row(code));
            if (kept.contains(existing))
                existing = nullptr;
            // Leaves the old place in the layout so that the loop below can add the row in the new
            // order; the widget keeps its parent and stays alive.
            if (existing)
                rows->removeWidget(existing);
            kept.append(existing ? existing : new WorkRow(m_model, code, m_rowsBox));
        }
        // Replaced after the loop, because row() searches m_rows for the rows to reuse.
        m_rows = kept;
        for (WorkRow *row : std::as_const(m_rows))
            rows->addWidget(row);
    }
    // m_rows now has the same length and order as works, so one index fits both. This runs even
    // when the codes did not change, as quantities, prices or switches may have.
    for (int i = 0; i < works.size(); ++i)
        m_rows[i]->showWork(s, works[i]);
}

} // namespace lapidor
