#pragma once

#include <string>

namespace kt {

// Puts plain text on the clipboard, marked for clipboard managers as a secret not to keep
// in their history (x-kde-passwordManagerHint: secret).
void SetClipboardSecretText(const std::string& text);

// Takes off the clipboard what the program still holds there: the text it put there last,
// or anything the program owns on the clipboard or the X11 selection where the platform
// tells ownership. Once nothing is owned, the end of the process hands nothing over to a
// clipboard manager, a wait of up to 5 s when the manager does not answer.
void GiveUpClipboard();

}  // namespace kt
