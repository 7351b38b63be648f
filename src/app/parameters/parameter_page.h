#pragma once
// The parameter page: the board's whole parameter set as edits, lists and
// check boxes in page units, with Read, Write, SaveFile and OpenFile, the
// alarm thresholds in their own group, and around them what a technician
// needs to change a board safely: the fields edited since the last read or
// open are marked and can be put back to the board's values, every write
// first shows what will change on the board, a write can be verified by
// reading the set back, and a file can be compared with the board before it
// is loaded. The values live in core's page model (mt::ParameterPage); the
// controls show it and are read back into it before every use.
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/parameters/parameter_jobs.h"
#include "core/parameters/parameter_file.h"
#include "core/parameters/parameter_page.h"
#include "core/text/language.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace mt::gui {

class AlarmPanel;
class ColumnFlow;
class JobRunner;
class ParameterDiffDialog;
class ParameterWriteDialog;

class ParameterPage : public QWidget {
  Q_OBJECT

 public:
  // `target` names the board a job talks to, asked when the job starts.
  explicit ParameterPage(std::function<BoardTarget()> target, QWidget* parent = nullptr);
  ~ParameterPage() override;

  void Relabel(Language lang);
  // The main window changed the front-end chip type: the coded lists are
  // refilled for it and keep their item indexes.
  void ChipTypeChanged(Afe afe);

  // The page's commands (the buttons call them).
  void Read();
  void Write();
  void SaveFile();
  void OpenFile();
  void CompareFile();
  void RevertToBoard();

  // The save and open dialogs; tests answer them themselves. `save` asks for
  // a file to create, otherwise for one to open; "" = cancelled.
  using FileChooser = std::function<QString(QWidget* parent, bool save, const QString& suggestedName)>;
  void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

  // The page's values as its controls hold them now.
  const mt::ParameterPage& Model();
  // Fields edited since the last read, open or write (file keys of edits,
  // list keys, check box texts, the date keys).
  std::vector<std::string> EditedFields() const;
  // Controls a file left unset (missing or unusable lines); Write stays
  // disabled until each of them has been set.
  std::vector<std::string> PendingFields() const;
  // The set last read from the board (or written and verified), if any.
  const std::optional<ParameterSet>& BoardSet() const { return boardSet_; }
  bool JobRunning() const;

  QLineEdit* Edit(std::string_view key) const;
  QComboBox* List(PageList list) const;
  QCheckBox* Check(std::string_view name) const;
  QPushButton* ReadButton() const { return read_; }
  QPushButton* WriteButton() const { return write_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* OpenButton() const { return open_; }
  QPushButton* CompareButton() const { return compare_; }
  QPushButton* RevertButton() const { return revert_; }
  QCheckBox* VerifyBox() const { return verify_; }
  QProgressBar* Progress() const { return progress_; }
  QLabel* ProgressCaption() const { return progressCaption_; }
  QLabel* Notice() const { return notice_; }
  AlarmPanel* Alarms() const { return alarms_; }
  QScrollArea* Scroller() const { return scroll_; }
  ColumnFlow* Flow() const { return flow_; }
  // The dialog on screen, if any.
  ParameterDiffDialog* DiffDialog() const { return diffDialog_; }
  ParameterWriteDialog* WriteDialog() const { return writeDialog_; }

 signals:
  // A read of the page (shown or not) ended; `shown` when the page shows it.
  void ReadEnded(bool done);
  // A write dialog finished its job.
  void WriteEnded(bool written);
  // A diff dialog opened (tests answer it).
  void DiffShown();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class ReadPurpose { kShow, kForWrite, kForCompare };
  struct Binding;

  void BuildControls();
  QGroupBox* NewGroup(const char* titleKey);
  void AddEditRow(QGridLayout* grid, int row, int column, const char* key);

  // The controls <-> the model.
  void PullFromControls();
  void PushToControls();
  void PushLists();
  void OnSenseResistorChanged();
  void UpdateMarks();
  void SetBaseline();
  void ShowSet(const ParameterSet& set);

  void SetButtonsEnabled(bool enabled);
  void ShowProgressValue();
  void StartRead(ReadPurpose purpose);
  void OnReadEnded(ReadPurpose purpose, ReadJobResult result);
  void ShowDiffBeforeWrite(const ParameterSet& collected);
  void OpenWriteDialog(const ParameterSet& collected);
  bool Collect(ParameterSet& set);
  void FocusField(const std::string& key);
  QWidget* WidgetOf(std::string_view key) const;
  void LoadFileSet(const QString& path, const ParameterSet& set, const FileReport& report);
  void MarkPending(const std::vector<std::string>& fileKeys);
  void ClearPending(QWidget* control);
  void ShowNotice();
  bool HasFreshBoardSet() const;

  std::function<BoardTarget()> target_;
  Language lang_ = Language::kSimplified;
  mt::ParameterPage model_;
  mt::ParameterPage baseline_;
  bool pushing_ = false;
  std::optional<ParameterSet> boardSet_;
  BoardTarget boardTarget_;  // where boardSet_ came from
  // The file a compare is about, while its board read runs.
  QString compareFile_;
  ParameterSet compareSet_;
  FileReport compareReport_;
  QString pendingFile_;
  std::set<QWidget*> pending_;
  QString savedPath_;  // the last file saved, told in the notice

  std::map<std::string, QLineEdit*, std::less<>> edits_;
  std::map<std::string, QCheckBox*, std::less<>> checks_;
  std::map<PageList, QComboBox*> lists_;
  std::vector<std::pair<QLabel*, std::string>> labels_;  // label, catalogue key
  std::vector<std::pair<QGroupBox*, std::string>> groups_;

  QPushButton* read_ = nullptr;
  QPushButton* write_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* compare_ = nullptr;
  QPushButton* revert_ = nullptr;
  QCheckBox* verify_ = nullptr;
  QLabel* editedCount_ = nullptr;
  QLabel* notice_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* progressCaption_ = nullptr;
  QLabel* progressValue_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  ColumnFlow* flow_ = nullptr;
  AlarmPanel* alarms_ = nullptr;
  ParameterDiffDialog* diffDialog_ = nullptr;
  ParameterWriteDialog* writeDialog_ = nullptr;
  std::unique_ptr<JobRunner> runner_;
  FileChooser chooseFile_;
};

}  // namespace mt::gui
