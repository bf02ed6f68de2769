#include "fft.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

namespace snx {

namespace {

constexpr double kPi = std::numbers::pi;

// The twiddle w = e^(sign*j*theta*i) for i = 0, 1, 2, ... with theta = pi / half:
// a recurrence, recomputed from sin every 16th step to keep the error bounded.
class Twiddle {
 public:
  Twiddle(double half, int sign) : half_(half), sign_(sign) {
    const double s = std::sin(kPi / (2.0 * half));
    wpr_ = -2.0 * s * s;
    wpi_ = sign * std::sin(kPi / half);
  }
  // Starts at index `i` (1 for the real-transform unpacking).
  void Seek(uint32_t i) {
    i_ = i;
    if (i == 0) {
      wr_ = 1.0;
      wi_ = 0.0;
    } else if (i == 1) {
      wr_ = 1.0 + wpr_;
      wi_ = wpi_;
    } else {
      Fresh();
    }
  }
  double re() const { return wr_; }
  double im() const { return wi_; }
  void Next() {
    ++i_;
    if (i_ % 16 != 0) {
      const double t = wr_;
      wr_ += wr_ * wpr_ - wi_ * wpi_;
      wi_ += t * wpi_ + wi_ * wpr_;
    } else {
      Fresh();
    }
  }

 private:
  void Fresh() {
    const double theta = double(i_) * kPi / half_;
    const double s = std::sin(theta / 2.0);
    wr_ = 1.0 - 2.0 * s * s;
    wi_ = sign_ * std::sin(theta);
  }
  double half_;
  int sign_;
  double wpr_, wpi_;
  double wr_ = 1.0, wi_ = 0.0;
  uint32_t i_ = 0;
};

}  // namespace

void BitReverse(double* x, uint32_t count) {
  if (count < 3) return;
  uint32_t j = 0;
  for (uint32_t i = 1; i < count; ++i) {
    uint32_t mask = count;
    do {
      mask >>= 1;
      j ^= mask;
    } while (!(j & mask) && mask > 1);
    if (i < j) {
      std::swap(x[2 * i], x[2 * j]);
      std::swap(x[2 * i + 1], x[2 * j + 1]);
    }
  }
}

void ComplexFftIter(double* x, uint32_t count, int sign) {
  for (uint32_t h = 1; h < count; h *= 2) {
    Twiddle w(h, sign);
    w.Seek(0);
    const uint32_t step = 2 * h;
    for (uint32_t i = 0; i < h; ++i) {
      const double wr = w.re(), wi = w.im();
      for (uint32_t p = i; p < count; p += step) {
        double* a = x + 2 * p;
        double* b = x + 2 * (p + h);
        const double tr = wr * b[0] - wi * b[1];
        const double ti = wr * b[1] + wi * b[0];
        b[0] = a[0] - tr;
        b[1] = a[1] - ti;
        a[0] += tr;
        a[1] += ti;
      }
      w.Next();
    }
  }
}

void ComplexFft(double* x, uint32_t count, int sign) {
  if (count <= kMaxIterativeFft) {
    ComplexFftIter(x, count, sign);
    return;
  }
  // Each half of a bit-reversed array is the bit-reversed input of that half's
  // transform (the even and the odd samples).
  const uint32_t h = count / 2;
  ComplexFft(x, h, sign);
  ComplexFft(x + 2 * size_t(h), h, sign);
  Twiddle w(h, sign);
  w.Seek(0);
  for (uint32_t i = 0; i < h; ++i) {
    double* a = x + 2 * size_t(i);
    double* b = x + 2 * (size_t(h) + i);
    const double tr = w.re() * b[0] - w.im() * b[1];
    const double ti = w.re() * b[1] + w.im() * b[0];
    b[0] = a[0] - tr;
    b[1] = a[1] - ti;
    a[0] += tr;
    a[1] += ti;
    w.Next();
  }
}

void RealFft(double* x, uint32_t n, int sign) {
  if (n < 2) return;
  const uint32_t c = n / 2;
  if (sign > 0) {
    BitReverse(x, c);
    ComplexFft(x, c, +1);
  }
  const int s = sign > 0 ? 1 : -1;
  // Unpacking: the transform of the even and odd samples gives the real transform.
  Twiddle w(c, s);  // step pi / (n/2) = 2 pi / n
  w.Seek(1);
  for (uint32_t i = 1; i < n / 4; ++i) {
    double* a = x + 2 * size_t(i);
    double* b = x + 2 * size_t(c - i);
    const double sr = a[0] + b[0], dr = a[0] - b[0];
    const double si = a[1] - b[1], di = a[1] + b[1];
    const double wr = w.re(), wi = w.im();
    const double u = -s * (dr * wi + di * wr);
    const double v = s * (dr * wr - wi * di);
    a[0] = (sr - u) / 2;
    a[1] = (si - v) / 2;
    b[0] = (sr + u) / 2;
    b[1] = -(si + v) / 2;
    w.Next();
  }
  const double r0 = x[0], i0 = x[1];
  x[0] = r0 + i0;  // DC
  x[1] = r0 - i0;  // Nyquist
  if (sign < 0) {
    x[0] /= 2;
    x[1] /= 2;
    BitReverse(x, c);
    ComplexFft(x, c, -1);
  }
}

bool LevelSpectrum(const double* in, uint32_t n, double* out) {
  if (!in || !out || n == 0 || n > kMaxLevelPoints || (n & (n - 1)) != 0) return false;
  std::vector<double> buf(2 * size_t(n), 0.0);
  std::memcpy(buf.data(), in, sizeof(double) * n);
  RealFft(buf.data(), 2 * n, +1);
  // Bin 0 is the (real) DC value: its level is its magnitude, whatever its sign.
  const double dc = std::fabs(buf[0]);
  out[0] = dc < 1.0 ? 0.0 : 20.0 * std::log10(dc);
  for (uint32_t k = 1; k < n; ++k) {
    const double re = buf[2 * size_t(k)], im = buf[2 * size_t(k) + 1];
    const double p = re * re + im * im;  // level squared
    out[k] = p < 1.0 ? 0.0 : 10.0 * std::log10(p);
  }
  return true;
}

}  // namespace snx
