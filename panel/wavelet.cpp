#include "wavelet.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "simd_clones.h"

namespace {

// Daubechies scaling filters, largest taps first (order 2 starts 0.4829...).
// Published values, normalised to sum sqrt(2).
// order 1
constexpr double kDb1[2] = {
    0.707106781186547524401,
    0.707106781186547524401};

// order 2
constexpr double kDb2[4] = {
    0.482962913144534143375,
    0.836516303737807905575,
    0.224143868042013381026,
    -0.129409522551260381174};

// order 3
constexpr double kDb3[6] = {
    0.332670552950082615999,
    0.806891509311092576494,
    0.459877502118491570095,
    -0.135011020010254588696,
    -0.0854412738820266616928,
    0.0352262918857095366027};

// order 4
constexpr double kDb4[8] = {
    0.230377813308896500863,
    0.714846570552915647090,
    0.630880767929858907882,
    -0.0279837694168598542114,
    -0.187034811719093084080,
    0.0308413818355607636272,
    0.0328830116668851997354,
    -0.0105974017850690321049};

// order 5
constexpr double kDb5[10] = {
    0.160102397974192914481,
    0.603829269797189670540,
    0.724308528437772927728,
    0.138428145901320731505,
    -0.242294887066382031863,
    -0.0322448695846383746485,
    0.0775714938400457135231,
    -0.00624149021279827427419,
    -0.0125807519990819994685,
    0.00333572528547377127800};

// order 6
constexpr double kDb6[12] = {
    0.111540743350109463621,
    0.494623890398453085677,
    0.751133908021095350679,
    0.315250351709197629086,
    -0.226264693965439820076,
    -0.129766867567261935562,
    0.0975016055873230491023,
    0.0275228655303057286255,
    -0.0315820393174860295651,
    0.000553842201161496139252,
    0.00477725751094551063964,
    -0.00107730108530847956485};

// order 7
constexpr double kDb7[14] = {
    0.0778520540850091790200,
    0.396539319481917306539,
    0.729132090846235119917,
    0.469782287405193122472,
    -0.143906003928564975405,
    -0.224036184993874982638,
    0.0713092192668302647509,
    0.0806126091510830719129,
    -0.0380299369350144135796,
    -0.0165745416306668806541,
    0.0125509985560998406130,
    0.000429577972921366521132,
    -0.00180164070404749091527,
    0.000353713799974520248446};

// order 8
constexpr double kDb8[16] = {
    0.0544158422431040099550,
    0.312871590914299970659,
    0.675630736297289806808,
    0.585354683654206712771,
    -0.0158291052563493056674,
    -0.284015542961546926516,
    0.000472484573913282770361,
    0.128747426620478458857,
    -0.0173693010018075461696,
    -0.0440882539307947515068,
    0.0139810279173982816487,
    0.00874609404740577671638,
    -0.00487035299345157431042,
    -0.000391740373376947046298,
    0.000675449406450569366370,
    -0.000117476784124769533731};

// order 9
constexpr double kDb9[18] = {
    0.0380779473638783465887,
    0.243834674612590353732,
    0.604823123690111111903,
    0.657288078051300538078,
    0.133197385825007576191,
    -0.293273783279174908806,
    -0.0968407832229764605135,
    0.148540749338106380135,
    0.0307256814793333792123,
    -0.0676328290613299736756,
    0.000250947114831451957587,
    0.0223616621236790972054,
    -0.00472320475775139727793,
    -0.00428150368246342983450,
    0.00184764688305622647662,
    0.000230385763523195967205,
    -0.000251963188942710136975,
    0.0000393473203162715994807};

// order 10
constexpr double kDb10[20] = {
    0.0266700579005555535866,
    0.188176800077691489021,
    0.527201188931725586482,
    0.688459039453603565742,
    0.281172343660577460749,
    -0.249846424327315379416,
    -0.195946274377377043504,
    0.127369340335793260083,
    0.0930573646035723511604,
    -0.0713941471663970871453,
    -0.0294575368218758128583,
    0.0332126740593410017398,
    0.00360655356695616965542,
    -0.0107331754833305750443,
    0.00139535174705290116579,
    0.00199240529518505611716,
    -0.000685856694959711626561,
    -0.000116466855129285450951,
    0.0000935886703200695913341,
    -0.0000132642028945212448124};


const double* const kTaps[kMaxWaveletOrder] = {kDb1, kDb2, kDb3, kDb4, kDb5,
                                               kDb6, kDb7, kDb8, kDb9, kDb10};

const std::vector<std::vector<double>>& Filters() {
  static const std::vector<std::vector<double>> filters = [] {
    std::vector<std::vector<double>> f(kMaxWaveletOrder);
    for (int k = 1; k <= kMaxWaveletOrder; ++k) f[size_t(k - 1)].assign(kTaps[k - 1], kTaps[k - 1] + 2 * k);
    return f;
  }();
  return filters;
}

void CheckOrder(int order) {
  if (order < kMinWaveletOrder || order > kMaxWaveletOrder)
    throw EWavelet("Недопустимый порядок вейвлета");
}

// One analysis step: x -> (approximation, detail), each ceil(n/2) long.
void DecomposeLevel(const std::vector<double>& x, const std::vector<double>& h,
                    std::vector<double>& approx, std::vector<double>& detail) {
  const size_t n = x.size();
  const size_t m = h.size();
  const size_t a = n + (n & 1);
  if (a < m) throw EWavelet("Длина сигнала не может быть меньше длины фильтра");
  // Periodic extension of the (even-length) signal by m - 2 samples.
  std::vector<double> e;
  e.reserve(a + m - 2);
  e.insert(e.end(), x.begin(), x.end());
  if (n & 1) e.push_back((x[n - 1] + x[0]) / 2);
  for (size_t t = 0; t + 2 < m; ++t) e.push_back(x[t]);
  const size_t half = a / 2;
  approx.assign(half, 0.0);
  detail.assign(half, 0.0);
  for (size_t i = 0; i < half; ++i) {
    double s = 0, d = 0;
    for (size_t p = 0; p < m / 2; ++p) {
      const size_t j = 2 * (p + i);
      s += e[j] * h[2 * p] + e[j + 1] * h[2 * p + 1];
      d += e[j] * h[m - 1 - 2 * p] - e[j + 1] * h[m - 2 - 2 * p];
    }
    approx[i] = s;
    detail[i] = d;
  }
}

// One synthesis step: 2b samples from an approximation and a detail array.
std::vector<double> ReconstructLevel(const std::vector<double>& x, const std::vector<double>& y,
                                     const std::vector<double>& h) {
  const size_t m = h.size();
  const size_t c = m / 2 - 1;
  const size_t b = std::max(x.size(), y.size());
  std::vector<double> out(2 * b, 0.0);
  if (b == 0) return out;
  // Zero-padded to b, extended periodically at the front by c samples.
  std::vector<double> ex(b + c, 0.0), ey(b + c, 0.0);
  for (size_t t = 0; t < b + c; ++t) {
    const size_t k = (t + b * (c / b + 1) - c) % b;
    ex[t] = k < x.size() ? x[k] : 0.0;
    ey[t] = k < y.size() ? y[k] : 0.0;
  }
  for (size_t i = 0; i < b; ++i) {
    double even = 0, odd = 0;
    for (size_t j = 0; j <= c; ++j) {
      even += ex[i + j] * h[m - 2 - 2 * j] + ey[i + j] * h[2 * j + 1];
      odd += ex[i + j] * h[m - 1 - 2 * j] - ey[i + j] * h[2 * j];
    }
    out[2 * i] = even;
    out[2 * i + 1] = odd;
  }
  return out;
}

}  // namespace

