#pragma once

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include <stdexcept>
#include <string>

namespace lapidor {

struct MonumentDrawingData;

// Why the drawing could not be written: the export tells the user in its own words.
class MonumentDrawingError : public std::runtime_error
{
public:
    enum class Kind {
        Font, // the font bytes are not a TrueType font
        Picture, // the still picture or the logo cannot be decoded
        Writer, // the PDF writer failed
    };
    MonumentDrawingError(Kind kind, const std::string &what)
        : std::runtime_error(what)
        , m_kind(kind)
    { }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The two A4 pages of the design: the sketch (picture, parts list, prices) and the
// production drawing (facade to scale, the bed from above, dimensions, engraving, works), set
// in the given faces. Fails with MonumentDrawingError; nothing is kept. Runs on the GUI thread.
QCoro::Task<QByteArray> buildMonumentDrawingPdf(
    MonumentDrawingData data, QByteArray boldFont, QByteArray regularFont);

// The same, at once.
QByteArray renderMonumentDrawingPdf(
    const MonumentDrawingData &data, const QByteArray &boldFont, const QByteArray &regularFont);

} // namespace lapidor
