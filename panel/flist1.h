// The frequency list: a tool window with an entry field and a sorted list of
// frequencies that the operator collects; a double click tunes the receiver to an
// entry. The list lives in "flist.ini" in the program folder.
#pragma once
#include <string>
#include <vector>

#include "tform.h"

class QLineEdit;
class QListWidget;
class QPushButton;

class TFList1 : public TForm {
  Q_OBJECT
 public:
  explicit TFList1(QWidget* parent = nullptr);

  // The list file: program folder + "flist.ini".
  static std::string ListPath();

  void FormShow();
  void FormCloseQuery();
  void FormClick();
  void BitBtn1Click();
  // True when the key was taken (Delete).
  bool ListBox1KeyDown(int key);
  void ListBox1DblClick();
  void edFreqChange();
  // Escape closes the window as its close button does, so the list is saved.
  void reject() override;

  // The entries in list order, and the field's texts (value text: its eleven digits).
  std::vector<std::string> Entries() const;
  std::string ShownText() const;
  std::string ValueText() const;
  void SetShownText(const std::string& shown);

  QLineEdit* edFreq;
  QPushButton* BitBtn1;
  QListWidget* ListBox1;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void SetEntries(const std::vector<std::string>& entries);
  bool changing_ = false;
  // The list file was refused at the show and the list is unchanged since: the close
  // leaves the file as it is rather than replace it with the empty list.
  bool keepRefusedFile_ = false;
};

extern TFList1* FList1;
