#pragma once
// The port settings dialog ("通讯设置"): which port the tool uses and how the line is set
// up, plus the READ_RTC option of the polling cycle. The port list holds the
// serial ports that open right now (and the configured port, a pty, a udev
// link, tcp://host:port or sim:, which the scan does not see); it is
// editable, so any device path or tcp://host:port can be typed. Ports that
// exist but do not open are named below the list with the reason, so a
// missing adapter is never a mystery.
//
// OK tests the chosen port once, off the window thread, through a port
// session: it waits its turn while a polling cycle holds the line (neither
// makes the other fail), and a port that does not open is named with its
// reason while the dialog stays open; OK again keeps the settings anyway.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "core/comm/link_settings.h"
#include "core/comm/port_scan.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace mt::gui {

class JobRunner;

class LinkSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  using Scanner = std::function<std::vector<PortInfo>()>;

  // `lang` picks the language of the captions and the port problem texts.
  // The scan runs here.
  LinkSettingsDialog(const LinkSettings& settings, Language lang, Scanner scanner = {}, QWidget* parent = nullptr);

  // The settings as the dialog holds them: after set-up (a port index set
  // when none was configured) and, once OK was pressed, the choice.
  const LinkSettings& Settings() const { return settings_; }

  void Refresh();
  // The OK button's work: reads the lists, checks the port text, and starts
  // the port test; the dialog closes when the port opened (or at once with
  // no port, or when the same choice failed its test before).
  void AcceptChoice();
  // Whether the port test is running.
  bool Testing() const;

  QComboBox* PortList() const { return port_; }
  QComboBox* BaudList() const { return baud_; }
  QComboBox* ParityList() const { return parity_; }
  QComboBox* DataBitsList() const { return dataBits_; }
  QComboBox* StopBitsList() const { return stopBits_; }
  QCheckBox* ReadRtcBox() const { return readRtc_; }
  QLabel* ProblemText() const { return problems_; }
  // What the port test found (hidden while nothing is to be said).
  QLabel* TestNote() const { return testNote_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Scan(bool refresh);
  void SelectByText(QComboBox* list, const QString& text);
  void ShowTestResult(const LinkSettings& chosen, int open, int failure);

  LinkSettings settings_;
  Language lang_;
  Scanner scanner_;
  QComboBox* port_;
  QComboBox* baud_;
  QComboBox* parity_;
  QComboBox* dataBits_;
  QComboBox* stopBits_;
  QCheckBox* readRtc_;
  QPushButton* refresh_;
  QPushButton* ok_;
  QLabel* problems_;
  QLabel* testNote_;
  JobRunner* runner_;
  // The choice whose test failed last: OK on it again keeps it untested.
  std::string failedPort_;
};

}  // namespace mt::gui
