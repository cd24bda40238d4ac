// tavik-trace: runs Form_Load and then the motion tick with stand-ins for the platform, and
// prints what the tick did, so that the motion can be inspected and compared bit for bit.

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/frm_tavik.hpp"
#include "core/platform.hpp"
#include "core/saver_error.hpp"
#include "core/saver_random.hpp"
#include "core/standard_sine.hpp"
#include "core/tagged_number.hpp"
#include "tools/standins/platform_standins.hpp"
#include "ui/runtime/counting_pointer.hpp"

namespace {

using tavik::SaverError;
using tavik::TaggedNumber;

constexpr const char* kUsage =
    "usage: tavik-trace --width W --height H --ticks N [--every K] [--tick-count T] [--random FILE]\n"
    "  W, H   screen width and height in twips (single precision)\n"
    "  N      ticks to run after Form_Load; K prints every K-th of them (default 1)\n"
    "  T      TickCount after Form_Load, in the narrowest kind that holds it\n"
    "  FILE   random values, one per line, each in [0, 1); without it the saver's own source\n";

// A random file that cannot serve the run: refused before the first tick, or run out of values
// at the draw that needs one more. The input's fault, not the saver's.
class BadInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BadArguments {
 public:
  explicit BadArguments(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

struct Options {
  float width = 0.0f;
  float height = 0.0f;
  std::uint64_t ticks = 0;
  std::uint64_t every = 1;
  std::optional<TaggedNumber> tick_count;
  std::optional<std::string> random_file;
};

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

// strtof and strtod read decimal and hexadecimal forms alike; the whole text must be the number.
// A number too large or too small for the precision (strtof's range error: 1e39 as infinity,
// 1e-400 as 0) is not what the text says, and is refused by the callers.
template <typename Real>
struct Parsed {
  Real value;
  bool in_range;
};

template <typename Real>
std::optional<Parsed<Real>> ParseReal(const std::string& text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  char* end = nullptr;
  Real value;
  errno = 0;
  if constexpr (sizeof(Real) == sizeof(float)) {
    value = std::strtof(text.c_str(), &end);
  } else {
    value = std::strtod(text.c_str(), &end);
  }
  const bool in_range = errno != ERANGE;
  if (end != text.c_str() + text.size()) return std::nullopt;
  return Parsed<Real>{value, in_range};
}

std::optional<std::uint64_t> ParseCount(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

TaggedNumber NarrowestKind(double value) {
  if (value == std::trunc(value)) {
    if (value >= INT16_MIN && value <= INT16_MAX) {
      return TaggedNumber::FromInt16(static_cast<std::int16_t>(value));
    }
    if (value >= INT32_MIN && value <= INT32_MAX) {
      return TaggedNumber::FromInt32(static_cast<std::int32_t>(value));
    }
  }
  return TaggedNumber::FromDouble(value);
}

Options ParseArguments(int argc, char** argv) {
  Options options;
  bool have_width = false;
  bool have_height = false;
  bool have_ticks = false;
  std::vector<std::string> seen;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) throw BadArguments(name + " needs a value, or is not an option");
    const std::string value = argv[++i];
    for (const std::string& earlier : seen) {
      if (earlier == name) throw BadArguments(name + " given twice");
    }
    seen.push_back(name);
    const auto bad_value = [&] { return BadArguments("bad value for " + name + ": '" + value + "'"); };

    if (name == "--width" || name == "--height") {
      // A screen's size: what the saver would read from a real screen, never 0 or less.
      const auto twips = ParseReal<float>(value);
      if (!twips) throw bad_value();
      if (!twips->in_range) throw BadInput(name + " is out of the range of single precision: '" + value + "'");
      if (!std::isfinite(twips->value) || twips->value <= 0.0f) {
        throw BadInput(name + " must be a positive finite number of twips: '" + value + "'");
      }
      (name == "--width" ? options.width : options.height) = twips->value;
      (name == "--width" ? have_width : have_height) = true;
    } else if (name == "--ticks") {
      const auto count = ParseCount(value);
      if (!count) throw bad_value();
      options.ticks = *count;
      have_ticks = true;
    } else if (name == "--every") {
      const auto count = ParseCount(value);
      if (!count || *count == 0) throw bad_value();
      options.every = *count;
    } else if (name == "--tick-count") {
      const auto count = ParseReal<double>(value);
      if (!count) throw bad_value();
      if (!count->in_range) throw BadInput("--tick-count is out of the range of double precision: '" + value + "'");
      if (!std::isfinite(count->value)) throw BadInput("--tick-count must be a finite number: '" + value + "'");
      options.tick_count = NarrowestKind(count->value);
    } else if (name == "--random") {
      options.random_file = value;
    } else {
      throw BadArguments("unknown option " + name);
    }
  }
  if (!have_width || !have_height || !have_ticks) throw BadArguments("--width, --height and --ticks are required");
  return options;
}

// The random values of a file, one per line. Every line is checked as the file is read, so a
// bad file is refused before the first tick; only running out shows at the draw that needs one
// more. Lines are read into a small buffer, so a line too long to be a number, or a file with
// no line breaks at all, is malformed rather than read into memory without bound; a NUL byte
// is malformed too, since it would end the text where the line does not.
class FileRandom final : public tavik::RandomSource {
 public:
  explicit FileRandom(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw BadArguments("cannot read " + path + ": " + std::strerror(errno));
    std::string raw;
    while (ReadLine(file.get(), raw)) {
      const std::string line_number = std::to_string(values_.size() + 1);
      if (raw.size() > kLongestLine) throw BadInput("random value on line " + line_number + " is malformed: too long");
      if (raw.find('\0') != std::string::npos) {
        throw BadInput("random value on line " + line_number + " is malformed: it holds a NUL byte");
      }
      const std::string line(Trim(raw));
      const auto value = ParseReal<float>(line);
      if (!value) throw BadInput("random value on line " + line_number + " is malformed: '" + line + "'");
      if (!value->in_range) {
        throw BadInput("random value on line " + line_number + " is out of the range of single precision: " + line);
      }
      const auto exact = ParseReal<double>(line);
      if (value->value == 1.0f && exact && exact->value < 1.0) {
        throw BadInput("random value on line " + line_number + " rounds to 1 in single precision: " + line);
      }
      if (!(value->value >= 0.0f && value->value < 1.0f)) {
        throw BadInput("random value on line " + line_number + " is outside [0, 1): " + line);
      }
      values_.push_back(value->value);
    }
    if (std::ferror(file.get()) != 0) throw BadArguments("cannot read " + path);
  }

