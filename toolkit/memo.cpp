#include "toolkit/memo.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <utility>

#include "base/wipe_memory.h"
#include "toolkit/focus_watch.h"

namespace kt {
namespace {

// A block's user state holds its line count, or this when it is not known.
constexpr int kLinesUnknown = -1;

// Marks, in the block format, a paragraph that continues the line of the paragraph before.
// The format goes with the paragraph through edits, undo and redo.
constexpr int kContinuesLine = QTextFormat::UserProperty + 1;

bool ContinuesLine(const QTextBlock& block) {
    return block.blockFormat().boolProperty(kContinuesLine);
}

// Where setPlainText would end a paragraph; a CR LF pair is one break.
bool IsParagraphBreak(QChar c) {
    return c == u'\r' || c == u'\n' || EndsParagraph(c.unicode());
}

}  // namespace

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    connect(
        document(), &QTextDocument::contentsChange, this,
        [this](int from, int /*charsRemoved*/, int charsAdded) { NoteChange(from, charsAdded); });
    connect(document(), &QTextDocument::contentsChanged, this, [this] { CountChangedLines(); });
    focusWatch_ = std::make_unique<FocusLeaveWatch>(*this, [this] { OnEditingDone(); });
}

Memo::~Memo() {
    focusWatch_.reset();
    kelvane::WipeString(setBytes_);
}

// SetText empties the undo stack and every edit fills it, so with nothing to undo the text is
// the one set (also after the user undid all the edits).
bool Memo::Unedited() const {
    return document()->isUndoRedoEnabled() && document()->availableUndoSteps() == 0;
}

std::string Memo::Text() const {
    if (Unedited())
        return setBytes_;
    const MemoText shown = DocumentText();
    if (shown.text.size() == setLength_ && shown.SameAs(MemoTextOf(setBytes_)))
        return setBytes_;
    return BytesOf(shown);
}

MemoText Memo::DocumentText() const {
    MemoText shown;
    shown.text = document()->toRawText();
    shown.standIns = standIns_;
    if (continuingLines_) {
        int paragraph = 0;
        for (QTextBlock block = document()->firstBlock(); block.isValid();
             block = block.next(), ++paragraph) {
            if (ContinuesLine(block))
                shown.continuing.push_back(paragraph);
        }
    }
    return shown;
}

void Memo::SetText(const std::string& text) {
    const MemoText shown = MemoTextOf(text);
    settingText_ = true;
    setPlainText(shown.text);
    MarkContinuingLines(shown.continuing);
    settingText_ = false;
    changedFrom_ = changedEnd_ = -1;
    kelvane::WipeString(setBytes_);
    setBytes_ = text;
    setLength_ = shown.text.size();
    standIns_ = shown.standIns;
    KeepLineCounts(shown.lineCounts);
}

void Memo::MarkContinuingLines(const std::vector<int>& paragraphs) {
    continuingLines_ = !paragraphs.empty();
    if (!continuingLines_)
        return;
    QTextDocument* doc = document();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);  // the marks belong to the text set: nothing to undo
    QTextBlockFormat continues;
    continues.setProperty(kContinuesLine, true);
    for (const int paragraph : paragraphs)
        QTextCursor(doc->findBlockByNumber(paragraph)).mergeBlockFormat(continues);
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false);
}

void Memo::NoteChange(int from, int charsAdded) {
    if (settingText_)
        return;
    if (changedFrom_ < 0) {
        changedFrom_ = from;
        changedEnd_ = from + charsAdded;
    } else {
        changedFrom_ = std::min(changedFrom_, from);
        changedEnd_ = std::max(changedEnd_, from + charsAdded);
    }
}

// Runs once the layout has taken in a change. The layout counts the lines of a paragraph it
// laid out again, and keeps the old count (or one line) for the other paragraphs of the
// change: those are counted from their text.
void Memo::CountChangedLines() {
    if (changedFrom_ < 0)
        return;
    bool changed = false;
    for (QTextBlock block = document()->findBlock(changedFrom_);
         block.isValid() && block.position() <= changedEnd_; block = block.next()) {
        const int lines = LineCountOf(block.text());
        block.setUserState(lines);
        if (block.lineCount() != lines) {
            block.setLineCount(lines);
            changed = true;
        }
    }
    changedFrom_ = changedEnd_ = -1;
    if (changed)
        ScrollBarsFollowLineCounts();
}

