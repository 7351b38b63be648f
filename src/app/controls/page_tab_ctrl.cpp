#include "app/controls/page_tab_ctrl.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace mt::gui {
namespace {

// The tool's palette.
const QColor kBackground(232, 240, 255);   // client area and the selected tab
const QColor kStrip(215, 222, 245);        // behind the tab row
const QColor kTabBorder(38, 38, 217);
const QColor kTabFill(219, 224, 230);
const QColor kHoverBorder(219, 224, 230);
const QColor kHoverFill(239, 243, 246);

constexpr int kTabGap = 2;
// The least room a tab keeps around its title.
constexpr int kCompactTabPadding = 12;
constexpr int kStripTop = 2;

// The frame around a page: the page fills it, and scrolls only when the
// frame is smaller than the page's minimum size. (A resizable scroll area
// would also keep a page with word-wrapped labels at its preferred height,
// and so scroll pages that fit.)
class PageFrame : public QScrollArea {
 public:
  explicit PageFrame(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
  }
  void SetPage(QWidget* page) {
    setWidget(page);
    page->installEventFilter(this);
    Fit();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    Fit();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) Fit();
    return QScrollArea::eventFilter(watched, event);
  }

 private:
  void Fit() {
    QWidget* page = widget();
    if (!page) return;
    const QSize least = page->minimumSizeHint().expandedTo(page->minimumSize());
    // Room for a scroll bar only where the other direction needs one.
    const QSize room = maximumViewportSize();
    const bool tall = least.height() > room.height();
    const bool wide = least.width() > room.width() - (tall ? verticalScrollBar()->sizeHint().width() : 0);
    const int width = room.width() - (tall ? verticalScrollBar()->sizeHint().width() : 0);
    const int height = room.height() - (wide ? horizontalScrollBar()->sizeHint().height() : 0);
    const QSize size(std::max(least.width(), width), std::max(least.height(), height));
    if (page->size() != size) page->resize(size);
  }
};

}  // namespace