  float Next() override {
    if (next_ == values_.size()) throw BadInput("out of random values after " + std::to_string(values_.size()));
    return values_[next_++];
  }

 private:
  // Longer than any number worth writing, short enough to hold.
  static constexpr std::size_t kLongestLine = 254;

  // The next line without its line break, kept to one byte more than kLongestLine; false at
  // the end of the file.
  static bool ReadLine(std::FILE* file, std::string& line) {
    line.clear();
    int c = std::getc(file);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::getc(file)) {
      if (line.size() > kLongestLine) break;
      line.push_back(static_cast<char>(c));
    }
    return true;
  }

  std::vector<float> values_;
  std::size_t next_ = 0;
};

// Keeps the last top and left edge handed to each sprite.
class LastPositions final : public tavik::SpriteSurface {
 public:
  std::array<float, 20> top{};
  std::array<float, 20> left{};

  void SetTop(int index, float twips) override { top.at(Slot(index)) = twips; }
  void SetLeft(int index, float twips) override { left.at(Slot(index)) = twips; }

 private:
  static std::size_t Slot(int index) {
    if (index < 0 || index >= 20) throw SaverError("index out of range");
    return static_cast<std::size_t>(index);
  }
};

// What one printed tick left behind. The ticks run in order on one thread; turning their
// numbers into text is most of a long run's work, so that is done apart, batch by batch, on
// other threads, and the texts are written in tick order.
struct BubbleRecord {
  float top = 0.0f;
  float left = 0.0f;
  std::int32_t bubble_top = 0;
  TaggedNumber x;
};

struct TickRecord {
  TaggedNumber tick_count;
  std::array<BubbleRecord, 20> bubbles;
};

TickRecord Record(const tavik::frmTavik& form, const LastPositions& sprites) {
  TickRecord record;
  record.tick_count = form.TickCount;
  for (std::size_t i = 0; i < record.bubbles.size(); ++i) {
    record.bubbles[i] = {sprites.top[i], sprites.left[i], form.BubbleTop[i], form.BubbleX[i]};
  }
  return record;
}

// Appends record text to a string; numbers go through to_chars, which gives the same text as
// printf's %.<digits>g without its per-call cost.
class Text {
 public:
  Text& Add(std::string_view text) {
    text_.append(text);
    return *this;
  }
  Text& Int(std::int64_t value) {
    std::array<char, 24> digits;
    return Add({digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr});
  }
  Text& Real(double value, int significant) {
    std::array<char, 64> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                   std::chars_format::general, significant).ptr;
    return Add({digits.data(), end});
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

std::string Format(const std::vector<TickRecord>& records) {
  Text out;
  for (const TickRecord& record : records) {
    out.Add("tick ").Real(record.tick_count.ToDouble(), 17).Add(" ").Add(tavik::KindName(record.tick_count.kind())).Add("\n");
    for (std::size_t i = 0; i < record.bubbles.size(); ++i) {
      const BubbleRecord& bubble = record.bubbles[i];
      // The sway always leaves a double; only a re-entry leaves a single.
      const bool reentered = bubble.x.kind() == TaggedNumber::Kind::Single;
      out.Add("bubble ").Int(static_cast<std::int64_t>(i)).Add(" ");
      out.Real(bubble.top, 9).Add(" ").Real(bubble.left, 9).Add(" ").Int(bubble.bubble_top).Add(" ");
      out.Real(bubble.x.ToDouble(), 17).Add(" ").Add(tavik::KindName(bubble.x.kind()));
      out.Add(reentered ? " 1\n" : " 0\n");
    }
  }
  return out.Take();
}

// Formats batches of records on worker threads and writes their texts to stdout in the order
// the batches were given, keeping only a few batches in flight.
class Output {
 public:
  Output() : in_flight_(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) failed_ = true;
  }

