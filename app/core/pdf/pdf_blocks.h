#pragma once

// The blocks of a flowing PDF document: laid out top to bottom on as many pages as they need.
// Sizes and spaces are in points.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QString>
#include <QStringList>

#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace lapidor::pdf {

enum class Align { left, centre, right, justify };

struct TextStyle
{
    qreal size = 10;
    bool bold = false;
    QColor colour = QColor(0, 0, 0);
};

struct TextRun
{
    QString text;
    TextStyle style;
};

// Rich text broken into lines; a page break falls between lines.
struct Paragraph
{
    QList<TextRun> runs;
    Align align = Align::left;
    qreal lineSpacing = 1.0; // line height multiple
    qreal spaceBefore = 0;
    qreal spaceAfter = 0;
};

struct TableColumn
{
    qreal fixedWidth = 0; // points; 0 for a proportional column
    qreal flex = 1; // share of the width left by the fixed columns
    Align align = Align::left;

    static TableColumn fixed(qreal width, Align align) { return { width, 0, align }; }
    static TableColumn proportional(qreal flex, Align align) { return { 0, flex, align }; }
};

// Plain-text cells with borders; a page break falls between rows, and the head row (when given)
// repeats at the top of every page the table runs onto.
struct Table
{
    QList<TableColumn> columns;
    QStringList head;
    QList<QStringList> rows;
    TextStyle headStyle;
    TextStyle bodyStyle;
    QColor headFill = QColor(0xEE, 0xEE, 0xEE);
    QColor borderColour = QColor(0x80, 0x80, 0x80);
    qreal borderWidth = 0.5;
    QMarginsF padding { 5, 3, 5, 3 };
    qreal spaceBefore = 0;
    qreal spaceAfter = 0;
};

// A PNG fit inside a box of the given size (aspect kept, centred in the box); the box is placed
// by `align` across the available width.
struct Image
{
    QByteArray png;
    qreal width = 0;
    qreal height = 0;
    Align align = Align::left;
    qreal spaceBefore = 0;
    qreal spaceAfter = 0;
};

struct Rule
{
    QColor colour = QColor(0xD0, 0xD0, 0xD0);
    qreal thickness = 0.75;
    qreal spaceBefore = 0;
    qreal spaceAfter = 0;
};

// Empty space; dropped at the top of a page.
struct Space
{
    qreal height = 0;
};

struct Block;

// One column of a row: its blocks stacked; fixed width when fixedWidth > 0, else a share.
struct RowColumn
{
    std::vector<Block> blocks;
    qreal flex = 1;
    qreal fixedWidth = 0;
};

// Columns side by side, kept on one page.
struct Row
{
    std::vector<RowColumn> columns;
    qreal gap = 0;
    qreal spaceBefore = 0;
    qreal spaceAfter = 0;
};

struct Block
{
    std::variant<Paragraph, Table, Image, Rule, Space, Row> content;

    template <typename T>
        requires(!std::is_same_v<std::decay_t<T>, Block>)
    Block(T value)
        : content(std::move(value))
    { }
};

// The faces every text is set in: regular and bold TrueType fonts as bytes, then the fallback
// faces for the glyphs they lack.
struct FontBytes
{
    QByteArray regular;
    QByteArray bold;
    QList<QByteArray> fallbacks;
};

struct PageSetup
{
    qreal margin = 32; // on every side of an A4 portrait page
    QString title; // the document's title in its properties
};

// The PDF of the blocks. std::runtime_error when a font or an image cannot be decoded or the
// writer fails. Needs a QGuiApplication; runs on its thread.
QByteArray renderPdf(const std::vector<Block> &blocks, const FontBytes &fonts,
    const PageSetup &page = {});

} // namespace lapidor::pdf
