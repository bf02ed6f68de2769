/*
 * Binds the simulator's two driver entries in a short modal run and loads the settings the panel
 * reads through RpuLink and RPUdata. The constructor builds the window and publishes it as
 * RpuLink; FormCreate is a separate call that sets the paths, saved settings and simulator table.
 * Showing the window starts the timer, whose tick runs LinkStep and closes the dialog, while a
 * scripted run calls LinkStep directly. FormDestroy ends the sweep first, then withdraws the
 * hooks, lists and link pointer.
 */
#include "fmrpu.h"

#include <QLabel>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "acquisition.h"
#include "clock.h"
#include "helpers.h"
#include "inifile.h"
#include "progdir.h"
#include "qtext.h"
#include "simulator.h"

TfmRPU* fmRPU = nullptr;

namespace {

// The complete settings file of a first start.
const char* const kDefaultIni =
    "[IEEE488]\r\n"
    "COM=0\r\n"
    "COMport=1\r\n"
    "COMbit=19200\r\n"
    "Type=0\r\n"
    "Board=0\r\n"
    "Device=7\r\n"
    "Use=None\r\n"
    "\r\n"
    "[Panorama]\r\n"
    "Show=1\r\n"
    "Left=1\r\n"
    "Top=54\r\n"
    "SweepTime=50\r\n"
    "Sound=1\r\n"
    "SoundVal=2\r\n"
    "tSpan=0\r\n"
    "\r\n"
    "[RPU]\r\n"
    "REF_Level=7\r\n"
    "Level=3\r\n"
    "Att=0\r\n"
    "Span=00.005.000.000\r\n"
    "RBW=10000\r\n"
    "VBW=3000\r\n"
    "Frequency=00.037.000.000\r\n"
    "\r\n"
    "[Mode]\r\n"
    "REF_Level=7\r\n"
    "Level=3\r\n"
    "Att=0\r\n"
    "Span=00.000.200.000\r\n"
    "RBW=10000\r\n"
    "VBW=3000\r\n"
    "tSpan=1000\r\n"
    "\r\n"
    "[F-List]\r\n"
    "Left=300\r\n"
    "Top=50\r\n";

}  // namespace

TfmRPU::TfmRPU(QWidget* parent) : QDialog(parent) {
  setWindowTitle(orv::ToQ(ModalCaption()));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* lay = new QVBoxLayout(this);
  lbInfo = new QLabel(orv::ToQ("Подключение анализатора ..."), this);
  lay->addWidget(lbInfo);
  resize(350, 60);
  Timer1 = new QTimer(this);
  Timer1->setInterval(200);
  Timer1->setSingleShot(true);
  // An exception must not escape into Qt's event loop, so it is shown and ends the modal run as
  // cancelled.
  connect(Timer1, &QTimer::timeout, this, [this] {
    try {
      Timer1Timer();
    } catch (const std::exception& e) {
      orv::dlg::MessageBox(e.what(), "ОШИБКА", orv::dlg::MB_ICONERROR);
      done(orv::dlg::mrCancel);
    }
  });
  RpuLink = this;
}

TfmRPU::~TfmRPU() { FormDestroy(); }

void TfmRPU::FormCreate() {
  // Saved link defaults and the bytes the link owns.
  Saved = TLinkSettings{};
  Saved.NoSweepParam = 1;
  FlagSet(RPUdata.ShowThreshold, 0);
  FlagSet(Busy, 0);
  ReceiverMode = 0;
  orv::SetHelperRecord(&RPUdata);

  ProgDir = orv::ProgramFolder();
  IniPath = ProgDir + "orvant.ini";
  RPUdata.ProgDir = ProgDir.c_str();
  RPUdata.IniPath = IniPath.c_str();
  std::error_code ec;
  std::filesystem::create_directory(ProgDir + "WND", ec);

  AntE.clear(), AntH.clear(), AmpE.clear(), AmpH.clear(), FdrE.clear(), FdrH.clear();
  // On a first start Saved keeps its struct defaults, and kDefaultIni writes the same link values,
  // such as Device 7 and COMbit 19200.
  if (std::filesystem::exists(IniPath, ec)) {
    orv::TIniFile ini(IniPath);
    Saved.COM = ini.ReadBool("IEEE488", "COM", Saved.COM);
    Saved.COMport = ini.ReadInteger("IEEE488", "COMport", Saved.COMport);
    Saved.COMbit = ini.ReadInteger("IEEE488", "COMbit", Saved.COMbit);
    Saved.Type = ini.ReadInteger("IEEE488", "Type", Saved.Type);
    Saved.Board = ini.ReadInteger("IEEE488", "Board", Saved.Board);
    Saved.Device = ini.ReadInteger("IEEE488", "Device", Saved.Device);
    Saved.Driver = ini.ReadString("IEEE488", "Use", Saved.Driver);
    AntE = ini.ReadString("AFU", "AntE", "");
    AntH = ini.ReadString("AFU", "AntH", "");
    AmpE = ini.ReadString("AFU", "AmpE", "");
    AmpH = ini.ReadString("AFU", "AmpH", "");
    FdrE = ini.ReadString("AFU", "FdrE", "");
    FdrH = ini.ReadString("AFU", "FdrH", "");
  } else if (!orv::AtomicWriteFile(IniPath, kDefaultIni)) {
    orv::dlg::MessageBox("Не удалось записать файл \"" + IniPath + "\"", "ОШИБКА",
                         orv::dlg::MB_ICONERROR);
  }
  // Without a settings file the names are empty texts, never null.
  PointAfuNames(RPUdata);
  // For a serial link these two fields carry baud rate and port instead: with the defaults, 19200
  // and 1 replace board 0 and device 7.
  if (Saved.COM) {
    Saved.Board = Saved.COMbit;
    Saved.Device = Saved.COMport;
  }

  std::string error;
  Simulator.LoadTable(ProgDir + "demo.tab", ProgDir, error);
  if (!error.empty()) orv::dlg::MessageBox(error, "ОШИБКА", orv::dlg::MB_ICONERROR);
}

