// The upgrade dialog against the simulated board's boot loaders over a pty:
// downloads that arrive byte for byte, a boot loader that never answers,
// files refused before anything is sent, cancel, a port held by another
// job, the remembered choices and closing during a download.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <iterator>

#include "app/controls/text_progress_ctrl.h"
#include "app/firmware/upgrade_dialog.h"
#include "app/shell/message_box.h"
#include "core/comm/port_busy.h"
#include "core/comm/serial_port.h"
#include "core/firmware/boot_download.h"
#include "core/firmware/chip_family.h"
#include "core/text/text_triple.h"
#include "gui_fixture.h"
#include "support/hex_fixture.h"

using namespace mt;
using namespace mt::gui;
using namespace mt::gui::test;
using mt::test::Chip;

namespace {

// Writes text byte for byte to name inside dir and returns the full path; the temporary ofstream
// is flushed and closed at the end of the statement, so the file is complete before the path is
// returned.
std::string WriteFile(const QTemporaryDir& dir, const char* name, const std::string& text) {
  const std::string path = dir.filePath(name).toStdString();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Reads the whole file into memory; a file that cannot be opened yields an empty vector, because
// the stream's buffer then reports end of file at once.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A program of `blocks` whole blocks for `family`, as a HEX file.
std::string ProgramFile(const QTemporaryDir& dir, Chip family, uint32_t blocks, std::vector<uint8_t>* bytes = nullptr) {
  // The program is exactly blocks times the family's block size, so it fills whole blocks, and it
  // is placed at the family's flash start from kFamilyFlashStart, indexed by the Chip's numeric
  // value.
  const auto program = mt::test::Pattern(blocks * FindChipFamily(family)->blockSize, 11);
  if (bytes) *bytes = program;
  return WriteFile(dir, "program.hex", mt::test::HexProgram(mt::test::kFamilyFlashStart[int(family)], program));
}

sim::SimOptions BootBoard(Chip family, const std::string& imageOut) {
  sim::SimOptions o;
  o.firmware.chip = family;
  o.firmware.bootBaud = 0;  // unpaced: these tests are about bytes
  o.firmware.imageOut = imageOut;
  // Recording frames lets the refusal and port-busy tests prove that nothing reached the board.
  o.recordFrames = true;
  return o;
}

// Collects every message the dialog shows.
struct Messages {
  Messages() {
    // The hook captures this, so a Messages object must outlive every message the dialog shows
    // while it is installed.
    SetMessageHook([this](const ShownMessage& m) { shown.push_back(m); });
  }
  ~Messages() {
    // Clearing the question hook as well removes hooks that capture a test's locals, such as the
    // one in ClosingDuringADownloadAsksFirst, before those locals go out of scope.
    SetMessageHook({});
    SetQuestionHook({});
  }
  // An empty QString when nothing has been shown yet.
  QString Last() const { return shown.empty() ? QString() : shown.back().text; }
  std::vector<ShownMessage> shown;
};

std::unique_ptr<UpgradeDialog> OpenDialog(const sim::PtySimulator& board, Language lang = kLangEnglish) {
  auto dialog = std::make_unique<UpgradeDialog>(LinkTo(board.SlavePath(), lang), 0, lang);
  // The dialog is shown so that the isVisible checks on it and its buttons mean something.
  dialog->show();
  return dialog;
}

bool WaitForEnd(UpgradeDialog* dialog, QSignalSpy& ended, int timeoutMs = 60000) {
  // Requires both a DownloadEnded emission and Busy() false, so later checks see a settled dialog;
  // returns false on timeout, 60 s unless given.
  return QTest::qWaitFor([&] { return !ended.isEmpty() && !dialog->Busy(); }, timeoutMs);
}

// True only if a fresh SerialPort can open the pty at 9600 baud, which the tests read as the
// dialog having let go of it; the probe is closed again either way.
bool PortClosed(const sim::PtySimulator& board) {
  SerialPort probe;
  const bool opened = probe.Open(board.SlavePath(), 9600, kOneStopBit);
  probe.Close();
  return opened;
}

}  // namespace

class UpgradeDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs init before each test function; resetting the remembered choices keeps, for
  // example, the 19200 baud chosen in ReopeningShowsTheLastChoices from reaching the next test.
  void init() { RememberedUpgradeChoices() = UpgradeChoices{}; }

