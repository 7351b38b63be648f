#include "app/firmware/upgrade_tour.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

#include "app/controls/text_progress_ctrl.h"
#include "app/firmware/upgrade_dialog.h"
#include "app/shell/main_window.h"
#include "app/shell/message_box.h"

namespace mt::gui {
namespace {


// Runs the event loop until `done` holds or `limitMs` passed.
template <typename Done>
bool PumpUntil(Done done, int limitMs) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(20);
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

}  // namespace

bool SaveUpgradeDialogShots(MainWindow* window, const QString& directory) {
  const QDir dir(directory);
  const QString example = QFileInfo("examples/firmware/0-avr.hex").absoluteFilePath();
  // The outcome boxes would wait for a click: the tour only looks.
  SetMessageHook([](const ShownMessage&) {});
  bool ok = true;
  for (Language lang : kAllLanguages) {
    // The pack at address 0 (the tour ends on the all-packs view).
    UpgradeDialog dialog(window->Link(), 0, lang, window);
    dialog.SetBootTargetHook(window->DemoBootTarget());
    dialog.ChipList()->setCurrentIndex(0);
    dialog.BaudList()->setCurrentIndex(0);  // 9600: slow enough to be seen mid-way
    dialog.PathEdit()->setText(example);
    dialog.show();
    PumpUntil([] { return false; }, 150);
    const QString prefix = QString("%1-upgrade-").arg(QString::fromUtf8(LanguageCode(lang).data(), static_cast<qsizetype>(LanguageCode(lang).size())));
    dialog.grab().save(dir.filePath(prefix + "idle.png"));
    dialog.StartDownload();
    const bool underWay = PumpUntil([&] { return dialog.Progress()->Pos() >= 40; }, 30000);
    dialog.grab().save(dir.filePath(prefix + "download.png"));
    dialog.CancelDownload();
    PumpUntil([&] { return !dialog.Busy(); }, 10000);
    if (!underWay) std::fprintf(stderr, "screenshot: the %s download did not get under way\n", std::string(LanguageCode(lang)).c_str());
    ok = ok && underWay;
  }
  SetMessageHook({});
  return ok;
}

}  // namespace mt::gui
