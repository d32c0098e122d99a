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

    // A private home whose saved list holds the proxies of text.
    static void SaveList(UiTestEnv& env, const char* text, size_t count) {
        env.settings.ChangeFFProxy = 0;
        env.settings.ChangeIEProxy = 0;
        env.WriteSettings();
        CMainFrame frame(env.Options());
        env.QueueAnswer(false);
        frame.Model()->Paste(text);
        QCOMPARE(frame.List().view.size(), count);
    }

    // Starts the program of the build folder as a user would, offscreen.
    static void Start(QProcess& vantor) {
        const QString program = QString::fromLocal8Bit(qgetenv("VANTOR_BUILD_DIR")) + "/vantor";
        QVERIFY(QFile::exists(program));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        vantor.setProcessEnvironment(environment);
        vantor.start(program, {});
        QVERIFY(vantor.waitForStarted(5000));
    }

private slots:
    void init() {
        if (qgetenv("VANTOR_BUILD_DIR").isEmpty()) QSKIP("VANTOR_BUILD_DIR is not set");
    }

    void stopSignalSavesTheListAndExits() {
        UiTestEnv env;
        SaveList(env, "10.0.0.1:80 10.0.0.2:81 10.0.0.3:82", 3);
        const QString listFile = QString::fromStdString(env.DataFolderPath() + "list.dat");
        QVERIFY(QFile::exists(listFile));

        QProcess vantor;
        Start(vantor);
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

    // A refused list shows its message while the window is still being
    // made; a session's end must end the program then too, keeping the
    // refused list aside and saving what the program holds.
    void stopDuringTheStartMessageEndsTheProgram() {
        UiTestEnv env;
        SaveList(env, "10.0.0.1:80 10.0.0.2:81", 2);
        const QString folder = QString::fromStdString(env.DataFolderPath());
        QFile check(folder + "list.dat.crc");
        QVERIFY(check.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check.write("0123456789abcdef0123456789abcdef");
        check.close();
        QFile list(folder + "list.dat");
        QVERIFY(list.open(QIODevice::ReadOnly));
        const QByteArray refused = list.readAll();
        list.close();

        QProcess vantor;
        Start(vantor);
        // The refused list is put aside just before its message is shown.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + "list.dat.corrupt"), 10000);
        QTest::qWait(300);
        ::kill(static_cast<pid_t>(vantor.processId()), SIGTERM);
        QVERIFY2(vantor.waitForFinished(10000), "the start-up message held the process after SIGTERM");
        QCOMPARE(vantor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(vantor.exitCode(), 0);

        QFile kept(folder + "list.dat.corrupt");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), refused);
        // What it held (nothing) was saved as a whole pair.
        CMainFrame again(env.Options());
        QVERIFY(env.PromptTexts().filter("corrupted").isEmpty());
        QCOMPARE(again.List().view.size(), size_t(0));
    }
};

QTEST_MAIN(ProgramTest)
#include "test_program.moc"
