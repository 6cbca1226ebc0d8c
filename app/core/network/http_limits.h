#pragma once

#include "core/async/clock.h"

#include <QtGlobal>

#include <chrono>

namespace lapidor {

// Bounds of the backend clients' requests. Each attempt has a total deadline on the client's
// Clock, from sending to the last byte of the answer (Qt's own timer only watches for
// inactivity, and a server that stalls after the headers would hold the call for ever).
struct HttpLimits
{
    // Every request but uploads.
    Milliseconds timeout = std::chrono::seconds(30);
    // Multipart uploads: the longest upload time-out a caller waits for (task photos and
    // voice notes, 120 s), so the caller's own time-out always comes first.
    Milliseconds uploadTimeout = std::chrono::seconds(120);
    // Answers read as text or JSON.
    qint64 maxBodyBytes = qint64(32) * 1024 * 1024;
    // Raw downloads (PDF documents, media): larger files than any JSON answer.
    qint64 maxDownloadBytes = qint64(256) * 1024 * 1024;
};

} // namespace lapidor
