// The loading window: runs the receiver link step once and offers "СТАРТ",
// equipment settings and exit. Closing it ends the program.
#pragma once
#include <QLabel>
#include <string>

#include "tform.h"

class QTimer;
class QPushButton;

// A picture that reports clicks and mouse moves.
class TPicture : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();
  void mouseMoved();

 protected:
  void mousePressEvent(QMouseEvent*) override { emit clicked(); }
  void mouseMoveEvent(QMouseEvent*) override { emit mouseMoved(); }
};

// The link step has not yet run.
extern bool LinkStepPending;

class TMain1 : public TForm {
  Q_OBJECT
 public:
  explicit TMain1(QWidget* parent = nullptr);

  void FormShow();
  void Timer1Timer();
  void ShowConfig(bool ok);
  void Im2_1Click();
  void Im3_1Click();
  void btStartClick();
  void FormMouseMove();
  void Image3MouseMove();
  void Im2MouseMove();
  void Im3MouseMove();

  TPicture* Image3;
  TPicture* Im2;
  TPicture* Im3;
  TPicture* Im2_1;
  TPicture* Im3_1;
  QLabel* LbConfig;
  QPushButton* btStart;
  QTimer* Timer1;
  bool MouseOutside = false;

 protected:
  void showEvent(QShowEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
};

extern TMain1* Main1;
