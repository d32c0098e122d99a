// The program itself, started as a user would start it: it comes up with
// the list it saved, and when it is told to stop (the session ends) it saves
// the list again and leaves with success.

#include <glib.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "common/CommandIds.h"
#include "model/ListModel.h"
#include "switching/ProxySwitcher.h"
#include "ui/UiTestEnv.h"
#include "ui/frame/CommandTable.h"
#include "ui/frame/VNTApp.h"
#include "ui/list/QuickList.h"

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

    // A kill while a proxy is active leaves Vantor's proxy on the desktop;
    // the next start without an active proxy puts the user's own back.
    void aStartAfterAKillPutsTheUsersProxyBack() {
        const QByteArray buildDir = qgetenv("VANTOR_BUILD_DIR");
        if (buildDir.isEmpty()) QSKIP("VANTOR_BUILD_DIR is not set");
        const QString program = QString::fromLocal8Bit(buildDir) + "/vantor";
        UiTestEnv env;
        env.settings.ChangeFFProxy = 0;  // the real add-on ports stay untouched
        env.WriteSettings();
        {
            CMainFrame frame(env.Options());
            env.QueueAnswer(false);
            frame.Model()->Paste("10.0.0.1:81");
            frame.ListView()->selectRow(0);
            frame.Commands()->Main(ID_SET_ACTIVE)->trigger();
            QVERIFY(frame.Switcher()->ActiveProxy() != nullptr);
        }
        const std::string config = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString();
        const std::string keyfile = config + "/glib-2.0/settings/keyfile";
        QVERIFY(CreateFolderPath(config + "/glib-2.0/settings/"));
        QVERIFY(WriteWholeFile(keyfile, "[system/proxy]\nmode='manual'\n\n[system/proxy/http]\n"
                                        "host='proxy.corp.example'\nport=3128\n"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("GSETTINGS_BACKEND", "keyfile");
        environment.insert("XDG_CURRENT_DESKTOP", "GNOME");
        environment.remove("KDE_FULL_SESSION");
        const auto desktopHost = [&] { return KeyfileValue(keyfile, "system/proxy/http", "host"); };

        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(program, {});
        QVERIFY(first.waitForStarted(5000));
        QTRY_COMPARE_WITH_TIMEOUT(desktopHost(), std::string("'10.0.0.1'"), 30000);
        ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(KeyfileValue(keyfile, "system/proxy", "mode"), std::string("'manual'"));
        QVERIFY(QFile::exists(QString::fromStdString(env.DataFolderPath() + "UserDesktopProxy.ini")));

        // The next start has no active proxy to restore.
        QFile::remove(QString::fromStdString(env.DataFolderPath() + "list.dat"));
        QFile::remove(QString::fromStdString(env.DataFolderPath() + "list.dat.crc"));
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(program, {});
        QVERIFY(second.waitForStarted(5000));
        QTRY_COMPARE_WITH_TIMEOUT(desktopHost(), std::string("'proxy.corp.example'"), 30000);
        QCOMPARE(KeyfileValue(keyfile, "system/proxy", "mode"), std::string("'manual'"));
        QCOMPARE(KeyfileValue(keyfile, "system/proxy/http", "port"), std::string("3128"));
        ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
        QVERIFY(second.waitForFinished(10000));
        QVERIFY(!QFile::exists(QString::fromStdString(env.DataFolderPath() + "UserDesktopProxy.ini")));
        QCOMPARE(desktopHost(), std::string("'proxy.corp.example'"));
    }

private:
    // A value of GIO's keyfile backend file as it is stored, or empty.
    static std::string KeyfileValue(const std::string& path, const char* group, const char* key) {
        GKeyFile* file = g_key_file_new();
        std::string value;
        if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
            gchar* text = g_key_file_get_value(file, group, key, nullptr);
            value = text ? text : "";
            g_free(text);
        }
        g_key_file_free(file);
        return value;
    }
};

QTEST_MAIN(ProgramTest)
#include "test_program.moc"