const std::vector<double>& WaveletFilter(int order) {
  CheckOrder(order);
  return Filters()[size_t(order - 1)];
}

TDecomposition Decompose(const std::vector<double>& signal, int order, int levels) {
  CheckOrder(order);
  const std::vector<double>& h = Filters()[size_t(order - 1)];
  TDecomposition d;
  d.Order = order;
  d.Length = int32_t(signal.size());
  d.Approx = signal;
  std::vector<double> approx, detail;
  for (int l = 0; l < levels; ++l) {
    DecomposeLevel(d.Approx, h, approx, detail);
    d.Approx.swap(approx);
    d.Details.push_back(std::move(detail));
    detail = {};
  }
  return d;
}

std::vector<double> Reconstruct(const TDecomposition& d) {
  CheckOrder(d.Order);
  const std::vector<double>& h = Filters()[size_t(d.Order - 1)];
  // Input length of every level: each level halves, rounding up.
  const size_t levels = d.Details.size();
  std::vector<size_t> inLen(levels);
  size_t n = d.Length > 0 ? size_t(d.Length) : 0;
  for (size_t l = 0; l < levels; ++l) {
    inLen[l] = n;
    n = (n + 1) / 2;
  }
  std::vector<double> x = d.Approx;
  for (size_t l = levels; l-- > 0;) {
    x = ReconstructLevel(x, d.Details[l], h);
    if ((inLen[l] & 1) && !x.empty()) x.pop_back();
  }
  if (x.size() != size_t(std::max(d.Length, 0)))
    throw EWavelet("Длина восстановленного сигнала не соответствует исходному");
  return x;
}

