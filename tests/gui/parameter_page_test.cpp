// The parameter page against the simulated board over a pty: a read fills
// every field, an edit goes to the board exactly, a page rule refuses with
// its message and sends nothing, a board that rejects a register or falls
// silent ends with the page's message and out of its setting mode, closing
// the window mid-write leaves the board out of its setting mode, files go
// out and come back, an incomplete file keeps Write disabled, a file is
// compared with the board, and a language switch keeps every value.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

#include "app/controls/column_flow.h"
#include "app/controls/page_tab_ctrl.h"
#include "app/parameters/alarm_panel.h"
#include "app/parameters/parameter_diff_dialog.h"
#include "app/parameters/parameter_page.h"
#include "app/parameters/parameter_write_dialog.h"
#include "app/shell/message_box.h"
#include "core/comm/transactions.h"
#include "core/parameters/page_fields.h"
#include "core/parameters/parameter_verify.h"
#include "core/text/catalogue.h"
#include "core/text/text_triple.h"
#include "gui_fixture.h"
#include "sim/parameter_module.h"

using namespace mt;
using namespace mt::gui::test;
using mt::gui::MainWindow;
using mt::gui::kTabParameter;
using mt::gui::ParameterDiffDialog;
using mt::gui::ParameterWriteDialog;
using mt::gui::ShownMessage;
using PageWidget = mt::gui::ParameterPage;
using Choice = ParameterDiffDialog::Choice;

namespace {

// Upper bound for any job the tests wait on (a read, a diff, a write). A 9600-baud write takes
// several seconds, so a minute is far above the normal time and is reached only when a job hangs.
constexpr int kJobTimeoutMs = 60000;

// Copies board 0's state while holding the bus mutex, so the test never sees a state the simulator
// is halfway through changing while it answers the page.
sim::BoardState Snapshot(sim::PtySimulator& board) {
  std::lock_guard lock(board.Bus().Mutex());
  return *board.Bus().Board(0);
}

// Takes the same lock and returns the bus's register-request count. Tests compare the count before
// and after an action to prove that nothing was sent.
int RequestsSeen(sim::PtySimulator& board) {
  std::lock_guard lock(board.Bus().Mutex());
  return board.Bus().RegisterRequests();
}

// The page's fields as rows, language-independent (values and list items).
std::vector<std::pair<std::string, std::string>> Values(PageWidget* page) {
  // Each row becomes key → value#index, so two lists showing the same text but with different
  // chosen items still compare unequal; for example, value "16" with index 13 becomes "16#13".
  std::vector<std::pair<std::string, std::string>> values;
  for (const PageRow& row : DescribePage(page->Model(), kLangEnglish)) {
    values.emplace_back(row.key, row.value + "#" + std::to_string(row.index));
  }
  return values;
}

// Same row shape as the page version, built from a parameter set for the given chip, so a page and
// a board set can be compared with ==.
std::vector<std::pair<std::string, std::string>> Values(const ParameterSet& set, Afe afe) {
  std::vector<std::pair<std::string, std::string>> values;
  for (const PageRow& row : RowsOfSet(set, afe, kLangEnglish)) {
    values.emplace_back(row.key, row.value + "#" + std::to_string(row.index));
  }
  return values;
}

// Joins the keys with commas and no leading separator, for example {"a","b"} gives "a,b"; an empty
// vector gives an empty string.
std::string Join(const std::vector<std::string>& keys) {
  std::string joined;
  for (const auto& k : keys) joined += (joined.empty() ? "" : ",") + k;
  return joined;
}

// With MT_SCREENSHOT_DIR set, a picture of `w` for looking at the page.
void SaveShot(QWidget* w, const QString& name) {
  // With the variable unset or empty nothing is written; otherwise the file is <dir>/<name>.png.
  const QString dir = qEnvironmentVariable("MT_SCREENSHOT_DIR");
  if (!dir.isEmpty()) w->grab().save(QString("%1/%2.png").arg(dir, name));
}

// Types into an edit as the technician does (select all, type).
void TypeInto(QLineEdit* edit, const QString& text) {
  // Focus comes first so the key events reach this edit. selectAll makes the typing replace the
  // old text. An empty text is sent as Delete, because keyClicks with nothing to type would leave
  // the selected text in place.
  edit->setFocus();
  edit->selectAll();
  if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
  else QTest::keyClicks(edit, text);
}

// Chooses an item as the technician does (the list's activation).
void Choose(QComboBox* combo, int index) {
  // setCurrentIndex does not emit activated, which Qt raises only for a user's choice. The signal
  // is emitted by hand so the page reacts as it would to a technician's choice.
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

}  // namespace

// Each test function starts its own simulated board and window. Messages the page shows are caught
// by a hook instead of popping up, so tests can assert on their icon, title and text.
class ParameterPageTest : public QObject {
  Q_OBJECT