  void DownloadArrivesByteForByte_data() {
    // family is used both as the chip list index and as the Chip for the board and the file, so
    // the list order and the Chip values have to agree.
    QTest::addColumn<int>("family");
    QTest::addColumn<uint32_t>("blocks");
    QTest::newRow("avr-sum-checked") << 0 << 3u;
    QTest::newRow("stm32-crc") << 3 << 2u;
  }
  void DownloadArrivesByteForByte() {
    QFETCH(int, family);
    QFETCH(uint32_t, blocks);
    QTemporaryDir dir;
    const std::string received = dir.filePath("received.bin").toStdString();
    auto board = StartBoard(BootBoard(family, received));
    std::vector<uint8_t> program;
    const std::string path = ProgramFile(dir, family, blocks, &program);
    Messages messages;
    auto dialog = OpenDialog(*board);
    dialog->ChipList()->setCurrentIndex(family);
    dialog->PathEdit()->setText(QString::fromStdString(path));
    // The file's name first (the path field may show only its start).
    QVERIFY2(dialog->FileSummary()->text().startsWith(QString("program.hex: %1 of ").arg(blocks)),
             qPrintable(dialog->FileSummary()->text()));
    // The spy exists before the click, so an early DownloadEnded cannot be missed.
    QSignalSpy ended(dialog.get(), &UpgradeDialog::DownloadEnded);
    QTest::mouseClick(dialog->DownloadButton(), Qt::LeftButton);
    // The controls are already locked when the click returns, so the download starts within the
    // click's handling.
    QVERIFY(!dialog->DownloadButton()->isEnabled());
    QVERIFY(!dialog->ChipList()->isEnabled());
    QVERIFY(dialog->CancelButton()->isVisible());
    QVERIFY(WaitForEnd(dialog.get(), ended));
    QCOMPARE(ended.first().at(0).value<DownloadOutcome>(), DownloadOutcome::kDone);
    QCOMPARE(messages.Last(), QString("Upgrade done!"));
    QCOMPARE(messages.shown.back().title, QString("OK"));
    QCOMPARE(dialog->Progress()->Pos(), 100);
    QVERIFY(dialog->DownloadButton()->isEnabled());
    QVERIFY(dialog->ChipList()->isEnabled());
    QVERIFY(!dialog->CancelButton()->isVisible());
    QVERIFY(IsPortFree());
    QVERIFY(PortClosed(*board));
    // The board is stopped before its received image is read back and compared byte for byte with
    // the program.
    board->Stop();
    const auto got = ReadBytes(received);
    QCOMPARE(got.size(), program.size());
    QVERIFY(got == program);
  }

  void SilentBootLoaderEndsNamingTheHandshake() {
    QTemporaryDir dir;
    sim::SimOptions options = BootBoard(0, "");
    // The board never answers the handshake, so the dialog must give up on its own.
    options.firmware.silentHandshake = true;
    auto board = StartBoard(options);
    Messages messages;
    auto dialog = OpenDialog(*board);
    dialog->PathEdit()->setText(QString::fromStdString(ProgramFile(dir, 0, 1)));
    QSignalSpy ended(dialog.get(), &UpgradeDialog::DownloadEnded);
    // StartDownload is called directly, without a click, here and in most later tests.
    dialog->StartDownload();
    QVERIFY(WaitForEnd(dialog.get(), ended));
    QCOMPARE(ended.first().at(0).value<DownloadOutcome>(), DownloadOutcome::kHandshakeFailed);
    // Where and why, as bmsctl says it.
    QCOMPARE(messages.Last(),
             QString("The upgrade failed. Please try again! (handshake: the board did not answer in time)"));
    QCOMPARE(messages.shown.back().title, QString("Error"));
    QVERIFY(IsPortFree());
  }

