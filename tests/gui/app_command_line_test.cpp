// The app's command line, run as a process: --help and --version answer
// without a window, and without a display the app says so in one line and
// exits non-zero instead of aborting.
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "core/comm/link_settings.h"
#include "gui_fixture.h"

namespace {

// When the app does not finish within 30 seconds, RunApp returns this untouched, so exitCode stays
// -1 and crashed false.
struct Run {
  int exitCode = -1;
  bool crashed = false;
  QString out;
  QString err;
};

// Runs the app with its settings in `configHome` and the display variables
// of `display` ("name=value" sets, "name=" unsets).
Run RunApp(const QStringList& args, const QString& configHome, const QStringList& display) {
  // The run starts from the system environment, with XDG_CONFIG_HOME pointed at the test's own
  // directory so each run reads only the settings that test wrote.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", configHome);
  for (const QString& entry : display) {
    // section splits at the first '='. "DISPLAY=:97" gives name DISPLAY and value ":97", while
    // "DISPLAY=" gives an empty value, which removes the variable.
    const QString name = entry.section('=', 0, 0);
    const QString value = entry.section('=', 1);
    if (value.isEmpty()) env.remove(name);
    else env.insert(name, value);
  }
  QProcess app;
  app.setProcessEnvironment(env);
  app.start(MT_APP_PATH, args);
  Run run;
  // On time-out the process is killed and waited for, so no app is left running after the test.
  if (!app.waitForFinished(30000)) {
    app.kill();
    app.waitForFinished();
    return run;
  }
  run.crashed = app.exitStatus() == QProcess::CrashExit;
  run.exitCode = app.exitCode();
  run.out = QString::fromUtf8(app.readAllStandardOutput());
  run.err = QString::fromUtf8(app.readAllStandardError());
  return run;
}

// All three variables are removed, so the app finds no display to open.
const QStringList kNoDisplay = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};

}  // namespace

class AppCommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  // The language column is the index stored in the settings file. Rows with 2 expect English, and
  // the row with 0 expects a localized usage heading before the same options.
  void AnswersWithoutAWindow_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("display");
    QTest::addColumn<int>("language");  // in the settings file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("stdoutHas");
    QTest::addColumn<QString>("stderrLine");  // the one line on stderr, or empty for none

    const QStringList options = {"--demo", "--autostart", "--open-log", "--help", "--version"};
    QTest::newRow("--help lists the options, in English") << QStringList{"--help"} << kNoDisplay << 2 << 0 << options
                                                          << QString();
    QTest::newRow("--help in the settings file's language")
        << QStringList{"--help"} << kNoDisplay << 0 << 0 << (QStringList{QString::fromUtf8("用法")} + options)
        << QString();
    QTest::newRow("--version names the program and the commit") << QStringList{"--version"} << kNoDisplay << 2 << 0
                                                 << QStringList{"MORVANETOOLS V2.7-20230306", "(commit "}
                                                 << QString();
    QTest::newRow("no display at all") << QStringList{} << kNoDisplay << 2 << 1 << QStringList{}
                                       << QString("morvanetools: no graphical display to open the window on; run it "
                                                  "in a desktop session (or use bmsctl in a terminal)");
    // DISPLAY=:97 with the xcb platform makes the app try an X display that does not open. It must
    // end like the no-display row, in one line and exit code 1.
    QTest::newRow("an X display that does not open")
        << QStringList{"--demo"} << QStringList{"DISPLAY=:97", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"} << 2 << 1
        << QStringList{}
        << QString("morvanetools: no graphical display to open the window on; run it in a desktop session (or use "
                   "bmsctl in a terminal)");
  }
  void AnswersWithoutAWindow() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, display);
    QFETCH(int, language);
    QFETCH(int, exitCode);
    QFETCH(QStringList, stdoutHas);
    QFETCH(QString, stderrLine);
    // The settings file goes where the app looks under the temporary config home, in
    // morvanetools/Comfig.ini.
    QTemporaryDir config;
    QVERIFY(QDir(config.path()).mkdir("morvanetools"));
    mt::LinkSettings settings;
    settings.language = mt::LanguageFromIndex(language);
    QVERIFY(mt::SaveLinkSettings(config.filePath("morvanetools/Comfig.ini").toStdString(), settings));

    const Run run = RunApp(args, config.path(), display);
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.exitCode, exitCode);
    for (const QString& text : stdoutHas) QVERIFY2(run.out.contains(text), qPrintable(text + " not in:\n" + run.out));
    // stderr is compared whole, so it must be empty or exactly the one expected line and its
    // newline.
    if (stderrLine.isEmpty()) QCOMPARE(run.err, QString());
    else QCOMPARE(run.err, stderrLine + "\n");
  }

  // A first run (no language stored yet) speaks the system locale's.
  void FirstRunHelpFollowsTheLocale_data() {
    // LC_ALL is cleared in every row. zh_HK sets LC_MESSAGES over an English LANG and expects
    // different text from zh_CN. With no locale the English usage text is expected.
    QTest::addColumn<QStringList>("locale");
    QTest::addColumn<QString>("usage");
    QTest::newRow("zh_CN") << QStringList{"LC_ALL=", "LC_MESSAGES=", "LANG=zh_CN.UTF-8"} << QString::fromUtf8("用法");
    QTest::newRow("zh_HK") << QStringList{"LC_ALL=", "LC_MESSAGES=zh_HK.UTF-8", "LANG=en_US.UTF-8"}
                           << QString::fromUtf8("設定檔");
    QTest::newRow("en_GB") << QStringList{"LC_ALL=", "LC_MESSAGES=", "LANG=en_GB.UTF-8"} << QString("usage:");
    QTest::newRow("no locale") << QStringList{"LC_ALL=", "LC_MESSAGES=", "LANG="} << QString("usage:");
  }
  void FirstRunHelpFollowsTheLocale() {
    QFETCH(QStringList, locale);
    QFETCH(QString, usage);
    // No settings file is written, so no language is stored and the locale decides.
    QTemporaryDir config;  // no Comfig.ini
    const Run run = RunApp({"--help"}, config.path(), kNoDisplay + locale);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(usage), qPrintable(run.out));
  }

  // The window opens on the demo board and reports its first paint with its
  // size (the start-up benchmark's bare window takes that size).
  void DemoWindowReportsItsFirstPaint() {
    QTemporaryDir config;
    // The offscreen platform lets the window paint with no display. stdout must be exactly one
    // "painted N WxH" line.
    const Run run = RunApp({"--demo", "--exit-after-first-paint"}, config.path(), {"QT_QPA_PLATFORM=offscreen"});
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(QRegularExpression("^painted \\d+ \\d+x\\d+\n$").match(run.out).hasMatch(), qPrintable(run.out));
  }

  // A misspelt option exits 2, naming the option on stderr together with the usage, which lists
  // --autostart.
  void UnknownOptionIsNamedWithTheUsage() {
    QTemporaryDir config;
    const Run run = RunApp({"--dmeo"}, config.path(), kNoDisplay);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains("--dmeo"));
    QVERIFY(run.err.contains("--autostart"));
  }
};

// MT_GUI_TEST_MAIN supplies the main that runs this test class.
MT_GUI_TEST_MAIN(AppCommandLineTest)
#include "app_command_line_test.moc"