  std::vector<ShownMessage> messages_;
  QString nextFile_;  // what the file dialog answers
  // One entry for each file dialog the page opened: the name it suggested. It lets the Save test
  // check the proposed file name.
  QStringList suggested_;

  // Selects the parameter tab and installs a file chooser that records the suggested name and
  // answers with nextFile_. Save and Open then run without a real dialog, so set nextFile_ before
  // clicking either button.
  PageWidget* Page(MainWindow* window) {
    window->Tabs()->SelectPage(kTabParameter);
    PageWidget* page = window->ParamPage();
    page->SetFileChooser([this](QWidget*, bool, const QString& suggestedName) {
      suggested_ << suggestedName;
      return nextFile_;
    });
    return page;
  }

  static bool ReadPage(PageWidget* page) {
    // The spy exists before the click, so an end signal emitted straight away is still caught.
    QSignalSpy ended(page, &PageWidget::ReadEnded);
    page->ReadButton()->click();
    // A timeout also returns false, so callers cannot tell a hung read from a failed one;
    // otherwise the result is ReadEnded's first argument.
    if (!QTest::qWaitFor([&] { return ended.count() > 0; }, kJobTimeoutMs)) return false;
    return ended.front().front().toBool();
  }

  static ParameterDiffDialog* WaitForDiff(PageWidget* page) {
    // The caller checks for null: a dialog that never came is its failure.
    (void)QTest::qWaitFor([&] { return page->DiffDialog() != nullptr; }, kJobTimeoutMs);
    return page->DiffDialog();
  }

  // Write, answer the diff with `choice`, and wait for the write's end.
  static ParameterWriteDialog* WriteThrough(PageWidget* page, Choice choice) {
    page->WriteButton()->click();
    ParameterDiffDialog* diff = WaitForDiff(page);
    if (!diff) return nullptr;
    // The spy is set up before Choose because choosing Write starts the write at once.
    QSignalSpy ended(page, &PageWidget::WriteEnded);
    diff->Choose(choice);
    if (!QTest::qWaitFor([&] { return ended.count() > 0; }, kJobTimeoutMs)) return nullptr;
    // The page still holds its write dialog after the end, so callers can check its buttons and
    // status text.
    return page->WriteDialog();
  }

  // Only the message texts, joined in failure output so an unexpected message is visible.
  QStringList Texts() const {
    QStringList texts;
    for (const auto& m : messages_) texts << m.text;
    return texts;
  }

 private slots:
  // Qt runs init before each test function and each data row, so every test starts with no
  // collected messages, no suggestions and no file answer.
  void init() {
    messages_.clear();
    suggested_.clear();
    nextFile_.clear();
    mt::gui::SetMessageHook([this](const ShownMessage& m) { messages_.push_back(m); });
  }
  // Removes the hook so messages shown after this test do not reach a test object that is gone.
  void cleanup() { mt::gui::SetMessageHook({}); }

  void ReadFillsEveryFieldAsTheBoardHoldsIt() {
    auto board = StartBoard();
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    PageWidget* page = Page(window.get());
    // The expected values come from the simulator's own state, not over the serial link, so a
    // fault in the page's reading cannot hide itself.
    const ParameterSet onBoard = sim::BoardParameters(Snapshot(*board), true);
    QVERIFY(Values(page) != Values(onBoard, kAfeOz3717));  // the page starts with its own defaults

    QVERIFY(ReadPage(page));
    QVERIFY2(messages_.empty(), qPrintable(Texts().join('|')));
    QCOMPARE(Values(page), Values(onBoard, kAfeOz3717));
    QCOMPARE(page->Edit("DeviceName")->text(), QString("LFP-16S-100A"));
    // The alarm panel shows the same field as the page and must agree with it.
    QCOMPARE(page->Edit("Alarm_DSGOC")->text(), page->Alarms()->Edit("Alarm_DSGOC")->text());
    QCOMPARE(page->List(PageList::kCellCount)->currentText(), QString("16"));
    QCOMPARE(page->Progress()->value(), page->Progress()->maximum());
    QVERIFY(page->EditedFields().empty());
    QVERIFY(page->ReadButton()->isEnabled() && page->WriteButton()->isEnabled());
    const sim::BoardState state = Snapshot(*board);
    // A read must leave the board out of its setting mode and store nothing.
    QVERIFY(!state.settingMode);
    QCOMPARE(state.storeCount, 0);
  }

