// Synthesises every sound effect and music track of the game into resources/Sound.
// Built and run by tools/gen_sounds.sh. No dependencies; all randomness comes from fixed seeds,
// so the same compiler gives the same bytes on every run.
//
// Effects: 22050 Hz mono 16-bit, faded at both ends (the moving loop excepted: it loops).
// Music: 22050 Hz mono 16-bit, rendered on a circular buffer so note tails, reverb and filter
// state wrap from the end into the start and the loop point has no seam.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Everything here shares this rate: buffer lengths, filter coefficients, oscillator steps and the
// WAV header are derived from it. Buffers carry no rate of their own, so two buffers can be mixed
// sample by sample without conversion.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Buf = std::vector<double>;

// xorshift64*: fixed seeds, no dependence on the standard library's engines.
class Rng {
 public:
  // The multiplication spreads neighbouring seeds such as 100 and 102 far apart. A state of zero
  // would stay zero under the shifts and xors in Next, and the added constant keeps seed 0 away
  // from that state.
  explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  uint64_t Next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 0x2545F4914F6CDD1Dull;
  }
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The result lies
  // in [0, 1) and 1.0 itself is not reached; Bip stretches it to [-1, 1).
  double Uni() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Bip() { return Uni() * 2.0 - 1.0; }

 private:
  uint64_t s_;
};

