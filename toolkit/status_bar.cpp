#include "toolkit/status_bar.h"

#include <QLabel>

namespace kt {

StatusBar::StatusBar(QWidget* parent, int panelWidth)
    : QStatusBar(parent), panel0_(new QLabel(this)) {
    panel0_->setFixedWidth(panelWidth);
    addWidget(panel0_);
    setSizeGripEnabled(false);
}

QString StatusBar::PanelText(int panel) const {
    return panel == 0 ? panel0_->text() : QString();
}

void StatusBar::SetPanelText(int panel, const QString& text) {
    if (panel == 0)
        panel0_->setText(text);
}

}  // namespace kt
