// The simulated DSP module and noise meter, and the reader of their parameters.
#include "dsp_sim.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "clock.h"
#include "dialogs.h"
#include "helpers.h"
#include "inifile.h"
#include "text.h"
#include "wave_lib.h"

namespace dsp {
namespace {

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // A carriage return is dropped at the back only, which is where CRLF text leaves it once
  // DspSection has split at '\n'.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The [DSP] key=value pairs of the text, first occurrence of each key, in file order.
std::vector<std::pair<std::string, std::string>> DspSection(std::string_view bytes) {
  std::vector<std::pair<std::string, std::string>> kv;
  bool inSection = false;
  size_t pos = 0;
  // The test is <= so that a last line without a line break is still read; end then equals the
  // size and pos steps past it, ending the loop.
  while (pos <= bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = TrimView(bytes.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // A header without "]" also switches the section off, so the keys under it are ignored. A
      // second [DSP] header switches it on again and adds to the same list.
      inSection = close != std::string_view::npos &&
                  orv::SameText1251(TrimView(line.substr(1, close - 1)), "DSP");
      continue;
    }
    if (!inSection) continue;
    // The first "=" splits the line; later ones stay in the value.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(TrimView(line.substr(0, eq)));
    std::string value(TrimView(line.substr(eq + 1)));
    bool seen = false;
    for (const auto& p : kv) seen = seen || orv::SameText1251(p.first, key);
    if (!seen) kv.emplace_back(std::move(key), std::move(value));
  }
  return kv;
}

// The random numbers of the simulation, from the block's own generator: the same
// distributions as the toolkit's uniform and triangular numbers.
double Uniform(orv::Rng& rng) {
  // r % 100000 runs from 0 to 99999, so the result lies in -1 to 0.99998; 75000 gives 0.5.
  const uint32_t r = uint32_t(rng.Next() >> 33);
  return double(r % 100000) * 2e-5 - 1.0;
}

double Triangular(orv::Rng& rng) {
  const float u = float(Uniform(rng));
  // Inverts the cumulative distribution of a triangle on -1..1 that peaks at 0. For u = 0.75, y is
  // 1 - sqrt(0.25) = 0.5 and the function returns 1.0; u = -1 gives -2, the lowest result.
  const float y = u > 0 ? 1.0f - std::sqrt(1.0f - u) : std::sqrt(u + 1.0f) - 1.0f;
  return 2.0 * double(y);
}

int16_t Saturate16(double v) {
  // NaN would pass through std::clamp, and converting it to an integer is undefined. The clamp
  // stands before the cast for the same reason: 40000.0 becomes 32767.
  if (!(v == v)) return 0;
  const double r = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
  return int16_t(std::clamp(r, -32768.0, 32767.0));
}

}  // namespace

bool ParseDemoDsp(std::string_view bytes, DemoDsp& out, std::string& error) {
  DemoDsp p;
  error.clear();
  // Keeps the first bad key and goes on, so the good values after it are still taken.
  auto bad = [&](const std::string& key) {
    if (error.empty()) error = "Файл " + std::string(kDemoDspFile) + ": неверное значение " + key;
  };
  for (const auto& [key, value] : DspSection(bytes)) {
    int32_t* whole = nullptr;
    double* frac = nullptr;
    // AM is stored in percent: "7" becomes 0.07. The 1e6 limit below applies to the number before
    // scaling.
    double scale = 1;
    if (orv::SameText1251(key, "F1")) whole = &p.F1;
    else if (orv::SameText1251(key, "Amp")) whole = &p.Amp;
    else if (orv::SameText1251(key, "Nstab")) whole = &p.Nstab;
    else if (orv::SameText1251(key, "Nmod")) whole = &p.Nmod;
    else if (orv::SameText1251(key, "AM")) { frac = &p.AM; scale = 0.01; }
    else if (orv::SameText1251(key, "FM")) frac = &p.FM;
    else continue;
    if (whole) {
      int64_t v = 0;
      if (orv::TryStrToInt64(value, v) && v >= INT32_MIN && v <= INT32_MAX)
        *whole = int32_t(v);
      else
        bad(key);
    } else {
      // NAN as the default sets text that isn't a number apart from a real 0; isfinite then
      // refuses it.
      const double v = orv::StrToFloatDef(value, NAN);
      if (std::isfinite(v) && std::fabs(v) <= 1e6)
        *frac = v * scale;
      else
        bad(key);
    }
  }
  out = p;
  return error.empty();
}

bool LoadDemoDsp(const std::string& path, DemoDsp& out) {
  std::string bytes;
  std::string error;
  // The defaults go in first, so out is usable even when the file can't be read.
  out = DemoDsp{};
  if (!orv::ReadWholeFile(path, bytes, kDemoDspMaxBytes)) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return true;
    error = "Файл " + path + " не читается или больше " +
            orv::IntToStr(int64_t(kDemoDspMaxBytes)) + " байт.";
  } else if (ParseDemoDsp(bytes, out, error)) {
    return true;
  }
  orv::dlg::MessageBox(error, "ОШИБКА", orv::dlg::MB_OK | orv::dlg::MB_ICONERROR);
  return false;
}