// Rounds to the nearest sample, so 0.06 s gives 1323 and 0.045 s gives 992 (from 992.25). The time
// must not be negative, because the result is converted to an unsigned size.
size_t Samples(double sec) { return static_cast<size_t>(std::lround(sec * kRate)); }
// Equal temperament around note 69 = 440 Hz: 12 steps up doubles the frequency, so note 57 is 220
// Hz. Fractional notes are valid.
double Midi(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// ---------------------------------------------------------------------------------------------
// Building blocks

struct Biquad {
  // The default coefficients pass the signal through unchanged. z1 and z2 are the filter's memory;
  // the coefficient setters leave them alone, so a cutoff can move in mid-sound without restarting
  // the filter and causing a click.
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

  // Limits the corner to 10..9922.5 Hz, below the 11025 Hz Nyquist limit, so sweeps that run too
  // far still give usable coefficients.
  static double Clamp(double f) { return std::clamp(f, 10.0, 0.45 * kRate); }
  // Dividing by a0 here lets Run work with an implied a0 of 1 and saves a division per sample.
  void Set(double nb0, double nb1, double nb2, double a0, double na1, double na2) {
    b0 = nb0 / a0, b1 = nb1 / a0, b2 = nb2 / a0, a1 = na1 / a0, a2 = na2 / a0;
  }
  void Lowpass(double f, double q) {
    double w = kTwoPi * Clamp(f) / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
    Set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al);
  }
  void Highpass(double f, double q) {
    double w = kTwoPi * Clamp(f) / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
    Set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al);
  }
  // Peak gain 1 at the centre.
  void Bandpass(double f, double q) {
    double w = kTwoPi * Clamp(f) / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
    Set(al, 0, -al, 1 + al, -2 * c, 1 - al);
  }
  double Run(double x) {
    // Transposed direct form II, so two stored values are enough. The order matters: y needs the
    // old z1, and the new z1 needs the old z2, so z2 must be written last.
    double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

enum class Filt { low, high, band };

// Filters in place with a cutoff that may move over time (updated every 16 samples).
void Filter(Buf& b, Filt kind, const std::function<double(double)>& cutoff, double q) {
  Biquad f;
  for (size_t i = 0; i < b.size(); ++i) {
    // The test is true at i = 0, so the coefficients are set before the first sample passes.
    // Sixteen samples are about 0.7 ms, which is fine enough for the sweeps here and avoids a sine
    // and cosine per sample. The callback receives seconds from the start of the buffer.
    if (i % 16 == 0) {
      double c = cutoff(static_cast<double>(i) / kRate);
      if (kind == Filt::low) f.Lowpass(c, q);
      if (kind == Filt::high) f.Highpass(c, q);
      if (kind == Filt::band) f.Bandpass(c, q);
    }
    b[i] = f.Run(b[i]);
  }
}
void Filter(Buf& b, Filt kind, double cutoff, double q) {
  // The lambda selects the moving-cutoff overload, so this call does not recurse into itself.
  Filter(b, kind, [cutoff](double) { return cutoff; }, q);
}

// Multiplies the buffer by an envelope given as a function of seconds from the buffer's start. It
// works in place, so several calls on one buffer multiply together.
void Shape(Buf& b, const std::function<double(double)>& gain) {
  for (size_t i = 0; i < b.size(); ++i) b[i] *= gain(static_cast<double>(i) / kRate);
}

void Drive(Buf& b, double k) {
  // Dividing by tanh(k) makes an input of 1 come out as 1. With k = 1.5 quiet samples gain about
  // 1.66 times, while even very loud ones stay below 1 / tanh(1.5), about 1.105. k must not be 0,
  // since tanh(0) would be the divisor.
  for (auto& x : b) x = std::tanh(k * x) / std::tanh(k);
}

// Adds src into dst at `at` seconds, growing dst when needed.
void MixAt(Buf& dst, const Buf& src, double at, double gain = 1.0) {
  size_t o = Samples(at);
  // Growth happens before the sum and fills with zeros, so callers can start from an empty Buf and
  // let the layers set its length. A dst that is already long enough keeps its length.
  if (dst.size() < o + src.size()) dst.resize(o + src.size(), 0.0);
  for (size_t i = 0; i < src.size(); ++i) dst[o + i] += gain * src[i];
}

Buf Noise(double sec, Rng& rng) {
  Buf b(Samples(sec));
  // Takes one random number per sample. Where layers share an Rng, the order and length of the
  // Noise calls are therefore part of the sound: adding or swapping one changes all noise drawn
  // after it.
  for (auto& x : b) x = rng.Bip();
  return b;
}

double PolyBlep(double t, double dt) {
  // Smooths the saw's jump over one sample step on either side of the wrap. Here t is the phase
  // and dt the phase step. The correction runs from -1 at t = 0 up to 0 at t = dt, and on the
  // other side from 0 at 1 - dt to +1 at t = 1. Subtracted from the saw, it turns the drop from +1
  // to -1 into a curve that passes through 0, which reduces aliasing.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

enum class Wave { sine, saw, square, tri };

// Band-limited oscillator with a free-running phase (0..1).
struct Osc {
  double ph = 0.0;
  double Step(Wave w, double f, double pw = 0.5) {
    // PolyBlep divides by dt, so it must not be zero, and its two correction windows stay apart
    // only while dt is below 0.5. The clamp keeps both conditions whatever frequency a caller
    // passes.
    double dt = std::clamp(f / kRate, 1e-7, 0.49);
    double v = 0.0;
    switch (w) {
      case Wave::sine:
        v = std::sin(kTwoPi * ph);
        break;
      case Wave::saw:
        v = 2.0 * ph - 1.0 - PolyBlep(ph, dt);
        break;
      case Wave::square: {
        // A pulse is the difference of two saws, the second one shifted by the pulse width. With
        // pw = 0.5 and ph = 0.25, p2 is 0.75 and the output is -0.5 - 0.5 = -1; at ph = 0.75 it is
        // +1. Each saw brings its own PolyBlep, so both edges are smoothed.
        double p2 = ph + (1.0 - pw);
        p2 -= std::floor(p2);
        v = (2.0 * ph - 1.0 - PolyBlep(ph, dt)) - (2.0 * p2 - 1.0 - PolyBlep(p2, dt));
        break;
      }
      case Wave::tri:
        // A triangle has corners but no jump, so it needs no PolyBlep. At phase 0 it starts from
        // -1, not from 0, and peaks at phase 0.5.
        v = 1.0 - 4.0 * std::fabs(ph - 0.5);
        break;
    }
    // The phase advances after the output is taken, so the first sample sounds at the start phase.
    // Wrapping it keeps it in the 0..1 range that PolyBlep expects and stops it losing precision
    // in long notes.
    ph += dt;
    ph -= std::floor(ph);
    return v;
  }
};

Buf Tone(double sec, Wave w, const std::function<double(double)>& freq, double startPhase = 0.0) {
  Buf b(Samples(sec));
  // Frequency is summed up as phase by the oscillator, so a sweep or vibrato bends the pitch
  // without a jump in the wave. The start phase may be any number, as just its fraction is kept:
  // 23.94 becomes 0.94.
  Osc o{startPhase - std::floor(startPhase)};
  for (size_t i = 0; i < b.size(); ++i) b[i] = o.Step(w, freq(static_cast<double>(i) / kRate));
  return b;
}
Buf Tone(double sec, Wave w, double f, double startPhase = 0.0) {
  return Tone(sec, w, [f](double) { return f; }, startPhase);
}

// Struck metal: a few inharmonic partials, each with its own decay.
Buf Modal(double sec, double base, const std::vector<double>& ratios, const std::vector<double>& taus,
          const std::vector<double>& amps) {
  // ratios, taus and amps are parallel lists. The loop runs over ratios, so the other two must
  // have at least as many entries.
  Buf b(Samples(sec), 0.0);
  for (size_t k = 0; k < ratios.size(); ++k) {
    double f = base * ratios[k];
    // A partial too close to the Nyquist limit is left out, as it would otherwise risk folding
    // back as an unrelated lower tone.
    if (f > 0.45 * kRate) continue;
    for (size_t i = 0; i < b.size(); ++i) {
      double t = static_cast<double>(i) / kRate;
      // The phase offset of k radians makes the partials start at different points of their cycles
      // instead of rising together from zero.
      b[i] += amps[k] * std::sin(kTwoPi * f * t + static_cast<double>(k)) * std::exp(-t / taus[k]);
    }
  }
  return b;
}

// Two-operator FM bell/piano: index falls from i0 to i1 with time constant itau.
Buf Fm(double sec, double f, double ratio, double i0, double i1, double itau, double ampTau) {
  Buf b(Samples(sec));
  // Carrier and modulator each keep a phase in cycles, wrapped on its own. The modulator runs at f
  // * ratio; whole-number ratios keep the overtones in tune with the note.
  double pc = 0, pm = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    // The index sets the brightness: it starts at i0 and settles towards i1, so a strike begins
    // bright and mellows while ampTau fades the level separately.
    double idx = i1 + (i0 - i1) * std::exp(-t / itau);
    b[i] = std::sin(kTwoPi * pc + idx * std::sin(kTwoPi * pm)) * std::exp(-t / ampTau);
    pc += f / kRate;
    pm += f * ratio / kRate;
    pc -= std::floor(pc);
    pm -= std::floor(pm);
  }
  return b;
}

// Uses absolute values, so negative swings count too. An empty buffer gives 0, which Normalize
// relies on.
double Peak(const Buf& b) {
  double p = 0;
  for (double x : b) p = std::max(p, std::fabs(x));
  return p;
}

void Normalize(Buf& b, double peak) {
  double p = Peak(b);
  // A silent or empty buffer is left as it is; scaling it would divide by zero.
  if (p <= 0) return;
  for (auto& x : b) x *= peak / p;
}

// Mono Schroeder/Freeverb-style room.
class Reverb {
 public:
  Reverb(double room, double damp) : room_(room), damp_(damp) {
    // These delay lengths are meant for 44100 Hz and are scaled to kRate below, so 1116 becomes
    // 558 samples, about 25 ms. Their differing lengths keep the echoes from piling up on a common
    // period.
    const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int alls[] = {556, 441, 341, 225};
    for (int c : combs) comb_.push_back(Line{Buf(static_cast<size_t>(c * kRate / 44100), 0.0), 0, 0.0});
    for (int a : alls) all_.push_back(Line{Buf(static_cast<size_t>(a * kRate / 44100), 0.0), 0, 0.0});
  }
  double Run(double x) {
    double out = 0;
    // Eight parallel feedback delays build the tail. Each delayed sample is low-passed through
    // store, so treble dies sooner as damp_ rises, and is fed back times room_. room_ must stay
    // below 1 or the tail would not fade.
    for (auto& c : comb_) {
      double y = c.buf[c.pos];
      c.store = y * (1 - damp_) + c.store * damp_;
      c.buf[c.pos] = x + c.store * room_;
      c.pos = (c.pos + 1) % c.buf.size();
      out += y;
    }
    out *= 0.125;
    // The four all-pass stages run in series and smear the echoes into a denser tail. The result
    // holds the wet signal alone; callers add the dry sound themselves.
    for (auto& a : all_) {
      double y = a.buf[a.pos];
      a.buf[a.pos] = out + y * 0.5;
      a.pos = (a.pos + 1) % a.buf.size();
      out = y - out;
    }
    return out;
  }

 private:
  struct Line {
    Buf buf;
    size_t pos;
    // The low-pass memory of a comb's feedback path. The all-pass lines leave it at 0.
    double store;
  };
  double room_, damp_;
  std::vector<Line> comb_, all_;
};

// One-shot reverb: the buffer grows by `tail` seconds.
void AddReverb(Buf& b, double wet, double tail, double room = 0.8, double damp = 0.3) {
  // The silence is added first so that the loop below keeps running the reverb after the dry sound
  // has ended. With a tail of 0 the length stays the same and the reverb is cut off at the
  // buffer's end.
  b.resize(b.size() + Samples(tail), 0.0);
  Reverb r(room, damp);
  for (auto& x : b) x += wet * r.Run(x);
}

// Runs a stateful processor over a loop twice and keeps the second pass, so its state at the
// loop's start is what the loop's end leaves behind.
template <typename Fn>
void RunCircular(Buf& b, Fn&& step) {
  // The first pass throws its results away and leaves the buffer untouched, because the second
  // pass has to read the same input. step must keep its state between calls, so callers pass a
  // lambda that refers to a filter or reverb outside it.
  for (double x : b) step(x);
  for (auto& x : b) x = step(x);
}

// ---------------------------------------------------------------------------------------------
// Output

bool WriteWav(const std::string& path, const Buf& b) {
  // The whole file is built in memory, and the helpers below split numbers by shifting, so the
  // bytes are little-endian as WAV requires, whatever the host's byte order.
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
  };
  uint32_t data = static_cast<uint32_t>(b.size() * 2);
  tag("RIFF");
  // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk and
  // 8 for the data header make 36, plus the samples.
  u32(36 + data);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  // Bytes per second; the two fields after it are bytes per sample frame and bits per sample. All
  // three follow from mono 16-bit and must change together with the sample format.
  u32(kRate * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(data);
  for (double x : b) {
    // Clamping comes first because a value beyond 1 would not fit in 16 bits and would wrap to the
    // opposite sign. Full scale maps to -32767..32767.
    long v = std::lround(std::clamp(x, -1.0, 1.0) * 32767.0);
    u16(static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // Closing can report an error from data that was still buffered, so its result counts as well.
  // fclose stands first in the condition so that the file is closed even when the write fell
  // short.
  return std::fclose(f) == 0 && ok;
}

// Effects end clean: DC removed, short fades so neither end clicks, then a fixed peak level.
Buf FinishEffect(Buf b, double peak, double fadeInMs = 1.0, double fadeOutMs = 15.0) {
  // b is a copy owned by this function. The order of steps matters: the DC filter comes before the
  // fades, so that it cannot move the ends away from zero again, and the level is set last, so
  // that neither filter nor fades change the final peak.
  Biquad dc;
  dc.Highpass(25, 0.707);
  for (auto& x : b) x = dc.Run(x);
  // At least one sample is faded, which avoids a division by zero below. The first and last
  // samples are multiplied by exactly 0. A 0.3 ms fade is 7 samples.
  size_t fi = std::max<size_t>(1, Samples(fadeInMs / 1000.0));
  size_t fo = std::max<size_t>(1, Samples(fadeOutMs / 1000.0));
  // The second condition covers buffers shorter than the fade, which then get just the part that
  // fits.
  for (size_t i = 0; i < fi && i < b.size(); ++i) b[i] *= static_cast<double>(i) / fi;
  for (size_t i = 0; i < fo && i < b.size(); ++i) b[b.size() - 1 - i] *= static_cast<double>(i) / fo;
  Normalize(b, peak);
  return b;
}

// ---------------------------------------------------------------------------------------------
// Sound effects

Buf Click00() {
  // Each effect that needs noise makes its own Rng, so changing one effect leaves the noise of the
  // others untouched.
  Rng rng(100);
  Buf b = Tone(0.06, Wave::sine, 1500);
  // The layers fade at different speeds: the noise tick in about 2 ms, the octave in 6 ms and the
  // body in 12 ms. The click therefore starts bright and ends as a plain tone.
  Shape(b, [](double t) { return std::exp(-t / 0.012); });
  Buf h = Tone(0.06, Wave::sine, 3000);
  Shape(h, [](double t) { return 0.3 * std::exp(-t / 0.006); });
  Buf n = Noise(0.06, rng);
  Filter(n, Filt::band, 4000, 1.5);
  Shape(n, [](double t) { return 0.5 * std::exp(-t / 0.002); });
  MixAt(b, h, 0);
  MixAt(b, n, 0);
  return FinishEffect(b, 0.5, 0.3, 8);
}

// Two triangle ticks, the second higher and starting 45 ms in, just before the first one's 50 ms
// buffer ends. They are filtered after mixing so both pass through the same low-pass.
Buf Click01() {
  Buf b;
  Buf a = Tone(0.05, Wave::tri, 1200);
  Shape(a, [](double t) { return std::exp(-t / 0.010); });
  Buf c = Tone(0.07, Wave::tri, 1800);
  Shape(c, [](double t) { return std::exp(-t / 0.016); });
  MixAt(b, a, 0);
  MixAt(b, c, 0.045, 0.9);
  Filter(b, Filt::low, 6000, 0.7);
  return FinishEffect(b, 0.5, 0.3, 10);
}

Buf Click02() {
  Rng rng(102);
  double sec = 0.16;
  // Glides by equal ratios, which the ear hears as an even rise: 600 Hz at the start, about 917 Hz
  // at 40 ms and 1400 Hz at 80 ms. The min then holds it there.
  auto f = [](double t) { return 600.0 * std::pow(1400.0 / 600.0, std::min(t / 0.08, 1.0)); };
  Buf b = Tone(sec, Wave::sine, f);
  // Calls f at every step, so this octave follows the glide exactly. Capturing by reference works
  // because Tone finishes before f goes out of scope.
  Buf h = Tone(sec, Wave::sine, [&](double t) { return 2.0 * f(t); });
  MixAt(b, h, 0, 0.25);
  Shape(b, [](double t) { return std::min(t / 0.004, 1.0) * std::exp(-t / 0.05); });
  Buf n = Noise(0.02, rng);
  Filter(n, Filt::band, 3000, 2);
  Shape(n, [](double t) { return 0.4 * std::exp(-t / 0.003); });
  MixAt(b, n, 0);
  return FinishEffect(b, 0.5, 0.3, 20);
}

// The noise burst is the main layer here and the 2200 Hz tone is mixed into it at 0.4, which gives
// the tick a hint of pitch.
Buf Type() {
  Rng rng(103);
  Buf n = Noise(0.04, rng);
  Filter(n, Filt::band, 3200, 2);
  Shape(n, [](double t) { return std::exp(-t / 0.004); });
  Buf s = Tone(0.04, Wave::sine, 2200);
  Shape(s, [](double t) { return 0.4 * std::exp(-t / 0.006); });
  MixAt(n, s, 0);
  return FinishEffect(n, 0.4, 0.2, 6);
}

Buf Loading() {
  Rng rng(104);
  double sec = 0.8;
  Buf n = Noise(sec, rng);
  // The noise band climbs a factor of 10 over the sound, from 400 Hz to 4000 Hz, passing about
  // 1265 Hz halfway.
  Filter(n, Filt::band, [](double t) { return 400.0 * std::pow(10.0, t / 0.8); }, 3);
  Shape(n, [](double t) { return std::pow(std::sin(kPi * t / 0.8), 2.0); });
  Buf pad;
  for (double note : {57.0, 64.0, 69.0, 73.0}) {
    // Two saws 0.3% above and below the note beat against each other: at 220 Hz they differ by
    // 1.32 Hz, which makes the pad move slowly.
    Buf s = Tone(sec, Wave::saw, Midi(note) * 1.003);
    Buf s2 = Tone(sec, Wave::saw, Midi(note) * 0.997);
    MixAt(s, s2, 0);
    Filter(s, Filt::low, [](double t) { return 300.0 + 3000.0 * t / 0.8; }, 1.2);
    MixAt(pad, s, 0, 0.15);
  }
  // Swells until the last 0.1 s, then falls in a straight line to zero, so the pad peaks near the
  // end of the noise sweep.
  Shape(pad, [](double t) { return std::pow(t / 0.8, 1.5) * std::min(1.0, (0.8 - t) / 0.1); });
  MixAt(n, pad, 0, 0.8);
  AddReverb(n, 0.3, 0.08);
  return FinishEffect(n, 0.7, 5, 60);
}

Buf Kick(double sec, double f0, double f1, double pitchTau, double ampTau, Rng& rng) {
  // The pitch drop makes the thump: f0 at the strike, falling towards f1. For 140 to 42 Hz with a
  // time constant of 0.04 s, it has reached about 78 Hz after 40 ms.
  Buf b = Tone(sec, Wave::sine, [=](double t) { return f1 + (f0 - f1) * std::exp(-t / pitchTau); });
  Shape(b, [=](double t) { return std::exp(-t / ampTau); });
  Buf c = Noise(0.02, rng);
  Filter(c, Filt::low, 3000, 0.7);
  Shape(c, [](double t) { return 0.4 * std::exp(-t / 0.003); });
  MixAt(b, c, 0);
  // Body and click are saturated together, which rounds off the strike. A caller's gain comes
  // afterwards and does not change the amount of distortion.
  Drive(b, 1.5);
  return b;
}

Buf BattleStart() {
  Rng rng(105);
  double sec = 1.0;
  Buf b;
  // Brass stab on E major with a fast filter bite.
  for (double note : {40.0, 47.0, 52.0, 56.0, 59.0, 64.0}) {
    Buf s;
    // Three saws, two of them detuned by 0.6%, thicken each note. At 0.33 each they add up to
    // about the level of one.
    for (double det : {0.994, 1.0, 1.006}) MixAt(s, Tone(sec, Wave::saw, Midi(note) * det), 0, 0.33);
    Filter(s, Filt::low, [](double t) { return 700.0 + 3500.0 * std::exp(-t / 0.18); }, 1.0);
    // Just the lowest note, 40, is below 45, so the bass is twice as loud as the others.
    MixAt(b, s, 0, note < 45 ? 0.6 : 0.3);
  }
  // A 12 ms attack, a quick drop towards 35% that leaves the stab standing out, and a slower fade
  // over the whole sound.
  Shape(b, [](double t) { return std::min(t / 0.012, 1.0) * (0.35 + 0.65 * std::exp(-t / 0.25)) * std::exp(-t / 0.9); });
  MixAt(b, Kick(0.6, 140, 42, 0.04, 0.25, rng), 0, 1.2);
  Buf crash = Noise(sec, rng);
  Filter(crash, Filt::high, 4000, 0.7);
  Shape(crash, [](double t) { return 0.25 * std::exp(-t / 0.5); });
  MixAt(b, crash, 0);
  AddReverb(b, 0.35, 0.15);
  return FinishEffect(b, 0.85, 1, 80);
}

Buf BlankShot() {
  Rng rng(106);
  // One mechanical hit: a noise burst round band plus a short tone at f, scaled by g. It draws
  // from the shared rng, so the two calls below get different noise.
  auto clack = [&](double f, double band, double g) {
    Buf n = Noise(0.05, rng);
    Filter(n, Filt::band, band, 2.5);
    Shape(n, [](double t) { return std::exp(-t / 0.003); });
    Buf s = Tone(0.05, Wave::sine, f);
    Shape(s, [](double t) { return 0.5 * std::exp(-t / 0.008); });
    MixAt(n, s, 0);
    for (auto& x : n) x *= g;
    return n;
  };
  Buf b;
  MixAt(b, clack(900, 2500, 1.0), 0);
  MixAt(b, clack(620, 1300, 0.6), 0.055);
  // The second hit ends at 0.105 s; the padding fixes the length at 0.15 s, so the closing fade
  // falls on silence and not on the hit.
  b.resize(Samples(0.15), 0.0);
  return FinishEffect(b, 0.6, 0.3, 10);
}

Buf BoostStart() {
  Rng rng(107);
  double sec = 0.8;
  Buf jet = Noise(sec, rng);
  // The band rises eightfold, from 300 to 2400 Hz, within 0.5 s and then stays there.
  Filter(jet, Filt::band, [](double t) { return 300.0 * std::pow(8.0, std::min(t / 0.5, 1.0)); }, 1.2);
  // Three factors: a 40 ms attack, a settling from full level towards half, and a straight fall to
  // zero that begins at 0.45 s.
  Shape(jet, [](double t) { return std::min(t / 0.04, 1.0) * (0.5 + 0.5 * std::exp(-t / 0.2)) * std::min(1.0, (0.8 - t) / 0.35); });
  Buf hiss = Noise(sec, rng);
  Filter(hiss, Filt::high, 5000, 0.7);
  Shape(hiss, [](double t) { return 0.25 * std::min(t / 0.1, 1.0) * std::exp(-t / 0.3); });
  Buf rumble = Tone(sec, Wave::sine, [](double t) { return 50.0 + 30.0 * t; });
  Shape(rumble, [](double t) { return 0.6 * std::min(t / 0.02, 1.0) * std::exp(-t / 0.3); });
  Buf pop = Noise(0.05, rng);
  Filter(pop, Filt::low, 2000, 0.7);
  Shape(pop, [](double t) { return std::exp(-t / 0.01); });
  Buf b = jet;
  MixAt(b, hiss, 0);
  MixAt(b, rumble, 0);
  MixAt(b, pop, 0, 0.8);
  return FinishEffect(b, 0.75, 1, 50);
}

// body is the decay time of the noise, bright the extra cutoff in Hz at the start, and thumpF the
// opening pitch of the thump, which falls to half. With bright 3000 the filter opens at 3150 Hz
// and closes towards 150 Hz; with thumpF 70 the thump sinks towards 35 Hz.
Buf Explosion(Rng& rng, double sec, double body, double bright, double thumpF) {
  Buf n = Noise(sec, rng);
  Filter(n, Filt::low, [=](double t) { return 150.0 + bright * std::exp(-t / 0.15); }, 0.9);
  Shape(n, [=](double t) { return std::min(t / 0.004, 1.0) * std::exp(-t / body); });
  Buf thump = Tone(sec, Wave::sine, [=](double t) { return thumpF * 0.5 + thumpF * 0.5 * std::exp(-t / 0.06); });
  Shape(thump, [](double t) { return std::exp(-t / 0.25); });
  MixAt(n, thump, 0, 0.9);
  // Debris crackle: sparse clicks that thin out.
  Buf crack(Samples(sec), 0.0);
  for (size_t i = 0; i < crack.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    // The chance is per sample, so 0.004 means about 88 clicks a second at the start and roughly
    // 22 over the whole sound. Scaling it by another sample rate would change the density.
    if (rng.Uni() < 0.004 * std::exp(-t / 0.25)) crack[i] = rng.Bip();
  }
  Filter(crack, Filt::band, 2500, 0.8);
  // Single-sample clicks lose much of their height in the band-pass, so they are mixed in with a
  // high gain before the saturation pulls the peaks together.
  MixAt(n, crack, 0, 3.0);
  Drive(n, 2.0);
  return n;
}

Buf Destroy() {
  Rng rng(108);
  Buf b = Explosion(rng, 1.1, 0.3, 3000, 70);
  AddReverb(b, 0.2, 0.15);
  return FinishEffect(b, 0.89, 1, 80);
}

Buf Destroyed() {
  Rng rng(109);
  Buf b = Explosion(rng, 1.5, 0.5, 3500, 60);
  // The second, smaller blast draws from the same rng after the first, so it has different noise
  // and sounds like a follow-up and not an echo.
  MixAt(b, Explosion(rng, 1.2, 0.4, 2500, 50), 0.14, 0.8);
  Buf down = Tone(1.3, Wave::saw, [](double t) { return 400.0 * std::pow(60.0 / 400.0, t / 1.3); });
  Filter(down, Filt::low, 1200, 1.0);
  Shape(down, [](double t) { return 0.35 * std::min(t / 0.05, 1.0) * std::exp(-t / 0.6); });
  MixAt(b, down, 0.05);
  // The first blast lasts 1.5 s and is cut here; a reverb tail of 0 then keeps the 1.4 s. The 120
  // ms fade in FinishEffect hides the cut.
  b.resize(Samples(1.4), 0.0);
  AddReverb(b, 0.25, 0.0);
  return FinishEffect(b, 0.89, 1, 120);
}

Buf Logo() {
  Buf b;
  const double notes[] = {79, 86, 91};
  for (int k = 0; k < 3; ++k) {
    // Modulating at twice the note gives a clear bell tone. The shine below is an octave higher
    // and much shorter, so it is heard mainly as the strike.
    Buf bell = Fm(1.3, Midi(notes[k]), 2.0, 2.5, 0.2, 0.25, 0.5);
    Buf shine = Fm(0.6, Midi(notes[k]) * 2, 1.0, 0.8, 0.0, 0.1, 0.15);
    MixAt(bell, shine, 0, 0.2);
    MixAt(b, bell, 0.09 * k, 0.5);
  }
  // Soft G major swell under the chime.
  Buf pad;
  for (double note : {55.0, 59.0, 62.0, 67.0}) {
    Buf s = Tone(1.4, Wave::saw, Midi(note));
    Filter(s, Filt::low, 1400, 0.7);
    MixAt(pad, s, 0, 0.12);
  }
  // Rises for 0.3 s, holds until 0.4 s and then decays. The max keeps the exponent at zero before
  // that point; without it the level would start above 1.
  Shape(pad, [](double t) { return std::min(t / 0.3, 1.0) * std::exp(-std::max(0.0, t - 0.4) / 0.35); });
  MixAt(b, pad, 0);
  AddReverb(b, 0.45, 0.0, 0.85, 0.25);
  // The last bell ends at 1.48 s. Cutting after the reverb keeps the reverb already mixed in, and
  // the 150 ms fade covers the cut.
  b.resize(Samples(1.3), 0.0);
  return FinishEffect(b, 0.8, 1, 150);
}

Buf Emp() {
  Rng rng(111);
  double sec = 0.75;
  Buf b(Samples(sec));
  double pc = 0, pm = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    // Drops from 1820 Hz towards 120 Hz. Fm takes one fixed pitch, so the FM is written out here;
    // the modulator follows at half the frequency, which keeps the timbre the same throughout the
    // fall.
    double f = 120.0 + 1700.0 * std::exp(-t / 0.12);
    b[i] = std::sin(kTwoPi * pc + 3.0 * std::sin(kTwoPi * pm));
    pc += f / kRate;
    pm += f * 0.5 / kRate;
    pc -= std::floor(pc);
    pm -= std::floor(pm);
  }
  Shape(b, [](double t) { return std::min(t / 0.005, 1.0) * std::exp(-t / 0.35); });
  // Electric crackle gated by a 50 Hz buzz.
  Buf n = Noise(sec, rng);
  Filter(n, Filt::band, 3500, 1.0);
  Shape(n, [](double t) {
    // The sine is above 0.3 for about 40% of each 20 ms cycle, so the crackle is open for some 8
    // ms and drops to a fifth in between.
    double gate = std::sin(kTwoPi * 50 * t) > 0.3 ? 1.0 : 0.2;
    return 0.5 * gate * std::exp(-t / 0.3);
  });
  MixAt(b, n, 0);
  Buf buzz = Tone(sec, Wave::square, 100);
  Filter(buzz, Filt::low, 900, 0.9);
  Shape(buzz, [](double t) { return 0.3 * std::exp(-t / 0.4); });
  MixAt(b, buzz, 0);
  AddReverb(b, 0.2, 0.05);
  return FinishEffect(b, 0.8, 1, 80);
}

Buf Equip() {
  Rng rng(112);
  // The motor's pitch climbs from 220 to 337 Hz over its 0.13 s. The clunk is mixed in at 0.12 s,
  // so it lands just before the motor stops.
  Buf servo = Tone(0.13, Wave::saw, [](double t) { return 220.0 + 900.0 * t; });
  Filter(servo, Filt::low, 1400, 1.0);
  Shape(servo, [](double t) { return 0.35 * std::min(t / 0.02, 1.0); });
  Buf clunk = Modal(0.3, 400, {1.0, 3.1, 6.8, 9.7}, {0.04, 0.03, 0.02, 0.015}, {0.7, 0.5, 0.35, 0.25});
  Buf thud = Tone(0.3, Wave::sine, [](double t) { return 90.0 + 60.0 * std::exp(-t / 0.02); });
  Shape(thud, [](double t) { return std::exp(-t / 0.05); });
  MixAt(clunk, thud, 0);
  Buf tick = Noise(0.03, rng);
  Filter(tick, Filt::band, 2500, 1.5);
  Shape(tick, [](double t) { return 0.8 * std::exp(-t / 0.004); });
  MixAt(clunk, tick, 0);
  Buf b = servo;
  MixAt(b, clunk, 0.12);
  b.resize(Samples(0.42), 0.0);
  return FinishEffect(b, 0.75, 2, 30);
}

Buf GetOrb() {
  Buf b;
  const double notes[] = {88, 95};  // E6, B6
  for (int k = 0; k < 2; ++k) {
    Buf s = Tone(0.3, Wave::sine, Midi(notes[k]));
    Buf t = Tone(0.3, Wave::tri, Midi(notes[k]));
    MixAt(s, t, 0, 0.3);
    Shape(s, [](double x) { return std::min(x / 0.003, 1.0) * std::exp(-x / 0.09); });
    MixAt(b, s, 0.06 * k, 0.6);
  }
  Buf sparkle = Tone(0.25, Wave::sine, Midi(100));
  // The second factor is a 30 Hz flutter between 0.2 and 1.0 that makes the high tone glitter
  // while it decays.
  Shape(sparkle, [](double x) { return 0.12 * std::exp(-x / 0.05) * (0.6 + 0.4 * std::sin(kTwoPi * 30 * x)); });
  MixAt(b, sparkle, 0.06);
  AddReverb(b, 0.15, 0.0);
  b.resize(Samples(0.36), 0.0);
  return FinishEffect(b, 0.6, 0.5, 30);
}

// n = 1 selects the higher variant and any other value the lower one. n also enters the seed, so
// the two differ in noise as well as in their partials.
Buf HitMetal(int n) {
  Rng rng(113 + static_cast<uint64_t>(n));
  double base = n == 1 ? 520 : 430;
  Buf b = n == 1 ? Modal(0.55, base, {1.0, 2.76, 5.40, 8.93, 13.3}, {0.30, 0.18, 0.10, 0.06, 0.04}, {0.6, 0.5, 0.35, 0.25, 0.15})
                 : Modal(0.55, base, {1.0, 2.32, 4.25, 6.63, 11.1}, {0.35, 0.20, 0.12, 0.07, 0.04}, {0.6, 0.55, 0.3, 0.3, 0.12});
  Buf hit = Noise(0.05, rng);
  Filter(hit, Filt::band, 3000, 1.2);
  Shape(hit, [](double t) { return 1.2 * std::exp(-t / 0.008); });
  MixAt(b, hit, 0);
  Buf thud = Tone(0.1, Wave::sine, 150);
  Shape(thud, [](double t) { return 0.6 * std::exp(-t / 0.03); });
  MixAt(b, thud, 0);
  // The blade scraping off.
  Buf scrape = Noise(0.2, rng);
  // The centre falls along a straight line to 70% by the end of the 0.2 s, for n = 1 from 5000 to
  // 3500 Hz. A longer scrape would need a gentler slope, as the factor reaches zero at 0.67 s.
  Filter(scrape, Filt::band, [n](double t) { return (n == 1 ? 5000.0 : 4200.0) * (1.0 - 1.5 * t); }, 4);
  Shape(scrape, [](double t) { return 0.5 * std::sin(kPi * t / 0.2); });
  MixAt(b, scrape, 0.01);
  return FinishEffect(b, 0.8, 0.5, 40);
}

Buf MetalHit(int n) {
  Rng rng(120 + static_cast<uint64_t>(n));
  struct V {
    double base;
    std::vector<double> ratios;
    double tau;
    double noise;
  };
  const V v[] = {
      {1400, {1.0, 2.41, 3.87, 5.9}, 0.10, 0.6}, {1650, {1.0, 1.83, 3.2, 4.7}, 0.08, 0.5},
      {1150, {1.0, 2.76, 4.1, 6.3}, 0.12, 0.7},  {1900, {1.0, 1.52, 2.9, 3.8}, 0.06, 0.5},
      {980, {1.0, 2.2, 3.6, 5.2}, 0.09, 1.0},    {1300, {1.0, 2.05, 3.33, 4.9}, 0.07, 0.9},
  };
  // n must be 1 to 6, since it indexes the table without a check; main's loop supplies exactly
  // that range.
  const V& p = v[n - 1];
  // Higher partials die sooner, as in real metal: a tau of 0.10 gives 0.10, 0.07, 0.05 and 0.035
  // s. The factors are four, so each row needs four ratios.
  Buf b = Modal(0.3, p.base, p.ratios, {p.tau, p.tau * 0.7, p.tau * 0.5, p.tau * 0.35}, {0.6, 0.45, 0.3, 0.2});
  Buf hit = Noise(0.06, rng);
  Filter(hit, Filt::band, 2000 + 600.0 * n, 0.9);
  Shape(hit, [](double t) { return std::exp(-t / 0.006); });
  MixAt(b, hit, 0, p.noise);
  Buf thud = Tone(0.08, Wave::sine, 180 + 20.0 * n);
  Shape(thud, [](double t) { return 0.5 * std::exp(-t / 0.02); });
  MixAt(b, thud, 0);
  return FinishEffect(b, 0.7, 0.3, 30);
}

Buf Missile() {
  Rng rng(130);
  double sec = 0.9;
  Buf pop = Noise(0.1, rng);
  Filter(pop, Filt::low, 1800, 0.8);
  Shape(pop, [](double t) { return std::exp(-t / 0.015); });
  Buf hiss = Noise(sec, rng);
  // The band falls from 1800 Hz to 35% of that, 630 Hz, by the end, which suggests the missile
  // flying off.
  Filter(hiss, Filt::band, [](double t) { return 1800.0 * std::pow(0.35, t / 0.9); }, 0.9);
  Shape(hiss, [](double t) { return std::min(t / 0.02, 1.0) * std::exp(-t / 0.35); });
  Buf roar = Noise(sec, rng);
  Filter(roar, Filt::low, 300, 0.8);
  Shape(roar, [](double t) { return 1.5 * std::min(t / 0.03, 1.0) * std::exp(-t / 0.3); });
  Buf b = hiss;
  MixAt(b, roar, 0);
  MixAt(b, pop, 0, 1.2);
  Drive(b, 1.3);
  return FinishEffect(b, 0.8, 1, 80);
}

Buf MoveSpark() {
  Rng rng(131);
  Buf b = Tone(0.26, Wave::sine, [](double t) { return 50.0 + 40.0 * std::exp(-t / 0.03); });
  Shape(b, [](double t) { return std::exp(-t / 0.06); });
  Buf clank = Modal(0.2, 700, {1.0, 2.7, 4.4}, {0.03, 0.02, 0.015}, {0.4, 0.3, 0.2});
  MixAt(b, clank, 0.005);
  Buf sparks(Samples(0.18), 0.0);
  for (size_t i = 0; i < sparks.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    // About 441 sparks a second at first, fading with a time constant of 60 ms, so some 25 over
    // the whole burst.
    if (rng.Uni() < 0.02 * std::exp(-t / 0.06)) sparks[i] = rng.Bip();
  }
  Filter(sparks, Filt::band, 5000, 1.0);
  MixAt(b, sparks, 0.01, 2.5);
  return FinishEffect(b, 0.7, 0.5, 30);
}

// A 1 s engine loop: every periodic part has a whole number of cycles per second and the hiss is
// filtered circularly, so the loop has no seam. No fades here.
Buf Moving() {
  Rng rng(132);
  // The length must stay exactly one second. The rates below are whole numbers of hertz, and they
  // meet at the loop point just because of that.
  size_t n = Samples(1.0);
  Buf b(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kRate;
    double hum = 0;
    // Harmonics 1 to 14 of 55 Hz, up to 770 Hz, each weaker than the one before. The phase shift
    // of 0.7 * k spreads their peaks, which avoids a sharp pulse in every cycle.
    for (int k = 1; k <= 14; ++k) hum += std::sin(kTwoPi * 55 * k * t + 0.7 * k) / (k * (1.0 + 0.15 * k));
    // A 6 Hz vibrato by phase modulation. The depth is the pitch swing divided by the rate: 12 / 6
    // means the whine moves 12 Hz either way around 440.
    double whine = std::sin(kTwoPi * 440 * t + (12.0 / 6.0) * std::sin(kTwoPi * 6 * t));
    double throb = 0.8 + 0.2 * std::sin(kTwoPi * 8 * t);
    b[i] = 0.6 * hum * throb + 0.06 * whine;
  }
  Buf hiss(n);
  for (auto& x : hiss) x = rng.Bip();
  Biquad bp;
  bp.Bandpass(1200, 0.8);
  // The noise itself has no pattern to match at the loop point, but the filter's memory does:
  // starting it from silence would leave an audible onset at every repeat.
  RunCircular(hiss, [&](double x) { return bp.Run(x); });
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kRate;
    b[i] += 0.25 * hiss[i] * (0.7 + 0.3 * std::sin(kTwoPi * 4 * t));
  }
  Biquad lp;
  lp.Lowpass(2500, 0.7);
  // The finished mix is filtered circularly too, for the same reason as the hiss.
  RunCircular(b, [&](double x) { return lp.Run(x); });
  double mean = 0;
  for (double x : b) mean += x;
  mean /= static_cast<double>(n);
  // Subtracting the mean shifts every sample equally and so leaves the loop point intact.
  // FinishEffect is not used because its filter starts from silence and its fades would pulse once
  // per loop.
  for (auto& x : b) x -= mean;
  Normalize(b, 0.6);
  return b;
}

Buf PlasmaHit(int n) {
  Rng rng(140 + static_cast<uint64_t>(n));
  const double top[] = {2400, 3000, 2000};
  const double bottom[] = {300, 450, 220};
  const double tau[] = {0.05, 0.035, 0.07};
  // n must be 1 to 3 to stay inside the three tables, which hold the start pitch, the end pitch
  // and the fall time of each variant.
  double f0 = top[n - 1], f1 = bottom[n - 1], pt = tau[n - 1];
  double sec = 0.3;
  Buf b(Samples(sec));
  double pc = 0, pm = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double f = f1 + (f0 - f1) * std::exp(-t / pt);
    b[i] = std::sin(kTwoPi * pc + 2.0 * std::sin(kTwoPi * pm));
    pc += f / kRate;
    // The modulator runs at one and a half times the carrier and follows its fall, so the harsh
    // colour stays the same while the pitch drops.
    pm += f * 1.5 / kRate;
    pc -= std::floor(pc);
    pm -= std::floor(pm);
  }
  Shape(b, [](double t) { return std::min(t / 0.002, 1.0) * std::exp(-t / 0.08); });
  Buf sizzle = Noise(sec, rng);
  Filter(sizzle, Filt::high, 4000, 0.7);
  // Higher variants sizzle longer: the decay is 0.08 s for n = 1 and 0.12 s for n = 3. The last
  // factor flutters at 70 Hz.
  Shape(sizzle, [n](double t) { return 0.4 * std::exp(-t / (0.06 + 0.02 * n)) * (0.6 + 0.4 * std::sin(kTwoPi * 70 * t)); });
  MixAt(b, sizzle, 0);
  return FinishEffect(b, 0.7, 0.3, 40);
}

