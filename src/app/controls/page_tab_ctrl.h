#pragma once
// The main window's tab control, drawn entirely by itself: a strip of
// fixed-width tabs in the tool's palette over the page area, with hover
// highlighting and pages that can be disabled. Each tab carries its page
// widget; the control shows the selected page and hides the others.
//
// Each page sits in a frameless scroll area of its own: a page keeps its
// minimum size (labels never run over fields), and on a screen too small
// for it the page scrolls instead of being cut off.
//
// A page can be added as a maker instead of a widget: it is made when its
// tab is first selected (or the page is first asked for; the first tab's
// right after the control's first paint), so the window paints at once
// however many pages it has.
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QScrollArea;

namespace mt::gui {

class PageTabCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit PageTabCtrl(QWidget* parent = nullptr);

  // Appends a tab carrying `page`; the page is shown only when it is the first.
  void AddPage(QWidget* page, const QString& title, bool enabled = true);
  // Appends a tab whose page `make` makes when it is first needed.
  void AddLazyPage(std::function<QWidget*()> make, const QString& title, bool enabled = true);
  // True at once when already selected; false for a disabled page.
  bool SelectPage(int index);
  void SetPageEnabled(int index, bool enabled);
  void SetPageTitle(int index, const QString& title);
  void RemoveAllPages();

  int Count() const { return static_cast<int>(tabs_.size()); }
  int CurrentIndex() const { return current_; }
  // The page of a tab, made now if it was not yet.
  QWidget* Page(int index) const;
  // Whether the page of a tab has been made.
  bool PageMade(int index) const;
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
    QScrollArea* frame;  // holds the page (made with it); shown and hidden with it
    QString title;
    bool enabled;
    std::function<QWidget*()> make;  // until the page is made
  };
  void AddTab(QWidget* page, std::function<QWidget*()> make, const QString& title, bool enabled);
  void Frame(int index, QWidget* page);
  QWidget* MakePage(int index);
  int TabWidth() const;
  int WidestTitle() const;
  int TabRowHeight() const;
  QRect PageRect() const;
  int TabAt(const QPoint& pos) const;

  std::vector<Tab> tabs_;
  int current_ = -1;
  int hovered_ = -1;
  bool mouseOver_ = false;
  bool hoverTracking_ = true;
  bool makeQueued_ = false;
};

}  // namespace mt::gui
