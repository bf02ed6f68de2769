// The Qt side of the platform layer: text conversion, message boxes and other
// dialogs, the event pump and the help window.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "dialogs.h"
#include "help.h"
#include "inifile.h"
#include "pump.h"
#include "qtext.h"
#include "text.h"

namespace orv {

// Passes the length along, so a null character inside the text does not cut it short.
QString ToQ(std::string_view cp1251) {
  std::u16string u = Cp1251ToUtf16(cp1251);
  return QString::fromUtf16(u.data(), qsizetype(u.size()));
}

std::string FromQ(const QString& s) {
  std::u16string u(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
  return Utf16ToCp1251(u);
}

// The lowest byte is red and the third is blue, so 0xFF8000 gives red 0, green 128, blue 255; the
// top byte is ignored.
QColor WinColor(uint32_t bgr) {
  return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

namespace {

QMessageBox::Icon IconOf(int style) {
  switch (style & 0xF0) {
    case dlg::MB_ICONERROR: return QMessageBox::Critical;
    case dlg::MB_ICONQUESTION: return QMessageBox::Question;
    case dlg::MB_ICONWARNING: return QMessageBox::Warning;
    case dlg::MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Qt file filter from "Description|*.ext|Description|*.ext".
QString QtFilter(const std::string& filter) {
  QStringList parts = ToQ(filter).split('|');
  QStringList out;
  // Takes the parts in pairs and drops a description left without a pattern:
  // "Text|*.txt;*.log|All|*.*" becomes "Text (*.txt *.log);;All (*.*)".
  for (int i = 0; i + 1 < parts.size(); i += 2)
    out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  return out.join(";;");
}

// Serves the dialog calls with modal Qt windows over the active window, converting text from
// cp1251 on the way in and back to it on the way out.
class QtBackend : public dlg::Backend {
 public:
  int MessageBox(const std::string& text, const std::string& caption, int style) override {
    QMessageBox box(IconOf(style), ToQ(caption), ToQ(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    struct B { const char* text; int result; };
    static const std::vector<B> kButtons[6] = {
        {{"OK", dlg::mrOk}},
        {{"OK", dlg::mrOk}, {"Отмена", dlg::mrCancel}},
        {{"Прервать", dlg::mrAbort}, {"Повтор", dlg::mrRetry}, {"Пропустить", dlg::mrIgnore}},
        {{"Да", dlg::mrYes}, {"Нет", dlg::mrNo}, {"Отмена", dlg::mrCancel}},
        {{"Да", dlg::mrYes}, {"Нет", dlg::mrNo}},
        {{"Повтор", dlg::mrRetry}, {"Отмена", dlg::mrCancel}}};
    // The low four bits pick the row of kButtons and the next four the icon: style 0x24 has kind
    // 4, the Yes/No row. The rows must stay in this order, and a kind above 5 falls back to the
    // single OK button.
    int kind = style & 0x0F;
    if (kind > 5) kind = 0;
    int def = dlg::DefaultResult(style);
    // Every button is added with the same role, so the clicked one is told apart by its pointer,
    // which this list ties to the result code.
    std::vector<std::pair<QAbstractButton*, int>> map;
    for (const B& b : kButtons[kind]) {
      QPushButton* p = box.addButton(ToQ(b.text), QMessageBox::AcceptRole);
      map.emplace_back(p, b.result);
      if (b.result == def) box.setDefaultButton(p);
    }
    box.exec();
    for (auto& [btn, res] : map)
      if (box.clickedButton() == btn) return res;
    // Reached when no listed button was clicked; a Yes/No box then also answers mrCancel, though
    // it has no such button.
    return kind == 0 ? dlg::mrOk : dlg::mrCancel;
  }

  bool InputQuery(const std::string& caption, const std::string& prompt,
                  std::string& value) override {
    bool ok = false;
    QString r = QInputDialog::getText(QApplication::activeWindow(), ToQ(caption), ToQ(prompt),
                                      QLineEdit::Normal, ToQ(value), &ok);
    // A cancelled box leaves the caller's value as it was.
    if (ok) value = FromQ(r);
    return ok;
  }

  bool FileDialog(bool save, const std::string& caption, const std::string& filter,
                  const std::string& initialDir, std::string& path) override {
    QString r = save ? QFileDialog::getSaveFileName(QApplication::activeWindow(), ToQ(caption),
                                                    ToQ(initialDir), QtFilter(filter))
                     : QFileDialog::getOpenFileName(QApplication::activeWindow(), ToQ(caption),
                                                    ToQ(initialDir), QtFilter(filter));
    // Qt returns an empty name when the dialog is cancelled; path is then left unchanged.
    if (r.isEmpty()) return false;
    path = FromQ(r);
    return true;
  }

  int OperatorPrompt(const std::string& text, const std::string& caption,
                     uint32_t colour) override {
    QDialog d(QApplication::activeWindow());
    d.setWindowTitle(ToQ(caption));
    QPalette pal = d.palette();
    pal.setColor(QPalette::Window, WinColor(colour));
    d.setPalette(pal);
    d.setAutoFillBackground(true);
    // The layout hands its widgets to d as their parent, so they are freed with d when the
    // function returns.
    auto* lay = new QVBoxLayout(&d);
    auto* label = new QLabel(ToQ(text));
    label->setAlignment(Qt::AlignCenter);
    lay->addWidget(label);
    auto* box = new QDialogButtonBox;
    QPushButton* ok = box->addButton(ToQ("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* stop = box->addButton(ToQ("Стоп"), QDialogButtonBox::RejectRole);
    (void)stop;
    QObject::connect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    ok->setDefault(true);
    lay->addWidget(box);
    // Closing the window or pressing Escape rejects the dialog too, and so counts as the stop
    // button.
    return d.exec() == QDialog::Accepted ? dlg::mrOk : dlg::mrCancel;
  }
};

void QtPump() {
  // Handles events for at most about 50 ms a call. User input is included, so event handlers can
  // run in the middle of the loop that pumps.
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The one help window, created at first use and kept for later calls; ReleaseQtPlatform deletes
// it.
QTextBrowser* g_helpBrowser = nullptr;

void QtHelp(const std::string& path) {
  QTextBrowser*& browser = g_helpBrowser;
  if (!browser) {
    browser = new QTextBrowser;
    browser->resize(640, 480);
  }
  std::string bytes;
  // A failed read shows its message in the window in place of the help text.
  if (!ReadWholeFile(path, bytes)) bytes = "Файл справки не найден: " + path;
  browser->setWindowTitle(ToQ("Справка"));
  browser->setPlainText(ToQ(bytes));
  browser->show();
  browser->raise();
}

}  // namespace

void InstallQtPlatform() {
  // Static, because the dialog layer is given a pointer that must outlive this call.
  static QtBackend backend;
  dlg::SetBackend(&backend);
  SetPumpHook(&QtPump);
  SetHelpHook(&QtHelp);
}

// Unhooks everything before deleting the window. Call it while the QApplication still exists,
// since a widget must not outlive it; the null pointer lets a later QtHelp create a new window.
void ReleaseQtPlatform() {
  dlg::SetBackend(nullptr);
  SetPumpHook(nullptr);
  SetHelpHook(nullptr);
  delete g_helpBrowser;
  g_helpBrowser = nullptr;
}

}  // namespace orv