std::vector<double> Denoise(TDecomposition& d) {
  for (auto& level : d.Details) std::fill(level.begin(), level.end(), 0.0);
  return Reconstruct(d);
}

namespace {

typedef double V4 __attribute__((vector_size(32)));
constexpr size_t kLanes = 4;

inline void Load(V4& v, const double* p) { std::memcpy(&v, p, sizeof v); }
inline void Splat(V4& v, double x) { v = V4{x, x, x, x}; }

// One analysis step, approximation only: approx[i] = sum over p < q of
// (even[p + i] h[2p] + odd[p + i] h[2p + 1]), the sum taken in order of p; even and odd
// are the even and odd samples of the extended signal.
ORV_SIMD_CLONES void Analyse(const double* even, const double* odd, const double* h,
                             size_t q, double* approx, size_t count) {
  size_t i = 0;
  for (; i + 2 * kLanes <= count; i += 2 * kLanes) {
    V4 s0, s1;
    Splat(s0, 0);
    Splat(s1, 0);
    for (size_t p = 0; p < q; ++p) {
      V4 h0, h1, e0, e1, o0, o1;
      Splat(h0, h[2 * p]);
      Splat(h1, h[2 * p + 1]);
      Load(e0, even + p + i);
      Load(e1, even + p + i + kLanes);
      Load(o0, odd + p + i);
      Load(o1, odd + p + i + kLanes);
      s0 += e0 * h0 + o0 * h1;
      s1 += e1 * h0 + o1 * h1;
    }
    std::memcpy(approx + i, &s0, sizeof s0);
    std::memcpy(approx + i + kLanes, &s1, sizeof s1);
  }
  for (; i < count; ++i) {
    double s = 0;
    for (size_t p = 0; p < q; ++p) s += even[p + i] * h[2 * p] + odd[p + i] * h[2 * p + 1];
    approx[i] = s;
  }
}

// One synthesis step from an approximation alone (the details all 0): from the
// approximation x, extended at its front, out[2i] = sum over j <= c of x[i + j] h[m-2-2j]
// and out[2i+1] = sum of x[i + j] h[m-1-2j]. The detail terms left out are products
// with 0: a sum that starts at +0 never becomes -0, so adding them changes no bit.
ORV_SIMD_CLONES void Synthesise(const double* x, const double* h, size_t m, double* out,
                                size_t count) {
  const size_t c = m / 2 - 1;
  size_t i = 0;
  for (; i + 2 * kLanes <= count; i += 2 * kLanes) {
    V4 e0, e1, o0, o1;
    Splat(e0, 0);
    Splat(e1, 0);
    Splat(o0, 0);
    Splat(o1, 0);
    for (size_t j = 0; j <= c; ++j) {
      V4 he, ho, x0, x1;
      Splat(he, h[m - 2 - 2 * j]);
      Splat(ho, h[m - 1 - 2 * j]);
      Load(x0, x + i + j);
      Load(x1, x + i + j + kLanes);
      e0 += x0 * he;
      e1 += x1 * he;
      o0 += x0 * ho;
      o1 += x1 * ho;
    }
    for (size_t k = 0; k < kLanes; ++k) {
      out[2 * (i + k)] = e0[k];
      out[2 * (i + k) + 1] = o0[k];
      out[2 * (i + k + kLanes)] = e1[k];
      out[2 * (i + k + kLanes) + 1] = o1[k];
    }
  }
  for (; i < count; ++i) {
    double even = 0, odd = 0;
    for (size_t j = 0; j <= c; ++j) {
      even += x[i + j] * h[m - 2 - 2 * j];
      odd += x[i + j] * h[m - 1 - 2 * j];
    }
    out[2 * i] = even;
    out[2 * i + 1] = odd;
  }
}

// Work arrays of one thread, kept from call to call.
struct DenoiseWork {
  std::vector<double> even, odd, a, b, ext;
  std::vector<size_t> len;
};

}  // namespace

