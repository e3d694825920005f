// The card pane: the entries grid with its view and edit modes, the notes memo, and the
// tool bar beside the grid.
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QString>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextDocument>
#include <QToolBar>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "dialogs/attributes_dialog.h"
#include "mainwindow/attr_code.h"
#include "mainwindow/grid_modes.h"
#include "mainwindow/main_form.h"
#include "mainwindow/recovery_keeper.h"
#include "store/cards.h"
#include "toolkit/clipboard.h"
#include "toolkit/long_text.h"
#include "toolkit/memo.h"
#include "toolkit/message_box.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

using attr_code::AttrCode;
using attr_code::AttrOfCode;
using attr_code::AttrText;
using grid_modes::kAttrColumnWidth;
using grid_modes::kAttrHeader;
using grid_modes::kEditOptions;
using grid_modes::kViewOptions;

const QColor kAttrCellColour(0xCC, 0xCC, 0xCC);
const QColor kHiddenValueColour(0xFF, 0xFF, 0xBB);
const QColor kHyperlinkColour(0x00, 0x00, 0xFF);
const QColor kHyperlinkBackground(0xFF, 0xFF, 0xFF);
// The letters stay dark on the grey cell, on a selected row too.
const QColor kAttrLetterColour(0x00, 0x00, 0x00);
constexpr int kSelectionFrameWidth = 2;

// Text with its top-left corner 2 pixels inside the cell, clipped to the cell and ending in
// "…" when it does not fit; of a long text only the start that reaches past the cell is
// decoded and drawn.
void DrawCellText(QPainter& painter, const QRect& rect, const QString& text) {
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    const QRect room = rect.adjusted(2, 2, 0, 0);
    painter.drawText(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(kt::StartCoveringWidth(text, rect.width()),
                                                      Qt::ElideRight, room.width()));
    painter.restore();
}

// A cell the pane paints over keeps its colours on a selected row and shows the selection
// as a frame in the highlight colour along its edges, joining the highlight of the others.
// A value shown as a link: underlined, in the link colour on its own background.
void DrawHyperlink(QPainter& painter, const QRect& rect, const QString& text) {
    painter.save();
    QFont font = painter.font();
    font.setBold(false);
    font.setItalic(false);
    font.setStrikeOut(false);
    font.setUnderline(true);
    painter.setFont(font);
    painter.setPen(kHyperlinkColour);
    painter.fillRect(rect, kHyperlinkBackground);
    DrawCellText(painter, rect, text);
    painter.restore();
}

void FrameSelectedCell(QPainter& painter, const QRect& rect, const QStyleOptionViewItem& option) {
    if (!option.state.testFlag(QStyle::State_Selected))
        return;
    const QPalette::ColorGroup group =
        option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QColor highlight = option.palette.color(group, QPalette::Highlight);
    const int w = std::min({kSelectionFrameWidth, rect.width(), rect.height()});
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), w), highlight);
    painter.fillRect(QRect(rect.left(), rect.bottom() - w + 1, rect.width(), w), highlight);
    painter.fillRect(QRect(rect.left(), rect.top(), w, rect.height()), highlight);
    painter.fillRect(QRect(rect.right() - w + 1, rect.top(), w, rect.height()), highlight);
}

}  // namespace

tkart* TForm1::ShownCard() {
    return kelvane::CardById(session.karts, shownCardId_);
}

tzapkart* TForm1::ShownEntry(int row) {
    tkart* card = ShownCard();
    if (!card || row < 1 || static_cast<std::size_t>(row) > card->entries.size())
        return nullptr;
    return &card->entries[static_cast<std::size_t>(row) - 1];
}

void TForm1::ShowCard() {
    // Whatever an editor still holds belongs to the card shown so far.
    CommitGridEditor();
    CommitMemo();
    StringGrid1->WipeCells();  // the card left

    if (!ToolBar2->isEnabled())
        ToolBar2->setEnabled(true);
    const tkart* card = SelectedCard();
    if (!card) {
        ShowNoCard();
        return;
    }
    shownCardId_ = kt::TreeView::Data(TreeView1->Selected());
    StringGrid1->SetRowCount(static_cast<int>(card->entries.size()) + 1);
    Memo1->SetText(card->notes);
    const bool attrColumn = AttrColumnShown();
    for (int r = 1; r < StringGrid1->RowCount(); ++r) {
        const tzapkart& entry = card->entries[static_cast<std::size_t>(r) - 1];
        StringGrid1->SetCell(0, r, entry.name);
        StringGrid1->SetCell(1, r, entry.value);
        if (attrColumn)
            StringGrid1->SetCell(2, r, AttrCode(entry.attr));
    }
    // A card is shown from its first entry, which copy and delete then act on at once.
    if (StringGrid1->RowCount() > 1)
        StringGrid1->SetRow(1);
}

