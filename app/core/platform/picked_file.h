#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <optional>

namespace lapidor {

// A file as a picker, a camera or a recorder hands it over: on disk, or already in memory.
struct PickedFile
{
    // The file on disk; empty when the bytes are held in memory.
    QString path;
    // The contents when held in memory; then path is not read.
    std::optional<QByteArray> bytes;
    // The type the picker knows the file to have, if it says.
    std::optional<QString> mimeType;
    // The file's own name ("IMG_1.jpg").
    QString name;

    static PickedFile onDisk(const QString &path, std::optional<QString> mimeType = std::nullopt)
    {
        return { path, std::nullopt, std::move(mimeType), QFileInfo(path).fileName() };
    }
    static PickedFile inMemory(
        QByteArray bytes, QString name, std::optional<QString> mimeType = std::nullopt)
    {
        return { QString(), std::move(bytes), std::move(mimeType), std::move(name) };
    }

    bool operator==(const PickedFile &) const = default;
};

} // namespace lapidor
