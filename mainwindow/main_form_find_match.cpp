// What the find shows of the section it selected: the entry that holds the text becomes the
// current row, or the notes come to the front with the text selected there. A hidden value
// stays hidden: only its row becomes current.
#include <QString>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>

#include "mainwindow/main_form.h"
#include "mainwindow/match_place.h"
#include "toolkit/memo.h"

void TForm1::ShowFound(const std::string& text) {
    const tkart* card = ShownCard();
    if (card == nullptr)
        return;
    const std::optional<card_search::MatchPlace> place = card_search::FirstMatchIn(*card, text);
    if (!place)
        return;
    switch (place->kind) {
        case card_search::MatchPlace::Kind::kName:
            break;
        case card_search::MatchPlace::Kind::kEntry:
            PageControl1->setCurrentWidget(TabSheet1);
            StringGrid1->SetRow(place->row);
            StringGrid1->scrollToItem(StringGrid1->currentItem());
            break;
        case card_search::MatchPlace::Kind::kNotes: {
            PageControl1->setCurrentWidget(TabSheet2);
            const QTextCursor found = Memo1->document()->find(QString::fromStdString(text));
            if (!found.isNull()) {
                Memo1->setTextCursor(found);
                Memo1->ensureCursorVisible();
            }
            break;
        }
    }
}
