#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <Qt>
#include <string>

namespace kt {

// Grid cells keep the bytes they were given beside the text they show, so that
// bytes that are not valid UTF-8 survive a round trip unless the user edits the text.
inline constexpr int kBytesRole = Qt::UserRole + 1;
// And the text shown for those bytes: a cell's text that still shares that string is told
// unchanged without comparing, at any length.
inline constexpr int kSetTextRole = Qt::UserRole + 2;

inline QString ShownText(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline QVariant StoredBytes(const std::string& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The original bytes while the shown text is still the one set for them, else the shown text
// as UTF-8.
inline std::string TextBytes(const QString& shown, const QVariant& setText,
                             const QVariant& stored) {
    if (shown == setText.toString())
        return stored.toByteArray().toStdString();
    return shown.toUtf8().toStdString();
}

}  // namespace kt
