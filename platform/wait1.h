// The "Ж Д И Т Е ..." window: a modeless, always-on-top notice with an animation,
// shown while the program waits. The panel and the plug-in each keep one (`Wait1`).
// Also the small box without buttons that the panel shows while it works.
#pragma once
#include <string>

#include "tform.h"

class QLabel;
class QTimer;

// The animation of a computer being searched: a screen and a magnifier that circles
// over it, stepped by its own timer while active.
class TAnimate : public QWidget {
  Q_OBJECT
 public:
  explicit TAnimate(QWidget* parent = nullptr);
  void SetActive(bool on);
  bool Active() const;
  int Frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QTimer* timer_;
  int frame_ = 0;
};

class TWait1 : public TForm {
  Q_OBJECT
 public:
  explicit TWait1(QWidget* parent = nullptr);
  // Shows the window, repaints it and processes pending events, so it is drawn
  // before the caller goes on.
  void ShowNow();

  QLabel* Label1;
  QLabel* Label2;
  TAnimate* Animate1;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void hideEvent(QHideEvent* e) override;
};

// The wait window of this program (or of this plug-in), or null.
extern TWait1* Wait1;

// Sets the caption and the two lines of `Wait1` (created when missing) and shows it
// at once. Shown again while visible, it keeps the one window and changes its texts.
// The caller hides it when the wait is over.
void ShowWait(const std::string& caption, const std::string& line1, const std::string& line2);

// A box without buttons (caption "Ж Д И Т Е" and the like) shown while the program
// works; CloseBusyBox closes and frees it and clears the pointer.
QDialog* ShowBusyBox(const std::string& text, const std::string& caption);
void CloseBusyBox(QDialog*& box);