Buf Protect() {
  Rng rng(150);
  double sec = 0.75;
  Buf b;
  const double notes[] = {69, 76, 81, 85};
  for (int k = 0; k < 4; ++k) {
    // Each note starts 50 ms after the one before and is 50 ms shorter, so all four end together
    // at 0.75 s.
    Buf s = Tone(sec - 0.05 * k, Wave::sine, Midi(notes[k]));
    Buf s2 = Tone(sec - 0.05 * k, Wave::tri, Midi(notes[k]) * 1.004);
    MixAt(s, s2, 0, 0.4);
    Shape(s, [](double t) { return std::min(t / 0.06, 1.0) * std::exp(-t / 0.3) * (0.8 + 0.2 * std::sin(kTwoPi * 12 * t)); });
    MixAt(b, s, 0.05 * k, 0.3);
  }
  Buf whoosh = Noise(0.5, rng);
  Filter(whoosh, Filt::band, [](double t) { return 800.0 + 3000.0 * t / 0.5; }, 2);
  Shape(whoosh, [](double t) { return 0.4 * std::sin(kPi * t / 0.5); });
  MixAt(b, whoosh, 0);
  AddReverb(b, 0.3, 0.0);
  return FinishEffect(b, 0.7, 2, 80);
}

Buf Reload() {
  Rng rng(160);
  // One hit made of ringing metal, a noise burst scaled by bright, and a low thud. The calls share
  // the rng, so each hit gets its own noise, and their order decides which.
  auto clack = [&](double base, double band, double bright) {
    Buf m = Modal(0.12, base, {1.0, 2.6, 4.3}, {0.02, 0.015, 0.01}, {0.5, 0.4, 0.3});
    Buf n = Noise(0.04, rng);
    Filter(n, Filt::band, band, 1.5);
    Shape(n, [](double t) { return std::exp(-t / 0.005); });
    MixAt(m, n, 0, bright);
    Buf thud = Tone(0.06, Wave::sine, 200);
    Shape(thud, [](double t) { return 0.4 * std::exp(-t / 0.015); });
    MixAt(m, thud, 0);
    return m;
  };
  Buf b;
  MixAt(b, clack(900, 2300, 0.9), 0.0);  // magazine out
  Buf slide = Noise(0.15, rng);
  Filter(slide, Filt::band, 2000, 1.5);
  Shape(slide, [](double t) { return 0.25 * std::sin(kPi * t / 0.15); });
  MixAt(b, slide, 0.15);
  MixAt(b, clack(600, 1500, 1.2), 0.36);  // magazine in
  MixAt(b, clack(1300, 3500, 0.8), 0.56);  // bolt back
  MixAt(b, clack(1100, 3000, 1.0), 0.62);  // and home
  // The last hit ends at 0.74 s, so this adds a little silence and gives the closing fade room.
  b.resize(Samples(0.8), 0.0);
  return FinishEffect(b, 0.75, 0.5, 30);
}

