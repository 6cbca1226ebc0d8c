#pragma once

#include <QByteArray>
#include <QString>

namespace lapidor {

// The back of the stela: its text, picture and decor with their offsets and size factors.
struct BackSideState
{
    QString backText; // one stela line per line of text
    QString backTextPos = QStringLiteral("center"); // "top", "center" or "bottom"
    QByteArray backImageBytes; // empty: no picture
    QString backImageData; // the same picture as a data URL; set and cleared with the bytes
    double backImageDx = 0.0;
    double backImageDy = 0.0;
    double backImageScale = 1.0;
    QString backDecor = QStringLiteral("none");
    double backDecorDx = 0.0;
    double backDecorDy = 0.0;
    double backDecorScale = 1.0;

    friend bool operator==(const BackSideState &, const BackSideState &) = default;
};

} // namespace lapidor
