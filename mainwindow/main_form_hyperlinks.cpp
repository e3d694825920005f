// Hyperlink entries in view mode: Ctrl+Enter on the current row, or Ctrl+click on a value,
// opens the value with the desktop's handler when it is an http, https or mailto address
// ("www.…" counts as https).
// Anything else is not opened, and the status bar says why; the value itself is never shown
// there, since a link may be hidden too.
#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <string>
#include <utility>

#include "mainwindow/main_form.h"
#include "toolkit/desktop_url.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

const QString kLinkHint = QStringLiteral("Ctrl+Enter или Ctrl+клик - открыть гиперссылку");

const QString kNotLink = QStringLiteral("Не открыто: запись не отмечена как гиперссылка");
const QString kNotAddress = QStringLiteral("Не открыто: это не адрес http, https или mailto");
const QString kSchemeRefused =
    QStringLiteral("Не открыто: открываются только адреса http, https и mailto");
const QString kNoHost = QStringLiteral("Не открыто: в адресе нет имени сервера");
const QString kNoRecipient = QStringLiteral("Не открыто: в адресе нет получателя");
const QString kOpenFailed = QStringLiteral("Не удалось открыть ссылку");

// The address a value stands for, or why it is none that may be opened.
struct LinkCheck {
    QUrl url;
    QString refusal;  // empty when url may be opened
};

LinkCheck CheckLink(const std::string& value) {
    const QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    if (text.toUtf8() != QByteArray::fromStdString(value))
        return {{}, kNotAddress};  // not UTF-8: no address
    QString address = text.trimmed();
    // A web site's address as people write it: opened as https.
    if (address.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        address.prepend(QLatin1String("https://"));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return {{}, kNotAddress};
    const QString scheme = url.scheme();  // QUrl keeps it in lower case
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url.host().isEmpty())
            return {{}, kNoHost};
        return {url, {}};
    }
    if (scheme == QLatin1String("mailto")) {
        if (url.path().isEmpty())
            return {{}, kNoRecipient};
        return {url, {}};
    }
    return {{}, kSchemeRefused};
}

bool IsCtrlEnter(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           modifiers == Qt::ControlModifier;
}

// Takes Ctrl+Enter from the grid and Ctrl+clicks on a link from its cells, before the grid
// would act on them (a Ctrl+click would take the row out of the selection).
class HyperlinkInput : public QObject {
public:
    // open(row, byKey) opens the link of the entry of grid row row; false when that row's
    // value is no link and a click should go on to the grid.
    HyperlinkInput(QAbstractItemView& grid, std::function<bool()> viewMode,
                   std::function<bool(int, bool)> open)
        : QObject(&grid),
          grid_(grid),
          viewport_(grid.viewport()),
          viewMode_(std::move(viewMode)),
          open_(std::move(open)) {
        grid.installEventFilter(this);
        viewport_->installEventFilter(this);
    }

    // Also called while the grid is being destroyed: nothing here may ask the grid anything
    // before the event is known to be a key or a click.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &grid_ && event->type() == QEvent::KeyPress)
            return KeyPressed(*static_cast<QKeyEvent*>(event));
        if (watched != viewport_)
            return false;
        if (event->type() == QEvent::MouseButtonPress)
            return Pressed(*static_cast<QMouseEvent*>(event));
        if (event->type() == QEvent::MouseButtonRelease && swallowRelease_) {
            swallowRelease_ = false;
            return true;
        }
        return false;
    }

private:
    bool KeyPressed(const QKeyEvent& key) {
        if (!IsCtrlEnter(key) || !viewMode_())
            return false;
        const QModelIndex current = grid_.currentIndex();
        if (current.isValid())
            open_(current.row() + 1, true);
        return true;
    }

    bool Pressed(const QMouseEvent& mouse) {
        if (mouse.button() != Qt::LeftButton || mouse.modifiers() != Qt::ControlModifier ||
            !viewMode_())
            return false;
        const QModelIndex index = grid_.indexAt(mouse.position().toPoint());
        if (!index.isValid() || index.column() != 1)
            return false;
        swallowRelease_ = open_(index.row() + 1, false);
        if (swallowRelease_)
            grid_.setCurrentIndex(index);
        return swallowRelease_;
    }

    QAbstractItemView& grid_;
    QObject* viewport_;
    std::function<bool()> viewMode_;
    std::function<bool(int, bool)> open_;
    bool swallowRelease_ = false;
};

}  // namespace

void TForm1::SetUpHyperlinks() {
    StringGrid1->setToolTip(StringGrid1->toolTip() + QLatin1Char('\n') + kLinkHint);
    new HyperlinkInput(
        *StringGrid1, [this] { return InViewMode(); },
        [this](int row, bool byKey) { return OpenHyperlink(row, byKey); });
}

bool TForm1::OpenHyperlink(int row, bool byKey) {
    const tzapkart* entry = ShownEntry(row);
    if (entry == nullptr || !(entry->attr & kelvane::kAttrHyperlink)) {
        if (byKey)
            StatusBar1->ShowMessage(kNotLink);
        return false;
    }
    const LinkCheck check = CheckLink(entry->value);
    if (!check.refusal.isEmpty()) {
        StatusBar1->ShowMessage(check.refusal);
    } else if (!kt::OpenUrl(check.url)) {
        StatusBar1->ShowMessage(kOpenFailed);
    } else {
        StatusBar1->ShowMessage(QString());
    }
    return true;
}
