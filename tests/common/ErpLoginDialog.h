#pragma once
// Answers the ERP integration library's login dialog that opens next, while
// the object lives, as a user would: the user number and password typed, then
// OK. A login the dialog refuses (it stays open with its message for another
// try) fails the test with that message and cancels the dialog, so a wrong
// answer ends the login at once.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace kvtest {

class ErpLoginAnswer {
public:
    ErpLoginAnswer(const QString& userNo, const QString& password)
    {
        FTimer.setSingleShot(true);
        QObject::connect(&FTimer, &QTimer::timeout, [userNo, password] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dlg || dlg->objectName() != QStringLiteral("ERPLoginDlg")) {
                ADD_FAILURE() << "the ERP login dialog is not shown";
                return;
            }
            dlg->findChild<QLineEdit*>(QStringLiteral("edtUserNo"))->setText(userNo);
            dlg->findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(password);
            QMetaObject::invokeMethod(dlg, "accept");
            if (dlg->isVisible()) {
                const QLabel* message = dlg->findChild<QLabel*>(QStringLiteral("lblMessage"));
                ADD_FAILURE() << "the ERP login of " << userNo.toStdString()
                              << " was refused: " << (message ? message->text().toStdString() : std::string());
                dlg->reject();
            }
        });
        FTimer.start(0);
    }

private:
    QTimer FTimer;
};

} // namespace kvtest
