#pragma once

#include <QPixmap>
#include <QWidget>

#include <optional>

namespace lapidor {

// Where a supplier picture named by data lives: only in our own asset folder, and only for a
// name "assets/vessan-<64 lower-case hex digits>.webp"; none for anything else.
std::optional<QString> supplierAssetPicturePath(const QString &assetName);

// A shipped supplier picture fitted whole into a box of the given height, or the text
// "Изображение недоступно" (object name "supplier-picture-missing") when the name is not one of
// ours or the file cannot be shown.
class SupplierAssetPicture : public QWidget
{
    Q_OBJECT

public:
    SupplierAssetPicture(const QString &assetName, int boxHeight, QWidget *parent = nullptr);

    bool isPictureShown() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};

} // namespace lapidor
