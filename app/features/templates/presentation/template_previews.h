#pragma once

#include "core/theme/color_scheme.h"
#include "core/widgets/icon_badge.h"
#include "core/widgets/network_image_view.h"
#include "features/templates/domain/template_records.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace lapidor {

// A text centred in lines of their own height (lineHeight times the font size), wrapped at word
// boundaries and at its line feeds; at most maxLines lines (0: all), the last cut with "…".
class TemplateQuoteText : public QWidget
{
    Q_OBJECT

public:
    TemplateQuoteText(int pixelSize, double lineHeight, int maxLines, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // Centred unless told otherwise.
    void setAlignment(Qt::Alignment alignment);
    // The colour role of the text; onSurface unless told otherwise.
    void setRole(QColor ColorScheme::*role);
    // The lines shown at that width.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont textFont() const;
    int lineStep() const;

    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    QColor ColorScheme::*m_role = &ColorScheme::onSurface;
    int m_pixelSize;
    double m_lineHeight;
    int m_maxLines;
};

// An epitaph in a tile: a grey quotation mark over the text, at most four lines, on a light
// grey ground.
class TemplateEpitaphPreview : public QWidget
{
    Q_OBJECT

public:
    explicit TemplateEpitaphPreview(const QString &text, QWidget *parent = nullptr);

    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TemplateQuoteText *m_text;
};

// A motif's picture filling its block; a picture outline without an address, a progress mark
// while it loads, a broken picture when it cannot be had.
class TemplateImagePreview : public NetworkImageView
{
    Q_OBJECT

public:
    TemplateImagePreview(ProviderContainer &container, const std::optional<QString> &imageUrl,
        QWidget *parent = nullptr);
};

// The category's icon in a round badge of the primary container colour.
class TemplateCategoryBadge : public IconBadge
{
    Q_OBJECT

public:
    TemplateCategoryBadge(TemplateCategory category, int size, QWidget *parent = nullptr);
};

// A small chip with the category's icon and label.
QWidget *templateCategoryChip(TemplateCategory category, int pixelSize, QWidget *parent);

} // namespace lapidor