  void EditThenWriteStoresExactlyThePageValues() {
    auto board = StartBoard();
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    PageWidget* page = Page(window.get());
    QVERIFY(ReadPage(page));

    TypeInto(page->Edit("CellOVDelay"), "9");
    TypeInto(page->Edit("Alarm_DSGOC"), "60000");
    TypeInto(page->Edit("BarCode"), "SN-TEST-01");
    Choose(page->List(PageList::kShortCircuit), 2);
    page->Check("BUZZER")->click();
    // This is the page's order, not the typing order (Alarm_DSGOC comes first although it was
    // typed second). Comparing as joined strings prints both lists when the test fails.
    const std::vector<std::string> edited = {"Alarm_DSGOC", "BarCode", "CellOVDelay", "ShortCircuit", "BUZZER"};
    QCOMPARE(QString::fromStdString(Join(page->EditedFields())), QString::fromStdString(Join(edited)));
    // The "edited" property marks only changed fields: the typed delay has it, the untouched
    // overvoltage does not.
    QVERIFY(page->Edit("CellOVDelay")->property("edited").toBool());
    QVERIFY(!page->Edit("CellOverVoltage")->property("edited").toBool());

    // The diff names exactly the five fields, board value before page value.
    page->WriteButton()->click();
    ParameterDiffDialog* diff = WaitForDiff(page);
    QVERIFY(diff);
    QCOMPARE(diff->GetMode(), ParameterDiffDialog::Mode::kBeforeWrite);
    QCOMPARE(diff->Table()->rowCount(), 5);
    QStringList shown;
    int delayRow = -1;
    // Column 0's tooltip holds the key. The CellOVDelay row is noted for the value check below,
    // because the test does not fix the row order.
    for (int r = 0; r < 5; ++r) {
      shown << diff->Table()->item(r, 0)->toolTip();
      if (shown.back() == "CellOVDelay") delayRow = r;
    }
    // The sort is case-sensitive, so "BUZZER" comes before "BarCode" ('U' sorts before 'a').
    shown.sort();
    QCOMPARE(shown, QStringList({"Alarm_DSGOC", "BUZZER", "BarCode", "CellOVDelay", "ShortCircuit"}));
    // Column 2 holds the page value with its unit: the typed 9 appears as "9 s".
    QCOMPARE(diff->Table()->item(delayRow, 2)->text(), QString("9 s"));
    SaveShot(diff, "parameter-diff-en");
    SaveShot(window.get(), "parameter-edited-en");
    QSignalSpy ended(page, &PageWidget::WriteEnded);
    diff->Choose(Choice::kWrite);
    QVERIFY(QTest::qWaitFor([&] { return ended.count() > 0; }, kJobTimeoutMs));
    QVERIFY(ended.front().front().toBool());

    ParameterWriteDialog* dialog = page->WriteDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->OkButton()->isVisible());
    QVERIFY(!dialog->ErrorButton()->isVisible());
    QCOMPARE(dialog->StatusText()->text(), QString("Written and verified."));
    SaveShot(dialog, "parameter-written-en");
    const sim::BoardState state = Snapshot(*board);
    QVERIFY(!state.settingMode);
    // Exactly one store: the write stored once and then left the setting mode.
    QCOMPARE(state.storeCount, 1);
    QCOMPARE(Values(page), Values(sim::BoardParameters(state, true), kAfeOz3717));
    ParameterSet collected;
    QVERIFY(page->Model().CollectParameters(collected, kLangEnglish).ok);
    ParameterSet stored = sim::BoardParameters(state, true);
    stored.reserved = collected.reserved;  // read only, never written
    // Apart from the reserved part, the set the page would write now equals what the board stored,
    // field by field.
    QVERIFY(stored == collected);
    // The board holds the page now: nothing is marked any more.
    QVERIFY(page->EditedFields().empty());
    dialog->OkButton()->click();
    // QTRY because the page may drop its dialog only after the event loop has run.
    QTRY_VERIFY(page->WriteDialog() == nullptr);
  }