Buf Repair() {
  Rng rng(170);
  Buf b;
  const double notes[] = {72, 76, 79, 84};
  // Four rising notes of a C major chord, 0.1 s apart. Each rings for 0.6 s, so they overlap into
  // a chord and the last one ends at 0.9 s.
  for (int k = 0; k < 4; ++k) {
    Buf s = Tone(0.6, Wave::sine, Midi(notes[k]));
    Buf t = Tone(0.6, Wave::tri, Midi(notes[k]) * 2);
    MixAt(s, t, 0, 0.1);
    Shape(s, [](double x) { return std::min(x / 0.01, 1.0) * std::exp(-x / 0.22); });
    MixAt(b, s, 0.1 * k, 0.4);
  }
  Buf sparkle = Noise(0.7, rng);
  Filter(sparkle, Filt::high, 6000, 0.7);
  Shape(sparkle, [](double t) { return 0.08 * std::sin(kPi * t / 0.7) * (0.5 + 0.5 * std::sin(kTwoPi * 16 * t)); });
  MixAt(b, sparkle, 0.05);
  AddReverb(b, 0.3, 0.0);
  b.resize(Samples(0.9), 0.0);
  return FinishEffect(b, 0.65, 2, 80);
}

Buf Shot() {
  Rng rng(180);
  double sec = 0.25;
  Buf crack = Noise(sec, rng);
  Filter(crack, Filt::high, 1000, 0.7);
  Shape(crack, [](double t) { return std::exp(-t / 0.015); });
  Buf body = Noise(sec, rng);
  Filter(body, Filt::low, 1500, 0.9);
  Shape(body, [](double t) { return 1.2 * std::exp(-t / 0.05); });
  Buf punch = Tone(sec, Wave::sine, [](double t) { return 60.0 + 50.0 * std::exp(-t / 0.015); });
  Shape(punch, [](double t) { return std::exp(-t / 0.04); });
  Buf b = crack;
  MixAt(b, body, 0);
  MixAt(b, punch, 0);
  // The layers are driven as one mix, so crack, body and punch squash each other into a single
  // bang. Driving them separately would leave them distinct.
  Drive(b, 2.5);
  return FinishEffect(b, 0.75, 0.3, 40);
}

