/*
 * Converts a byte string into paragraphs that a Qt document can hold, and back. MemoTextOf decodes
 * the bytes, asks StandInsFor for replacement characters, then fills one output buffer in a single
 * pass, noting the line count of each paragraph and which paragraphs continue a line. BytesOf
 * walks such a text again, writes the line breaks as CR LF and restores the replaced characters
 * last, through WithoutStandIns. The way back works only while continuing and standIns belong to
 * the text they are passed with.
 */
#include "toolkit/memo_text.h"

#include <QChar>
#include <QStringView>
#include <algorithm>
#include <utility>
#include <vector>

namespace kt {
namespace {

constexpr char16_t kLineSeparator = QChar::LineSeparator;
constexpr char16_t kParagraphSeparator = QChar::ParagraphSeparator;

// The characters that get stand-ins, in the order of MemoText::standIns.
constexpr char16_t kStoodFor[] = {kLineSeparator, kParagraphSeparator, 0xFDD0, 0xFDD1};
constexpr int kStoodForCount = 4;
constexpr char16_t kPrivateUseFirst = 0xE000;
constexpr char16_t kPrivateUseLast = 0xF8FF;

int StoodForIndex(char16_t c) {
    for (int i = 0; i < kStoodForCount; ++i) {
        if (kStoodFor[i] == c)
            return i;
    }
    return -1;
}

// Private-use characters the text lacks, one for each stood-for character, when the text
// holds any of those; none when it holds every private-use character but three.
QString StandInsFor(const char16_t* text, qsizetype size) {
    bool needed = false;
    std::vector<bool> used(kPrivateUseLast - kPrivateUseFirst + 1, false);
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i];
        if (c >= kPrivateUseFirst && c <= kPrivateUseLast)
            used[c - kPrivateUseFirst] = true;
        else if (StoodForIndex(c) >= 0)
            needed = true;
    }
    QString standIns;
    // Takes the lowest free characters: a text with U+2028 and U+E000 gets U+E001 to U+E004. All
    // four are taken even when one is needed, so that position i pairs with kStoodFor[i].
    for (std::size_t i = 0; needed && i < used.size() && standIns.size() < kStoodForCount; ++i) {
        if (!used[i])
            standIns += QChar(static_cast<char16_t>(kPrivateUseFirst + i));
    }
    return standIns.size() == kStoodForCount ? standIns : QString();
}

}  // namespace

bool EndsParagraph(char16_t c) {
    return c == kParagraphSeparator || c == 0xFDD0 || c == 0xFDD1;
}

MemoText MemoTextOf(const std::string& bytes) {
    const QString decoded = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const auto* in = reinterpret_cast<const char16_t*>(decoded.constData());
    const qsizetype size = decoded.size();
    MemoText shown;
    shown.standIns = StandInsFor(in, size);
    const bool standing = !shown.standIns.isEmpty();
    // Each input character writes at most one unit, and a forced split one more after at least
    // kLongestShownLine units: 40000 characters without a break split twice, fill 40002 units and
    // leave one of the 40003 spare.
    shown.text = QString(size + size / kLongestShownLine + 1, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(shown.text.data());
    qsizetype written = 0;
    qsizetype paragraphStart = 0;
    qsizetype lineStart = 0;
    int lines = 1;
    const auto endParagraph = [&] {
        out[written++] = kParagraphSeparator;
        shown.lineCounts.push_back(lines);
        lines = 1;
        paragraphStart = lineStart = written;
    };
    for (qsizetype i = 0; i < size; ++i) {
        char16_t c = in[i];
        if (standing) {
            if (const int stood = StoodForIndex(c); stood >= 0)
                c = shown.standIns[stood].unicode();
        }
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < size && in[i + 1] == u'\n')
                ++i;
            // 65 one-letter lines give 64 in the first paragraph, joined by 63 line separators,
            // and one in the second.
            if (lines < kParagraphLines && written - paragraphStart < kParagraphChars) {
                out[written++] = kLineSeparator;
                ++lines;
                lineStart = written;
            } else {
                endParagraph();
            }
        } else if (EndsParagraph(c)) {
            endParagraph();
        } else {
            // Never between the two halves of a surrogate pair.
            if (written - lineStart >= kLongestShownLine && !QChar::isLowSurrogate(c)) {
                endParagraph();
                shown.continuing.push_back(static_cast<int>(shown.lineCounts.size()));
            }
            out[written++] = c;
            if (c == kLineSeparator) {
                ++lines;
                lineStart = written;
            }
        }
    }
    shown.text.truncate(written);
    shown.lineCounts.push_back(lines);
    return shown;
}

int LineCountOf(const QString& paragraph) {
    return 1 + static_cast<int>(
                   std::count(paragraph.cbegin(), paragraph.cend(), QChar(QChar::LineSeparator)));
}

std::string BytesOf(const MemoText& shown) {
    const QString& text = shown.text;
    QString joined;
    joined.reserve(text.size() + text.size() / 16 + 2);
    auto continuing = shown.continuing.cbegin();
    int paragraph = 0;
    qsizetype pieceStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != kLineSeparator && c != kParagraphSeparator)
            continue;
        joined.append(QStringView(text).sliced(pieceStart, i - pieceStart));
        pieceStart = i + 1;
        if (c == kParagraphSeparator) {
            // paragraph is now the index of the one starting after this separator. Since
            // continuing ascends, one pass over it is enough; a match joins the two pieces with no
            // break.
            ++paragraph;
            while (continuing != shown.continuing.cend() && *continuing < paragraph)
                ++continuing;
            if (continuing != shown.continuing.cend() && *continuing == paragraph)
                continue;
        }
        joined.append(u"\r\n");
    }
    joined.append(QStringView(text).sliced(pieceStart));
    // Restored only now: a U+2028 put back before the loop would have come out as CR LF.
    return WithoutStandIns(std::move(joined), shown.standIns).toUtf8().toStdString();
}

QString WithoutStandIns(QString text, const QString& standIns) {
    for (qsizetype i = 0; i < standIns.size(); ++i)
        text.replace(standIns[i], QChar(kStoodFor[i]));
    return text;
}

}  // namespace kt
