// tobrik-tune: fits the modern evaluation to the results of games (Texel's method). It reads
// lines "POSITION-TEXT RESULT" (tobrik-tune-data's), traces for each position how often each
// parameter of eval/modern_eval_params.h counts in it, finds the constant K with which
// 1 / (1 + 10^(-K * score / 400)) of the static score best predicts the results, then lowers
// the mean squared error of that prediction by gradient descent over the parameters, and
// writes eval/modern_eval_values.h with the values found.
//
//   tobrik-tune [--normal FILE]... [--knightmate FILE]... [--epochs N] [--rate R]
//               [--keep W] [--max N] [--skip FIELD,...] [--out FILE]
//
// A variant without data keeps its values. One position in ten (in blocks of a thousand, a dozen
// games) is held out and only measured: the step with the least error there is the one written. --keep weighs a pull of
// every value toward the value it started from (per squared centipawn, against the error).
// --skip names fields of EvalParams that keep their values. The attacks on the king (a square of the attacks' weight) are not tuned: they count as a
// constant of each position.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "eval/modern_eval.h"
#include "eval/modern_eval_terms.h"
#include "position/position.h"

namespace {

using namespace tobrik;
using namespace tobrik::modern;

// The parameters by name, in the order of EvalParams: for the printed file.
struct Field {
  const char* name;
  int first, count;  // pair index and count
  int rows;          // 1, or the rows of a table (square: 7 pieces)
  const char* comment;
};
constexpr int pair_index(std::size_t offset) { return static_cast<int>(offset / sizeof(Pair)); }
#define TOBRIK_FIELD(member, count, rows, comment) \
  Field { #member, pair_index(offsetof(EvalParams, member)), count, rows, comment }
constexpr Field FIELDS[] = {
    TOBRIK_FIELD(material, 7, 1, "by white code: -, king, queen, rook, bishop, knight (Knightmate: the Mann), pawn"),
    TOBRIK_FIELD(square, 7 * 64, 7, "by white code, then square (a1, a2, .. a8, b1, ..), White's side"),
    TOBRIK_FIELD(passed, 8, 1, "by rank from the pawn's side"),
    TOBRIK_FIELD(mobility, 7, 1, "by white code"),
    TOBRIK_FIELD(doubled, 1, 1, nullptr),
    TOBRIK_FIELD(isolated, 1, 1, nullptr),
    TOBRIK_FIELD(bishop_pair, 1, 1, nullptr),
    TOBRIK_FIELD(rook_open, 1, 1, nullptr),
    TOBRIK_FIELD(rook_half_open, 1, 1, nullptr),
    TOBRIK_FIELD(tempo, 1, 1, nullptr),
    TOBRIK_FIELD(pawn_threat, 1, 1, nullptr),
    TOBRIK_FIELD(passed_king_distance, 1, 1, nullptr),
    TOBRIK_FIELD(knight_outpost, 1, 1, nullptr),
    TOBRIK_FIELD(bishop_outpost, 1, 1, nullptr),
    TOBRIK_FIELD(shield_near, 1, 1, nullptr),
    TOBRIK_FIELD(shield_far, 1, 1, nullptr),
    TOBRIK_FIELD(open_king_file, 1, 1, nullptr),
};
#undef TOBRIK_FIELD
constexpr int fields_pairs() {
  int n = 0;
  for (const Field& f : FIELDS) n += f.count;
  return n;
}
static_assert(fields_pairs() == EVAL_PARAM_PAIRS, "every pair of EvalParams has its field here");

const Pair* pairs_of(const EvalParams& p) { return reinterpret_cast<const Pair*>(&p); }

// The positions of one variant, traced.
struct Data {
  std::vector<uint32_t> start;  // each position's first count (one more at the end)
  std::vector<uint16_t> index;
  std::vector<int16_t> times;
  std::vector<float> mg_weight, eg_weight;  // phase / 24 / divisor and its complement
  std::vector<float> fixed;                 // the constant's share of the score
  std::vector<float> result;
  std::vector<uint8_t> held_out;
  size_t size() const { return result.size(); }
};

// Reads one file of positions into the data; the lines it could not read are counted.
bool load(const char* file, bool knightmate, long max, Data& d, long& bad, long& mismatched) {
  std::ifstream in(file);
  if (!in) {
    std::perror(file);
    return false;
  }
  auto pos = std::make_unique<GamePosition>();
  pos->set_variant(knightmate ? Variant::KNIGHTMATE : Variant::NORMAL);
  const EvalParams& params = EVAL_PARAMS[knightmate];
  if (d.start.empty()) d.start.push_back(0);
  for (std::string line; std::getline(in, line);) {
    if (max > 0 && static_cast<long>(d.size()) >= max) break;
    const size_t space = line.find_last_of(' ');
    if (space == std::string::npos) {
      bad++;
      continue;
    }
    const double result = std::atof(line.c_str() + space + 1);
    line.resize(space);
    if (!pos->set_up(line.c_str()) || (result != 0 && result != 0.5 && result != 1)) {
      bad++;
      continue;
    }
    terms::CountingTrace trace(params);
    const int32_t score = knightmate ? terms::evaluate<true>(*pos, trace) : terms::evaluate<false>(*pos, trace);
    const int32_t white_score = pos->side_to_move() == 0 ? score : -score;
    // The trace must give the evaluation back.
    const int phase = terms::phase_of(*pos);
    if (std::clamp(terms::traced_score(trace, params, phase), -EVAL_BOUND, EVAL_BOUND) != white_score) mismatched++;
    for (int i = 0; i < EVAL_PARAM_PAIRS; i++)
      if (trace.times[i]) {
        d.index.push_back(static_cast<uint16_t>(i));
        d.times.push_back(static_cast<int16_t>(trace.times[i]));
      }
    d.start.push_back(static_cast<uint32_t>(d.index.size()));
    const float w = static_cast<float>(phase) / PHASE_FULL / static_cast<float>(trace.divisor_of_lead);
    const float e = static_cast<float>(PHASE_FULL - phase) / PHASE_FULL / static_cast<float>(trace.divisor_of_lead);
    d.mg_weight.push_back(w);
    d.eg_weight.push_back(e);
    d.fixed.push_back(static_cast<float>(trace.fixed.mg) * w + static_cast<float>(trace.fixed.eg) * e);
    d.result.push_back(static_cast<float>(result));
    d.held_out.push_back(d.size() / 1000 % 10 == 9);
  }
  return true;
}

// The score of position n under the values (mg, eg interleaved).
inline double score_of(const Data& d, size_t n, const std::vector<double>& v) {
  double mg = 0, eg = 0;
  for (uint32_t k = d.start[n]; k < d.start[n + 1]; k++) {
    mg += v[2 * d.index[k]] * d.times[k];
    eg += v[2 * d.index[k] + 1] * d.times[k];
  }
  return mg * d.mg_weight[n] + eg * d.eg_weight[n] + d.fixed[n];
}

inline double predicted(double score, double k) { return 1.0 / (1.0 + std::pow(10.0, -k * score / 400.0)); }

// The mean squared error over the training (held false) or the held-out positions.
double error_of(const Data& d, const std::vector<double>& v, double k, bool held) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < d.size(); i++) {
    if ((d.held_out[i] != 0) != held) continue;
    const double e = d.result[i] - predicted(score_of(d, i, v), k);
    sum += e * e;
    n++;
  }
  return n ? sum / static_cast<double>(n) : 0;
}

