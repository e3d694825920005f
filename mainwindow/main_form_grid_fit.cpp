// The grid fits its window: the value column grows and shrinks with it, and a value cut short by
// its column shows whole in a tool tip when the mouse rests on it, unless it is flagged hidden.
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QResizeEvent>
#include <QString>
#include <QToolTip>
#include <algorithm>
#include <functional>
#include <utility>

#include "mainwindow/main_form.h"
#include "store/cards.h"

namespace {

constexpr int kValueColumn = 1;
constexpr int kNarrowest = 40;
// A tool tip shows this many characters of a value at most.
constexpr int kLongestTip = 2000;

class GridFit : public QObject {
public:
    GridFit(QWidget& window, kt::StringGrid& grid, std::function<bool(int row)> hidden)
        : QObject(&grid),
          window_(window),
          grid_(grid),
          viewport_(grid.viewport()),
          hidden_(std::move(hidden)) {
        window.installEventFilter(this);
        viewport_->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Resize && window_.isVisible())
            Follow(*static_cast<QResizeEvent*>(event));
        // The viewport as it was when the grid was made: the grid is not asked while its
        // children go.
        if (watched == viewport_ && event->type() == QEvent::ToolTip)
            return ShowValue(*static_cast<QHelpEvent*>(event));
        return false;
    }

private:
    // The value column grows and shrinks with the window the user resizes (never below
    // kNarrowest); the widths the window opened with stay as the settings gave them.
    void Follow(const QResizeEvent& resize) {
        if (!resize.oldSize().isValid() || resize.oldSize().width() <= 0 ||
            grid_.columnCount() <= kValueColumn) {
            return;
        }
        const int change = resize.size().width() - resize.oldSize().width();
        const int width = grid_.columnWidth(kValueColumn);
        grid_.setColumnWidth(kValueColumn, std::max(kNarrowest, width + change));
    }

    // True when the tip was shown (or deliberately not): the grid's own tip stays away then.
    bool ShowValue(const QHelpEvent& help) {
        const QModelIndex index = grid_.indexAt(help.pos());
        if (!index.isValid() || index.column() != kValueColumn)
            return false;
        const int row = index.row() + 1;
        if (hidden_(row)) {
            QToolTip::hideText();
            return true;
        }
        const QString text = grid_.CellText(kValueColumn, row);
        const int room = grid_.columnWidth(kValueColumn) - 4;
        if (grid_.fontMetrics().horizontalAdvance(text.left(kLongestTip)) <= room)
            return false;
        const QString shown = text.size() > kLongestTip ? text.left(kLongestTip) + u'…' : text;
        // As plain text whatever the value holds.
        QToolTip::showText(
            help.globalPos(),
            QStringLiteral("<p style='white-space:pre'>%1</p>").arg(shown.toHtmlEscaped()),
            grid_.viewport());
        return true;
    }

    QWidget& window_;
    kt::StringGrid& grid_;
    QWidget* viewport_;
    std::function<bool(int)> hidden_;
};

}  // namespace

void TForm1::FitGridToWindow() {
    new GridFit(*this, *StringGrid1, [this](int row) {
        const tzapkart* entry = ShownEntry(row);
        return entry == nullptr || (entry->attr & kelvane::kAttrHidden) != 0;
    });
}
