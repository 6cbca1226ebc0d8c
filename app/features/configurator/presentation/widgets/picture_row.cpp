/*
 * Shows either an add button or a thumbnail with its replace and remove buttons, depending on
 * whether there are picture bytes. Both halves sit in one layout and setPicture() flips their
 * visibility together, so one of them is shown at a time. Clicks leave the row as signals and do
 * not change it; it changes when the owner calls setPicture() with new bytes. The thumbnail
 * decodes the bytes once and paints from the kept pixmap.
 */
#include "features/configurator/presentation/widgets/picture_row.h"

#include "core/theme/material_icons.h"
#include "core/widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace lapidor {

// The picture filling a rounded box, cut to it (cover fit).
class PictureThumb final : public QWidget
{
public:
    PictureThumb(QSize size, QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(size);
        setObjectName(QStringLiteral("picture-thumb"));
    }

    void setBytes(const QByteArray &bytes)
    {
        // Bytes that cannot be decoded give a null image and so a null pixmap, which paintEvent()
        // draws as a plain filled box.
        m_picture = QPixmap::fromImage(QImage::fromData(bytes));
        update();
    }
    bool isBlank() const { return m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.setClipPath(shape);
        if (m_picture.isNull()) {
            painter.fillPath(shape, palette().color(QPalette::AlternateBase));
            return;
        }
        // The picture is scaled until it covers the box, then centred, and the clip cuts what
        // sticks out. A 200x100 picture in a 40x40 box is drawn 80x40 at x = (40 - 80) / 2 = -20,
        // losing 20 px on either side.
        const QSizeF drawn = QSizeF(m_picture.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2,
            drawn.width(), drawn.height());
        painter.drawPixmap(target, m_picture, QRectF(m_picture.rect()));
    }

private:
    QPixmap m_picture;
};

PictureRow::PictureRow(QSize thumbSize, Texts texts, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_add = iconTextButton(texts.addText, texts.addIcon, QStringLiteral("picture-add"),
        QStringLiteral("outlined"), this);
    connect(m_add, &QPushButton::clicked, this, &PictureRow::pickRequested);
    row->addWidget(m_add, 0, Qt::AlignLeft);

    m_shown = new QWidget(this);
    auto *shown = new QHBoxLayout(m_shown);
    shown->setContentsMargins(0, 0, 0, 0);
    shown->setSpacing(8);
    m_thumb = new PictureThumb(thumbSize, m_shown);
    m_thumb->setAccessibleName(texts.accessibleName);
    shown->addWidget(m_thumb);
    m_replace = textButton(QStringLiteral("Заменить"), QStringLiteral("picture-replace"), m_shown);
    connect(m_replace, &QPushButton::clicked, this, &PictureRow::pickRequested);
    shown->addWidget(m_replace);
    m_remove = iconButton(QStringLiteral("close"), texts.removeTooltip,
        QStringLiteral("picture-remove"), m_shown);
    m_remove->setIconSize(QSize(18, 18));
    m_remove->setFixedSize(40, 40);
    connect(m_remove, &QToolButton::clicked, this, &PictureRow::removeRequested);
    shown->addWidget(m_remove);
    shown->addStretch(1);
    row->addWidget(m_shown, 1);
    row->addStretch(0);

    // Matches the empty m_bytes: setPicture() returns early on empty bytes at first, so it would
    // not hide this half itself.
    m_shown->hide();
}

void PictureRow::setPicture(const QByteArray &bytes)
{
    if (bytes == m_bytes)
        return;
    m_bytes = bytes;
    // Empty bytes skip the thumbnail, which keeps its old pixmap while its half is hidden; the
    // next picture replaces it before being shown.
    if (!bytes.isEmpty())
        m_thumb->setBytes(bytes);
    m_add->setVisible(bytes.isEmpty());
    m_shown->setVisible(!bytes.isEmpty());
}

} // namespace lapidor