void Memo::ScrollBarsFollowLineCounts() {
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
}

void Memo::KeepLineCounts(const std::vector<int>& lineCounts) {
    const bool aligned = static_cast<std::size_t>(document()->blockCount()) == lineCounts.size();
    std::size_t paragraph = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        block.setUserState(aligned ? lineCounts[paragraph++] : kLinesUnknown);
    RestoreLineCounts();
}

// The layout counts a paragraph it has not laid out yet as one line, and the vertical scroll
// bar follows those counts; laying out every paragraph to count its lines would cost what
// the paragraphs of several lines save. The counts come from the text instead.
void Memo::RestoreLineCounts() {
    bool changed = false;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        int lines = block.userState();
        if (lines < 0) {
            lines = LineCountOf(block.text());
            block.setUserState(lines);
        }
        if (block.lineCount() != lines) {
            block.setLineCount(lines);
            changed = true;
        }
    }
    if (changed)
        ScrollBarsFollowLineCounts();
}

// A new width has the layout start afresh, with every paragraph counted as one line, and
// the view scrolled by those counts: the counts and the first line shown come back after.
void Memo::resizeEvent(QResizeEvent* event) {
    const int topLine = verticalScrollBar()->value();
    QPlainTextEdit::resizeEvent(event);
    if (event->oldSize().width() != event->size().width()) {
        RestoreLineCounts();
        verticalScrollBar()->setValue(topLine);
    }
}

void Memo::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    sinceDoubleClick_.start();
    doubleClickAt_ = event->position().toPoint();
}

// A triple click selects a paragraph, which may hold several lines here: it selects the line
// clicked, with the break after it as Qt selects a paragraph.
void Memo::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const bool tripleClick =
        event->button() == Qt::LeftButton && sinceDoubleClick_.isValid() &&
        !sinceDoubleClick_.hasExpired(QApplication::doubleClickInterval()) &&
        (at - doubleClickAt_).manhattanLength() < QApplication::startDragDistance();
    QTextCursor line = cursorForPosition(at);  // before Qt's selection scrolls the view
    QPlainTextEdit::mousePressEvent(event);
    if (!tripleClick)
        return;
    sinceDoubleClick_.invalidate();
    line.movePosition(QTextCursor::StartOfLine);
    line.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    line.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    setTextCursor(line);
}

void Memo::keyPressEvent(QKeyEvent* event) {
    if (continuingLines_ && !isReadOnly() && event == QKeySequence::InsertParagraphSeparator) {
        InsertUnmarkedText(QString(QChar::ParagraphSeparator));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Memo::insertFromMimeData(const QMimeData* source) {
    if (!continuingLines_ || source == nullptr || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    InsertUnmarkedText(source->text());
}

// Qt gives a new paragraph the format of the one it splits, mark and all: a line break typed
// or pasted into a continued line must start a line of its own.
void Memo::InsertUnmarkedText(const QString& text) {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    QTextBlockFormat format = cursor.blockFormat();
    format.clearProperty(kContinuesLine);
    qsizetype pieceStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsParagraphBreak(text[i]))
            continue;
        cursor.insertText(text.sliced(pieceStart, i - pieceStart));
        cursor.insertBlock(format, cursor.charFormat());
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        pieceStart = i + 1;
    }
    cursor.insertText(text.sliced(pieceStart));
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

// Copied text keeps a continued line in one piece, and the characters stand-ins stand for.
QMimeData* Memo::createMimeDataFromSelection() const {
    if (!continuingLines_) {
        QMimeData* copied = QPlainTextEdit::createMimeDataFromSelection();
        if (!standIns_.isEmpty() && copied != nullptr)
            copied->setText(WithoutStandIns(copied->text(), standIns_));
        return copied;
    }
    const QTextCursor selection = textCursor();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    QString text;
    for (QTextBlock block = document()->findBlock(start);
         block.isValid() && block.position() <= end; block = block.next()) {
        if (block.position() > start && !ContinuesLine(block))
            text += u'\n';
        const int from = std::max(start - block.position(), 0);
        const int to = std::min(end - block.position(), block.length() - 1);
        if (to > from)
            text += block.text().mid(from, to - from);
    }
    // As Qt's own copy of plain text gives them.
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::Nbsp, u' ');
    auto* copied = new QMimeData;
    copied->setText(WithoutStandIns(std::move(text), standIns_));
    return copied;
}

}  // namespace kt