Buf ShotDown() {
  Rng rng(190);
  double sec = 0.6;
  // Falls three octaves, from 880 to 110 Hz, in 0.5 s and holds there for the rest. The square
  // wave below reads the same curve at half the frequency.
  auto f = [](double t) { return 880.0 * std::pow(110.0 / 880.0, std::min(t / 0.5, 1.0)); };
  Buf b = Tone(sec, Wave::saw, f);
  Buf sq = Tone(sec, Wave::square, [&](double t) { return f(t) * 0.5; });
  MixAt(b, sq, 0, 0.6);
  // The filter closes along with the pitch, from 3300 Hz towards 300 Hz, so the sound darkens as
  // it falls.
  Filter(b, Filt::low, [](double t) { return 3000.0 * std::exp(-t / 0.3) + 300.0; }, 1.5);
  Shape(b, [](double t) { return std::min(t / 0.005, 1.0) * std::exp(-t / 0.3); });
  Buf thud = Tone(0.2, Wave::sine, [](double t) { return 60.0 + 80.0 * std::exp(-t / 0.02); });
  Shape(thud, [](double t) { return std::exp(-t / 0.06); });
  MixAt(b, thud, 0, 0.8);
  Buf n = Noise(0.1, rng);
  Filter(n, Filt::band, 2000, 1);
  Shape(n, [](double t) { return 0.5 * std::exp(-t / 0.01); });
  MixAt(b, n, 0);
  return FinishEffect(b, 0.7, 0.5, 60);
}

Buf ShotGun(int n) {
  // n must be 1 to 4, the size of the three tables below. Each variant also gets its own noise
  // through the seed.
  Rng rng(200 + static_cast<uint64_t>(n));
  const double bright[] = {2500, 3200, 2200, 2800};
  const double boomF[] = {80, 70, 90, 75};
  const double body[] = {0.12, 0.14, 0.10, 0.13};
  double sec = 0.5;
  Buf blast = Noise(sec, rng);
  double br = bright[n - 1];
  Filter(blast, Filt::low, [br](double t) { return 400.0 + br * std::exp(-t / 0.06); }, 0.8);
  double bt = body[n - 1];
  Shape(blast, [bt](double t) { return std::min(t / 0.002, 1.0) * std::exp(-t / bt); });
  double bf = boomF[n - 1];
  // Starts at one and a half times bf and settles at half of it: for n = 1, from 120 down towards
  // 40 Hz.
  Buf boom = Tone(sec, Wave::sine, [bf](double t) { return bf * 0.5 + bf * std::exp(-t / 0.03); });
  Shape(boom, [](double t) { return std::exp(-t / 0.12); });
  Buf crack = Noise(0.05, rng);
  Filter(crack, Filt::high, 2500, 0.7);
  Shape(crack, [](double t) { return std::exp(-t / 0.008); });
  Buf b = blast;
  MixAt(b, boom, 0, 1.1);
  MixAt(b, crack, 0, 0.7);
  Drive(b, 2.2);
  AddReverb(b, 0.12, 0.0);
  return FinishEffect(b, 0.85, 0.3, 60);
}

Buf Spark() {
  Rng rng(210);
  double sec = 0.3;
  Buf c(Samples(sec), 0.0);
  for (size_t i = 0; i < c.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    if (rng.Uni() < 0.03 * std::exp(-t / 0.1)) c[i] = rng.Bip();
  }
  // The copy has to be taken before c is filtered. Both bands are then made from the same clicks,
  // so each spark has its low and high part at the same moment.
  Buf hi = c;
  Filter(hi, Filt::band, 6000, 1.0);
  Filter(c, Filt::band, 3000, 1.0);
  MixAt(c, hi, 0);
  Buf buzz = Tone(sec, Wave::square, 120);
  Filter(buzz, Filt::low, 1500, 0.9);
  Shape(buzz, [](double t) { return 0.15 * std::exp(-t / 0.08); });
  MixAt(c, buzz, 0);
  return FinishEffect(c, 0.65, 0.3, 40);
}

Buf Swing() {
  Rng rng(220);
  double sec = 0.38;
  Buf w = Noise(sec, rng);
  // The band climbs from 500 to 2200 Hz at 0.15 s and returns by 0.3 s, which gives the sense of
  // something passing by.
  Filter(w, Filt::band, [](double t) { return 500.0 + 1700.0 * std::sin(kPi * std::min(t / 0.3, 1.0)); }, 2.5);
  // Without the min the sine would turn negative after 0.34 s, and a negative base raised to 1.5
  // is not a number.
  Shape(w, [](double t) { return std::pow(std::sin(kPi * std::min(t / 0.34, 1.0)), 1.5); });
  // The blade's hum bends as it passes.
  Buf hum = Tone(sec, Wave::saw, [](double t) { return 110.0 + 40.0 * std::sin(kPi * std::min(t / 0.34, 1.0)); });
  Filter(hum, Filt::low, 900, 1.0);
  Shape(hum, [](double t) { return 0.25 * std::sin(kPi * std::min(t / 0.34, 1.0)); });
  MixAt(w, hum, 0);
  return FinishEffect(w, 0.65, 2, 40);
}

Buf Synth() {
  Buf b;
  const double notes[] = {81, 88, 83, 93};
  for (int k = 0; k < 4; ++k) {
    Buf s = Tone(0.08, Wave::square, Midi(notes[k]));
    Filter(s, Filt::low, 4000, 0.7);
    Shape(s, [](double t) { return std::min(t / 0.003, 1.0) * std::exp(-t / 0.04); });
    // Notes start 70 ms apart but last 80 ms, so each overlaps the next slightly and the run has
    // no gaps.
    MixAt(b, s, 0.07 * k, 0.4);
  }
  AddReverb(b, 0.2, 0.15);
  return FinishEffect(b, 0.5, 0.5, 40);
}

Buf Upgrade() {
  Buf b;
  auto brass = [](double note, double sec) {
    Buf s;
    for (double det : {0.995, 1.0, 1.005}) MixAt(s, Tone(sec, Wave::saw, Midi(note) * det), 0, 0.33);
    Filter(s, Filt::low, [](double t) { return 800.0 + 3000.0 * std::min(t / 0.04, 1.0) * std::exp(-t / 0.4); }, 1.0);
    // The release is taken from the last 50 ms of sec itself, so unlike the Brass instrument for
    // the music, the note does not ring beyond its given length.
    Shape(s, [sec](double t) { return std::min(t / 0.01, 1.0) * std::min(1.0, (sec - t) / 0.05); });
    return s;
  };
  MixAt(b, brass(72, 0.09), 0.0, 0.35);
  MixAt(b, brass(76, 0.09), 0.08, 0.35);
  MixAt(b, brass(79, 0.09), 0.16, 0.35);
  Buf chord;
  for (double note : {60.0, 72.0, 76.0, 79.0, 84.0}) MixAt(chord, brass(note, 0.85), 0, 0.22);
  Shape(chord, [](double t) { return 0.5 + 0.5 * std::exp(-t / 0.2); });
  MixAt(b, chord, 0.26);
  Buf bell = Fm(0.8, Midi(96), 2.0, 1.5, 0.1, 0.1, 0.25);
  MixAt(b, bell, 0.26, 0.15);
  AddReverb(b, 0.3, 0.0);
  // The chord would run to 1.11 s; it is cut to one second after the reverb and faded over the
  // last 120 ms.
  b.resize(Samples(1.0), 0.0);
  return FinishEffect(b, 0.8, 1, 120);
}

