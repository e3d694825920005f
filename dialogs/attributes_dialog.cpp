/*
 * Lets the user set an entry's two attribute flags through check boxes. The caller names the entry
 * with SetCaption and loads its flags with SetChecked; after the dialog closes, Checked turns the
 * boxes back into bits. A user's click also sets modified_, while loading the flags does not.
 */
#include "dialogs/attributes_dialog.h"

#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QVBoxLayout>

#include "store/cards.h"
#include "toolkit/guard.h"
#include "toolkit/long_text.h"
#include "toolkit/standard_button.h"

namespace {

// Some styles draw a group's title in bold: measured so, a title fits in every style.
QFontMetrics TitleMetrics(const QGroupBox& group) {
    QFont font = group.font();
    font.setBold(true);
    return QFontMetrics(font);
}

// How wide a title may be: the style's title margin is kept free on both sides.
int TitleRoom(const QGroupBox& group) {
    // Asks the style where it would put a one-letter title. The label's left edge gives the
    // margin, and its width less the letter's own gives the padding. With a group 193 wide, a left
    // edge of 8 and a padding of 4, the room is 193 - 16 - 4 = 173.
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.text = QStringLiteral("x");
    option.textAlignment = group.alignment();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = group.style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                      QStyle::SC_GroupBoxLabel, &group);
    const int spareInLabel = label.width() - group.fontMetrics().horizontalAdvance(option.text);
    return group.width() - 2 * label.left() - spareInLabel;
}

}  // namespace

TForm3::TForm3(QWidget* owner, bool& modified) : kt::Dialog(owner), modified_(modified) {
    setWindowTitle(QStringLiteral("Атрибуты"));
    SetClientSize(209, 140);

    CheckGroup1 = new QGroupBox(this);
    CheckGroup1->setGeometry(8, 0, 193, 97);
    auto* items = new QVBoxLayout(CheckGroup1);
    items->setContentsMargins(6, 6, 6, 6);
    items->setSpacing(6);
    Item0 = new QCheckBox(QStringLiteral("Скрытое"), CheckGroup1);
    Item1 = new QCheckBox(QStringLiteral("Гиперссылка"), CheckGroup1);
    int index = 0;
    for (QCheckBox* item : {Item0, Item1}) {
        item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        items->addWidget(item, 1);
        // index is captured by value, so each box keeps its own number, 0 or 1, while the loop
        // counts on.
        connect(item, &QCheckBox::clicked, this,
                [this, index] { kt::Guarded([this, index] { CheckGroup1ItemClick(index); }); });
        ++index;
    }

    BitBtn1 = kt::MakeStandardButton(this, kt::StdButton::kOk);
    BitBtn1->setGeometry(8, 104, 88, 30);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { SetModalResult(kt::mrOK); });

    BitBtn2 = kt::MakeStandardButton(this, kt::StdButton::kCancel);
    BitBtn2->setGeometry(112, 104, 88, 30);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm3::reject);

    // Each call places its second widget after its first, so the pairs must be chained in this
    // order.
    setTabOrder(Item0, Item1);
    setTabOrder(Item1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
}

void TForm3::SetCaption(const std::string& entryName) {
    const int room = TitleRoom(*CheckGroup1);
    QString title = kt::ElidedToWidth(TitleMetrics(*CheckGroup1), entryName, room);
    // A single & in a group title marks a shortcut letter and is not drawn, so "R&D" is set as
    // "R&&D". Doubling after the shortening keeps the extra characters out of the measured width
    // and the pairs whole.
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    CheckGroup1->setTitle(title);
}

void TForm3::SetChecked(std::uint8_t attr) {
    // setChecked emits no clicked signal, so this is no item click.
    Item0->setChecked((attr & kelvane::kAttrHidden) != 0);
    Item1->setChecked((attr & kelvane::kAttrHyperlink) != 0);
}

// Built from the two boxes alone: any other bit passed to SetChecked comes back as zero.
std::uint8_t TForm3::Checked() const {
    unsigned attr = 0;
    if (Item0->isChecked())
        attr |= kelvane::kAttrHidden;
    if (Item1->isChecked())
        attr |= kelvane::kAttrHyperlink;
    return static_cast<std::uint8_t>(attr);
}

// Either item sets the same flag, and clicking a box back to its former state leaves it set.
void TForm3::CheckGroup1ItemClick(int /*index*/) {
    modified_ = true;
}
