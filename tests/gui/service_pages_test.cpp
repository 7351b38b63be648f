// The service pages (calibration, control functions) against the simulated
// board over a pty: what lands on the board, the texts the technician sees,
// the port free after every job, faults on the line, and a window closed in
// the middle of a calibration.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/controls/page_tab_ctrl.h"
#include "app/maintenance/calibration_page.h"
#include "app/maintenance/control_page.h"
#include "app/maintenance/register_test_panel.h"
#include "app/maintenance/settings_panel.h"
#include "app/shell/job_runner.h"
#include "app/shell/message_box.h"
#include "core/comm/port_busy.h"
#include "core/comm/transactions.h"
#include "core/maintenance/direct_commands.h"
#include "core/monitoring/poll_cycle.h"
#include "core/text/text_triple.h"
#include "gui_fixture.h"
#include "service_fixture.h"

using namespace mt;
using namespace mt::gui;
using namespace mt::gui::test;


class ServicePagesTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test slot, so each test begins with no job holding the serial port; a test
  // that leaves it held fails the next one here.
  void init() { QVERIFY(IsPortFree()); }

  // The page has no reading yet, so every row counts as present and every typed field goes out,
  // inside one setting-mode stay: the write to 0x00 opens it and the write to 0x01 closes it.
  void CalibrationWritesTheTypedReferencesInOneStay() {
    auto board = StartBoard();
    Messages messages;
    CalibrationPage page(TargetOf(*board));
    page.Relabel(kLangEnglish);
    // Cell n lands at 0xB0 + n - 1, so cell 1 goes to 0xB0 and cell 21 to 0xC4, with the
    // millivolts written unchanged.
    page.CellReference(1)->setText("3300");
    page.CellReference(21)->setText("3321");  // beyond the board's 16 cells: still written
    page.TemperatureReference(0)->setText("25");
    // Temperatures go out in tenths of a degree plus 2731: 25 gives 250 + 2731 = 2981 at 0xD0, 0
    // gives 2731 at 0xD1, and the air row's -12.5 gives -125 + 2731 = 2606 at 0xDE.
    page.TemperatureReference(1)->setText("0");  // a field holding 0 is written as 2731
    page.TemperatureReference(4)->setText("30");  // NTC5: shown, not written
    page.TemperatureReference(kCalibrationAirRow)->setText("-12.5");
    QVERIFY(ClickAndWait(&page, &CalibrationPage::StepEnded, page.CalibrateButton()));
    QCOMPARE(messages.Last(), QString("Calibration done."));
    QCOMPARE(messages.shown.back().title, QString("Prompt"));
    // The expected list is in bus order: the setting-mode write, the cell words, the temperature
    // words, then the closing write; an empty or reordered step shows up as a mismatch here.
    const WordWrites expected = {{0x00, 0x6B2E}, {0xB0, 3300}, {0xC4, 3321}, {0xD0, 2981},
                                 {0xD1, 2731},   {0xDE, 2606}, {0x01, 0x2828}};
    QCOMPARE(WordWritesOf(*board), expected);
    // After a successful step the board must be out of its setting mode, the port free and the
    // button enabled again for the next step.
    QVERIFY(!InSettingMode(*board));
    QVERIFY(IsPortFree());
    QVERIFY(page.CalibrateButton()->isEnabled());

    // Once a reading says the pack has 16 cells and 2 probes, the rows
    // beyond are hidden and what they hold is not written.
    PackStatus status;
    status.cellCount = 16;
    status.ntcCount = 2;
    // Feeding a reading sets the pack's counts, after which the hidden rows drop out: cell 21 and
    // NTC4 are no longer written, while cell 1 and the two probes still are.
    page.ShowCalibrationReadings(status);
    // Clearing the board's record keeps the first click's writes out of the second comparison.
    ClearWrites(*board);
    page.TemperatureReference(3)->setText("26");  // NTC4: the pack has no fourth probe
    QVERIFY(ClickAndWait(&page, &CalibrationPage::StepEnded, page.CalibrateButton()));
    const WordWrites shown = {{0x00, 0x6B2E}, {0xB0, 3300}, {0xD0, 2981}, {0xD1, 2731}, {0xDE, 2606}, {0x01, 0x2828}};
    QCOMPARE(WordWritesOf(*board), shown);
  }

  // With no field typed the page still opens and closes the setting mode, but writes no reference
  // and reports the all-zero text in the Simplified Chinese labels.
  void CalibrationWithNothingTypedSaysAllZero() {
    auto board = StartBoard();
    Messages messages;
    CalibrationPage page(TargetOf(*board));
    page.Relabel(kLangSimplified);
    QVERIFY(ClickAndWait(&page, &CalibrationPage::StepEnded, page.CalibrateButton()));
    QCOMPARE(messages.Last(), QString::fromUtf8("所有数值都为0，校准无效！请先输入参考值。"));
    QCOMPARE(WordWritesOf(*board), (WordWrites{{0x00, 0x6B2E}, {0x01, 0x2828}}));
  }

  // The reference is refused before any traffic; the pack's present current
  // is read by the step and can rule it out, still before the setting mode.
  void CurrentStepsCheckTheReferenceAndThePacksCurrent() {
    // One case per button and pack direction; packCurrent is frozen on the board so the step reads
    // the same value every time.
    struct Case {
      const char* name;
      int packCurrent;  // 10 mA, negative while discharging
      bool charge;
      const char* reference;
      QString message;
      WordWrites writes;
    } cases[] = {
        {"charge 99 mA refused", 50, true, "99", "The current cannot be calibrated against 0 mA: enter the reference current flowing through the pack.", {}},
        {"charge 100 mA written as 10", 50, true, "100", "Calibration done.",
         {{0x00, 0x6B2E}, {0xAE, 10}, {0x01, 0x2828}}},
        {"charge while discharging refused", -50, true, "5000",
         "The pack is discharging: the charge current cannot be calibrated now.", {}},
        {"discharge 0 refused", -50, false, "0", "The current cannot be calibrated against 0 mA: enter the reference current flowing through the pack.", {}},
        {"discharge 12345 mA truncates", -50, false, "12345", "Calibration done.",
         {{0x00, 0x6B2E}, {0xAF, 1234}, {0x01, 0x2828}}},
        {"discharge while charging refused", 50, false, "5000",
         "The pack is charging: the discharge current cannot be calibrated now.", {}},
    };
    // All cases share one board and one page, so writes and messages are cleared at the top of
    // each round.
    auto board = StartBoard();
    Messages messages;
    CalibrationPage page(TargetOf(*board));
    page.Relabel(kLangEnglish);
    for (const Case& c : cases) {
      ClearWrites(*board);
      FreezeCurrent(*board, c.packCurrent);
      messages.shown.clear();
      // The charge cases use the charge field and button, the others the discharge pair.
      QLineEdit* field = c.charge ? page.ChargeReference() : page.DischargeReference();
      QPushButton* button = c.charge ? page.ChargeButton() : page.DischargeButton();
      field->setText(c.reference);
      button->click();
      // The wait needs both a shown message and an idle runner, so it holds for references refused
      // before any traffic and for steps that ran on the bus.
      QVERIFY2(QTest::qWaitFor([&] { return !messages.shown.empty() && !page.Runner()->IsRunning(); }, 20000), c.name);
      QCOMPARE(messages.Last(), c.message);
      // References go out in 10 mA units with the remainder dropped: 100 mA becomes 10 at 0xAE and
      // 12345 mA becomes 1234 at 0xAF. A refusal, by the reference or by the pack's direction,
      // writes nothing at all.
      QCOMPARE(WordWritesOf(*board), c.writes);
      QVERIFY2(IsPortFree(), c.name);
    }
  }

  // Each case starts a fresh board with one fault, so a fault never carries into the next case.
  void CalibrationFaultsEndWithTheirTextAndAFreePort() {
    struct Case {
      const char* name;
      sim::FaultOptions faults;
      QString message;
      bool leftSettingMode;
    } cases[] = {
        {"error status on a cell write", {.errorRegister = 0xB0},
         "Calibrating the cell voltages failed. Check the connection and try again.\nregister 0xB0: the board answered with its error status", true},
        // The board takes the setting-mode write but its answer never comes.
        {"no answer to the setting mode", {.silentRegister = 0x00},
         "The board did not answer, so it could not enter its setting mode. Check the connection and try again.\nregister 0x00: the board did not answer in time",
         false},
        {"the line cut after the check read", {.hangupAfter = 2},
         "An unknown error occurred!\nregister 0x01: the serial line went away (adapter unplugged?); check the adapter and its cable",
         false},
    };
    for (const Case& c : cases) {
      sim::SimOptions options;
      options.faults = c.faults;
      auto board = StartBoard(options);
      Messages messages;
      CalibrationPage page(TargetOf(*board));
      page.Relabel(kLangEnglish);
      page.CellReference(1)->setText("3300");
      // The longer 30 s timeout leaves room for the board's timeouts and retries before the step
      // ends.
      QVERIFY2(ClickAndWait(&page, &CalibrationPage::StepEnded, page.CalibrateButton(), 30000), c.name);
      QVERIFY2(!messages.shown.empty(), c.name);
      QCOMPARE(messages.Last(), c.message);
      // Only the error-status case checks the mode: that board answered the setting-mode write, so
      // the page must have left it; in the other two the board never answered or the line dropped.
      if (c.leftSettingMode) QVERIFY2(!InSettingMode(*board), c.name);
      // Whatever the fault, the port must be released; a held port would also fail the next test's
      // init.
      QVERIFY2(IsPortFree(), c.name);
    }
  }

  // The port is marked busy before the click and released after the step ends, so the page meets a
  // held port the whole time it waits.
  void CalibrationGivesUpOnAPortHeldTooLong() {
    auto board = StartBoard();
    Messages messages;
    CalibrationPage page(TargetOf(*board));
    page.Relabel(kLangEnglish);
    MarkPortBusy();  // another job holds the port for longer than the page waits
    QVERIFY(ClickAndWait(&page, &CalibrationPage::StepEnded, page.CalibrateButton()));
    // Releasing here, before the checks, keeps a failed comparison from leaving the port held for
    // later tests.
    ReleasePort();
    QCOMPARE(messages.Last(), QString("The serial port is busy with another job. Wait until it ends, then try again."));
    QCOMPARE(messages.shown.back().icon, QMessageBox::Critical);
    // The page gave up before any traffic: not even the setting-mode write reached the board.
    QCOMPARE(WordWritesOf(*board), WordWrites{});
  }

  void ClosingDuringACalibrationLeavesTheSettingMode() {
    sim::SimOptions options;
    // A 150 ms delay on every reply stretches the sixteen cell writes so that the page is
    // destroyed while its step is still on the bus.
    options.faults.delayMs = 150;  // every reply late: the step is still running at the close
    auto board = StartBoard(options);
    Messages messages;
    auto page = std::make_unique<CalibrationPage>(TargetOf(*board));
    // The page is on the heap so the test can destroy it at a chosen moment through reset.
    for (int cell = 1; cell <= 16; ++cell) page->CellReference(cell)->setText("3300");
    page->CalibrateButton()->click();
    // Waiting for the setting mode makes sure the step has begun writing before the page goes
    // away.
    QVERIFY(QTest::qWaitFor([&] { return InSettingMode(*board); }, 10000));
    // Destroying the page must stop its job, leave the setting mode and release the port before
    // the destructor returns, since the checks below run right after it with no wait.
    page.reset();
    QVERIFY(!InSettingMode(*board));
    QVERIFY(IsPortFree());
    // No job of any page may outlive the page that started it.
    QCOMPARE(JobRunner::JobsRunning(), 0);
    // The step stopped between its writes: the board left the mode without
    // storing the references written so far.
    std::lock_guard lock(board->Bus().Mutex());
    // storeCount and leaveCount show the board left its setting mode once and stored nothing.
    QCOMPARE(board->Bus().Board(0)->storeCount, 0);
    QCOMPARE(board->Bus().Board(0)->leaveCount, 1);
  }

  // The window waits (without blocking) for the step before it closes.
  void ClosingTheWindowDuringACalibrationLeavesTheSettingMode() {
    // Replies are delayed 100 ms so the step is still running when the window is asked to close.
    sim::SimOptions options;
    options.faults.delayMs = 100;
    auto board = StartBoard(options);
    Messages messages;
    QTemporaryDir dir;
    // The window opens on the simulated board's pty with English labels; its calibration tab is
    // the same page type as above.
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    CalibrationPage* page = window->CalibrationTab();
    // Four cells keep the step short while the delayed replies still hold it open when close is
    // called.
    for (int cell = 1; cell <= 4; ++cell) page->CellReference(cell)->setText("3300");
    page->CalibrateButton()->click();
    QVERIFY(QTest::qWaitFor([&] { return InSettingMode(*board); }, 10000));
    window->close();
    // The window hides only once the step has wound down, so this polls the event loop rather than
    // expecting the close to act at once.
    QVERIFY(QTest::qWaitFor([&] { return window->isHidden(); }, 10000));
    QVERIFY(!InSettingMode(*board));
    QVERIFY(IsPortFree());
  }

  void CalibrationShowsReadingsAndDifferences() {
    // A default BoardTarget is enough here: this test only feeds readings and types references,
    // and no button is clicked.
    CalibrationPage page([] { return BoardTarget{}; });
    // Before any reading every row shows: the pack's counts are not known.
    QVERIFY(!page.CellLive(32)->isHidden());
    QVERIFY(!page.TemperatureLive(kCalibrationNtcRows - 1)->isHidden());
    PackStatus status;
    status.cellCount = 16;
    status.cellVoltage[0] = 3290;
    status.ntcCount = 2;
    // Temperatures arrive as tenths of a degree plus 2731: 2731 + 248 shows as 24.8 °C, and 2731 +
    // 200 as 20.0 °C for the air row.
    status.ntcTemperature[0] = 2731 + 248;
    status.ambientTemperature = 2731 + 200;
    status.pcbTemperature = 2731 + 305;
    // The current word is signed in 10 mA units: -150 cast to uint16_t is read back as -150, that
    // is -1500 mA, and it is shown with the minus sign U+2212.
    status.current = static_cast<uint16_t>(-150);  // -1.50 A
    page.ShowCalibrationReadings(status);
    QCOMPARE(page.CellLive(1)->text(), QString("3290 mV"));
    // Cell 17 lies beyond the 16 cells of the reading, so its live text stays empty.
    QCOMPARE(page.CellLive(17)->text(), QString());
    QCOMPARE(page.TemperatureLive(0)->text(), QString::fromUtf8("24.8 \u00B0C"));
    QCOMPARE(page.TemperatureLive(2)->text(), QString());
    QCOMPARE(page.TemperatureLive(kCalibrationAirRow)->text(), QString::fromUtf8("20.0 \u00B0C"));
    QCOMPARE(page.ActualCurrent()->text(), QString::fromUtf8("\u22121500 mA"));
    // The rows follow the pack: its 16 cells and 2 probes, with AIR and PCB.
    QVERIFY(!page.CellLive(16)->isHidden());
    // A row beyond the pack hides both its live label and its reference field.
    QVERIFY(page.CellLive(17)->isHidden() && page.CellReference(17)->isHidden());
    QVERIFY(!page.TemperatureLive(1)->isHidden());
    QVERIFY(page.TemperatureLive(2)->isHidden());
    QVERIFY(!page.TemperatureLive(kCalibrationAirRow)->isHidden());
    QVERIFY(!page.TemperatureLive(kCalibrationPcbRow)->isHidden());
    page.CellReference(1)->setText("3300");
    page.TemperatureReference(0)->setText("25.0");
    page.DischargeReference()->setText("1490");
    // Each difference is the reference minus the reading: 3300 - 3290 = +10 mV, and 25.0 - 24.8 =
    // +0.2 °C.
    QCOMPARE(page.CellDifference(1)->text(), QString("+10 mV"));
    QCOMPARE(page.TemperatureDifference(0)->text(), QString::fromUtf8("+0.2 \u00B0C"));
    // Cell 2 has a reading but no reference, so there is nothing to compare and the label stays
    // empty.
    QCOMPARE(page.CellDifference(2)->text(), QString());
    page.CellReference(17)->setText("3300");  // no reading to compare with
    QCOMPARE(page.CellDifference(17)->text(), QString());
  }

  // Each case clicks one command button on a shared board; asks says whether the page put one
  // question first, which the Messages helper always answers yes.
  void CommandsWriteTheirRegisters() {
    struct Case {
      const char* name;
      DirectCommand command;
      const char* capacity;
      bool chargeOff, dischargeOff;
      bool asks;
      WordWrites writes;
      QString message;
    } cases[] = {
        {"capacity 1234 mAh written as 123", DirectCommand::kEditCapacity, "1234", false, false, true,
         {{0x00, 0x6B2E}, {0xE0, 123}, {0x01, 0x0000}}, "Remaining capacity set."},
        {"capacity 655350 mAh accepted", DirectCommand::kEditCapacity, "655350", false, false, true,
         {{0x00, 0x6B2E}, {0xE0, 65535}, {0x01, 0x0000}}, "Remaining capacity set."},
        {"MOS with nothing ticked asks nothing", DirectCommand::kMosMode, "0", false, false, false,
         {{0x00, 0x6B2E}, {0xE1, 0}, {0x01, 0x0000}}, "MOSFETs switched."},
        {"MOS with both ticked", DirectCommand::kMosMode, "0", true, true, true,
         {{0x00, 0x6B2E}, {0xE1, 3}, {0x01, 0x0000}}, "MOSFETs switched."},
        {"odd balance stays in the setting mode", DirectCommand::kOddBalance, "0", false, false, false,
         {{0x00, 0x6B2E}, {0xE2, 1}},
         "Balancing of the odd cells started. The board stays in its setting mode while it balances.\n"
         "Press ExitMode when balancing is done."},
        {"exit mode", DirectCommand::kExitMode, "0", false, false, false, {{0x00, 0x6B2E}, {0x01, 0x0000}}, "The board has left its setting mode."},
    };
    // One board serves every case; the exit-mode case comes after odd balancing, so the final
    // check below finds the board out of its setting mode.
    auto board = StartBoard();
    Messages messages;
    ControlPage page(TargetOf(*board));
    page.Relabel(kLangEnglish);
    for (const Case& c : cases) {
      ClearWrites(*board);
      // Only the questions are cleared per case; messages.Last always reads the newest message.
      messages.asked.clear();
      page.CapacityField()->setText(c.capacity);
      page.ChargeOffBox()->setChecked(c.chargeOff);
      page.DischargeOffBox()->setChecked(c.dischargeOff);
      QVERIFY2(ClickAndWait(&page, &ControlPage::CommandEnded, page.CommandButton(c.command)), c.name);
      QCOMPARE(messages.Last(), c.message);
      QCOMPARE(WordWritesOf(*board), c.writes);
      QCOMPARE(messages.asked.size(), static_cast<size_t>(c.asks ? 1 : 0));
      QVERIFY2(IsPortFree(), c.name);
    }
    QVERIFY(!InSettingMode(*board));
  }

  void CommandsRefusedOrDeclinedSendNothing() {
    auto board = StartBoard();
    Messages messages;
    ControlPage page(TargetOf(*board));
    page.Relabel(kLangEnglish);
    // 655351 mAh is one past the 655350 that still fits the 16-bit word in 10 mAh units, so the
    // page refuses it at once, without a question and without a job.
    page.CapacityField()->setText("655351");
    page.CommandButton(DirectCommand::kEditCapacity)->click();
    QCOMPARE(messages.Last(), QString("The remaining capacity is too large: at most 655350 mAh."));
    // From here every question is answered no, so the two commands below stop at their questions.
    messages.answer = false;  // the technician thinks better of it
    page.CapacityField()->setText("1000");
    page.CommandButton(DirectCommand::kEditCapacity)->click();
    page.ChargeOffBox()->setChecked(true);
    page.CommandButton(DirectCommand::kMosMode)->click();
    // Two questions: the 1000 mAh capacity and the MOS switch with the charge box ticked; the
    // refused 655351 asked none.
    QCOMPARE(messages.asked.size(), size_t{2});
    // The short wait gives any wrongly started job time to reach the bus before the checks.
    QTest::qWait(200);
    QVERIFY(!page.CommandRunner()->IsRunning());
    QCOMPARE(WordWritesOf(*board), WordWrites{});
  }

  void CommandFaultsEndWithTheirText() {
    struct Case {
      const char* name;
      sim::FaultOptions faults;
      DirectCommand command;
      QString message;
      WordWrites writes;
    } cases[] = {
        {"no answer to the setting mode", {.silentRegister = 0x00}, DirectCommand::kOddBalance,
         "The board did not answer, so it could not enter its setting mode. Check the connection and try again.\nregister 0x00: the board did not answer in time",
         {{0x00, 0x6B2E}}},
        {"error status on the capacity still leaves", {.errorRegister = 0xE0}, DirectCommand::kEditCapacity,
         "Setting the remaining capacity failed. Check the connection and try again.\nregister 0xE0: the board answered with its error status", {{0x00, 0x6B2E}, {0xE0, 100}, {0x01, 0x0000}}},
    };
    for (const Case& c : cases) {
      sim::SimOptions options;
      options.faults = c.faults;
      auto board = StartBoard(options);
      Messages messages;
      ControlPage page(TargetOf(*board));
      page.Relabel(kLangEnglish);
      page.CapacityField()->setText("1000");
      QVERIFY2(ClickAndWait(&page, &ControlPage::CommandEnded, page.CommandButton(c.command)), c.name);
      QCOMPARE(messages.Last(), c.message);
      QCOMPARE(WordWritesOf(*board), c.writes);
      QVERIFY2(IsPortFree(), c.name);
    }
  }

  void HourCountAndPasswordsGoOutAndTheFieldsEmpty() {
    sim::SimOptions options;
    // The hour counter is enabled in the simulated board so it can take and give back the hour
    // count.
    options.maintenance.hourCounter = true;
    auto board = StartBoard(options);
    Messages messages;
    ControlPage page(TargetOf(*board));
    page.Relabel(kLangSimplified);
    SettingsPanel* settings = page.Settings();
    settings->HoursToSet()->setText("1234");
    settings->TimePassword()->setText("abcd1234");
    QVERIFY(ClickAndWait(settings, &SettingsPanel::JobEnded, settings->SetTimeButton()));
    QCOMPARE(messages.Last(), QString::fromUtf8("设置时间成功!"));
    // The time password field is emptied after the job ends.
    QVERIFY(settings->TimePassword()->text().isEmpty());
    // The block to 0x06 starts with its count byte, 10 = 2 hour bytes + 8 password bytes; 1234
    // hours goes high byte first as 0x04 0xD2, then the password's ASCII bytes.
    const std::vector<uint8_t> hours = {10, 0x04, 0xD2, 'a', 'b', 'c', 'd', '1', '2', '3', '4'};
    QCOMPARE(LastWriteTo(*board, 0x06), hours);
    messages.shown.clear();
    QVERIFY(ClickAndWait(settings, &SettingsPanel::JobEnded, settings->ReadTimeButton()));
    QCOMPARE(settings->HoursRead()->text(), QString("1234"));
    // Clearing the messages first lets this prove that a successful read shows no message at all.
    QVERIFY(messages.shown.empty());  // a successful read says nothing

    const char* typed[kBoardPasswords] = {"AUTH0000", "pass1111", "pass2222", "pass3333", "pass4444", "pass5555"};
    for (int i = 0; i < static_cast<int>(kBoardPasswords); ++i) settings->Password(i)->setText(typed[i]);
    QVERIFY(ClickAndWait(settings, &SettingsPanel::JobEnded, settings->SetPasswordsButton()));
    QCOMPARE(messages.Last(), QString::fromUtf8("修改密码成功!"));
    // The password block's count byte is 48 = 6 passwords × 8 bytes, followed by each password's
    // bytes in field order.
    std::vector<uint8_t> expected = {48};
    for (const char* p : typed) expected.insert(expected.end(), p, p + 8);
    QCOMPARE(LastWriteTo(*board, 0x07), expected);
    // Every password field is emptied after the write, and the fields keep their hidden echo mode.
    for (int i = 0; i < static_cast<int>(kBoardPasswords); ++i) QVERIFY(settings->Password(i)->text().isEmpty());
    QVERIFY(settings->Password(0)->echoMode() == QLineEdit::Password);
    QVERIFY(IsPortFree());
  }

  void PasswordChecksRefuseBeforeAnyTraffic() {
    auto board = StartBoard();
    Messages messages;
    ControlPage page(TargetOf(*board));
    page.Relabel(kLangSimplified);
    SettingsPanel* settings = page.Settings();
    // Five characters are refused by the eight-character rule before any job starts, and the field
    // is emptied all the same.
    settings->TimePassword()->setText("short");
    settings->SetTimeButton()->click();
    QCOMPARE(messages.Last(), QString::fromUtf8("密码长度不对，请输入8位密码!"));
    QVERIFY(settings->TimePassword()->text().isEmpty());
    // Password 3 is the first too short, although 4 and 5 are too.
    const char* typed[kBoardPasswords] = {"AUTH0000", "pass1111", "pass2222", "pass333", "p4", ""};
    for (int i = 0; i < static_cast<int>(kBoardPasswords); ++i) settings->Password(i)->setText(typed[i]);
    settings->SetPasswordsButton()->click();
    // Only the first short password is reported, by its number: 3 here, although 4 and 5 are short
    // too.
    QCOMPARE(messages.Last(), QString::fromUtf8("密码3长度不对，请输入8位密码!"));
    for (int i = 0; i < static_cast<int>(kBoardPasswords); ++i) QVERIFY(settings->Password(i)->text().isEmpty());
    // The wait gives any wrongly started job time to run before the board's record is checked for
    // writes.
    QTest::qWait(100);
    QVERIFY(!settings->Runner()->IsRunning());
    QCOMPARE(WordWritesOf(*board), WordWrites{});
  }

  void TheHourCountAndPasswordsAreOfferedInEveryLanguage() {
    // A default target is enough since nothing is sent; the loop only relabels and checks
    // visibility.
    ControlPage page([] { return BoardTarget{}; });
    for (Language lang : {kLangSimplified, kLangTraditional, kLangEnglish}) {
      page.Relabel(lang);
      // The hour-count group stays visible whichever of the three languages labels the page.
      QVERIFY(!page.Settings()->TimeGroup()->isHidden());
    }
    QCOMPARE(page.Settings()->Rs485List()->itemText(0), QString("1.PYLON_RS485"));
  }

  void ProtocolsAndInverterLimitsRoundTrip() {
    auto board = StartBoard();
    Messages messages;
    ControlPage page(TargetOf(*board));
    page.Relabel(kLangEnglish);
    SettingsPanel* settings = page.Settings();
    // Indices are zero-based in the lists and one-based on the bus: index 4 goes out as 5 to 0x0A,
    // index 8 as 9 to 0x0B.
    settings->Rs485List()->setCurrentIndex(4);
    settings->CanList()->setCurrentIndex(8);
    QVERIFY(ClickAndWait(settings, &SettingsPanel::JobEnded, settings->SetProtocolsButton()));
    QCOMPARE(messages.Last(), QString("RS485 protocol set.\nCAN bus protocol set."));
    QCOMPARE(WordWritesOf(*board), (WordWrites{{0x0A, 5}, {0x0B, 9}}));
    // Resetting both lists first means the read must bring 4 and 8 back from the board.
    settings->Rs485List()->setCurrentIndex(0);
    settings->CanList()->setCurrentIndex(0);
    QVERIFY(ClickAndWait(settings, &SettingsPanel::JobEnded, settings->ReadProtocolsButton()));
    QCOMPARE(messages.Last(), QString("RS485 protocol read.\nCAN bus protocol read."));
    QCOMPARE(settings->Rs485List()->currentIndex(), 4);
    QCOMPARE(settings->CanList()->currentIndex(), 8);

    // The defaults go out as the board expects them.
    QVERIFY(ClickAndWait(settings, &SettingsPanel::JobEnded, settings->SetInverterButton()));
    QCOMPARE(messages.Last(), QString("Inverter limits set."));
    // The count byte 8 is followed by four big-endian words of the fields' defaults: 0x0222 = 546
    // (54.6 V), 0x0064 = 100, 0x01AE = 430 (43.0 V) and 0x0064 = 100.
    QCOMPARE(LastWriteTo(*board, 0x0C), (std::vector<uint8_t>{0x08, 0x02, 0x22, 0x00, 0x64, 0x01, 0xAE, 0x00, 0x64}));
    // Spoiling two fields before the read proves the values below come from the board and not from
    // what the fields held.
    settings->ChargeVoltage()->setText("");
    settings->CutoffVoltage()->setText("1");
    QVERIFY(ClickAndWait(settings, &SettingsPanel::JobEnded, settings->ReadInverterButton()));
    QCOMPARE(messages.Last(), QString("Inverter limits read."));
    QCOMPARE(settings->ChargeVoltage()->text(), QString("54.6"));
    QCOMPARE(settings->ChargeCurrent()->text(), QString("100"));
    QCOMPARE(settings->CutoffVoltage()->text(), QString("43.0"));
    QCOMPARE(settings->DischargeCurrent()->text(), QString("100"));
    QVERIFY(IsPortFree());
  }

  void SettingsFaultsEndWithTheirText() {
    struct Case {
      const char* name;
      sim::FaultOptions faults;
      // buttons[] below is built in the same order, so the index picks the button.
      int button;  // 0 set inverter, 1 read protocols, 2 read inverter
      QString message;
    } cases[] = {
        {"error status on the limits", {.errorRegister = 0x0C}, 0,
         "Setting the inverter limits failed. Check the connection and try again.\nregister 0x0C: the board answered with its error status"},
        {"no answer for the CAN protocol", {.silentRegister = 0x0B}, 1,
         "Reading the CAN bus protocol failed.\nregister 0x0B: the board did not answer in time"},
        {"a reply with a bad checksum every time", {.corruptEveryN = 1}, 2,
         "Reading the inverter limits failed. Check the connection and try again.\nregister 0x0C: the reply's checksum is wrong"},
    };
    for (const Case& c : cases) {
      sim::SimOptions options;
      options.faults = c.faults;
      auto board = StartBoard(options);
      Messages messages;
      ControlPage page(TargetOf(*board));
      page.Relabel(kLangEnglish);
      SettingsPanel* settings = page.Settings();
      QPushButton* buttons[] = {settings->SetInverterButton(), settings->ReadProtocolsButton(),
                                settings->ReadInverterButton()};
      // The 30 s timeout allows for the retries a silent or corrupt reply can cause.
      QVERIFY2(ClickAndWait(settings, &SettingsPanel::JobEnded, buttons[c.button], 30000), c.name);
      QCOMPARE(messages.Last(), c.message);
      QVERIFY2(IsPortFree(), c.name);
      // 54.6 is the charge-voltage default, so a read that failed has left the fields untouched.
      QCOMPARE(settings->ChargeVoltage()->text(), QString("54.6"));  // a failed read changes no field
    }
  }

  void RegisterTestShowsTheBytesBothWays() {
    struct Case {
      const char* name;
      std::string fault;
      QString message;  // empty: none
      bool rxShown;
    } cases[] = {
        {"a good reply", "", "", true},
        {"a wrong CRC", "bad-crc", "The reply's CRC is wrong: the reply was damaged on the line. Try again.", true},
        {"no reply", "silent", "The board sent no reply header. Check the address and the connection, then try again.",
         false},
    };
    for (const Case& c : cases) {
      sim::SimOptions options;
      // The simulated board answers at address 3, which shows up as the first byte of the sent
      // frame.
      options.modbus.address = 3;
      options.modbus.fault = c.fault;
      auto board = StartBoard(options);
      Messages messages;
      ControlPage page(TargetOf(*board));
      page.Relabel(kLangEnglish);
      RegisterTestPanel* panel = page.RegisterTest();
      // "before" marks the reply box so the test can see whether a failed exchange overwrote it.
      panel->RxData()->setPlainText("before");
      QVERIFY2(ClickAndWait(panel, &RegisterTestPanel::ExchangeEnded, panel->SendButton()), c.name);
      // The request is the same in every case: address 03, function 03, register 0x0000, count 1,
      // then its two CRC bytes.
      QCOMPARE(panel->TxData()->text(), QString("03  03  00  00  00  01  85  E8  "));
      QCOMPARE(messages.Last(), c.message);
      // A shown reply starts with the address, the function and a byte count of 2; with no reply
      // the box keeps "before" untouched.
      if (c.rxShown) QVERIFY2(panel->RxData()->toPlainText().startsWith("03  03  02  "), c.name);
      else QCOMPARE(panel->RxData()->toPlainText(), QString("before"));
      QVERIFY2(IsPortFree(), c.name);
    }
  }

  // Through the main window: the calibration tab shows the polled readings,
  // and its jobs wait for the polling cycles to let go of the port.
  void WindowFeedsTheCalibrationPageWhilePolling() {
    auto board = StartBoard();
    Messages messages;
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    // Polling every 100 ms keeps the port busy often, so the calibration must wait its turn
    // between poll cycles.
    window->Poller()->SetPeriodMs(100);
    window->StartPolling();
    QVERIFY(WaitForRecords(window.get(), PollScope::kSingleBoard));
    CalibrationPage* page = window->CalibrationTab();
    // A live cell reading in mV shows the polled records have reached the calibration tab.
    QVERIFY(page->CellLive(1)->text().endsWith("mV"));
    QCOMPARE(page->CalibrateButton()->text(), QString("Calibrate"));
    page->CellReference(2)->setText("3333");
    QVERIFY(ClickAndWait(page, &CalibrationPage::StepEnded, page->CalibrateButton()));
    QCOMPARE(messages.Last(), QString("Calibration done."));
    // Polling is stopped and settled before the port check, since a running cycle could still hold
    // the port.
    StopAndSettle(window.get());
    QVERIFY(IsPortFree());
  }
};

MT_GUI_TEST_MAIN(ServicePagesTest)
#include "service_pages_test.moc"