// ---------------------------------------------------------------------------------------------
// Music

struct Note {
  // Position and length are counted in beats from the top of the song, not from the bar, so bar 5
  // of a 4/4 track starts at beat 16.
  double beat;
  double len;
  double midi;
};

class Song {
 public:
  // The length is fixed here, for example 8 bars of 4 beats at 96 BPM = 20 s = 441000 samples.
  // Each bus is allocated at that size, and Put wraps notes into it, so the loop does not grow.
  Song(double bpm, int beatsPerBar, int bars)
      : bpm_(bpm), n_(Samples(beatsPerBar * bars * 60.0 / bpm)), drums(n_, 0.0), bass(n_, 0.0),
        pad(n_, 0.0), lead(n_, 0.0), send(n_, 0.0) {}

 private:
  // Members are initialised in the order they are declared. n_ must stay above the buses, which
  // take their size from it.
  double bpm_;
  size_t n_;
  std::vector<size_t> kicks_;

 public:
  Buf drums, bass, pad, lead, send;

  double Sec(double beat) const { return beat * 60.0 / bpm_; }
  double BeatSec() const { return 60.0 / bpm_; }

  // Adds a rendered note at `beat`, wrapping past the loop end into the start.
  void Put(Buf& bus, double beat, const Buf& x, double gain, double sendAmt) {
    // The position is worked out from the absolute beat each time, so rounding errors do not add
    // up along the song. The modulo lets a beat at or past the end land at the start.
    size_t o = Samples(Sec(beat)) % n_;
    for (size_t i = 0; i < x.size(); ++i) {
      size_t j = (o + i) % n_;
      bus[j] += gain * x[i];
      // Every instrument shares one reverb, fed by this bus. The note's gain is included, so a
      // quieter note also gets less reverb.
      send[j] += gain * sendAmt * x[i];
    }
  }
  void Kick(double beat, const Buf& x, double gain) {
    Put(drums, beat, x, gain, 0.05);
    // The position is remembered for Render, which lowers the pads at these points. A kick placed
    // with Put would sound the same but leave the pads alone.
    kicks_.push_back(Samples(Sec(beat)) % n_);
  }

  Buf Render(double duckDepth, double reverbWet, double room) {
    // A gain curve for the pad bus, where 1 means unchanged. After 0.3 s a dip has recovered to
    // within about 2% of its depth, so it can end there.
    Buf duck(n_, 1.0);
    size_t span = Samples(0.3);
    for (size_t k : kicks_) {
      for (size_t i = 0; i < span; ++i) {
        // With a depth of 0.45 the pads drop to 0.55 on the kick and recover with a time constant
        // of 80 ms. A depth of 0 leaves them as they are.
        double g = 1.0 - duckDepth * std::exp(-static_cast<double>(i) / kRate / 0.08);
        size_t j = (k + i) % n_;
        // Where dips overlap the deeper one counts. Multiplying them would push the pads down
        // further with every closely spaced kick. The index wraps so that a late kick also ducks
        // the loop's start.
        duck[j] = std::min(duck[j], g);
      }
    }
    Reverb rv(room, 0.35);
    Buf wet = send;
    // Works on a copy and carries the reverb tail of the last bar into the first one.
    RunCircular(wet, [&](double x) { return rv.Run(x); });
    Buf out(n_);
    for (size_t i = 0; i < n_; ++i) out[i] = drums[i] + bass[i] + pad[i] * duck[i] + lead[i] + reverbWet * wet[i];
    Biquad dc;
    dc.Highpass(30, 0.707);
    RunCircular(out, [&](double x) { return dc.Run(x); });
    // Gentle master saturation so drum peaks do not set the level of everything else.
    Normalize(out, 1.0);
    Drive(out, 1.6);
    Normalize(out, 0.89);
    return out;
  }

  size_t Length() const { return n_; }
};

// Instruments. Each returns the note with its release tail.

Buf PadNote(const std::vector<double>& notes, double sec, double cutoff, double attack, double release) {
  // The buffer holds the note and its release. Put places all of it, so the release sounds under
  // the next chord and, in the last bar, under the first.
  Buf b(Samples(sec + release), 0.0);
  for (double m : notes) {
    for (double det : {0.9958, 1.0, 1.0042}) {
      // Note and detune together give every saw its own start phase. If all began at phase 0,
      // their jumps would coincide and the chord would open with a buzz.
      Buf s = Tone(sec + release, Wave::saw, Midi(m) * det, m * 0.37 + det);
      // Divides by the number of voices, so a chord of four notes is about as loud as one of
      // three.
      MixAt(b, s, 0, 1.0 / (3.0 * static_cast<double>(notes.size())));
    }
  }
  Filter(b, Filt::low, cutoff, 0.8);
  Shape(b, [=](double t) {
    double a = std::min(t / attack, 1.0);
    double r = t < sec ? 1.0 : std::max(0.0, 1.0 - (t - sec) / release);
    // Squaring makes the release drop quickly and then trail off: halfway through it is at a
    // quarter of the level.
    return a * r * r;
  });
  return b;
}

Buf BassNote(double m, double sec, double bright, double drive) {
  double tail = 0.03;
  Buf b = Tone(sec + tail, Wave::saw, Midi(m));
  Buf sub = Tone(sec + tail, Wave::sine, Midi(m));
  MixAt(b, sub, 0, 0.8);
  // The filter snaps shut from 180 + bright towards 180 Hz, which gives the note its attack. The
  // sine layer, at the same pitch, keeps the low end solid once the saw is dulled.
  Filter(b, Filt::low, [=](double t) { return 180.0 + bright * std::exp(-t / 0.09); }, 1.3);
  Shape(b, [=](double t) {
    double a = std::min(t / 0.003, 1.0);
    return a * (t < sec ? 1.0 : std::max(0.0, 1.0 - (t - sec) / tail));
  });
  // A drive of 0 means no distortion, and the check is needed because Drive would divide by zero.
  if (drive > 0) Drive(b, drive);
  return b;
}

Buf Pluck(double m, double sec, Wave w, double bright, double decay) {
  double tail = 0.05;
  Buf b = Tone(sec + tail, w, Midi(m));
  Filter(b, Filt::low, [=](double t) { return 400.0 + bright * std::exp(-t / decay); }, 1.5);
  Shape(b, [=](double t) {
    // One decay value drives both envelopes: the filter closes with it and the level falls three
    // times more slowly, so the pluck dulls before it fades.
    double a = std::min(t / 0.002, 1.0) * std::exp(-t / (decay * 3));
    return a * (t < sec ? 1.0 : std::max(0.0, 1.0 - (t - sec) / tail));
  });
  return b;
}

Buf Brass(double m, double sec) {
  double rel = 0.12;
  Buf b;
  for (double det : {0.996, 1.0, 1.004}) {
    Buf s = Tone(sec + rel, Wave::saw, [=](double t) {
      // Vibrato sets in after 0.25 s, so short notes stay straight. The depth is 0.4% of the
      // pitch. Tone sums the frequency into phase, so switching it on does not click.
      double vib = t > 0.25 ? 0.004 * std::sin(kTwoPi * 5.5 * t) : 0.0;
      return Midi(m) * det * (1.0 + vib);
    });
    MixAt(b, s, 0, 0.33);
  }
  // The cutoff opens from 600 Hz to about 2775 Hz in the first 80 ms and then eases back towards
  // 2040 Hz, the way a brass note blooms.
  Filter(b, Filt::low, [](double t) { return 600.0 + 2400.0 * std::min(t / 0.08, 1.0) * (0.6 + 0.4 * std::exp(-t / 0.3)); }, 1.0);
  Shape(b, [=](double t) {
    double a = std::min(t / 0.03, 1.0);
    double r = t < sec ? 1.0 : std::max(0.0, 1.0 - (t - sec) / rel);
    return a * r;
  });
  return b;
}

Buf Lead(double m, double sec, double cutoff) {
  double rel = 0.08;
  Buf b = Tone(sec + rel, Wave::saw, [=](double t) {
    double vib = t > 0.15 ? 0.005 * std::sin(kTwoPi * 6 * t) : 0.0;
    return Midi(m) * (1.0 + vib);
  });
  // The square is tuned 0.3% sharp and has no vibrato, so it drifts against the saw and widens the
  // tone.
  Buf sq = Tone(sec + rel, Wave::square, Midi(m) * 1.003);
  MixAt(b, sq, 0, 0.5);
  Filter(b, Filt::low, cutoff, 1.1);
  Shape(b, [=](double t) {
    double a = std::min(t / 0.01, 1.0);
    double r = t < sec ? 1.0 : std::max(0.0, 1.0 - (t - sec) / rel);
    return a * r;
  });
  return b;
}

Buf Flute(double m, double sec, Rng& rng) {
  double rel = 0.2;
  Buf b = Tone(sec + rel, Wave::sine, [=](double t) {
    double vib = t > 0.3 ? 0.006 * std::sin(kTwoPi * 5 * t) : 0.0;
    return Midi(m) * (1.0 + vib);
  });
  Buf h = Tone(sec + rel, Wave::sine, Midi(m) * 2);
  MixAt(b, h, 0, 0.15);
  Buf breath = Noise(sec + rel, rng);
  // The breath is noise narrowed around the octave above the note, so it follows the melody's
  // pitch. The rng comes from the caller, so repeated notes do not share the same breath.
  Filter(breath, Filt::band, Midi(m) * 2, 3);
  MixAt(b, breath, 0, 0.15);
  Shape(b, [=](double t) {
    double a = std::min(t / 0.08, 1.0);
    double r = t < sec ? 1.0 : std::max(0.0, 1.0 - (t - sec) / rel);
    return a * r;
  });
  return b;
}

Buf EPiano(double m, double sec) {
  // Rings 0.6 s beyond sec and fades in that time, so notes of a broken chord overlap as if a
  // pedal were held.
  Buf b = Fm(sec + 0.6, Midi(m), 1.0, 1.8, 0.25, 0.3, 1.0);
  Buf tine = Fm(0.2, Midi(m) * 4, 1.0, 0.5, 0.0, 0.05, 0.04);
  MixAt(b, tine, 0, 0.15);
  Shape(b, [=](double t) { return t < sec ? 1.0 : std::max(0.0, 1.0 - (t - sec) / 0.6); });
  return b;
}

Buf SnareHit(Rng& rng, double tone, double noiseTau) {
  double sec = 0.3;
  Buf b = Tone(sec, Wave::sine, [=](double t) { return tone * (1.0 + 0.5 * std::exp(-t / 0.01)); });
  Shape(b, [](double t) { return 0.6 * std::exp(-t / 0.04); });
  Buf n = Noise(sec, rng);
  // High-pass and low-pass in a row keep the rattle between about 900 and 7000 Hz, clear of the
  // drum tone underneath.
  Filter(n, Filt::high, 900, 0.7);
  Filter(n, Filt::low, 7000, 0.7);
  Shape(n, [=](double t) { return std::exp(-t / noiseTau); });
  MixAt(b, n, 0);
  return b;
}