PageTabCtrl::PageTabCtrl(QWidget* parent) : QWidget(parent) {
  // Painted completely here into Qt's back buffer, then shown in one copy;
  // no background erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void PageTabCtrl::AddPage(QWidget* page, const QString& title, bool enabled) { AddTab(page, {}, title, enabled); }

void PageTabCtrl::AddLazyPage(std::function<QWidget*()> make, const QString& title, bool enabled) {
  AddTab(nullptr, std::move(make), title, enabled);
}

void PageTabCtrl::AddTab(QWidget* page, std::function<QWidget*()> make, const QString& title, bool enabled) {
  tabs_.push_back({nullptr, nullptr, title, enabled, std::move(make)});
  const int index = Count() - 1;
  if (page) Frame(index, page);
  if (index == 0) {
    // The first page at once when given, else made right after the
    // control's first paint (paintEvent): the window shows before it.
    current_ = 0;
    if (tabs_[0].frame) tabs_[0].frame->show();
  }
  updateGeometry();
  update();
}

// A page and the frame it scrolls in (made with the page, so a tab never
// opened costs nothing), shown when its tab is the current one.
void PageTabCtrl::Frame(int index, QWidget* page) {
  auto* frame = new PageFrame(this);
  // The control's own background shows through the frame and the page.
  frame->setAutoFillBackground(false);
  frame->viewport()->setAutoFillBackground(false);
  frame->setGeometry(PageRect());
  frame->SetPage(page);
  page->setAutoFillBackground(false);
  page->show();
  Tab& tab = tabs_[static_cast<size_t>(index)];
  tab.page = page;
  tab.frame = frame;
  frame->setVisible(index == current_);
}

QWidget* PageTabCtrl::MakePage(int index) {
  Tab& tab = tabs_[static_cast<size_t>(index)];
  if (tab.page || !tab.make) return tab.page;
  auto make = std::move(tab.make);
  tab.make = nullptr;
  QWidget* page = make();
  // The maker may have added tabs: the tab is looked up again.
  Frame(index, page);
  return page;
}

bool PageTabCtrl::SelectPage(int index) {
  if (index == current_) return true;
  if (index < 0 || index >= Count() || !tabs_[static_cast<size_t>(index)].enabled) return false;
  if (current_ >= 0 && tabs_[static_cast<size_t>(current_)].frame) tabs_[static_cast<size_t>(current_)].frame->hide();
  current_ = index;
  MakePage(index);
  QScrollArea* frame = tabs_[static_cast<size_t>(index)].frame;
  if (frame) {
    frame->setGeometry(PageRect());
    frame->show();
  }
  update();
  emit CurrentChanged(index);
  return true;
}

void PageTabCtrl::SetPageEnabled(int index, bool enabled) {
  if (index < 0 || index >= Count()) return;
  tabs_[static_cast<size_t>(index)].enabled = enabled;
  update(TabRect(index).adjusted(-2, -3, 2, 3));
}

void PageTabCtrl::SetPageTitle(int index, const QString& title) {
  if (index < 0 || index >= Count()) return;
  tabs_[static_cast<size_t>(index)].title = title;
  updateGeometry();
  update();
}

void PageTabCtrl::RemoveAllPages() {
  for (auto& tab : tabs_)
    if (tab.frame) tab.frame->hide();
  tabs_.clear();
  current_ = hovered_ = -1;
  update();
}

QWidget* PageTabCtrl::Page(int index) const {
  // Making a page changes what the control holds, not what it shows.
  return index >= 0 && index < Count() ? const_cast<PageTabCtrl*>(this)->MakePage(index) : nullptr;
}
bool PageTabCtrl::PageMade(int index) const {
  return index >= 0 && index < Count() && tabs_[static_cast<size_t>(index)].page != nullptr;
}
QString PageTabCtrl::Title(int index) const {
  return index >= 0 && index < Count() ? tabs_[static_cast<size_t>(index)].title : QString();
}
bool PageTabCtrl::IsPageEnabled(int index) const {
  return index >= 0 && index < Count() && tabs_[static_cast<size_t>(index)].enabled;
}

int PageTabCtrl::WidestTitle() const {
  QFont bold = font();
  bold.setWeight(QFont::DemiBold);
  const QFontMetrics fm(bold);
  int widest = 60;
  for (const auto& tab : tabs_) widest = std::max(widest, fm.horizontalAdvance(tab.title));
  return widest;
}

int PageTabCtrl::TabWidth() const {
  // Fixed-width tabs: wide enough for the longest title in the bold face,
  // with room around it; on a narrow window (8 tabs on a 1024-pixel
  // screen) the room shrinks, never the title's own width.
  const int natural = WidestTitle() + 28;
  if (Count() == 0 || width() <= 0) return natural;
  const int fits = (width() - 8) / Count() - kTabGap;
  return std::clamp(fits, WidestTitle() + kCompactTabPadding, natural);
}

int PageTabCtrl::TabRowHeight() const { return QFontMetrics(font()).height() + 14; }

QRect PageTabCtrl::TabRect(int index) const {
  const int w = TabWidth();
  return {4 + index * (w + kTabGap), kStripTop + 2, w, TabRowHeight() - kStripTop - 2};
}

QRect PageTabCtrl::PageRect() const {
  const int top = TabRowHeight() + 1;
  return {1, top, std::max(0, width() - 2), std::max(0, height() - top - 2)};
}

int PageTabCtrl::TabAt(const QPoint& pos) const {
  for (int i = 0; i < Count(); ++i)
    if (TabRect(i).contains(pos)) return i;
  return -1;
}

QSize PageTabCtrl::sizeHint() const {
  QSize page(400, 300);
  for (const auto& tab : tabs_)
    if (tab.page) page = page.expandedTo(tab.page->sizeHint());
  return {std::max(page.width() + 2, 8 + Count() * (WidestTitle() + 28 + kTabGap)), page.height() + TabRowHeight() + 3};
}

QSize PageTabCtrl::minimumSizeHint() const {
  return {8 + Count() * (WidestTitle() + kCompactTabPadding + kTabGap), TabRowHeight() + 100};
}

void PageTabCtrl::paintEvent(QPaintEvent*) {
  if (current_ >= 0 && !PageMade(current_) && !makeQueued_) {
    makeQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      makeQueued_ = false;
      if (current_ >= 0) MakePage(current_);
    });
  }
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  p.fillRect(QRect(0, 0, width(), TabRowHeight()), kStrip);
  QFont normal = font();
  normal.setWeight(QFont::Normal);
  QFont bold = font();
  bold.setWeight(QFont::DemiBold);
  for (int i = 0; i < Count(); ++i) {
    const Tab& tab = tabs_[static_cast<size_t>(i)];
    const bool hovered = hoverTracking_ && mouseOver_ && i == hovered_;
    const bool selected = i == current_;
    QRect r = TabRect(i);
    QColor fill = hovered ? kHoverFill : kTabFill;
    if (selected) {
      r.adjust(0, -2, 0, 2);
      fill = kBackground;
    }
    p.setPen(hovered ? kHoverBorder : kTabBorder);
    p.setBrush(fill);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (selected) p.fillRect(QRect(r.left() + 1, r.bottom() - 1, r.width() - 2, 3), kBackground);
    p.setFont(selected ? bold : normal);
    p.setPen(Qt::black);  // every title black, enabled or not
    p.drawText(r.translated(0, 3), Qt::AlignCenter | Qt::TextSingleLine, tab.title);
  }
}

void PageTabCtrl::resizeEvent(QResizeEvent*) {
  for (const auto& tab : tabs_)
    if (tab.frame) tab.frame->setGeometry(PageRect());
}

void PageTabCtrl::mouseMoveEvent(QMouseEvent* event) {
  if (!hoverTracking_) return;
  const int tab = TabAt(event->position().toPoint());
  const bool over = tab >= 0;
  if (tab != hovered_ || over != mouseOver_) {
    hovered_ = tab;
    mouseOver_ = over;
    update();
  }
}

void PageTabCtrl::leaveEvent(QEvent*) {
  hovered_ = -1;
  mouseOver_ = false;
  update();
}

void PageTabCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int tab = TabAt(event->position().toPoint());
  if (tab >= 0) SelectPage(tab);
}

void PageTabCtrl::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    resizeEvent(nullptr);
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

}  // namespace mt::gui