  void Add(TickRecord record) {
    batch_.push_back(std::move(record));
    if (batch_.size() == kBatchTicks) Submit();
  }

  // Writes everything given so far.
  void Finish() {
    Submit();
    while (!pending_.empty()) WriteOldest();
    if (std::fflush(stdout) != 0) failed_ = true;
  }

  // Whether any record was lost on the way out (a full disk, a closed file).
  bool Failed() const { return failed_; }

 private:
  static constexpr std::size_t kBatchTicks = 2048;

  void Submit() {
    if (batch_.empty()) return;
    pending_.push_back(std::async(std::launch::async, [records = std::move(batch_)] { return Format(records); }));
    batch_ = {};
    while (pending_.size() > in_flight_) WriteOldest();
  }

  void WriteOldest() {
    Write(pending_.front().get());
    pending_.pop_front();
  }

  std::size_t in_flight_;
  std::vector<TickRecord> batch_;
  std::deque<std::future<std::string>> pending_;
  bool failed_ = false;
};

int Run(const Options& options) {
  tavik::standins::FixedScreen screen(options.width, options.height);
  tavik::SaverRandom own_random;
  std::unique_ptr<FileRandom> file_random;
  if (options.random_file) file_random = std::make_unique<FileRandom>(*options.random_file);
  tavik::RandomSource& random = file_random ? static_cast<tavik::RandomSource&>(*file_random) : own_random;
  tavik::StandardSine sine;
  LastPositions sprites;
  tavik::ui::CountingPointer pointer;
  tavik::standins::CountedWindow window;
  tavik::frmTavik form(tavik::Platform{screen, random, sine, sprites, pointer, window});

  Output out;
  try {
    form.Form_Load();
    if (options.tick_count) form.TickCount = *options.tick_count;
    Text load;
    out.Write(load.Add("load ").Real(form.ScreenWidth.ToDouble(), 9).Add(" ").Int(form.ScreenHeight).Add("\n").Take());
    for (std::uint64_t tick = 1; tick <= options.ticks; ++tick) {
      form.Timer1_Timer();
      if (tick % options.every == 0) out.Add(Record(form, sprites));
    }
  } catch (const std::runtime_error& error) {
    // The saver's own errors, and a random file run out: the ticks before still count.
    out.Finish();
    std::fprintf(stderr, "error: %s\n", error.what());
    return 1;
  }
  out.Finish();
  if (out.Failed()) {
    std::fprintf(stderr, "error: cannot write the output\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = ParseArguments(argc, argv);
    return Run(options);
  } catch (const BadArguments& bad) {
    std::fprintf(stderr, "tavik-trace: %s\n%s", bad.message().c_str(), kUsage);
    return 2;
  } catch (const std::exception& error) {
    // A bad random file, or no memory for its values.
    std::fprintf(stderr, "error: %s\n", error.what());
    return 1;
  }
}
