#pragma once

#include <QStatusBar>
#include <string>

class QLabel;

namespace kt {

// A status bar with one text panel of a fixed width.
class StatusBar : public QStatusBar {
public:
    explicit StatusBar(QWidget* parent = nullptr, int panelWidth = 50);

    QString PanelText(int panel) const;
    void SetPanelText(int panel, const QString& text);

private:
    QLabel* panel0_;
};

}  // namespace kt
