#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPoint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/event.h"
#include "toolkit/memo_text.h"

namespace kt {

class FocusLeaveWatch;

// A multi-line text editor without word wrap. Text() joins lines with CR LF and gives back
// the bytes of the last SetText unchanged as long as the user did not edit the text.
// SetText takes the text in one step whatever its size. The document holds its lines
// several to a paragraph, and a line too long to lay out at once in several paragraphs
// (memo_text.h): block numbers of the document are no line numbers.
class Memo : public QPlainTextEdit {
public:
    explicit Memo(QWidget* parent = nullptr);
    ~Memo() override;

    std::string Text() const;
    void SetText(const std::string& text);

    // Raised whenever the memo loses the focus to another control of the active window.
    Event<> OnEditingDone;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    bool Unedited() const;
    MemoText DocumentText() const;
    void MarkContinuingLines(const std::vector<int>& paragraphs);
    void InsertUnmarkedText(const QString& text);
    void NoteChange(int from, int charsAdded);
    void CountChangedLines();
    void ScrollBarsFollowLineCounts();
    void KeepLineCounts(const std::vector<int>& lineCounts);
    void RestoreLineCounts();

    std::string setBytes_;     // the bytes of the last SetText
    qsizetype setLength_ = 0;  // the length of the document's text they gave
    QString standIns_;         // MemoText::standIns of the last SetText
    bool settingText_ = false;
    int changedFrom_ = -1;  // the document's range changed since the layout last took a change
    int changedEnd_ = -1;
    bool continuingLines_ = false;  // some paragraph since the last SetText continues a line
    QElapsedTimer sinceDoubleClick_;
    QPoint doubleClickAt_;
    // Last member: gone before the widget's own destruction moves the focus.
    std::unique_ptr<FocusLeaveWatch> focusWatch_;
};

}  // namespace kt
