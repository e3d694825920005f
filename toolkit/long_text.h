#pragma once

#include <QFontMetrics>
#include <QString>
#include <string_view>

namespace kt {

// Qt lays out a text it draws or measures whole, however little of it shows: a grid cell of
// 100 MB took half a minute to paint. What is drawn in a width of w pixels is first cut to a
// start that surely reaches past w: no character but a zero-width one is narrower than a
// pixel, and twice w characters leave room for those.

// The widest any cell or caption is measured: an auto-sized column, a row's size hint.
inline constexpr int kWidestMeasuredText = 8192;

// The text itself when it is short; else its start, long enough to cover width pixels,
// followed by "…".
QString StartCoveringWidth(const QString& text, int width);

// The same for UTF-8 bytes, decoding only that start (invalid bytes show as U+FFFD).
QString StartCoveringWidth(std::string_view bytes, int width);

// The text, or the start of it that fits, ending in "…", in width pixels of metrics' font;
// only the start that covers the width is measured.
QString ElidedToWidth(const QFontMetrics& metrics, const QString& text, int width);
QString ElidedToWidth(const QFontMetrics& metrics, std::string_view bytes, int width);

// The text itself when it is short; else "…" followed by its end, long enough to cover width
// pixels.
QString EndCoveringWidth(const QString& text, int width);

}  // namespace kt