void TfmRPU::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfmRPU::FormShow() { Timer1->start(); }

int TfmRPU::LinkStep() {
  GetCmd = &SimGetCmd;
  GetTrace = &SimTraceHold;
  update();
  ResetSentCache();
  return orv::dlg::mrOk;
}

void TfmRPU::Timer1Timer() {
  Timer1->stop();
  done(LinkStep());
}

// The flag makes a second call do nothing, as when the destructor follows an explicit call.
void TfmRPU::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // The sweep works on this window's buffers: it ends before they go.
  if (AcquisitionRunning()) FlagSet(RPUdata.StopAcq, 1);
  JoinAcquisition(5000);
  // Emptied before FreeTraceBuffers, which ends in ResetSentCache and would otherwise call
  // ForgetSentValues on a panorama that may be gone.
  PanoramaHooks = TPanoramaHooks{};
  FreeTraceBuffers();
  Simulator.ZeroSpan.clear();
  if (RpuLink == this) RpuLink = nullptr;
}

std::string TfmRPU::ModalCaption() const { return "Связь с анализатором"; }

int TfmRPU::ExecModal() { return exec(); }

// A negative answer runs the link step just as mrOk does; 2, for example, is returned at once and
// binds nothing.
int TfmRPU::RunScripted(int answer) {
  // A scripted answer other than OK stands for a link window closed before it bound.
  if (answer >= 0 && answer != orv::dlg::mrOk) return answer;
  return LinkStep();
}

bool TfmRPU::SetParam(int32_t, const std::string&) { return true; }

bool TfmRPU::SetParamF(int32_t code, double value) {
  char buf[64];
  // Three decimals whatever the locale: 1.5 becomes "1.500". A number too long for the buffer
  // gives an empty text, not a cut one.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
  std::string text(buf, r.ec == std::errc() ? r.ptr : buf);
  std::replace(text.begin(), text.end(), ',', '.');
  return SetParam(code, text);
}

// Spends the time a command would take: delays of 20 and 30 wait 50 ms. The sum is 64-bit so that
// it cannot overflow, and PauseFlag is cleared only after the wait.
bool TfmRPU::SendCmd(const std::string&) {
  const int64_t wait = int64_t(CmdDelay) + RPUdata.ProgDelay;
  if (wait > 0) orv::Sleep(uint32_t(std::min<int64_t>(wait, UINT32_MAX)));
  FlagSet(PauseFlag, false);
  return true;
}

void TfmRPU::ResetSentCache() {
  LastFreq = -1;
  LastSpan = -1;
  if (PanoramaHooks.ForgetSentValues) PanoramaHooks.ForgetSentValues();
}

void TfmRPU::FreeTraceBuffers() {
  ClearTraceBuffers();
  FreeValueList(RPUdata.RbwList);
  FreeValueList(RPUdata.VbwList);
  FreeValueList(RPUdata.AttList);
  FreeValueList(RPUdata.RefList);
  ResetSentCache();
}

// Nothing is sent unless the driver answers question 27 and the analyzer's name contains "ESPI".
// The result 0 covers both that refusal and a completed switch-off.
int TfmRPU::SetESPIMode(bool on) {
  if (!GetCmd) return 0;
  char o1[256] = "", o2[256] = "";
  GetCmd(27, o1, o2);
  if (!o1[0]) return 0;
  const char* name = RPUdata.AnalyzerName ? RPUdata.AnalyzerName : "";
  if (!std::strstr(name, "ESPI")) return 0;
  if (on) {
    SetParam(27, "");
    // Marks the centre as unknown, so that an unchanged frequency does not count as already sent
    // in the new mode.
    LastFreq = -1;
    const int64_t freq = RPUdata.Settings.Freq;
    const int64_t span = RPUdata.Settings.Span;
    if (PanoramaHooks.SetFreqSpan) PanoramaHooks.SetFreqSpan(freq, span);
    SetParam(41, orv::IntToStr(RPUdata.Settings.Freq));
    // Emptied before asking again, so that a driver that writes nothing leaves no earlier answer
    // to be sent.
    o1[0] = o2[0] = 0;
    GetCmd(27, o1, o2);
    SendCmd(o2);
    if (PanoramaHooks.ReapplyRbw) PanoramaHooks.ReapplyRbw();
    // Tested after ReapplyRbw, which may change it. An RBW of 10000 selects parameter 32; exactly
    // 100000 already selects 33.
    if (RPUdata.Settings.RBW < 100000)
      SetParam(32, "");
    else
      SetParam(33, "");
    SendCmd(":INP:GAIN:STAT ON;");
    SendCmd(":INP:ATT:AUTO OFF;");
    if (PanoramaHooks.SetEnabled) PanoramaHooks.SetEnabled(false);
    return 1;
  }
  // Leaving the mode joins both halves of answer 28 into one command, and the panorama is enabled
  // last.
  SendCmd(":INP:GAIN:STAT OFF;");
  o1[0] = o2[0] = 0;
  GetCmd(28, o1, o2);
  SendCmd(std::string(o1) + o2);
  if (PanoramaHooks.SetEnabled) PanoramaHooks.SetEnabled(true);
  return 0;
}