// A node of a damaged file whose data value names no card: an empty pane that writes
// nowhere.
void TForm1::ShowNoCard() {
    shownCardId_ = 0;
    StringGrid1->SetRowCount(1);
    Memo1->SetText(std::string());
}

void TForm1::StringGrid1ColRowInserted(bool /*isColumn*/, int /*sIndex*/, int /*tIndex*/) {
    if (tkart* card = ShownCard()) {
        card->entries.resize(static_cast<std::size_t>(StringGrid1->RowCount() - 1));
    }
}

void TForm1::StringGrid1EditingDone() {
    const int row = StringGrid1->Row();
    tzapkart* entry = ShownEntry(row);
    if (!entry)
        return;
    entry->name = StringGrid1->Cell(0, row);
    entry->value = StringGrid1->Cell(1, row);
    Recovery().CardChanged(shownCardId_);
    MarkModified();
}

void TForm1::Memo1EditingDone() {
    tkart* card = ShownCard();
    if (!card)
        return;
    card->notes = Memo1->Text();
    Memo1->document()->setModified(false);
    Recovery().CardChanged(shownCardId_);
    MarkModified();
}

void TForm1::ToolButton5Click() {
    CommitGridEditor();
    if (InViewMode()) {
        SwitchToViewMode();
    } else {
        SwitchToEditMode();
    }
}

// The pencil is up: the grid selects whole rows and edits nothing.
bool TForm1::InViewMode() const {
    return !ToolButton5->isChecked();
}

// Follows the mode once the grid has switched to it: view mode shows the column, edit mode
// does not.
bool TForm1::AttrColumnShown() const {
    return StringGrid1->ColCount() > 2;
}

void TForm1::SwitchToViewMode() {
    StringGrid1->SetOptions(kViewOptions);
    StringGrid1->SetColCount(3);
    for (int r = 1; r < StringGrid1->RowCount(); ++r) {
        const tzapkart* entry = ShownEntry(r);
        StringGrid1->SetCell(2, r, entry ? AttrCode(entry->attr) : std::string());
    }
    StringGrid1->setColumnWidth(2, kAttrColumnWidth);
    StringGrid1->SetCell(2, 0, kAttrHeader);
    ToolButton7->setEnabled(false);
    AttachViewModeEvents();
}

void TForm1::SwitchToEditMode() {
    StringGrid1->SetOptions(kEditOptions);
    StringGrid1->SetColCount(2);
    DetachViewModeEvents();
    ToolButton7->setEnabled(true);
}

// View mode draws the attribute column and the flagged values itself, and a click on an
// attribute cell opens the attributes dialog; edit mode has neither.
void TForm1::AttachViewModeEvents() {
    StringGrid1->OnDrawCell.Attach([this](int col, int row, QRect rect, kt::GridCanvas& canvas) {
        StringGrid1DrawCell(col, row, rect, canvas);
    });
    StringGrid1->OnClick.Attach([this] { StringGrid1Click(); });
}

void TForm1::DetachViewModeEvents() {
    StringGrid1->OnDrawCell.Detach();
    StringGrid1->OnClick.Detach();
}

// Add an entry (edit mode): the row-inserted handler appends the empty entry. Its name cell
// becomes current with its editor open, so that what is typed next goes there.
void TForm1::ToolButton7Click() {
    if (InViewMode() || !ShownCard())
        return;
    CommitGridEditor();
    StringGrid1->SetRowCount(StringGrid1->RowCount() + 1);
    Recovery().CardChanged(shownCardId_);
    StringGrid1->SetCurrentCell(0, StringGrid1->RowCount() - 1);
    StringGrid1->setFocus(Qt::OtherFocusReason);
    StringGrid1->edit(StringGrid1->currentIndex());
    MarkModified();
}

// Delete the current entry; the last one left is emptied instead.
void TForm1::ToolButton6Click() {
    CommitGridEditor();
    const int row = StringGrid1->Row();
    if (!ShownEntry(row))
        return;
    tkart& card = *ShownCard();
    const tzapkart& entry = *ShownEntry(row);
    const bool emptied = card.entries.size() == 1;
    // An only entry already empty loses nothing: there is nothing to take back.
    if (!emptied || !entry.name.empty() || !entry.value.empty())
        session.deletedItems.EntryDeleted(shownCardId_, row, entry, emptied);
    DeleteEntryRow(card, row);
    Recovery().CardChanged(shownCardId_);
    MarkModified();
}

void TForm1::DeleteEntryRow(tkart& card, int row) {
    if (card.entries.size() == 1) {
        card.entries[0].name.clear();
        card.entries[0].value.clear();
        StringGrid1->SetCell(0, 1, std::string());
        StringGrid1->SetCell(1, 1, std::string());
        return;
    }
    const int columns = AttrColumnShown() ? 3 : 2;
    for (int r = row; r < StringGrid1->RowCount() - 1; ++r) {
        for (int c = 0; c < columns; ++c)
            StringGrid1->SetCell(c, r, StringGrid1->Cell(c, r + 1));
    }
    card.entries.erase(card.entries.begin() + (row - 1));
    StringGrid1->SetRowCount(StringGrid1->RowCount() - 1);
}

