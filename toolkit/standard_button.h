#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace kt {

enum class StdButton { kOk, kCancel };

// The caption of a standard button in the installed translation ("OK", "Отмена").
QString StandardButtonText(StdButton kind);

// A push button with the standard caption and icon of an OK or Cancel button.
QPushButton* MakeStandardButton(QWidget* parent, StdButton kind);

}  // namespace kt