  // Files refused before the port is asked for: nothing reaches the board.
  void RefusedFilesSendNothing_data() {
    QTest::addColumn<QString>("text");  // the file's content; "-" no path at all
    QTest::addColumn<QString>("message");
    QTest::newRow("empty-path") << "-" << "The file path is empty. Please select the HEX file!";
    QTest::newRow("empty-file") << "" << "Cannot read the file!\nline 1: the file ends early";
    QTest::newRow("no-data-record") << ":00000001FF\r\n"
                                    << "The file holds no data, so there is nothing to download! Please select the "
                                       "firmware HEX file";
    // Sixteen bytes at 0 plus one byte at 0x7800 give a file that, by the expected message, does
    // not match the first chip family.
    QTest::newRow("too-big-for-the-chip")
        << QString::fromStdString(mt::test::HexData(0, std::vector<uint8_t>(16, 1)) +
                                  mt::test::HexData(0x7800, {2}) + mt::test::kHexEnd)
        << "The file does not match the chip. Please select the correct file or chip";
    // The message says the range ends below 0x8800, so data starting exactly at 0x8800 is the
    // first address outside it.
    QTest::newRow("wrong-address-names-the-range")
        << QString::fromStdString(mt::test::HexData(0x8800, std::vector<uint8_t>(16, 1)) + mt::test::kHexEnd)
        << "The file does not fit the chip chosen: choose the right chip or file.\nline 1: address 0x8800; 1.AVR files start at "
           "address 0x0000 and stay below 0x8800";
  }
  void RefusedFilesSendNothing() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QTemporaryDir dir;
    auto board = StartBoard(BootBoard(0, ""));
    Messages messages;
    auto dialog = OpenDialog(*board);
    // The "-" row leaves the path field empty.
    if (text != "-") dialog->PathEdit()->setText(QString::fromStdString(WriteFile(dir, "x.hex", text.toStdString())));
    dialog->StartDownload();
    // Refusal happens inside StartDownload: the dialog is not busy when it returns and exactly one
    // message has been shown.
    QVERIFY(!dialog->Busy());
    QCOMPARE(messages.shown.size(), size_t{1});
    QCOMPARE(messages.Last(), message);
    QVERIFY(dialog->DownloadButton()->isEnabled());
    // The pause gives any stray bytes time to reach the simulated bus before its frames are
    // checked.
    QTest::qWait(100);
    // The bus mutex is held while reading frames because the board's own thread records them.
    std::lock_guard lock(board->Bus().Mutex());
    QVERIFY(board->Bus().FramesSeen().empty());
  }

  // Cancel between packets: the outcome says the board waits in its boot
  // loader, the port is closed and free, the controls come back.
  void CancelMidDownloadEndsCleanly() {
    QTemporaryDir dir;
    sim::SimOptions options = BootBoard(0, "");
    options.firmware.bootBaud = 9600;  // paced, so the download lasts long enough to cancel
    options.baud = 9600;
    auto board = StartBoard(options);
    Messages messages;
    auto dialog = OpenDialog(*board);
    dialog->BaudList()->setCurrentIndex(0);
    // Forty blocks at the paced rate keep the download going long enough to cancel it.
    dialog->PathEdit()->setText(QString::fromStdString(ProgramFile(dir, 0, 40)));
    QSignalSpy ended(dialog.get(), &UpgradeDialog::DownloadEnded);
    dialog->StartDownload();
    // Waiting for some progress makes the cancel land between packets rather than before the first
    // one.
    QVERIFY(QTest::qWaitFor([&] { return dialog->Progress()->Pos() > 0; }, 30000));
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    // Cancel greys out at once while the worker winds down.
    QVERIFY(!dialog->CancelButton()->isEnabled());
    QVERIFY(WaitForEnd(dialog.get(), ended));
    QCOMPARE(ended.first().at(0).value<DownloadOutcome>(), DownloadOutcome::kCancelled);
    QCOMPARE(messages.Last(), QString("Download cancelled: the board stays in its boot loader; start the download again"));
    // A bar below 100 shows the download really stopped before its end.
    QVERIFY(dialog->Progress()->Pos() < 100);
    QVERIFY(IsPortFree());
    QVERIFY(PortClosed(*board));
    QVERIFY(dialog->DownloadButton()->isEnabled());
  }

  // Another job holds the port past the limit: the port-busy message, no
  // worker, the buttons back.
  void PortHeldPastTheLimitShowsPortOccupied() {
    QTemporaryDir dir;
    auto board = StartBoard(BootBoard(0, ""));
    Messages messages;
    auto dialog = OpenDialog(*board);
    dialog->PathEdit()->setText(QString::fromStdString(ProgramFile(dir, 0, 1)));
    QSignalSpy ended(dialog.get(), &UpgradeDialog::DownloadEnded);
    // The port is marked busy before the press, so the dialog must wait for it until its limit
    // runs out.
    MarkPortBusy();
    dialog->StartDownload();
    QVERIFY(!dialog->BrowseButton()->isEnabled());
    const bool done = WaitForEnd(dialog.get(), ended, 15000);
    // The port is released before QVERIFY(done), because a failing QVERIFY returns from the test
    // and would leave the port marked busy for later tests.
    ReleasePort();
    QVERIFY(done);
    QCOMPARE(messages.Last(), QString("The communication port is occupied. Please try again later."));
    QCOMPARE(messages.shown.back().icon, QMessageBox::Question);
    QVERIFY(dialog->BrowseButton()->isEnabled());
    QVERIFY(dialog->DownloadButton()->isEnabled());
    std::lock_guard lock(board->Bus().Mutex());
    QVERIFY(board->Bus().FramesSeen().empty());
  }

  void ReopeningShowsTheLastChoices() {
    QTemporaryDir dir;
    auto board = StartBoard(BootBoard(0, ""));
    Messages messages;
    // An empty file makes the download below be refused, which this test wants, since it checks
    // only the remembered choices.
    const QString path = QString::fromStdString(WriteFile(dir, "x.hex", ""));
    {
      auto dialog = OpenDialog(*board);
      // After init's reset a new dialog starts with 38400 baud and the first chip.
      QCOMPARE(dialog->BaudList()->currentText(), QString("38400"));
      QCOMPARE(dialog->ChipList()->currentIndex(), 0);
      dialog->BaudList()->setCurrentIndex(1);
      dialog->ChipList()->setCurrentIndex(4);
      QString filterShown;
      // The chooser is replaced, so no real file dialog opens; it records the filter it was
      // offered and returns the empty file's path.
      dialog->SetFileChooser([&](QWidget*, const QString& filter) {
        filterShown = filter;
        return path;
      });
      QTest::mouseClick(dialog->BrowseButton(), Qt::LeftButton);
      QCOMPARE(filterShown, QString("Firmware files(*.hex);;All files(*.*)"));
      dialog->StartDownload();  // the choices are kept on the press, even when the file is refused
    }
    // The first dialog was destroyed at the end of the block, so this one can only get its baud,
    // chip and path from the remembered choices.
    auto again = OpenDialog(*board);
    QCOMPARE(again->BaudList()->currentText(), QString("19200"));
    QCOMPARE(again->ChipList()->currentIndex(), 4);
    QCOMPARE(again->PathEdit()->text(), path);
  }

  // The elapsed time starts at "0.0 s" and counts while the download runs
  // (it once stood at "0 S" half-way through); the bar keeps its height
  // once the file's summary shows.
  void ElapsedTimeCountsWhileDownloading() {
    QTemporaryDir dir;
    sim::SimOptions options = BootBoard(0, "");
    options.firmware.bootBaud = 9600;
    options.baud = 9600;
    auto board = StartBoard(options);
    Messages messages;
    auto dialog = OpenDialog(*board);
    QCOMPARE(dialog->ElapsedText()->text(), QString("0.0 s"));
    dialog->BaudList()->setCurrentIndex(0);
    dialog->PathEdit()->setText(QString::fromStdString(ProgramFile(dir, 0, 40)));
    dialog->show();
    QVERIFY(!dialog->FileSummary()->text().isEmpty());
    // The bar stays at least one text line high with the summary shown.
    QVERIFY(dialog->Progress()->height() >= dialog->Progress()->fontMetrics().height());
    QSignalSpy ended(dialog.get(), &UpgradeDialog::DownloadEnded);
    dialog->StartDownload();
    // Text starting with "2." means the timer has counted past two seconds with one decimal shown.
    QVERIFY(QTest::qWaitFor([&] { return dialog->ElapsedText()->text().startsWith("2."); }, 30000));
    // No DownloadEnded yet, so the timer counted during a running download.
    QVERIFY(ended.isEmpty());
    dialog->CancelDownload();
    QVERIFY(ended.wait(30000));
  }

  // Closing during a download asks first; "no" keeps it running, "yes"
  // cancels it and the dialog closes once the download has stopped.
  void ClosingDuringADownloadAsksFirst() {
    QTemporaryDir dir;
    sim::SimOptions options = BootBoard(0, "");
    options.firmware.bootBaud = 9600;
    options.baud = 9600;
    auto board = StartBoard(options);
    Messages messages;
    auto dialog = OpenDialog(*board);
    dialog->BaudList()->setCurrentIndex(0);
    dialog->PathEdit()->setText(QString::fromStdString(ProgramFile(dir, 0, 40)));
    QSignalSpy ended(dialog.get(), &UpgradeDialog::DownloadEnded);
    dialog->StartDownload();
    QVERIFY(QTest::qWaitFor([&] { return dialog->Progress()->Pos() > 0; }, 30000));
    int asked = 0;
    bool answer = false;
    // The hook counts the questions and returns the current answer, so a close can be refused
    // first and accepted after.
    SetQuestionHook([&](const ShownMessage&) {
      ++asked;
      return answer;
    });
    // With "no", the close is refused: the dialog stays visible and the download keeps running.
    dialog->close();
    QCOMPARE(asked, 1);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->Busy());
    answer = true;
    // With "yes", the download is cancelled, and the dialog hides only after it has ended.
    dialog->close();
    QCOMPARE(asked, 2);
    QVERIFY(WaitForEnd(dialog.get(), ended));
    QCOMPARE(ended.first().at(0).value<DownloadOutcome>(), DownloadOutcome::kCancelled);
    QVERIFY(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));
    QVERIFY(IsPortFree());
  }

  // The demo board's boot loader follows the chip chosen in the dialog.
  void DemoBoardFollowsTheChosenChip() {
    QTemporaryDir dir;
    const std::string received = dir.filePath("received.bin").toStdString();
    auto board = StartBoard(BootBoard(0, received));
    Messages messages;
    auto dialog = OpenDialog(*board);
    // The hook passes the chip family, as its index, and its boot baud to the simulated board.
    dialog->SetBootTargetHook([&](ChipFamily chip, uint32_t bootBaud) { board->SetBootTarget(ChipFamilyIndex(chip), bootBaud); });
    // The board was started for family 0, so chip 5 downloads successfully only if the hook
    // retargeted the board.
    dialog->ChipList()->setCurrentIndex(5);
    dialog->PathEdit()->setText(QString::fromStdString(ProgramFile(dir, 5, 2)));
    QSignalSpy ended(dialog.get(), &UpgradeDialog::DownloadEnded);
    dialog->StartDownload();
    QVERIFY(WaitForEnd(dialog.get(), ended));
    QCOMPARE(messages.Last(), QString("Upgrade done!"));
  }
};

MT_GUI_TEST_MAIN(UpgradeDialogTest)
#include "upgrade_dialog_test.moc"