// An open cell editor stays open and uncommitted: copying is no edit.
void TForm1::ToolButton10Click() {
    CopyCurrentValue();
}

void TForm1::StringGrid1DblClick() {
    CopyCurrentValue();
}

// The value column of the current row, hidden or not, as the cell shows it (in edit mode
// with its editor open: what is typed there so far). A hidden value does not stay on the
// clipboard for long. The status bar says so, leaving the focus where it is.
void TForm1::CopyCurrentValue() {
    static_assert(kt::ClipboardWiper::kDefaultDelay == std::chrono::seconds(30),
                  "the message below names the delay");
    const int row = StringGrid1->Row();
    if (row < 1 || row >= StringGrid1->RowCount())
        return;
    const std::string value = StringGrid1->ShownCell(1, row);
    kt::SetClipboardSecretText(value);
    const tzapkart* entry = ShownEntry(row);
    if (entry && (entry->attr & kelvane::kAttrHidden)) {
        clipboardWiper.Arm(value);
        StatusBar1->ShowMessage(QStringLiteral("Скопировано; будет убрано из буфера через 30 с"));
    } else {
        clipboardWiper.Disarm();
        StatusBar1->ShowMessage(QStringLiteral("Скопировано"));
    }
}

void TForm1::StringGrid1Enter() {
    if (TreeView1->Selected())
        return;
    kt::MessageBox(this, "Не активно", "Сначала выберите раздел", kt::MsgIcon::kInformation,
                   kt::MsgButtons::kOk);
    FocusTree();
}

void TForm1::StringGrid1DrawCell(int aCol, int aRow, QRect aRect, kt::GridCanvas& canvas) {
    if (aRow < 1)
        return;
    QPainter& painter = canvas.painter;
    if (aCol == 2) {
        painter.fillRect(aRect, kAttrCellColour);
        painter.setPen(kAttrLetterColour);
        DrawCellText(painter, aRect, QString::fromStdString(AttrText(StringGrid1->Cell(2, aRow))));
        FrameSelectedCell(painter, aRect, canvas.option);
        return;
    }
    if (aCol != 1)
        return;
    // The card once shown may be gone (its section deleted); the attribute column still
    // tells how its values must look.
    const tzapkart* entry = ShownEntry(aRow);
    const std::uint8_t attr = entry               ? entry->attr
                              : AttrColumnShown() ? AttrOfCode(StringGrid1->Cell(2, aRow))
                                                  : 0;
    if (attr & kelvane::kAttrHidden)
        painter.fillRect(aRect, kHiddenValueColour);
    if (attr & kelvane::kAttrHyperlink)
        DrawHyperlink(painter, aRect, StringGrid1->CellText(1, aRow));
    if (attr & (kelvane::kAttrHidden | kelvane::kAttrHyperlink))
        FrameSelectedCell(painter, aRect, canvas.option);
}

// A tap on the attribute cell of an entry opens the attributes dialog for it.
void TForm1::StringGrid1Click() {
    if (!AttrColumnShown() || StringGrid1->Col() != 2)
        return;
    const int row = StringGrid1->Row();
    if (!ShownEntry(row))
        return;

    auto dialog = std::make_unique<TForm3>(this, session.modified);
    dialog->SetCaption(StringGrid1->Cell(0, row));
    dialog->SetChecked(ShownEntry(row)->attr);
    if (dialog->ShowModal() == kt::mrOK) {
        if (tzapkart* entry = ShownEntry(row)) {
            entry->attr = dialog->Checked();
            StringGrid1->SetCell(2, row, AttrCode(entry->attr));
            StringGrid1->viewport()->update();
        }
    }
    // The dialog marks the database modified on any tick; the marker follows here.
    if (session.modified) {
        Recovery().CardChanged(shownCardId_);
        SetModified();
    }
}

// Only a changed editor is written back: one that merely has the focus must not mark the
// database modified (and so rewrite it and turn the backup ring at exit).
void TForm1::CommitGridEditor() {
    StringGrid1->CommitChangedEdit();
}

// The memo reports its edits when the focus leaves it, which a closing window never does.
// Notes are written back when the user changed them and they differ from the card's.
void TForm1::CommitMemo() {
    const tkart* card = ShownCard();
    if (!Memo1->document()->isModified())
        return;
    if (card && Memo1->Text() == card->notes) {
        Memo1->document()->setModified(false);
        return;
    }
    Memo1EditingDone();
}

void TForm1::CommitPendingEdits() {
    CommitTreeEditor();
    CommitGridEditor();
    CommitMemo();
}
