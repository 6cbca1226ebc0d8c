/*
 * Decodes UTF-8 in one call and throws if the decoder met an error.
 */
#include "core/utils/utf8.h"

#include "core/utils/errors.h"

#include <QStringDecoder>

namespace lapidor {

QString decodeUtf8Strict(QByteArrayView bytes, const QString &what)
{
    // Stateless makes a sequence cut off at the end an error instead of waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw FormatException(what + QStringLiteral(" is not valid UTF-8"));
    return text;
}

} // namespace lapidor
