#pragma once

#include <QString>
#include <string>
#include <vector>

namespace kt {

// How the memo's document holds a text. Qt keeps every paragraph of a document as nodes of
// its own, some microseconds each to insert, and lays a paragraph out as a whole, so a text
// of a million short lines took seconds to set and a single line of millions of characters
// as long to show. The memo therefore
// - puts consecutive lines into one paragraph, joined with line separators (U+2028), which
//   the layout shows as line breaks of their own: a paragraph ends after kParagraphLines
//   lines, or after the line that reaches kParagraphChars characters;
// - goes on with a line longer than kLongestShownLine characters in a new paragraph, marked
//   as continuing the line before it: such a line shows as several;
// - shows the characters the document takes for line and paragraph ends (U+2028, U+2029,
//   U+FDD0, U+FDD1) as private-use characters the text does not hold otherwise, so that they
//   come back as they were and not as line breaks.
inline constexpr int kParagraphLines = 64;
inline constexpr int kParagraphChars = 4096;
inline constexpr int kLongestShownLine = 16384;

struct MemoText {
    QString text;                 // paragraphs separated by U+2029, as setPlainText splits them
    std::vector<int> lineCounts;  // the lines of each paragraph, in order
    std::vector<int> continuing;  // the paragraphs (0-based, ascending) that continue a line
    // The stand-ins of U+2028, U+2029, U+FDD0 and U+FDD1, in this order; empty when the text
    // holds none of them.
    QString standIns;

    // The same text held the same way; the line counts follow from the text.
    bool SameAs(const MemoText& other) const {
        return continuing == other.continuing && standIns == other.standIns && text == other.text;
    }
};

// Besides the paragraph separator, setPlainText ends a paragraph at the two frame marks,
// which the document then holds as paragraph separators.
bool EndsParagraph(char16_t c);

// The bytes as UTF-8 text (invalid bytes shown as U+FFFD) with each line break (CR LF, a lone
// CR or a lone LF) made a line or a paragraph separator, and each character the document
// would take for one made its stand-in.
MemoText MemoTextOf(const std::string& bytes);

// The lines of one paragraph of the document: one more than its line separators.
int LineCountOf(const QString& paragraph);

// The text with each of standIns as the character it stands for.
QString WithoutStandIns(QString text, const QString& standIns);

// The text as bytes: UTF-8 with every line break (a line separator, or a paragraph separator
// that does not end a continued line) as CR LF and every stand-in as the character it stands
// for. Reads text, continuing and standIns only.
std::string BytesOf(const MemoText& shown);

}  // namespace kt