// The K of the least error over the training positions (a golden-section search).
double best_k(const Data& d, const std::vector<double>& v) {
  double lo = 0.05, hi = 4.0;
  const double g = (std::sqrt(5.0) - 1) / 2;
  double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
  double ea = error_of(d, v, a, false), eb = error_of(d, v, b, false);
  for (int i = 0; i < 40; i++) {
    if (ea < eb) {
      hi = b;
      b = a;
      eb = ea;
      a = hi - g * (hi - lo);
      ea = error_of(d, v, a, false);
    } else {
      lo = a;
      a = b;
      ea = eb;
      b = lo + g * (hi - lo);
      eb = error_of(d, v, b, false);
    }
  }
  return (lo + hi) / 2;
}

std::vector<double> values_of(const EvalParams& p) {
  std::vector<double> v(2 * EVAL_PARAM_PAIRS);
  for (int i = 0; i < EVAL_PARAM_PAIRS; i++) {
    v[2 * i] = pairs_of(p)[i].mg;
    v[2 * i + 1] = pairs_of(p)[i].eg;
  }
  return v;
}

// Adam over the training positions, full batch; the values of the epoch with the least
// held-out error.
std::vector<double> tune(const Data& d, const std::vector<double>& start, const std::vector<bool>& fixed, double k,
                         int epochs, double rate, double keep) {
  const size_t n = start.size();
  std::vector<double> v = start, best = start, grad(n), m(n, 0), s(n, 0);
  double best_error = error_of(d, v, k, true);
  const double b1 = 0.9, b2 = 0.999;
  size_t training = 0;
  for (size_t i = 0; i < d.size(); i++) training += d.held_out[i] == 0;
  const double ln10 = std::log(10.0);
  for (int epoch = 1; epoch <= epochs; epoch++) {
    std::fill(grad.begin(), grad.end(), 0.0);
    for (size_t i = 0; i < d.size(); i++) {
      if (d.held_out[i]) continue;
      const double p = predicted(score_of(d, i, v), k);
      // d(error)/d(score) for this position.
      const double g = -2 * (d.result[i] - p) * p * (1 - p) * k * ln10 / 400;
      const double gm = g * d.mg_weight[i], ge = g * d.eg_weight[i];
      for (uint32_t c = d.start[i]; c < d.start[i + 1]; c++) {
        grad[2 * d.index[c]] += gm * d.times[c];
        grad[2 * d.index[c] + 1] += ge * d.times[c];
      }
    }
    for (size_t j = 0; j < n; j++) {
      const double gj = grad[j] / static_cast<double>(training) + 2 * keep * (v[j] - start[j]);
      m[j] = b1 * m[j] + (1 - b1) * gj;
      s[j] = b2 * s[j] + (1 - b2) * gj * gj;
      const double mh = m[j] / (1 - std::pow(b1, epoch)), sh = s[j] / (1 - std::pow(b2, epoch));
      if (!fixed[j / 2] && (grad[j] != 0 || v[j] != start[j])) v[j] -= rate * mh / (std::sqrt(sh) + 1e-12);
    }
    if (epoch % 25 == 0 || epoch == epochs) {
      const double e = error_of(d, v, k, true);
      std::fprintf(stderr, "  epoch %d: training error %.6f, held-out %.6f\n", epoch, error_of(d, v, k, false), e);
      if (e < best_error) {
        best_error = e;
        best = v;
      }
    }
  }
  return best;
}

