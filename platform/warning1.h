// The operator prompt "В Н И М А Н И Е": a large modal window that holds a job run
// until the operator has done something at the equipment, or lets him stop the job.
#pragma once
#include <cstdint>
#include <string>

#include "tform.h"

class QFrame;
class QLabel;
class QPushButton;

class TWarning1 : public TForm {
  Q_OBJECT
 public:
  explicit TWarning1(QWidget* parent = nullptr);
  // Background colour, a Windows colour value 0x00BBGGRR.
  void SetColour(uint32_t bgr);
  uint32_t Colour() const { return colour_; }

  QFrame* Panel1;
  QLabel* Label1;
  QLabel* Label4;
  QPushButton* Button1;  // "OK": result 1
  QPushButton* Button2;  // "Стоп": result 2

 private:
  uint32_t colour_ = 0x0000FF;
};

// The prompt window of this program (or of this plug-in), or null.
extern TWarning1* Warning1;

// Colours the job run passes.
constexpr uint32_t clRed = 0x0000FF, clLime = 0x00FF00;

// Shows the two texts on `Warning1` (created when missing) in the given colour and
// waits for the operator. "OK": true. "Стоп" or the close box: *stop := 2 (an
// operator stop), false.
bool ShowWarning(const std::string& first, const std::string& second, uint32_t colour,
                 int32_t* stop);