  void WithoutAReadTheDiffOffersToReadFirstAndKeepsThePageValues() {
    auto board = StartBoard();
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    PageWidget* page = Page(window.get());
    TypeInto(page->Edit("DeviceName"), "NEW-NAME");
    // Recorded before the write so the test can prove the read-for-comparison does not overwrite
    // the typed name.
    const auto before = Values(page);

    page->WriteButton()->click();
    ParameterDiffDialog* diff = WaitForDiff(page);
    QVERIFY(diff);
    QCOMPARE(diff->GetMode(), ParameterDiffDialog::Mode::kNoBoardRead);
    QVERIFY(diff->Button(Choice::kReadFirst));
    diff->Choose(Choice::kReadFirst);
    // The board is read for the comparison only; then the real diff shows.
    QVERIFY(QTest::qWaitFor([&] { return page->DiffDialog() && page->DiffDialog() != diff; }, kJobTimeoutMs));
    diff = page->DiffDialog();
    QCOMPARE(diff->GetMode(), ParameterDiffDialog::Mode::kBeforeWrite);
    QVERIFY(diff->Table()->rowCount() > 1);  // the page's defaults differ from the board's set in many fields
    QCOMPARE(Values(page), before);
    diff->Choose(Choice::kCancel);
    QTRY_VERIFY(page->DiffDialog() == nullptr);
    // Cancelling the diff sends no store.
    QCOMPARE(Snapshot(*board).storeCount, 0);
    // The board set from the comparison read is kept, although the page values are not replaced.
    QVERIFY(page->BoardSet().has_value());
  }