Buf HatHit(Rng& rng, double tau) {
  // Six time constants bring the level down to 0.25%, so the end is not heard. A long open hat is
  // capped: tau 0.12 would need 0.72 s and gets 0.5.
  Buf n = Noise(std::min(0.5, tau * 6), rng);
  Filter(n, Filt::high, 6500, 0.9);
  Shape(n, [=](double t) { return std::exp(-t / tau); });
  return n;
}

Buf TomHit(double f, double tau) {
  // The pitch starts at 1.6 times f and sinks to it, like a struck drum skin. The length of five
  // time constants ends at under 1% of the level.
  Buf b = Tone(tau * 5, Wave::sine, [=](double t) { return f * (1.0 + 0.6 * std::exp(-t / 0.03)); });
  Shape(b, [=](double t) { return std::exp(-t / tau); });
  return b;
}

Buf CrashHit(Rng& rng) {
  Buf n = Noise(1.8, rng);
  Filter(n, Filt::high, 3500, 0.7);
  // The ring is a narrow band of the same noise, copied before the envelope, so one Shape call
  // fades both together.
  Buf ring = n;
  Filter(ring, Filt::band, 5200, 4);
  MixAt(n, ring, 0, 0.6);
  Shape(n, [](double t) { return std::min(t / 0.002, 1.0) * std::exp(-t / 0.6); });
  return n;
}

// Chord tones: root (for the bass) and voicing (for pads and arpeggios).
struct Chord {
  double root;
  std::vector<double> tones;
};

Buf Opening() {
  // Heroic march in D major, 96 BPM, 8 bars.
  Rng rng(300);
  Song s(96, 4, 8);
  // One chord for each bar, indexed directly by the bar loop, so the count must match the bars
  // given to Song.
  const Chord ch[] = {
      {38, {62, 66, 69}}, {45, {61, 64, 69}}, {47, {62, 66, 71}}, {43, {62, 67, 71}},
      {38, {62, 66, 69}}, {43, {62, 67, 71}}, {40, {64, 67, 71}}, {45, {61, 64, 69}},
  };
  for (int bar = 0; bar < 8; ++bar) {
    const Chord& c = ch[bar];
    double b0 = bar * 4.0;
    if (bar == 7) {
      // Suspended fourth resolving, to lead back into the top.
      s.Put(s.pad, b0, PadNote({62, 64, 69}, s.Sec(2), 2200, 0.15, 0.3), 0.5, 0.5);
      s.Put(s.pad, b0 + 2, PadNote({61, 64, 69}, s.Sec(2), 2200, 0.05, 0.4), 0.5, 0.5);
    } else {
      s.Put(s.pad, b0, PadNote(c.tones, s.Sec(4), 2200, 0.15, 0.4), 0.5, 0.5);
    }
    for (int q = 0; q < 4; ++q) {
      // The fourth beat jumps up an octave. Notes sound for 0.9 of a beat and end before the next
      // one, which keeps the march crisp.
      double m = c.root + ((q == 3) ? 12 : 0);
      s.Put(s.bass, b0 + q, BassNote(m, s.Sec(0.9), 900, 0), 0.45, 0.05);
    }
    // Timpani on the downbeat, march snare, soft hats.
    s.Put(s.drums, b0, TomHit(Midi(c.root + 12), 0.35), 0.6, 0.3);
    // Drum hits are rendered anew each time with the running rng, so repeated hits differ
    // slightly. The rendering order is therefore part of the track.
    s.Kick(b0, Kick(0.4, 130, 45, 0.03, 0.18, rng), 0.7);
    s.Kick(b0 + 2, Kick(0.4, 130, 45, 0.03, 0.18, rng), 0.6);
    for (double beat : {1.0, 3.0}) s.Put(s.drums, b0 + beat, SnareHit(rng, 190, 0.12), 0.45, 0.25);
    s.Put(s.drums, b0 + 3.75, SnareHit(rng, 190, 0.06), 0.2, 0.2);
    for (int e = 0; e < 8; ++e) s.Put(s.drums, b0 + e * 0.5, HatHit(rng, 0.03), e % 2 ? 0.08 : 0.12, 0.05);
    if (bar == 0 || bar == 4) s.Put(s.drums, b0, CrashHit(rng), 0.25, 0.3);
  }
  // Snare roll into the loop point.
  for (int k = 0; k < 8; ++k) s.Put(s.drums, 30.0 + k * 0.25, SnareHit(rng, 200, 0.05), 0.12 + 0.04 * k, 0.2);
  for (int k = 0; k < 4; ++k) s.Put(s.drums, 28.0 + k * 0.5, TomHit(Midi(45 - 2 * k), 0.2), 0.4, 0.2);
  const Note melody[] = {
      {0, 1.5, 69},  {1.5, 0.5, 74}, {2, 2, 78},     {4, 1.5, 76},  {5.5, 0.5, 73}, {6, 2, 69},
      {8, 1, 71},    {9, 1, 74},     {10, 1, 78},    {11, 1, 76},   {12, 3, 74},    {15, 1, 71},
      {16, 1.5, 69}, {17.5, 0.5, 74}, {18, 1.5, 78}, {19.5, 0.5, 79}, {20, 2, 81},  {22, 1, 79},
      {23, 1, 78},   {24, 2, 76},    {26, 1, 79},    {27, 1, 78},   {28, 3, 76},    {31, 1, 73},
  };
  for (const Note& n : melody) {
    Buf br = Brass(n.midi, s.Sec(n.len) * 0.92);
    s.Put(s.lead, n.beat, br, 0.32, 0.4);
    // The same phrase an octave lower and softer, which gives the melody weight.
    s.Put(s.lead, n.beat, Brass(n.midi - 12, s.Sec(n.len) * 0.92), 0.14, 0.3);
  }
  return s.Render(0.0, 0.35, 0.82);
}

Buf Lobby() {
  // Calm waltz in F major, 72 BPM, 3/4, 8 bars.
  Rng rng(310);
  Song s(72, 3, 8);
  const Chord ch[] = {
      {41, {64, 65, 69, 72}}, {38, {64, 65, 69, 72}}, {46, {62, 65, 69, 70}}, {48, {64, 67, 69, 72}},
      {45, {64, 67, 69, 72}}, {38, {62, 65, 69, 72}}, {43, {62, 65, 67, 70}}, {48, {65, 67, 70, 72}},
  };
  for (int bar = 0; bar < 8; ++bar) {
    const Chord& c = ch[bar];
    double b0 = bar * 3.0;
    s.Put(s.pad, b0, PadNote(c.tones, s.Sec(3), 1100, 0.5, 0.8), 0.32, 0.6);
    Buf bn = Tone(s.Sec(2.8) + 0.2, Wave::sine, Midi(c.root));
    Buf bt = Tone(s.Sec(2.8) + 0.2, Wave::tri, Midi(c.root));
    MixAt(bn, bt, 0, 0.3);
    double bl = s.Sec(2.8);
    Shape(bn, [bl](double t) { return std::min(t / 0.02, 1.0) * std::exp(-t / 1.5) * (t < bl ? 1.0 : std::max(0.0, 1.0 - (t - bl) / 0.2)); });
    s.Put(s.bass, b0, bn, 0.55, 0.1);
    // Broken-chord electric piano in eighths: up then down.
    const int order[] = {0, 1, 2, 3, 2, 1};
    for (int e = 0; e < 6; ++e) {
      // The first eighth of each bar is dropped an octave and played louder, which marks the
      // waltz's downbeat.
      double m = c.tones[static_cast<size_t>(order[e])] - (e == 0 ? 12 : 0);
      s.Put(s.lead, b0 + e * 0.5, EPiano(m, s.Sec(0.5)), e == 0 ? 0.2 : 0.14, 0.5);
    }
    s.Kick(b0, Kick(0.3, 90, 45, 0.02, 0.12, rng), 0.3);
    s.Put(s.drums, b0 + 2, SnareHit(rng, 300, 0.04), 0.08, 0.4);  // rim-like tap
    for (int e = 0; e < 6; ++e) s.Put(s.drums, b0 + e * 0.5, HatHit(rng, e % 2 ? 0.02 : 0.035), e % 2 ? 0.04 : 0.06, 0.2);
  }
  const Note melody[] = {
      {0, 2, 76},  {2, 1, 72},  {3, 2, 74},  {5, 1, 69},  {6, 2, 77},  {8, 1, 74},  {9, 3, 76},
      {12, 2, 72}, {14, 1, 76}, {15, 2, 77}, {17, 1, 76}, {18, 1, 74}, {19, 1, 70}, {20, 1, 74}, {21, 3, 72},
  };
  for (const Note& n : melody) s.Put(s.lead, n.beat, Flute(n.midi, s.Sec(n.len) * 0.95, rng), 0.22, 0.6);
  return s.Render(0.0, 0.5, 0.86);
}

// Shared drive section for the battle tracks.
struct BattleStyle {
  // Battle reads steps 0 to 15 of each pattern, so the strings need 16 characters, and it takes
  // one chord per bar, so chords must hold at least bars entries. Neither is checked.
  double bpm;
  int bars;
  std::vector<Chord> chords;  // one per bar
  const char* kickPattern;    // 16 steps per bar, 'x' = hit
  const char* snarePattern;
  const char* hatPattern;     // 'x' closed, 'o' open
  const char* bassPattern;    // 'r' root, 'o' octave, 'f' fifth, '.' rest
  double bassBright, bassDrive;
  double padCutoff;
  std::vector<Note> melody;
  double leadCutoff;
  int arpFromBar;             // arpeggio in 16ths from this bar on (-1: none)
  uint64_t seed;
  bool toms;
};

