#include "bench/window_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "bench/support.h"

namespace kelvane::bench {

void WriteSettingsFile(const std::string& exeDir, const std::string& dbPath) {
    WriteFileBytes(exeDir + "nastr.kvs", dbPath + "\r\n240\r\n400\r\n160\r\n79\r\n79\r\n");
}

void AnswerNextPasswordDialog(const std::string& password) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, password] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* edit = modal ? modal->findChild<QLineEdit*>() : nullptr;
        if (!edit)
            return;
        timer->stop();
        timer->deleteLater();
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromStdString(password));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    timer->start();
}

}  // namespace kelvane::bench
