#pragma once

#include <cstdint>
#include <string>

#include "toolkit/dialog.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

// The hidden and hyperlink flags of one entry. Item i of the group stands for bit i of attr.
class TForm3 : public kt::Dialog {
public:
    // modified: the run's modified flag, set on every item click.
    TForm3(QWidget* owner, bool& modified);

    QGroupBox* CheckGroup1 = nullptr;
    QCheckBox* Item0 = nullptr;  // "Скрытое"
    QCheckBox* Item1 = nullptr;  // "Гиперссылка"
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    // The group's caption: the entry's name exactly as given (an "&" is no accelerator),
    // ending in "…" where it is too long for the group's frame.
    void SetCaption(const std::string& entryName);
    // Ticks the boxes from attr without counting as clicks.
    void SetChecked(std::uint8_t attr);
    // Bits 0-1 from the boxes, every other bit clear.
    std::uint8_t Checked() const;

    void CheckGroup1ItemClick(int index);

private:
    bool& modified_;
};
