#pragma once

#include <string>

namespace kt {

// Puts plain text on the clipboard, marked for clipboard managers as a secret not to keep
// in their history (x-kde-passwordManagerHint: secret).
void SetClipboardSecretText(const std::string& text);

}  // namespace kt