EvalParams params_of(const std::vector<double>& v) {
  EvalParams p{};
  Pair* pairs = reinterpret_cast<Pair*>(&p);
  for (int i = 0; i < EVAL_PARAM_PAIRS; i++)
    pairs[i] = {static_cast<int32_t>(std::lround(v[2 * i])), static_cast<int32_t>(std::lround(v[2 * i + 1]))};
  return p;
}

std::string pair_text(Pair p) {
  char text[40];
  std::snprintf(text, sizeof text, "{%d, %d}", p.mg, p.eg);
  return text;
}

// The values of one variant as the initialiser of EvalParams.
std::string params_text(const EvalParams& p, const char* variant) {
  const Pair* pairs = pairs_of(p);
  std::string s = "    {\n        // ";
  s += variant;
  s += "\n";
  for (const Field& f : FIELDS) {
    if (f.comment) {
      s += "        // ";
      s += f.comment;
      s += "\n";
    }
    s += "        .";
    s += f.name;
    s += " = ";
    if (f.count == 1) {
      s += pair_text(pairs[f.first]);
      s += ",\n";
    } else if (f.rows == 1) {
      s += "{";
      for (int i = 0; i < f.count; i++) {
        if (i) s += ", ";
        s += pair_text(pairs[f.first + i]);
      }
      s += "},\n";
    } else {
      s += "{\n";
      const int row = f.count / f.rows;
      for (int r = 0; r < f.rows; r++) {
        constexpr const char* PIECE_NAMES[7] = {"none", "king", "queen", "rook", "bishop", "knight", "pawn"};
        s += "            {  // ";
        s += PIECE_NAMES[r];
        for (int i = 0; i < row; i++) {
          if (i % 8 == 0) s += "\n                ";
          s += pair_text(pairs[f.first + r * row + i]);
          if (i + 1 < row) s += i % 8 == 7 ? "," : ", ";
        }
        s += "},\n";
      }
      s += "        },\n";
    }
  }
  s += "    },\n";
  return s;
}

