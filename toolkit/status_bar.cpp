/*
 * Shows a fixed-width label and, beside it, a message that a single-shot timer empties. The
 * message widget keeps the full text and shortens it at each paint to its width at that moment, so
 * resizing the bar reveals more or less of it, while Message() returns it whole until the timer
 * clears it.
 */
#include "toolkit/status_bar.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "toolkit/long_text.h"
#include "toolkit/plain_text.h"

namespace kt {

// A passing message: as wide as the bar leaves it, never wider; a text that does not fit ends
// in "…", and the whole of it is the tool tip.
class StatusMessage : public QWidget {
public:
    explicit StatusMessage(QWidget* parent) : QWidget(parent) {
        // Ignored keeps the width of the text out of the layout; the stretch factor given in
        // addWidget is what gives the message its room.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }

    const QString& Text() const { return text_; }
    void SetText(const QString& text) {
        text_ = text;
        setToolTip(AsPlainText(text));
        update();
    }

    QSize sizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         ElidedToWidth(fontMetrics(), text_, width()));
    }

private:
    QString text_;
};

StatusBar::StatusBar(QWidget* parent, int panelWidth)
    : QStatusBar(parent),
      panel0_(new QLabel(this)),
      message_(new StatusMessage(this)),
      messageTimer_(new QTimer(this)) {
    panel0_->setFixedWidth(panelWidth);
    addWidget(panel0_);
    addWidget(message_, 1);
    setSizeGripEnabled(false);
    messageTimer_->setSingleShot(true);
    connect(messageTimer_, &QTimer::timeout, this, [this] { message_->SetText(QString()); });
}

QString StatusBar::PanelText(int panel) const {
    return panel == 0 ? panel0_->text() : QString();
}

void StatusBar::SetPanelText(int panel, const QString& text) {
    if (panel == 0)
        panel0_->setText(text);
}

void StatusBar::ShowMessage(const QString& text, int timeoutMs) {
    message_->SetText(text);
    // Stopped even when no new timeout follows: otherwise a message shown with timeout 0 would be
    // cleared by the timer of the one before it.
    messageTimer_->stop();
    if (timeoutMs > 0)
        messageTimer_->start(timeoutMs);
}

QString StatusBar::Message() const {
    return message_->Text();
}

}  // namespace kt
