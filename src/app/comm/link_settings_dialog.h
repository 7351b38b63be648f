#pragma once
// "COM Settings(通讯设置)": which serial port the tool uses and how the line
// is set up, plus the READ_RTC option of the polling cycle. The port list
// holds the ports that open right now (and the configured one when it opens,
// a pty or a udev link the scan does not see); it is editable, so any device
// path can be typed. Ports that exist but do not open are named below the
// list with the reason, so a missing adapter is never a mystery.
#include <QDialog>
#include <functional>
#include <vector>

#include "core/comm/link_settings.h"
#include "core/comm/port_scan.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace mt::gui {

class LinkSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  using Scanner = std::function<std::vector<PortInfo>()>;

  // `lang` picks the language of the port problem texts; the dialog's own
  // captions are bilingual and fixed. The scan runs here.
  LinkSettingsDialog(const LinkSettings& settings, Language lang, Scanner scanner = {}, QWidget* parent = nullptr);

  // The settings as the dialog holds them: after set-up (a port index set
  // when none was configured) and, once OK was pressed, the choice.
  const LinkSettings& Settings() const { return settings_; }

  void Refresh();
  // The OK button's work: reads the lists into the settings and closes.
  void AcceptChoice();

  QComboBox* PortList() const { return port_; }
  QComboBox* BaudList() const { return baud_; }
  QComboBox* ParityList() const { return parity_; }
  QComboBox* DataBitsList() const { return dataBits_; }
  QComboBox* StopBitsList() const { return stopBits_; }
  QCheckBox* ReadRtcBox() const { return readRtc_; }
  QLabel* ProblemText() const { return problems_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Scan(bool refresh);
  void SelectByText(QComboBox* list, const QString& text);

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
  QLabel* problems_;
};

}  // namespace mt::gui