  void PageRuleRefusesWithItsMessageAndNothingReachesTheBoard_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("rule");
    // rule selects the catalogue text "param.rule.<rule>". Rule 0 has no catalogue text; the
    // message must then name the field, as for "3.7" in an integer alarm field.
    QTest::newRow("device name empty") << "DeviceName" << "" << 1;
    QTest::newRow("year before 2000") << "ManufactureYear" << "1999" << 2;
    QTest::newRow("release less than 100 mV below") << "CellOVRelease" << "4151" << 4;
    QTest::newRow("pack undervoltage above 150000") << "PackUnderVoltage" << "150001" << 8;
    QTest::newRow("hardware overvoltage too low") << "HardCellOverVoltage" << "3100" << 12;
    QTest::newRow("alarm not a number") << "Alarm_cell_ov" << "3.7" << 0;
  }
  void PageRuleRefusesWithItsMessageAndNothingReachesTheBoard() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, rule);
    auto board = StartBoard();
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    PageWidget* page = Page(window.get());
    const std::string k = key.toStdString();
    // A valid name and 4250 mV overvoltage make every other rule pass, so only the row's field
    // fails. For example, a release of 4151 is only 99 mV below 4250, which trips rule 4.
    TypeInto(page->Edit("DeviceName"), "PACK");
    TypeInto(page->Edit("CellOverVoltage"), "4250");
    TypeInto(page->Edit(k), value);
    page->Edit("CellOverVoltage")->setFocus();  // the refusal moves the focus to the field at fault

    // Counted just before the click; an equal count afterwards proves no request went out.
    const int requests = RequestsSeen(*board);
    page->WriteButton()->click();
    // The refusal happens at once on the click, so the message is there with no waiting.
    QCOMPARE(messages_.size(), size_t{1});
    QCOMPARE(messages_[0].icon, QMessageBox::Critical);
    QCOMPARE(messages_[0].title, QString());
    if (rule > 0) QCOMPARE(messages_[0].text, QString::fromUtf8(Tr("param.rule." + std::to_string(rule), kLangEnglish)));
    else QVERIFY(messages_[0].text.contains(key));
    QVERIFY(page->DiffDialog() == nullptr);
    QCOMPARE(RequestsSeen(*board), requests);
    QLineEdit* field = page->Edit(k);
    // The refused field gets the focus with its whole text selected, ready to be retyped.
    QCOMPARE(window->focusWidget(), field);
    QCOMPARE(field->selectedText(), field->text());
  }

  void BoardThatRejectsARegisterMidWriteEndsWithTheMessageOutOfSettingMode() {
    sim::SimOptions options;
    // The simulator answers register 0x25 with its error status.
    options.faults.errorRegister = 0x25;
    auto board = StartBoard(options);
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    PageWidget* page = Page(window.get());
    TypeInto(page->Edit("DeviceName"), "PACK");
    ParameterWriteDialog* dialog = WriteThrough(page, Choice::kWrite);  // "write without comparing"
    QVERIFY(dialog);
    QVERIFY(dialog->ErrorButton()->isVisible());
    QVERIFY(!dialog->OkButton()->isVisible());
    // The page names the register the board refused, as bmsctl does.
    QCOMPARE(dialog->StatusText()->text(),
             QString("Writing the parameters failed. Check the connection and try again. (register 0x25: the board "
                     "answered with its error status)"));
    const sim::BoardState state = Snapshot(*board);
    QVERIFY(!state.settingMode);
    // Nothing was stored, and the page keeps no board set after the failed write.
    QCOMPARE(state.storeCount, 0);
    QVERIFY(!page->BoardSet().has_value());
    // Dismisses the dialog through its error button.
    dialog->ErrorButton()->click();
  }

  void BoardThatFallsSilentMidReadEndsWithTheMessageAndKeepsTheFields() {
    sim::SimOptions options;
    // The simulator does not answer register 0x30, so the read times out there.
    options.faults.silentRegister = 0x30;
    auto board = StartBoard(options);
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    PageWidget* page = Page(window.get());
    const auto before = Values(page);
    QVERIFY(!ReadPage(page));
    QCOMPARE(messages_.size(), size_t{1});
    QCOMPARE(messages_[0].title, QString("Prompt"));
    QCOMPARE(messages_[0].text, QString("Reading the parameters failed. Check the connection and try again. "
                                        "(register 0x30: the board did not answer in time)"));
    // The page values before the read are all kept.
    QCOMPARE(Values(page), before);
    QVERIFY(!Snapshot(*board).settingMode);
    QVERIFY(page->ReadButton()->isEnabled());
  }

  void OtherChipSaysSoAndShowsNothing() {
    sim::SimOptions options;
    // The simulated board reports the TI chip. The window opens in the traditional language, so
    // the mismatch text is checked in that language.
    options.parameters.afe = AfeIndex(kAfeTi);
    auto board = StartBoard(options);
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangTraditional));
    PageWidget* page = Page(window.get());
    const auto before = Values(page);
    QVERIFY(!ReadPage(page));
    QCOMPARE(messages_.size(), size_t{1});
    QCOMPARE(messages_[0].text, QString::fromUtf8(Tr("param.afe_mismatch", kLangTraditional)));
    // Nothing from the other chip's board reaches the fields.
    QCOMPARE(Values(page), before);
  }

  // A write stopped part way, by the dialog's Cancel button, by Escape, by
  // its close box or by closing the main window (which asks first): the
  // board leaves its setting mode without storing, its stored set is what
  // it was, and the page says nothing was stored.
  void CancelledWriteStoresNothing_data() {
    // One row for each way of stopping the write.
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel-button") << "cancel-button";
    QTest::newRow("escape") << "escape";
    QTest::newRow("dialog-close-box") << "dialog-close-box";
    QTest::newRow("main-window-closed") << "main-window-closed";
  }
  void CancelledWriteStoresNothing() {
    QFETCH(QString, how);
    sim::SimOptions options;
    options.baud = 9600;  // a write of several seconds, long enough to stop in
    auto board = StartBoard(options);
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    PageWidget* page = Page(window.get());
    TypeInto(page->Edit("DeviceName"), "CANCELLED");
    TypeInto(page->Edit("CellOVDelay"), "9");
    const sim::BoardState before = Snapshot(*board);
    std::vector<ShownMessage> asked;
    // Answers yes to every question, so closing the main window goes ahead; asked records what was
    // asked.
    mt::gui::SetQuestionHook([&](const ShownMessage& m) {
      asked.push_back(m);
      return true;
    });
    page->WriteButton()->click();
    ParameterDiffDialog* diff = WaitForDiff(page);
    QVERIFY(diff);
    QSignalSpy ended(page, &PageWidget::WriteEnded);
    diff->Choose(Choice::kWrite);
    // The write dialog exists as soon as Write is chosen.
    ParameterWriteDialog* dialog = page->WriteDialog();
    QVERIFY(dialog);
    // Part way: in the setting mode with some registers written.
    QVERIFY(QTest::qWaitFor([&] { return Snapshot(*board).writes.size() >= before.writes.size() + 8; }, kJobTimeoutMs));
    QVERIFY(dialog->CancelButton()->isVisible());
    if (how == "cancel-button") {
      QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    } else if (how == "escape") {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else if (how == "dialog-close-box") {
      dialog->close();
    } else {
      window->close();
    }
    // When the main window closes, exactly one question is asked and it must say the write stops.
    // The window is then destroyed, so the page's end signal is not checked in this case.
    if (how == "main-window-closed") {
      QCOMPARE(asked.size(), size_t{1});
      QVERIFY2(asked[0].text.contains("stops it"), qPrintable(asked[0].text));
      QVERIFY(QTest::qWaitFor([&] { return !window->isVisible(); }, kJobTimeoutMs));
      window.reset();
    } else {
      QVERIFY(QTest::qWaitFor([&] { return ended.count() > 0; }, kJobTimeoutMs));
      QVERIFY(!ended.front().front().toBool());
      // The same words must appear whichever of the three dialog routes was taken.
      const QString said = "Write cancelled: nothing was stored, and the board has left its setting mode.";
      if (how == "dialog-close-box") {
        // The dialog goes; the page still says what happened.
        QVERIFY(!messages_.empty());
        QCOMPARE(messages_.back().text, said);
      } else {
        QCOMPARE(dialog->StatusText()->text(), said);
        QVERIFY(dialog->ErrorButton()->isVisible());
        QVERIFY(!dialog->CancelButton()->isVisible());
      }
      // Only closing the main window asks a question.
      QVERIFY(asked.empty());
    }
    // Cleared here because the hook refers to the local asked vector, which ends with this
    // function.
    mt::gui::SetQuestionHook({});
    const sim::BoardState after = Snapshot(*board);
    QVERIFY(!after.settingMode);
    QCOMPARE(after.storeCount, before.storeCount);
    // The stored set is byte for byte what it was before the write started.
    QVERIFY(after.stored == before.stored);
    QVERIFY(!after.writes.empty());
    // The last frame the board saw is the leave-setting write with two zero bytes.
    QVERIFY((after.writes.back() == std::pair<uint8_t, std::vector<uint8_t>>{kRegLeaveSetting, {0x00, 0x00}}));
    // It stopped before the last register.
    for (const auto& w : after.writes) QVERIFY(w.first != kRegBarCode);
  }

  void SaveAndOpenGiveBackThePage() {
    auto board = StartBoard();
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    PageWidget* page = Page(window.get());
    TypeInto(page->Edit("DeviceName"), "FILE-ROUND-TRIP");
    TypeInto(page->Edit("SenseResistor"), "1.5");
    TypeInto(page->Edit("Alarm_CHGOT"), "-5");
    Choose(page->List(PageList::kOc2Delay), 4);
    page->Check("RTC")->click();
    const auto saved = Values(page);

    // The file chooser's answer for Save.
    nextFile_ = dir.filePath("board.fig");
    page->SaveButton()->click();
    QVERIFY2(messages_.empty(), qPrintable(Texts().join('|')));
    QCOMPARE(suggested_.size(), 1);
    // The proposed name starts with "Vex-" and ends with ".fig".
    QVERIFY(suggested_[0].startsWith("Vex-") && suggested_[0].endsWith(".fig"));
    QVERIFY(QFile::exists(nextFile_));
    // After a save the page shows its notice.
    QVERIFY(page->Notice()->isVisible());

    // Three fields are changed so that Open has something to restore.
    TypeInto(page->Edit("DeviceName"), "OTHER");
    Choose(page->List(PageList::kOc2Delay), 0);
    page->Check("RTC")->click();
    QVERIFY(Values(page) != saved);
    page->OpenButton()->click();
    QVERIFY2(messages_.empty(), qPrintable(Texts().join('|')));
    QCOMPARE(Values(page), saved);
    // Values loaded from a file count as unedited, and Write is enabled.
    QVERIFY(page->EditedFields().empty());
    QVERIFY(page->WriteButton()->isEnabled());

    // A file that is no parameter file changes nothing.
    QFile other(dir.filePath("other.fig"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    // A one-line file that the page must refuse as not a parameter file.
    other.write("  FileCode               3841\r\r\n");
    other.close();
    TypeInto(page->Edit("DeviceName"), "KEPT");
    nextFile_ = other.fileName();
    page->OpenButton()->click();
    QCOMPARE(messages_.size(), size_t{1});
    QCOMPARE(messages_[0].text, QString("The file is not a parameter file. Choose a .fig file and try again."));
    // The refused open leaves the typed name in place.
    QCOMPARE(page->Edit("DeviceName")->text(), QString("KEPT"));
  }

  void IncompleteFileKeepsWriteDisabledUntilItsFieldsAreSet() {
    auto board = StartBoard();
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    PageWidget* page = Page(window.get());
    TypeInto(page->Edit("DeviceName"), "PACK");
    nextFile_ = dir.filePath("full.fig");
    page->SaveButton()->click();
    QFile full(nextFile_);
    QVERIFY(full.open(QIODevice::ReadOnly));
    QByteArray content;
    // Rewrites the saved file without any line naming CellOVRelease or HardTime, and drops empty
    // lines.
    for (const QByteArray& line : full.readAll().split('\n')) {
      if (line.contains("CellOVRelease") || line.contains("HardTime")) continue;
      if (!line.isEmpty()) content += line + "\n";
    }
    QFile cut(dir.filePath("cut.fig"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(content);
    cut.close();

    nextFile_ = cut.fileName();
    page->OpenButton()->click();
    QCOMPARE(messages_.size(), size_t{1});
    QVERIFY(messages_[0].text.contains("CellOVRelease") && messages_[0].text.contains("HardTime"));
    // According to this list, removing the HardTime lines leaves both the OVPdelay and UVPdelay
    // lists unset, together with CellOVRelease.
    const std::vector<std::string> pending = {"CellOVRelease", "OVPdelay", "UVPdelay"};
    QCOMPARE(page->PendingFields(), pending);
    QVERIFY(!page->WriteButton()->isEnabled());
    // The notice names the file and the fields still missing.
    QVERIFY(page->Notice()->text().contains("cut.fig"));
    QVERIFY(page->Notice()->text().contains("CellOVRelease"));

    TypeInto(page->Edit("CellOVRelease"), "4150");
    Choose(page->List(PageList::kOvpDelay), 1);
    // Write stays disabled while any pending field is unset; here one list is still open.
    QVERIFY(!page->WriteButton()->isEnabled());
    Choose(page->List(PageList::kUvpDelay), 2);
    QVERIFY(page->PendingFields().empty());
    QVERIFY(page->WriteButton()->isEnabled());
    // Once every field is set, the notice no longer names the incomplete file.
    QVERIFY(!page->Notice()->text().contains("cut.fig"));
  }

  void FileComparedWithTheBoardListsTheDifferencesAndCanBeLoaded() {
    auto board = StartBoard();
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    PageWidget* page = Page(window.get());
    QVERIFY(ReadPage(page));
    // After the save and the revert, the file differs from the board in this one field only.
    TypeInto(page->Edit("PackOverVoltage"), "57000");
    nextFile_ = dir.filePath("changed.fig");
    page->SaveButton()->click();
    page->RevertButton()->click();
    QVERIFY(page->EditedFields().empty());

    page->CompareButton()->click();
    ParameterDiffDialog* diff = WaitForDiff(page);
    QVERIFY(diff);
    QCOMPARE(diff->GetMode(), ParameterDiffDialog::Mode::kFileAgainstBoard);
    QCOMPARE(diff->Table()->rowCount(), 1);
    QCOMPARE(diff->Table()->item(0, 0)->toolTip(), QString("PackOverVoltage"));
    // Column 2 holds the file's value with its unit; column 1 holds the board value, whose first
    // word must match the reverted page.
    QCOMPARE(diff->Table()->item(0, 2)->text(), QString("57000 mV"));
    QCOMPARE(page->Edit("PackOverVoltage")->text(), diff->Table()->item(0, 1)->text().section(' ', 0, 0));
    diff->Choose(Choice::kLoadFile);
    // QTRY because loading the file may end only after the event loop has run.
    QTRY_COMPARE(page->Edit("PackOverVoltage")->text(), QString("57000"));
  }

  void RevertPutsBackTheBoardValues() {
    auto board = StartBoard();
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    PageWidget* page = Page(window.get());
    // Before a read there are no board values to go back to, so Revert is disabled.
    QVERIFY(!page->RevertButton()->isEnabled());
    QVERIFY(ReadPage(page));
    const auto read = Values(page);
    TypeInto(page->Edit("FullChargeVol"), "3500");
    Choose(page->List(PageList::kScRelease), 10);
    QCOMPARE(page->EditedFields().size(), size_t{2});
    // The edited field's tooltip ends with the board's value for it, taken from base[2].
    const std::string boardValue = page->BoardSet() ? std::to_string(page->BoardSet()->base[2]) : "";
    QVERIFY(page->Edit("FullChargeVol")->toolTip().endsWith(QString::fromStdString(boardValue)));
    page->RevertButton()->click();
    QCOMPARE(Values(page), read);
    QVERIFY(page->EditedFields().empty());
  }

  void ChipAndSenseResistorRefillTheListsKeepingTheirItems() {
    auto board = StartBoard();
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangEnglish));
    PageWidget* page = Page(window.get());
    // Selecting the TI chip refills the lists for that chip before the short-circuit choice is
    // made.
    window->ChipRadio(AfeIndex(kAfeTi))->click();
    QComboBox* sc = page->List(PageList::kShortCircuit);
    Choose(sc, 5);
    TypeInto(page->Edit("SenseResistor"), "1.0");
    QStringList items;
    for (int i = 0; i < sc->count(); ++i) items << sc->itemText(i);
    // The changed sense resistor refills the items, and the chosen index 5 ("78") is kept.
    QCOMPARE(items, QStringList({"22", "33", "44", "56", "67", "78", "89", "100"}));
    QCOMPARE(sc->currentIndex(), 5);
    QComboBox* delay = page->List(PageList::kOc2Delay);
    Choose(delay, 6);
    // Switching back to the OZ3717 gives the delay list five items.
    window->ChipRadio(AfeIndex(kAfeOz3717))->click();
    QCOMPARE(delay->count(), 5);
    QCOMPARE(delay->currentIndex(), -1);  // the OZ3717 list has no item 6
  }

  void LanguageSwitchKeepsEveryValueAndListSelection() {
    auto board = StartBoard();
    QTemporaryDir dir;
    auto window = OpenWindow(dir, LinkTo(board->SlavePath(), kLangSimplified));
    PageWidget* page = Page(window.get());
    QVERIFY(ReadPage(page));
    TypeInto(page->Edit("BalanceWindow"), "40");
    Choose(page->List(PageList::kDsgOc2), 7);
    Choose(page->List(PageList::kCellCount), 13);
    page->Check("LED_EN")->click();
    const auto before = Values(page);
    const auto edited = page->EditedFields();
    // Visits every language and returns to English twice, so a repeated switch is covered too.
    // Each time the labels change while the values and the edit marks do not.
    for (Language lang : {kLangEnglish, kLangTraditional, kLangSimplified, kLangEnglish}) {
      window->SetLanguage(lang);
      QCOMPARE(page->ReadButton()->text(), QString::fromUtf8(Tr("param.button.read", lang)));
      QCOMPARE(Values(page), before);
      QCOMPARE(page->EditedFields(), edited);
    }
  }

  void WholePageFitsALaptopScreen_data() {
    QTest::addColumn<int>("lang");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Every language at two small laptop screen sizes.
    for (Language lang : kAllLanguages) {
      const int index = LanguageIndex(lang);
      QTest::newRow(qPrintable(QString("lang %1 at 1024x600").arg(index))) << index << 1024 << 600;
      QTest::newRow(qPrintable(QString("lang %1 at 1366x768").arg(index))) << index << 1366 << 768;
    }
  }
  void WholePageFitsALaptopScreen() {
    QFETCH(int, lang);
    QFETCH(int, width);
    QFETCH(int, height);
    QTemporaryDir dir;
    // No board is needed: only the layout is measured, so the link points at /dev/null.
    auto window = OpenWindow(dir, LinkTo("/dev/null", LanguageFromIndex(lang)));
    PageWidget* page = Page(window.get());
    window->resize(width, height);
    // Gives the resize and the layout time to settle before measuring.
    QTest::qWait(50);
    // No sideways scrolling: every group fits the width; the commands are on screen.
    QScrollArea* scroll = page->Scroller();
    QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    // The read button and the verify box must lie wholly inside the page, so the commands are
    // reachable without scrolling.
    for (QWidget* w : {static_cast<QWidget*>(page->ReadButton()), static_cast<QWidget*>(page->VerifyBox())}) {
      const QRect inPage(w->mapTo(page, QPoint(0, 0)), w->size());
      QVERIFY(page->rect().contains(inPage));
    }
    // Every control can be scrolled into view and is drawn whole.
    for (QWidget* w : scroll->widget()->findChildren<QWidget*>()) {
      // Only visible edits, lists and check boxes are checked. Line edits may be narrower than
      // their size hint, but they must still lie inside the scrolled widget.
      if (!w->isVisible() || !(qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w)))
        continue;
      QVERIFY2(w->width() >= w->minimumSizeHint().width() || qobject_cast<QLineEdit*>(w),
               qPrintable(w->objectName()));
      const QRect inFlow(w->mapTo(scroll->widget(), QPoint(0, 0)), w->size());
      QVERIFY2(scroll->widget()->rect().contains(inFlow), qPrintable(w->objectName()));
    }
    // Indexed by the language index, so index 0 names its pictures zh-CN, 1 zh-TW and 2 en.
    static const char* const kNames[] = {"zh-CN", "zh-TW", "en"};
    SaveShot(window.get(), QString("parameter-%1-%2x%3").arg(kNames[lang]).arg(width).arg(height));
  }
};

MT_GUI_TEST_MAIN(ParameterPageTest)
#include "parameter_page_test.moc"
