#pragma once

#include <QString>

namespace kt {

// A user's text (a caption, a path) for a label that takes rich text when the text looks like
// it, as a tool tip does: a text that looks like markup is escaped, so that "<img src=…>" in a
// section's name is shown as it is written and never loads anything.
QString AsPlainText(const QString& text);

}  // namespace kt
