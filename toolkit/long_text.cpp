/*
 * Cuts long text to a piece that still covers a given width, so that Qt lays out only that piece.
 * The length limit comes from CharactersCovering, and the byte version also limits how much is
 * decoded.
 */
#include "toolkit/long_text.h"

#include <QChar>
#include <algorithm>

namespace kt {
namespace {

constexpr QChar kEllipsis(0x2026);
constexpr std::size_t kLongestUtf8Character = 4;

qsizetype CharactersCovering(int width) {
    // Width 100 gives 216 UTF-16 units; a negative width counts as 0 and gives 16.
    return 2 * static_cast<qsizetype>(std::max(width, 0)) + 16;
}

// The first count characters and "…"; never half a surrogate pair.
QString Start(const QString& text, qsizetype count) {
    if (count > 0 && count < text.size() && text[count - 1].isHighSurrogate())
        --count;
    return text.left(count) + kEllipsis;
}

}  // namespace

QString StartCoveringWidth(const QString& text, int width) {
    const qsizetype count = CharactersCovering(width);
    return text.size() <= count ? text : Start(text, count);
}

QString StartCoveringWidth(std::string_view bytes, int width) {
    const qsizetype count = CharactersCovering(width);
    std::size_t cut =
        std::min(bytes.size(), static_cast<std::size_t>(count) * kLongestUtf8Character);
    // Cut before a character's first byte: the start then decodes as it does in the whole.
    for (std::size_t back = 0; cut < bytes.size() && cut > 0 && back < kLongestUtf8Character - 1 &&
                               (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80;
         ++back) {
        // Three steps back are enough to reach the first byte of any valid character; the limit
        // also stops a run of stray continuation bytes from pulling the cut further.
        --cut;
    }
    const QString start = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(cut));
    if (cut == bytes.size())
        return StartCoveringWidth(start, width);
    // Bytes were left out, so "…" is added even if the decoded start is shorter than count.
    return Start(start, std::min(count, start.size()));
}

QString ElidedToWidth(const QFontMetrics& metrics, const QString& text, int width) {
    return metrics.elidedText(StartCoveringWidth(text, width), Qt::ElideRight, width);
}

QString ElidedToWidth(const QFontMetrics& metrics, std::string_view bytes, int width) {
    return metrics.elidedText(StartCoveringWidth(bytes, width), Qt::ElideRight, width);
}

QString EndCoveringWidth(const QString& text, int width) {
    const qsizetype count = CharactersCovering(width);
    if (text.size() <= count)
        return text;
    qsizetype from = text.size() - count;
    // Skips the second half of a split pair, leaving one unit less.
    if (text[from].isLowSurrogate())
        ++from;
    return kEllipsis + text.sliced(from);
}

}  // namespace kt