Buf Battle(const BattleStyle& st) {
  Rng rng(st.seed);
  Song s(st.bpm, 4, st.bars);
  for (int bar = 0; bar < st.bars; ++bar) {
    const Chord& c = st.chords[static_cast<size_t>(bar)];
    double b0 = bar * 4.0;
    // A short attack and release make the pads change cleanly with the bar; the movement comes
    // from Render, which ducks them under the kicks.
    s.Put(s.pad, b0, PadNote(c.tones, s.Sec(4), st.padCutoff, 0.02, 0.15), 0.32, 0.35);
    for (int k = 0; k < 16; ++k) {
      double beat = b0 + k * 0.25;
      char bp = st.bassPattern[k];
      if (bp != '.') {
        // Any character apart from '.', 'o' and 'f' plays the root. With root 40, 'f' gives 47 and
        // 'o' gives 52.
        double m = c.root + (bp == 'o' ? 12 : bp == 'f' ? 7 : 0);
        s.Put(s.bass, beat, BassNote(m, s.Sec(0.22), st.bassBright, st.bassDrive), 0.42, 0.02);
      }
      if (st.kickPattern[k] == 'x') s.Kick(beat, Kick(0.35, 150, 48, 0.025, 0.14, rng), 0.8);
      if (st.snarePattern[k] == 'x') s.Put(s.drums, beat, SnareHit(rng, 200, 0.11), 0.55, 0.25);
      if (st.hatPattern[k] == 'x') s.Put(s.drums, beat, HatHit(rng, 0.025), k % 4 == 0 ? 0.14 : 0.09, 0.05);
      if (st.hatPattern[k] == 'o') s.Put(s.drums, beat, HatHit(rng, 0.12), 0.11, 0.08);
      // The first test is needed for -1: every bar is greater than that, so without it the
      // arpeggio would play throughout.
      if (st.arpFromBar >= 0 && bar >= st.arpFromBar) {
        // Steps through the chord tones and jumps up an octave in every second beat. With three
        // tones, k = 5 gives tone 2 one octave up. The count restarts with each bar.
        double m = c.tones[static_cast<size_t>(k) % c.tones.size()] + 12 * ((k / 4) % 2);
        s.Put(s.lead, beat, Pluck(m, s.Sec(0.2), Wave::square, 2500, 0.05), 0.085, 0.35);
      }
    }
    if (st.toms) {
      // Low tom ostinato under the groove.
      for (int k : {2, 3, 6, 10, 11, 14}) s.Put(s.drums, b0 + k * 0.25, TomHit(k < 8 ? 110 : 90, 0.15), 0.35, 0.15);
    }
    if (bar % 4 == 0) s.Put(s.drums, b0, CrashHit(rng), 0.22, 0.3);
  }
  // A fill in the last two beats leads back to the top.
  double last = (st.bars - 1) * 4.0;
  for (int k = 0; k < 8; ++k) s.Put(s.drums, last + 2.0 + k * 0.25, SnareHit(rng, 210, 0.06), 0.18 + 0.05 * k, 0.2);
  for (int k = 0; k < 4; ++k) s.Put(s.drums, last + 2.0 + k * 0.5, TomHit(160 - 25.0 * k, 0.15), 0.35, 0.15);
  for (const Note& n : st.melody) s.Put(s.lead, n.beat, Lead(n.midi, s.Sec(n.len) * 0.9, st.leadCutoff), 0.16, 0.35);
  // These three values are shared by all battle tracks, so a change here alters the pumping and
  // the room of every one.
  return s.Render(0.45, 0.28, 0.78);
}

Buf Battle01() {
  // E minor, 144 BPM, four-on-the-floor.
  BattleStyle st;
  st.bpm = 144;
  // 12 bars of 4 beats at 144 BPM make 20 s. Changing this also means adding or removing chords
  // and checking the melody's beats.
  st.bars = 12;
  const Chord em{40, {64, 67, 71}}, c{36, {64, 67, 72}}, g{43, {62, 67, 71}}, d{38, {62, 66, 69}},
      am{45, {64, 69, 72}}, b{47, {63, 66, 71}};
  st.chords = {em, c, g, d, em, c, g, d, am, c, d, b};
  st.kickPattern = "x...x...x...x...";
  st.snarePattern = "....x.......x...";
  st.hatPattern = "x.o.x.o.x.o.x.o.";
  st.bassPattern = "r.rrr.ror.rrr.ro";
  st.bassBright = 1400;
  st.bassDrive = 1.5;
  st.padCutoff = 1800;
  st.leadCutoff = 3500;
  // Bars count from 0, so the arpeggio enters with the ninth bar, together with the second half of
  // the melody.
  st.arpFromBar = 8;
  st.seed = 400;
  st.toms = false;
  // Melody over bars 5-8 (beats 16-31), answered over 9-12.
  st.melody = {{16, 1, 76}, {17, 0.5, 79}, {17.5, 0.5, 78}, {18, 2, 76},  {20, 1, 72},  {21, 1, 76},
               {22, 2, 79}, {24, 1.5, 79}, {25.5, 0.5, 78}, {26, 2, 74},  {28, 1, 74},  {29, 1, 78},
               {30, 2, 81}, {32, 2, 81},   {34, 1, 79},     {35, 1, 76},  {36, 2, 79},  {38, 2, 76},
               {40, 2, 78}, {42, 2, 74},   {44, 2, 75},     {46, 2, 78}};
  return Battle(st);
}

Buf Battle02() {
  // D minor, 120 BPM, heavy half-time groove; 8 bars and a 2-bar build.
  BattleStyle st;
  st.bpm = 120;
  st.bars = 10;
  const Chord dm{38, {62, 65, 69}}, bb{46, {62, 65, 70}}, gm{43, {62, 67, 70}}, a{45, {61, 64, 69}},
      cM{48, {64, 67, 72}};
  st.chords = {dm, bb, gm, a, dm, bb, gm, a, bb, a};
  st.kickPattern = "x.....x...x..x..";
  // A single backbeat on step 8, the third beat, makes the track feel half as fast as its tempo.
  st.snarePattern = "........x.......";
  st.hatPattern = "x.x.x.x.x.x.x.xo";
  st.bassPattern = "r..rr..r.rr.r..o";
  st.bassBright = 2200;
  st.bassDrive = 3.0;
  st.padCutoff = 1300;
  st.leadCutoff = 2600;
  st.arpFromBar = -1;
  st.seed = 410;
  st.toms = false;
  (void)cM;
  st.melody = {{16, 2, 74}, {18, 1, 72}, {19, 1, 69}, {20, 3, 70}, {23, 1, 69}, {24, 2, 67},
               {26, 1, 69}, {27, 1, 70}, {28, 3, 69}, {31, 1, 73}, {32, 2, 74}, {34, 2, 77},
               {36, 4, 76}};
  return Battle(st);
}

Buf Battle03() {
  // A minor, 192 BPM, fast and bright; 16 bars.
  BattleStyle st;
  st.bpm = 192;
  st.bars = 16;
  const Chord am{45, {64, 69, 72}}, f{41, {65, 69, 72}}, c{48, {64, 67, 72}}, g{43, {62, 67, 71}},
      e{40, {64, 68, 71}}, dm{38, {62, 65, 69}};
  st.chords = {am, f, c, g, am, f, c, e, dm, f, am, g, f, g, am, e};
  st.kickPattern = "x.....x...x.....";
  st.snarePattern = "....x.......x...";
  st.hatPattern = "x.x.x.x.x.x.x.x.";
  st.bassPattern = "r.o.r.o.r.o.r.o.";
  st.bassBright = 1800;
  st.bassDrive = 1.2;
  st.padCutoff = 2000;
  st.leadCutoff = 4000;
  // The arpeggio runs from the first bar and carries the opening 8 bars, until the melody enters
  // at beat 32.
  st.arpFromBar = 0;
  st.seed = 420;
  st.toms = false;
  st.melody = {{32, 2, 76}, {34, 2, 77}, {36, 3, 76}, {39, 1, 72}, {40, 2, 74}, {42, 2, 72},
               {44, 4, 71}, {48, 2, 77}, {50, 2, 76}, {52, 2, 74}, {54, 2, 76}, {56, 4, 76},
               {60, 4, 80}};
  return Battle(st);
}

Buf Battle04() {
  // G minor (Phrygian colour), 140 BPM, tribal toms; 12 bars.
  BattleStyle st;
  st.bpm = 140;
  st.bars = 12;
  const Chord gm{43, {62, 67, 70}}, ab{44, {63, 68, 72}}, f{41, {65, 69, 72}}, eb{39, {63, 67, 70}},
      d{38, {62, 66, 69}};
  // The second chord lies a semitone above the G minor home chord, and this step gives the track
  // its dark colour. At 140 BPM the 12 bars last about 20.6 s.
  st.chords = {gm, ab, gm, f, gm, ab, gm, f, eb, f, gm, d};
  st.kickPattern = "x..x..x...x..x..";
  st.snarePattern = "....x.......x..x";
  st.hatPattern = "x.xxx.xxx.xxx.xo";
  st.bassPattern = "r.rfr.ror.rfr.ro";
  st.bassBright = 1600;
  st.bassDrive = 2.0;
  st.padCutoff = 1500;
  st.leadCutoff = 3000;
  st.arpFromBar = 4;
  st.seed = 430;
  // Adds the tom pattern in Battle, on top of the kick and snare patterns given here.
  st.toms = true;
  st.melody = {{32, 1.5, 79}, {33.5, 0.5, 80}, {34, 2, 79},   {36, 1.5, 77}, {37.5, 0.5, 75},
               {38, 2, 74},   {40, 2, 79},     {42, 1, 82},   {43, 1, 80},   {44, 3, 79},
               {47, 1, 78}};
  return Battle(st);
}

}  // namespace

// Exit codes: 2 for wrong usage, 1 if at least one file could not be written, 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
    return 2;
  }
  std::filesystem::path root = argv[1];
  std::filesystem::path se = root / "Sound" / "SE", bgm = root / "Sound" / "BGM";
  // The folders must exist before the first WriteWav, because fopen does not create them. Existing
  // folders are fine; a real failure throws and ends the program.
  std::filesystem::create_directories(se);
  std::filesystem::create_directories(bgm);

  // Pairs each file name, without its extension, with the function that renders it. Nothing is
  // rendered while the table is built; that happens in the loops at the end.
  std::vector<std::pair<std::string, std::function<Buf()>>> effects = {
      {"se_battleStart", BattleStart}, {"se_blank_shot", BlankShot}, {"se_boostStart", BoostStart},
      {"se_click_00", Click00},        {"se_click_01", Click01},     {"se_click_02", Click02},
      {"se_destroy", Destroy},         {"se_destroyed", Destroyed},  {"se_kestrix", Logo},
      {"se_emp", Emp},                 {"se_equip", Equip},          {"se_getOrb", GetOrb},
      {"se_loading", Loading},         {"se_missile", Missile},      {"se_moveSpark", MoveSpark},
      {"se_moving", Moving},           {"se_protect", Protect},      {"se_reload", Reload},
      {"se_repair", Repair},           {"se_shot", Shot},            {"se_shotDown", ShotDown},
      {"se_spark", Spark},             {"se_swing", Swing},          {"se_synth", Synth},
      {"se_type", Type},               {"se_upgrade", Upgrade},
  };
  // n is captured by value because the lambdas run after the loop is over. The upper limits here
  // and in the next lines must match the tables inside the functions.
  for (int n = 1; n <= 2; ++n) effects.push_back({"se_hit_metal_" + std::to_string(n), [n] { return HitMetal(n); }});
  for (int n = 1; n <= 6; ++n) effects.push_back({"se_metal_" + std::to_string(n), [n] { return MetalHit(n); }});
  for (int n = 1; n <= 3; ++n) effects.push_back({"se_plasma_" + std::to_string(n), [n] { return PlasmaHit(n); }});
  for (int n = 1; n <= 4; ++n) effects.push_back({"se_shotGun_" + std::to_string(n), [n] { return ShotGun(n); }});

  const std::vector<std::pair<std::string, std::function<Buf()>>> music = {
      {"Opening", Opening},     {"Lobby", Lobby},         {"Battle_01", Battle01},
      {"Battle_02", Battle02},  {"Battle_03", Battle03},  {"Battle_04", Battle04},
  };

  bool ok = true;
  // A failed write is reported and remembered in ok, but the remaining sounds are still rendered,
  // so one run shows every file with a problem.
  auto emit = [&](const std::filesystem::path& dir, const std::string& name, const Buf& b) {
    std::string path = (dir / (name + ".wav")).string();
    if (!WriteWav(path, b)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      ok = false;
      return;
    }
    std::printf("%-16s %6.2f s\n", name.c_str(), static_cast<double>(b.size()) / kRate);
  };
  // Each sound is rendered, written and released before the next one begins, so the buffers do not
  // pile up in memory.
  for (const auto& [name, make] : effects) emit(se, name, make());
  for (const auto& [name, make] : music) emit(bgm, name, make());
  return ok ? 0 : 1;
}
