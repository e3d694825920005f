#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <Qt>
#include <string>

namespace kt {

// Cells and captions keep the bytes they were given beside the text they show, so that
// bytes that are not valid UTF-8 survive a round trip unless the user edits the text.
inline constexpr int kBytesRole = Qt::UserRole + 1;

inline QString ShownText(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline QVariant StoredBytes(const std::string& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Whether ShownText gives back exactly these bytes as UTF-8, so that they need not be kept
// beside it: valid UTF-8, and no byte order mark at the start (the conversion drops it).
inline bool ShownTextKeepsBytes(const std::string& bytes) {
    return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8() &&
           !bytes.starts_with("\xEF\xBB\xBF");
}

// The original bytes while the shown text is still theirs, else the shown text as UTF-8.
inline std::string TextBytes(const QString& shown, const QVariant& stored) {
    const QByteArray original = stored.toByteArray();
    if (shown == QString::fromUtf8(original))
        return original.toStdString();
    return shown.toUtf8().toStdString();
}

}  // namespace kt
