#include "core/utils/private_file.h"

#include <QSaveFile>

#include <stdexcept>

namespace lapidor {

namespace {

constexpr QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

std::runtime_error privateFileError(const QString &what, const QString &path, const QString &why)
{
    return std::runtime_error(
        (what + QStringLiteral(" ") + path + QStringLiteral(": ") + why).toStdString());
}

} // namespace

void writePrivateFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw privateFileError(QStringLiteral("cannot write"), path, file.errorString());
    // The temporary file becomes the file: it is private before a byte is written.
    if (!file.setPermissions(ownerFile))
        throw privateFileError(QStringLiteral("cannot restrict"), path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw privateFileError(QStringLiteral("cannot write"), path, file.errorString());
    if (!QFile::setPermissions(path, ownerFile))
        throw privateFileError(QStringLiteral("cannot restrict"), path, QString());
}

} // namespace lapidor
