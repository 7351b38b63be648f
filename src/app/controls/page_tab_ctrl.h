#pragma once
// The main window's tab control, drawn entirely by itself: a strip of
// fixed-width tabs in the tool's palette over the page area, with hover
// highlighting and pages that can be disabled. Each tab carries its page
// widget; the control shows the selected page and hides the others.
//
// Each page sits in a frameless scroll area of its own: a page keeps its
// minimum size (labels never run over fields), and on a screen too small
// for it the page scrolls instead of being cut off.
#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

class QScrollArea;

namespace mt::gui {

class PageTabCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit PageTabCtrl(QWidget* parent = nullptr);

  // Appends a tab carrying `page`; the page is shown only when it is the first.
  void AddPage(QWidget* page, const QString& title, bool enabled = true);
  // True at once when already selected; false for a disabled page.
  bool SelectPage(int index);
  void SetPageEnabled(int index, bool enabled);
  void SetPageTitle(int index, const QString& title);
  void RemoveAllPages();

  int Count() const { return static_cast<int>(tabs_.size()); }
  int CurrentIndex() const { return current_; }
  QWidget* Page(int index) const;
  QString Title(int index) const;
  bool IsPageEnabled(int index) const;
  int HoveredTab() const { return hovered_; }
  QRect TabRect(int index) const;
  void SetHoverTracking(bool on) { hoverTracking_ = on; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void CurrentChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Tab {
    QWidget* page;
    QScrollArea* frame;  // holds the page; shown and hidden with it
    QString title;
    bool enabled;
  };
  int TabWidth() const;
  int TabRowHeight() const;
  QRect PageRect() const;
  int TabAt(const QPoint& pos) const;

  std::vector<Tab> tabs_;
  int current_ = -1;
  int hovered_ = -1;
  bool mouseOver_ = false;
  bool hoverTracking_ = true;
};

}  // namespace mt::gui
