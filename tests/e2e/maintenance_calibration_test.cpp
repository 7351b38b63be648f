/*
 * Runs RunCalibration against the simulated board over a SerialPort opened on its pty, then runs
 * bmsctl calibrate against the same kind of board. In every run the board first sees 0x6B2E
 * written to register 0x00, then one word write per reference, then a write to register 0x01. That
 * last write is 0x2828 when the values are stored, or 0x0000 when the check read fails.
 * test::WordWritesOf returns the board's word writes in order, so each expected list is also an
 * order the calibration must keep. The CLI tests also count register requests, which shows that
 * refused arguments never reach the line.
 */
#include "core/maintenance/calibration.h"

#include <algorithm>

#include "core/comm/transactions.h"
#include "core/text/catalogue.h"
#include "e2e/maintenance_support.h"

namespace mt {
namespace {

using test::WordWrites;

// NTC, ambient and PCB references are given in tenths of a degree and written as tenths plus 2731:
// 250 → 2981, 0 → 2731, -125 → 2606, 301 → 3032. Cell rows are written to 0xB0 plus the row, so
// row 20 goes to 0xC4. NTC rows go to 0xD0 plus the row, ambient to 0xDE and PCB to 0xDF. That
// makes six writes.
TEST(CalibrationE2e, VoltageAndTemperatureWritesInOrderAndStores) {
  auto board = test::StartBoard();
  SerialPort port;
  test::OpenOn(port, *board);
  CalibrationReferences refs;
  refs.cellMv[0] = 3300;
  refs.cellMv[20] = 3321;   // a row beyond the board's 16 cells is still written
  refs.ntcTenths[0] = 250;
  refs.ntcTenths[1] = 0;    // a field holding 0 is written as 2731
  refs.ntcTenths[4] = 300;  // row NTC5 is beyond the 0x0F mask: not written
  refs.ambientTenths = -125;
  refs.pcbTenths = 301;
  CalibrationReport report;
  const CalibrationResult r = RunCalibration(port, 0, CalibrationStep::kVoltageTemperature, refs, nullptr, &report);
  EXPECT_EQ(r.outcome, CalibrationOutcome::kDone);
  EXPECT_EQ(report.writes, 6);
  const WordWrites expected = {{0x00, 0x6B2E}, {0xB0, 3300}, {0xC4, 3321}, {0xD0, 2981}, {0xD1, 2731},
                               {0xDE, 2606},   {0xDF, 3032}, {0x01, 0x2828}};
  EXPECT_EQ(test::WordWritesOf(*board), expected);
  // Board state is read while holding the bus's mutex.
  std::lock_guard lock(board->Bus().Mutex());
  EXPECT_EQ(board->Bus().Board(0)->storeCount, 1);
  // 3300 is 0x0CE4, so the stored register holds it high byte first.
  EXPECT_EQ(board->Bus().Board(0)->stored.at(0xB0), (std::vector<uint8_t>{0x0C, 0xE4}));
}

// With no references, the board still sees the enter and store writes, but the outcome says
// nothing was calibrated.
TEST(CalibrationE2e, NothingGivenStillEntersAndLeavesAndSaysAllZero) {
  auto board = test::StartBoard();
  SerialPort port;
  test::OpenOn(port, *board);
  CalibrationReport report;
  const CalibrationResult r = RunCalibration(port, 0, CalibrationStep::kVoltageTemperature, {}, nullptr, &report);
  EXPECT_EQ(r.outcome, CalibrationOutcome::kNothingWritten);
  EXPECT_EQ(report.writes, 0);
  EXPECT_EQ(Tr(CalibrationMessage(r, report).textKey, kLangEnglish),
            "All values are 0: nothing was calibrated. Enter the reference values first.");
  EXPECT_EQ(test::WordWritesOf(*board), (WordWrites{{0x00, 0x6B2E}, {0x01, 0x2828}}));
}

// Charge and discharge currents are written in 10 mA units, truncated: 100 → 10 and 12345 → 1234.
// The idle step writes 0 to 0xAD.
TEST(CalibrationE2e, CurrentSteps) {
  struct Case {
    const char* name;
    CalibrationStep step;
    uint32_t chargeMa, dischargeMa;
    std::pair<int, int> write;
  } cases[] = {
      {"idle", CalibrationStep::kIdleCurrent, 0, 0, {0xAD, 0}},
      {"charge 100 mA is written as 10", CalibrationStep::kChargeCurrent, 100, 0, {0xAE, 10}},
      {"discharge 12345 mA truncates", CalibrationStep::kDischargeCurrent, 0, 12345, {0xAF, 1234}},
  };
  auto board = test::StartBoard();
  // The writes are cleared before each case, so WordWritesOf sees only that case's enter, current
  // and leave writes.
  for (const auto& c : cases) {
    {
      std::lock_guard lock(board->Bus().Mutex());
      board->Bus().Board(0)->writes.clear();
    }
    SerialPort port;
    test::OpenOn(port, *board);
    CalibrationReferences refs;
    refs.chargeMa = c.chargeMa;
    refs.dischargeMa = c.dischargeMa;
    CalibrationReport report;
  const CalibrationResult r = RunCalibration(port, 0, c.step, refs, nullptr, &report);
    EXPECT_EQ(r.outcome, CalibrationOutcome::kDone) << c.name;
    EXPECT_EQ(report.writes, 1) << c.name;
    EXPECT_EQ(test::WordWritesOf(*board), (WordWrites{{0x00, 0x6B2E}, c.write, {0x01, 0x2828}})) << c.name;
  }
}

// errorRegister makes the board answer that register with an error status. Cell row 3 goes to
// 0xB3, and ambient goes to 0xDE.
TEST(CalibrationE2e, FailuresGiveTheirOutcomes) {
  struct Case {
    const char* name;
    int errorRegister;
    int outcome;  // the page's outcome code
    const char* english;
  } cases[] = {
      {"a cell write fails", 0xB3, 4, "Calibrating the cell voltages failed. Check the connection and try again."},
      {"a temperature write fails", 0xDE, 40, "Calibrating the temperatures failed. Check the connection and try again."},
      {"leaving the setting mode fails", 0x01, 255, "An unknown error occurred!"},
  };
  for (const auto& c : cases) {
    sim::SimOptions options;
    options.faults.errorRegister = c.errorRegister;
    auto board = test::StartBoard(options);
    SerialPort port;
    test::OpenOn(port, *board);
    CalibrationReferences refs;
    refs.cellMv[3] = 3300;
    refs.cellMv[5] = 3301;  // a later success does not clear an earlier failure
    refs.ambientTenths = 250;
    CalibrationReport report;
  const CalibrationResult r = RunCalibration(port, 0, CalibrationStep::kVoltageTemperature, refs, nullptr, &report);
    // Each failing register gives its own page code: 4 for a cell, 40 for a temperature, and 255
    // when leaving the setting mode fails.
    EXPECT_EQ(CalibrationCode(r), c.outcome) << c.name;
    EXPECT_EQ(r.failure.reg, static_cast<uint32_t>(c.errorRegister)) << c.name;
    EXPECT_EQ(r.failure.error, TransactionError::kErrorStatus) << c.name;
    // All three references are still written after a failure.
    EXPECT_EQ(report.writes, 3) << c.name;
    EXPECT_EQ(Tr(CalibrationMessage(r).textKey, kLangEnglish), c.english) << c.name;
  }
}

// The check read comes before any reference write. When it fails, the board is told to leave with
// 0x0000: nothing is stored, and the setting mode is still left once.
TEST(CalibrationE2e, CheckReadFailureLeavesWithoutStoring) {
  sim::SimOptions options;
  options.faults.errorRegister = kRegCalibrationCheck;
  auto board = test::StartBoard(options);
  SerialPort port;
  test::OpenOn(port, *board);
  CalibrationReferences refs;
  refs.cellMv[0] = 3300;
  CalibrationReport report;
  const CalibrationResult r = RunCalibration(port, 0, CalibrationStep::kVoltageTemperature, refs, nullptr, &report);
  EXPECT_EQ(r.outcome, CalibrationOutcome::kCheckFailed);
  EXPECT_EQ(report.writes, 0);
  EXPECT_EQ(test::WordWritesOf(*board), (WordWrites{{0x00, 0x6B2E}, {0x01, 0x0000}}));
  std::lock_guard lock(board->Bus().Mutex());
  EXPECT_FALSE(board->Bus().Board(0)->settingMode);
  EXPECT_EQ(board->Bus().Board(0)->storeCount, 0);
  EXPECT_EQ(board->Bus().Board(0)->leaveCount, 1);
}

// Only the enter write fails here, and the result maps to the control.enter_failed text key.
TEST(CalibrationE2e, BoardRefusingTheSettingModeIsReported) {
  sim::SimOptions options;
  options.faults.errorRegister = kRegEnterSetting;
  auto board = test::StartBoard(options);
  SerialPort port;
  test::OpenOn(port, *board);
  CalibrationReport report;
  const CalibrationResult r = RunCalibration(port, 0, CalibrationStep::kIdleCurrent, {}, nullptr, &report);
  EXPECT_EQ(r.outcome, CalibrationOutcome::kEnterFailed);
  EXPECT_STREQ(CalibrationMessage(r).textKey, "control.enter_failed");
}

// The pack is frozen so its current stays at 500 mA for the current checks below.
TEST(CalibrationCli, CellsTempsAndCurrentChecks) {
  auto board = test::StartBoard();
  {
    std::lock_guard lock(board->Bus().Mutex());
    sim::LivePack& pack = board->Bus().Board(0)->pack;
    pack.frozen = true;
    pack.current = 50;  // charging at 500 mA
  }
  const std::string port = board->SlavePath();
  // Each run puts the board's port and --lang 2 in front of its arguments.
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", port, "--lang", "2"});
    return test::RunBmsctl(args);
  };
  // Cell numbers on the command line start at 1, so cell 16 is register 0xBF.
  auto cells = run({"calibrate", "cells", "1=3300", "16=3310"});
  EXPECT_EQ(cells.exitCode, 0) << cells.err;
  EXPECT_EQ(cells.out, "Calibration done.\n");
  auto temps = run({"calibrate", "temps", "NTC1=25.0", "air=-12.5", "PCB=30"});
  EXPECT_EQ(temps.exitCode, 0) << temps.err;
  const auto writes = test::WordWritesOf(*board);
  EXPECT_NE(std::find(writes.begin(), writes.end(), std::pair<int, int>{0xBF, 3310}), writes.end());
  EXPECT_NE(std::find(writes.begin(), writes.end(), std::pair<int, int>{0xDE, 2606}), writes.end());

