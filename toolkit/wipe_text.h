#pragma once

#include <QByteArray>
#include <QString>

#include "base/wipe_memory.h"

// Qt's strings overwritten before they are emptied, with the program's one wipe
// (base/wipe_memory.h). Only a string that holds its characters alone is overwritten: one
// that shares them with a copy elsewhere would copy them first, and the copy holder's
// characters stay (README, "Security, honestly").
namespace kt {

inline void WipeText(QString& text) {
    if (text.isDetached())
        kelvane::WipeMemory(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

inline void WipeText(QByteArray& bytes) {
    if (bytes.isDetached())
        kelvane::WipeMemory(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

}  // namespace kt