void Denoise(const double* signal, size_t n, int order, int levels, double* out) {
  CheckOrder(order);
  const std::vector<double>& h = Filters()[size_t(order - 1)];
  const size_t m = h.size(), q = m / 2, c = q - 1;
  thread_local DenoiseWork w;
  const size_t lv = size_t(std::max(levels, 0));
  w.len.assign(lv + 1, n);
  w.a.assign(signal, signal + n);
  // Analysis: the approximation of each level from the one before; the details are not
  // needed, they would all be set to 0.
  for (size_t l = 0; l < lv; ++l) {
    const size_t nl = w.len[l];
    const size_t a = nl + (nl & 1);
    if (a < m) throw EWavelet("Длина сигнала не может быть меньше длины фильтра");
    // The periodic extension of the signal (Decompose), split into even and odd samples.
    const size_t half = a / 2, pairs = half + q - 1;
    w.ext.resize(2 * pairs);
    std::copy(w.a.begin(), w.a.begin() + long(nl), w.ext.begin());
    if (nl & 1) w.ext[nl] = (w.a[nl - 1] + w.a[0]) / 2;
    std::copy(w.a.begin(), w.a.begin() + long(m - 2), w.ext.begin() + long(a));
    w.even.resize(pairs);
    w.odd.resize(pairs);
    for (size_t k = 0; k < pairs; ++k) {
      w.even[k] = w.ext[2 * k];
      w.odd[k] = w.ext[2 * k + 1];
    }
    w.b.resize(half);
    Analyse(w.even.data(), w.odd.data(), h.data(), q, w.b.data(), half);
    w.a.swap(w.b);
    w.len[l + 1] = half;
  }
  // Synthesis from the coarsest approximation, each level extended periodically at its
  // front by c samples (Reconstruct); a level whose input was odd drops its last sample.
  for (size_t l = lv; l-- > 0;) {
    const size_t b = w.len[l + 1];
    w.ext.resize(b + c);
    for (size_t t = 0; t < c; ++t) w.ext[t] = w.a[(t + b * (c / b + 1) - c) % b];
    std::copy(w.a.begin(), w.a.begin() + long(b), w.ext.begin() + long(c));
    w.b.resize(2 * b);
    Synthesise(w.ext.data(), h.data(), m, w.b.data(), b);
    w.b.resize(w.len[l]);
    w.a.swap(w.b);
  }
  std::copy(w.a.begin(), w.a.begin() + long(n), out);
}

std::vector<double> Denoise(const std::vector<double>& signal, int order, int levels) {
  std::vector<double> out(signal.size());
  Denoise(signal.data(), signal.size(), order, levels, out.data());
  return out;
}
