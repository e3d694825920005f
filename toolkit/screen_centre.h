#pragma once

class QScreen;
class QWidget;

namespace kt {

// The screen an owner window is on or will be on: a window not shown yet is on the screen
// of its intended geometry once it has one, else on the screen under the mouse pointer,
// else the primary screen. Without an owner: the screen under the pointer.
QScreen* ScreenOfOwner(const QWidget* owner);

// Moves a top-level window of fixed size to the middle of the owner's screen's work area.
void CentreOnOwnersScreen(QWidget& window, const QWidget* owner);

}  // namespace kt
