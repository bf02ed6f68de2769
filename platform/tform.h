// Base of the top-level forms of the panel and the plug-in: a dialog whose class
// name and caption are registered for window lookup while it lives, so another copy
// of the program can find it.
#pragma once
#include <QDialog>
#include <exception>
#include <string>

#include "window_lookup.h"

// Default places of windows: the first line under the panel's tool bar, and room left
// for a window manager's frame at the right and bottom edges.
constexpr int kBelowToolBar = 64;
constexpr int kFrameAllowance = 40;

// Brings w to the top while the windows that stay on top (and a modal dialog) stay
// above it, with or without a window manager to keep them there.
void RaiseUnderStayOnTop(QWidget* w);

class TForm : public QDialog {
  Q_OBJECT
 public:
  TForm(const char* className, const std::string& caption, QWidget* parent = nullptr);
  // Caption in cp1251; the registration follows it.
  void SetCaption(const std::string& caption);
  const std::string& Caption() const { return caption_; }
  const char* ClassName() const { return className_; }
  // Shows the form and waits in a nested loop until it is closed or hidden; returns
  // its result. Unlike exec() it blocks no window: those opened meanwhile take mouse
  // and keys as usual.
  int ShowAndWait();

 protected:
  // A window shown over those that stay on top leaves them above it.
  void showEvent(QShowEvent* e) override;

 private:
  const char* className_;
  std::string caption_;
  orv::WindowRegistration reg_;
};

// Runs a handler so that no exception leaves it (handlers are called from Qt's event
// loop): a failure is reported as a warning with the window's name.
template <class F>
void RunGuarded(const char* where, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    qWarning("%s: %s", where, e.what());
  } catch (...) {
    qWarning("%s: unknown error", where);
  }
}
