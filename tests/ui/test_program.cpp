// The program itself, started as a user would start it: it comes up with
// the list it saved, and when it is told to stop (the session ends) it saves
// the list again and leaves with success.

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "model/ListModel.h"
#include "ui/UiTestEnv.h"
#include "ui/VNTApp.h"

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void stopSignalSavesTheListAndExits() {
        const QByteArray buildDir = qgetenv("VANTOR_BUILD_DIR");
        if (buildDir.isEmpty()) QSKIP("VANTOR_BUILD_DIR is not set");
        const QString program = QString::fromLocal8Bit(buildDir) + "/vantor";
        QVERIFY(QFile::exists(program));

        UiTestEnv env;
        env.settings.ChangeFFProxy = 0;
        env.settings.ChangeIEProxy = 0;
        env.WriteSettings();
        {
            CMainFrame frame(env.Options());
            env.QueueAnswer(false);
            frame.Model()->Paste("10.0.0.1:80 10.0.0.2:81 10.0.0.3:82");
            QCOMPARE(frame.List().view.size(), size_t(3));
        }
        const QString listFile = QString::fromStdString(env.DataFolderPath() + "list.dat");
        QVERIFY(QFile::exists(listFile));

        QProcess vantor;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        vantor.setProcessEnvironment(environment);
        vantor.start(program, {});
        QVERIFY(vantor.waitForStarted(5000));
        // Once it holds the single-instance lock it also watches for the
        // stop; a stop that comes while the window is being made is taken
        // once the window is up.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(CVNTApp::InstanceLockPath()), 10000);
        const QDateTime savedBefore = QFileInfo(listFile).lastModified();
        QTest::qWait(50);

        ::kill(static_cast<pid_t>(vantor.processId()), SIGTERM);
        QVERIFY(vantor.waitForFinished(10000));
        QCOMPARE(vantor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(vantor.exitCode(), 0);
        QVERIFY(QFileInfo(listFile).lastModified() > savedBefore);
        QVERIFY(!QFile::exists(CVNTApp::InstanceLockPath()));

        CMainFrame again(env.Options());
        QCOMPARE(again.List().view.size(), size_t(3));
    }
};

QTEST_MAIN(ProgramTest)
#include "test_program.moc"