  // The request count is taken before the refusals, to show that they fail argument checks without
  // touching the line.
  const int requestsBefore = board->Bus().RegisterRequests();
  struct Refusal {
    std::vector<std::string> args;
    const char* text;
  } refusals[] = {
      {{"calibrate", "current", "chg", "99"}, "cannot be calibrated against 0 mA"},
      {{"calibrate", "current", "dsg", "0"}, "cannot be calibrated against 0 mA"},
      {{"calibrate", "cells", "33=3300"}, "not a cell reference"},
      {{"calibrate", "temps", "NTC9=25"}, "not a temperature reference"},
      {{"calibrate", "temps", "NTC1=warm"}, "not a temperature reference"},
      // 655360 mA would go out as 65536 in 10 mA: cut to 0 on the wire.
      {{"calibrate", "current", "chg", "655360"}, "at most 655359"},
      {{"calibrate", "current", "dsg", "700000"}, "at most 655359"},
  };
  for (const auto& r : refusals) {
    auto result = run(r.args);
    // Every refusal exits with code 2; the argument at index 2 names the failing case.
    EXPECT_EQ(result.exitCode, 2) << r.args[2];
    EXPECT_NE(result.err.find(r.text), std::string::npos) << result.err;
  }
  EXPECT_EQ(board->Bus().RegisterRequests(), requestsBefore) << "refusals send nothing";