uint32_t PackSample(double i, double q) {
  return (uint32_t(uint16_t(Saturate16(i))) << 16) | uint32_t(uint16_t(Saturate16(q)));
}

void DspSimulateBlock(const DemoDsp& p, int32_t fm, int32_t fo, int32_t fs, int32_t n,
                      uint32_t* words, orv::Rng& rng) {
  if (fs <= 0 || n <= 0 || !words) return;
  constexpr double kTwoPi = 2 * M_PI;
  double phi = double((rng.Next() >> 33) % 314) * 0.01;
  double omega = kTwoPi * fo;
  const double k = double(p.Nstab) / fs;
  // omega is in radians per second. With Nstab 1000 and fs 10000, k is 0.1, and as Triangular
  // stays within 2 either way, one sample moves the frequency by at most 0.2 Hz. The steps add up,
  // and nothing pulls omega back to fo.
  const double walk = kTwoPi * k;
  for (int32_t i = 0; i < n; ++i) {
    omega += Triangular(rng) * walk;
    phi += omega / fs;
    // Taking off whole turns leaves sine and cosine unchanged and keeps the phase small enough for
    // fine steps to register.
    if (phi > 1e4 || phi < -1e4) phi = std::remainder(phi, kTwoPi);
    const double tau = double(i) / fs;
    // The tone's phase comes from the sample index, not from a running sum, so rounding errors
    // don't build up; each block starts it at zero.
    const double s = std::sin(kTwoPi * std::remainder(double(fm) * tau, 1.0));
    const double a = s * p.AM + 1;
    const double pm = s * p.FM;
    // The radius may be negative, which merely turns the point by half a circle. Its size is at
    // most twice Nmod.
    const double radius = Triangular(rng) * p.Nmod;
    const double angle = Uniform(rng) * M_PI;
    const double x = std::cos(angle) * radius, y = std::sin(angle) * radius;
    words[i] = PackSample(std::cos(phi + pm) * a * p.Amp + x, std::sin(phi + pm) * a * p.Amp + y);
  }
}

// ---- The simulated entry points ----

SimDspDriver::SimDspDriver() = default;

void SimDspDriver::SetDemo(const DemoDsp& p) {
  std::lock_guard lk(mu_);
  demo_ = p;
}

DemoDsp SimDspDriver::Demo() const {
  std::lock_guard lk(mu_);
  return demo_;
}

int32_t SimDspDriver::DspModuleOpen(const std::string&, DspContext& ctx) {
  ctx.bandTable = kSimBandTable;
  closed_ = false;
  return 0;
}

int32_t SimDspDriver::DspModuleSetup(const DspContext& ctx) {
  int32_t rate = 0;
  if (ctx.bandTable && ctx.bandIndex >= 0) {
    // Walks up to the index so that the terminating 0 is found before reading past the table.
    // Index 2 gives 100 kHz and a rate of 100000; index 4 or more gives rate 0, and
    // DspModuleAcquire then returns 0.
    int32_t i = 0;
    while (i < ctx.bandIndex && ctx.bandTable[i] != 0) ++i;
    if (i == ctx.bandIndex) rate = int32_t(std::min<uint32_t>(ctx.bandTable[i], kMaxBandKHz)) * 1000;
  }
  rate_ = rate;
  count_ = rate > 0 ? std::max(ctx.sampleCount, 0) : 0;
  return 0;
}

int32_t SimDspDriver::DspModuleAcquire(uint32_t* buffer, int32_t capacity) {
  const uint64_t start = orv::TickCount();
  // Copies keep rate and count steady for the whole call, even if DspModuleSetup runs meanwhile.
  const int32_t fs = rate_, n = count_;
  if (fs <= 0 || n <= 0 || !buffer || capacity < n || closed_) return 0;
  orv::Rng rng;
  DspSimulateBlock(Demo(), tone_, offset_, fs, n, buffer, rng);
  // The block's real duration, from the start of the call.
  const uint64_t duration = uint64_t(n) * 1000 / uint64_t(fs);
  while (!closed_) {
    const uint64_t elapsed = orv::TickCount() - start;
    if (elapsed >= duration) break;
    // Short sleeps let a DspModuleClose from another thread end the wait early. The time spent
    // simulating counts towards the duration: 10000 words at 100000 Hz take 100 ms in total.
    orv::Sleep(uint32_t(std::min<uint64_t>(duration - elapsed, 10)));
  }
  return closed_ ? 0 : n;
}

void SimDspDriver::DspModuleClose() { closed_ = true; }

void SimDspDriver::NoiseMeterOpen(NoiseMeterContext&) {}

void SimDspDriver::NoiseMeterPoll(NoiseMeterContext& nm) {
  nm.status = 1;
  nm.ready = 1;
  nm.level = float(71 + 5 * wavelib::UniformRandom());
}

bool SimDspDriver::NoiseMeterStart(NoiseMeterContext& nm) {
  nm.ready = 0;
  return true;
}

bool SimDspDriver::NoiseMeterClose() { return true; }

}  // namespace dsp
