#pragma once
// What the service pages (calibration, control functions, history) share to
// run a board job: where the board is at the moment of the press, the port
// session taken on the job's thread with the page's wait limit, and the
// messages a job ends with, shown in the interface language.
#include <QMessageBox>
#include <QString>
#include <functional>
#include <utility>

#include "app/shell/board_target.h"
#include "app/shell/job_runner.h"
#include "core/comm/link_settings.h"
#include "core/comm/port_session.h"
#include "core/maintenance/maintenance_port.h"

class QLineEdit;
class QWidget;

namespace mt::gui {

// The texts a job shows when it cannot have the port: the wait ran out, or
// the port did not open.
struct PortTexts {
  const char* occupied;
  const char* openFailed;
  const char* title = "title.error";
  QMessageBox::Icon icon = QMessageBox::Critical;
};
inline constexpr PortTexts kCalibrationPortTexts = {"maint.port_occupied", "maint.port_open_failed"};
inline constexpr PortTexts kCommandPortTexts = {"maint.port_occupied", "maint.port_open_failed_cn"};
inline constexpr PortTexts kPanelPortTexts = {"maint.port_occupied_cn", "maint.port_open_failed_cn"};
inline constexpr PortTexts kHistoryReadPortTexts = {"history.port_occupied", "history.status.1", "title.error_caps",
                                                    QMessageBox::Question};

// A job's result with how taking the port went: `value` holds the work's
// result only when `open` is kOpen.
template <typename Value>
struct SessionResult {
  SessionOpen open = SessionOpen::kOccupied;
  Value value{};
};

// A job for JobRunner: takes the port (waiting at most `waitMs`, cancelled
// with the runner), runs `work(session, ctx)` and closes the port and frees
// the flag before the result goes back to the window. The history read
// opens with the configured stop bits, every other job with one.
template <typename Work>
auto SessionJob(BoardTarget target, int waitMs, Work work, StopBitsChoice stopBits = StopBitsChoice::kOne) {
  using Value = std::invoke_result_t<Work&, PortSession&, JobContext&>;
  return [target = std::move(target), waitMs, work = std::move(work), stopBits](JobContext& ctx) mutable {
    SessionResult<Value> result;
    PortSession session;
    result.open = session.Open(target.link, waitMs, &ctx.Cancel(), stopBits);
    if (result.open == SessionOpen::kOpen) result.value = work(session, ctx);
    return result;
  };
}

// Shows why a job could not have the port (nothing for a cancelled wait).
void ShowPortRefusal(QWidget* parent, SessionOpen open, const PortTexts& texts, Language lang);
// Shows a job's closing message, with the transaction that failed beneath
// it when one did. Nothing when it has no text or the job was cancelled
// (the window is closing: nobody waits for the answer).
void ShowJobMessage(QWidget* parent, const MaintenanceMessage& message, Language lang);
// A message of the catalogue with its title key and icon.
void ShowKeyMessage(QWidget* parent, QMessageBox::Icon icon, const char* titleKey, const char* textKey, Language lang);
QMessageBox::Icon BoxIcon(MessageIcon icon);

// The bytes of a secret field, and the field emptied. QString copies cannot
// be wiped, so the field is read once and cleared at once.
std::string TakeSecret(QLineEdit* field);
// Overwrites and empties a secret held in a std::string.
void WipeSecret(std::string& secret);

// A password on its way to the board: every copy overwrites its bytes when
// it goes, whether the job ran or not.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string text) : text_(std::move(text)) {}
  SecretText(const SecretText& other) : text_(other.text_) {}
  SecretText(SecretText&& other) noexcept : text_(other.text_) { WipeSecret(other.text_); }
  SecretText& operator=(const SecretText& other) {
    if (this != &other) {
      WipeSecret(text_);
      text_ = other.text_;
    }
    return *this;
  }
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      WipeSecret(text_);
      text_ = other.text_;
      WipeSecret(other.text_);
    }
    return *this;
  }
  ~SecretText() { WipeSecret(text_); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace mt::gui