  // The pack charges: discharge calibration is refused after reading the current.
  auto dsg = run({"calibrate", "current", "dsg", "5000"});
  // Exit code 2 is also used when the pack's state forbids the step.
  EXPECT_EQ(dsg.exitCode, 2);
  EXPECT_NE(dsg.err.find("The pack is charging: the discharge current cannot be calibrated now."), std::string::npos)
      << dsg.err;
  // Rows NTC5 to NTC8 are not written: the technician is told so.
  auto ntc5 = run({"calibrate", "temps", "NTC5=30", "NTC2=25"});
  EXPECT_EQ(ntc5.exitCode, 0) << ntc5.err;
  EXPECT_NE(ntc5.err.find("NTC5 is not written"), std::string::npos) << ntc5.err;
  EXPECT_EQ(ntc5.err.find("NTC2"), std::string::npos) << ntc5.err;
  const auto ntcWrites = test::WordWritesOf(*board);
  EXPECT_EQ(std::count_if(ntcWrites.begin(), ntcWrites.end(), [](auto w) { return w.first == 0xD4; }), 0);
  // The last write is the store write, so the one before it is NTC2's: 25.0 gives 250 tenths,
  // written as 2981 to 0xD1.
  EXPECT_EQ(ntcWrites[ntcWrites.size() - 2], (std::pair<int, int>{0xD1, 2981}));

  // The zero-current step with 500 mA flowing: refused with the current
  // named, nothing written; --force runs it.
  const size_t writesBeforeIdle = test::WordWritesOf(*board).size();
  auto idle = run({"calibrate", "current", "idle"});
  EXPECT_EQ(idle.exitCode, 2) << idle.err;
  // A current of 50 in 10 mA units is 500 mA, which is printed as 0.50 A.
  EXPECT_NE(idle.err.find("The pack reports 0.50 A now."), std::string::npos) << idle.err;
  EXPECT_NE(idle.err.find("--force"), std::string::npos) << idle.err;
  EXPECT_EQ(test::WordWritesOf(*board).size(), writesBeforeIdle);
  auto forced = run({"calibrate", "current", "idle", "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  const auto idleWrites = test::WordWritesOf(*board);
  EXPECT_NE(std::find(idleWrites.begin(), idleWrites.end(), std::pair<int, int>{0xAD, 0}), idleWrites.end());

  auto chg = run({"calibrate", "current", "chg", "5000"});
  EXPECT_EQ(chg.exitCode, 0) << chg.err;
  const auto after = test::WordWritesOf(*board);
  // 5000 mA is written as 500 to 0xAE, the write just before the store.
  EXPECT_EQ(after[after.size() - 2], (std::pair<int, int>{0xAE, 500}));
}

}  // namespace
}  // namespace mt