int usage() {
  std::fputs(
      "usage: tobrik-tune [--normal FILE]... [--knightmate FILE]... [--epochs N] [--rate R] [--keep W] [--max N]\n"
      "                   [--skip FIELD,...] [--out FILE]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> files[2];
  int epochs = 400;
  double rate = 0.5, keep = 0;
  long max = 0;
  const char* out_file = nullptr;
  std::vector<bool> fixed(EVAL_PARAM_PAIRS, false);
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    if (a == "--normal") files[0].push_back(argv[++i]);
    else if (a == "--knightmate") files[1].push_back(argv[++i]);
    else if (a == "--epochs") epochs = std::atoi(argv[++i]);
    else if (a == "--rate") rate = std::atof(argv[++i]);
    else if (a == "--keep") keep = std::atof(argv[++i]);
    else if (a == "--max") max = std::atol(argv[++i]);
    else if (a == "--out") out_file = argv[++i];
    else if (a == "--skip") {
      // Fields (comma-separated names of EvalParams) that keep their values.
      std::string list = ",";
      list += argv[++i];
      list += ',';
      bool known = false;
      for (const Field& f : FIELDS) {
        std::string name = ",";
        name += f.name;
        name += ',';
        if (list.find(name) != std::string::npos) {
          for (int j = 0; j < f.count; j++) fixed[f.first + j] = true;
          known = true;
        }
      }
      if (!known) return usage();
    }
    else return usage();
  }
  if (epochs < 0 || rate <= 0 || keep < 0) return usage();

  EvalParams tuned[2] = {EVAL_PARAMS[0], EVAL_PARAMS[1]};
  const char* names[2] = {"normal chess", "Knightmate"};
  for (int km = 0; km < 2; km++) {
    if (files[km].empty()) continue;
    Data d;
    long bad = 0, mismatched = 0;
    for (const char* f : files[km])
      if (!load(f, km != 0, max, d, bad, mismatched)) return 1;
    std::printf("%s: %zu positions (%ld lines unread, %ld traces off the evaluation)\n", names[km], d.size(), bad,
                mismatched);
    if (d.size() < 10) continue;
    const std::vector<double> start = values_of(EVAL_PARAMS[km]);
    const double k = best_k(d, start);
    std::printf("%s: K %.4f, error %.6f (held out %.6f)\n", names[km], k, error_of(d, start, k, false),
                error_of(d, start, k, true));
    std::fflush(stdout);
    if (epochs == 0) continue;
    const std::vector<double> v = tune(d, start, fixed, k, epochs, rate, keep);
    tuned[km] = params_of(v);
    const std::vector<double> rounded = values_of(tuned[km]);
    std::printf("%s: tuned error %.6f (held out %.6f); K for the tuned values %.4f\n", names[km],
                error_of(d, rounded, k, false), error_of(d, rounded, k, true), best_k(d, rounded));
    std::fflush(stdout);
  }
  if (!out_file) return 0;
  std::string text =
      "// The modern evaluation's values, normal chess first, then Knightmate: written by tobrik-tune\n"
      "// (tools/tune.cpp), fitted to the results of the modern search's own games.\n"
      "#pragma once\n\n#include \"eval/modern_eval_params.h\"\n\nnamespace tobrik::modern {\n\n"
      "// clang-format off\ninline constexpr EvalParams EVAL_PARAMS[2] = {\n";
  text += params_text(tuned[0], names[0]);
  text += params_text(tuned[1], names[1]);
  text += "};\n// clang-format on\n\n}  // namespace tobrik::modern\n";
  std::FILE* out = std::fopen(out_file, "w");
  if (!out || std::fputs(text.c_str(), out) < 0 || std::fclose(out) != 0) {
    std::perror(out_file);
    return 1;
  }
  return 0;
}
