#include "toolkit/status_bar.h"

#include <QLabel>
#include <QTimer>

namespace kt {

StatusBar::StatusBar(QWidget* parent, int panelWidth)
    : QStatusBar(parent),
      panel0_(new QLabel(this)),
      message_(new QLabel(this)),
      messageTimer_(new QTimer(this)) {
    panel0_->setFixedWidth(panelWidth);
    addWidget(panel0_);
    // A long message must not widen the window: it is cut at the bar's edge.
    message_->setMinimumWidth(0);
    message_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    addWidget(message_, 1);
    setSizeGripEnabled(false);
    messageTimer_->setSingleShot(true);
    connect(messageTimer_, &QTimer::timeout, this, [this] {
        message_->clear();
        message_->setToolTip(QString());
    });
}

QString StatusBar::PanelText(int panel) const {
    return panel == 0 ? panel0_->text() : QString();
}

void StatusBar::SetPanelText(int panel, const QString& text) {
    if (panel == 0)
        panel0_->setText(text);
}

void StatusBar::ShowMessage(const QString& text, int timeoutMs) {
    message_->setText(text);
    message_->setToolTip(text);
    messageTimer_->stop();
    if (timeoutMs > 0)
        messageTimer_->start(timeoutMs);
}

QString StatusBar::Message() const {
    return message_->text();
}

}  // namespace kt
