/*
 * Implements a small command-line viewer: it parses the arguments, finds or joins the module, then
 * shows the received pictures in a Qt window until the user or a stream failure ends it. Two
 * threads work together. A receiving thread decodes and scales pictures and puts the newest into a
 * shared slot, while timer ticks on the window's thread take it from there, draw it and measure
 * the rate. The stop flag travels the other way, from the window to the receiver. Display checks
 * come before any contact with the module, and the window is torn down before the receiver, which
 * goes before the Qt application.
 */
#include "daderuvid/examples/vision_view.h"

#include <fmt/format.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "daderuvid/api/errors.h"
#include "daderuvid/examples/picture_encoders.h"
#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"
#include "platform/display.h"
#include "platform/thread_name.h"

namespace daderuvid::examples::vision_view {
namespace {

constexpr const char* THREAD_NAME = "vision-view";
constexpr const char* DOT = "  \u00b7  ";
constexpr const char* NO_DISPLAY_LINE =
    "no display    the window needs a desktop session: run this program in one (on Linux, DISPLAY or "
    "WAYLAND_DISPLAY must be set; over ssh, connect with ssh -X)";

// Printed both ahead of the help and ahead of every command-line error, which is why the help body
// below starts with an empty line.
constexpr const char* USAGE =
    "usage: daderuvid-vision_view [-h] [--ip IP] [--join NAME PASSWORD]\n"
    "                             [--width WIDTH] [--quality {low,medium,high}]\n";
constexpr const char* HELP_BODY =
    "\n"
    "Shows the Vision Module's picture live in a window.\n"
    "\n"
    "options:\n"
    "  -h, --help            show this help message and exit\n"
    "  --ip IP               the module's address; looked for on the network if\n"
    "                        left out\n"
    "  --join NAME PASSWORD  first put the module on this Wi-Fi network, through\n"
    "                        its own Bluetooth\n"
    "  --width WIDTH         the window's width in pixels\n"
    "  --quality {low,medium,high}\n"
    "                        set the module's picture quality first, as in the\n"
    "                        daderuvid app\n";

// Flushes after each line so that progress appears at once, even when the output is a pipe or a
// file.
void line(std::ostream& out, const std::string& text) { out << text << '\n' << std::flush; }

// Gives an absent value a visible text, so a status line keeps all its columns.
std::string plain(const std::optional<std::string>& text) { return text ? *text : std::string(pyfmt::NONE); }

// ---------------------------------------------------------------- command line

struct OptionSpec {
  std::string_view name;  // long form
  int values;             // 0 for --help
};
// "--help" must stay first, because option_named() returns entry 0 for "-h". The second number is
// how many values parse() collects. A new row also needs its own branch in parse(), whose last
// else takes whatever is left as "--quality".
constexpr OptionSpec OPTION_SPECS[] = {{"--help", 0}, {"--ip", 1}, {"--join", 2}, {"--width", 1}, {"--quality", 1}};

// Thrown by the parsing helpers and caught inside parse(), which turns it into the usage text and
// status 2; it does not reach parse()'s caller.
struct CommandLineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "-5", "-2.5", "-.5": digits with at most one point, behind the minus.
bool looks_negative_number(std::string_view text) {
  if (text.size() < 2 || text[0] != '-') return false;
  const std::string_view rest = text.substr(1);
  const auto points = std::count(rest.begin(), rest.end(), '.');
  const bool digits_only = std::all_of(rest.begin(), rest.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
  // A trailing point is refused, so "-5." and "-." count as options while "-.5" counts as a
  // number. This also keeps a lone "--" from passing as a number.
  return digits_only && points <= 1 && rest.back() != '.';
}

// An argument that starts an option rather than giving a value.
bool option_like(std::string_view text) {
  // A lone "-" and an empty text are plain arguments. Because "-5" is not an option either,
  // "--width -5" reaches whole_number() as a value instead of failing for lack of one.
  return text.size() > 1 && text[0] == '-' && !looks_negative_number(text);
}

// The option `text` names (exactly or by a unique beginning), or none.
const OptionSpec* option_named(std::string_view text) {
  if (text == "-h") return &OPTION_SPECS[0];
  // At least one letter must follow the dashes; otherwise a bare "--" would be a beginning of
  // every name in the table.
  if (text.size() < 3 || text.substr(0, 2) != "--") return nullptr;
  const OptionSpec* found = nullptr;
  std::vector<std::string_view> candidates;
  for (const auto& spec : OPTION_SPECS) {
    // An exact name wins at once, so it could not become ambiguous if a longer option began with
    // the same letters. Otherwise beginnings are collected: "--w" gives "--width" and "--qual"
    // gives "--quality".
    if (spec.name == text) return &spec;
    if (spec.name.substr(0, text.size()) == text) {
      found = &spec;
      candidates.push_back(spec.name);
    }
  }
  if (candidates.size() > 1) {
    std::string names;
    for (auto c : candidates) names += (names.empty() ? "" : ", ") + std::string(c);
    throw CommandLineError(fmt::format("ambiguous option: {} could match {}", text, names));
  }
  return found;
}

// The form of the name used in error texts; it does not depend on whether the user typed an
// abbreviation.
std::string shown_name(const OptionSpec& spec) { return spec.name == "--help" ? "-h/--help" : std::string(spec.name); }

// Reads a signed decimal number by hand: outer spaces and tabs are dropped, then one optional
// sign, then nothing but digits. " +640 " gives 640, while "6.4", "" and "+" throw
// CommandLineError. The range is not checked here, so zero and negative widths pass through.
std::int64_t whole_number(const std::string& option, const std::string& text) {
  std::string_view digits = text;
  while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) digits.remove_prefix(1);
  while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) digits.remove_suffix(1);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  const bool all_digits =
      !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!all_digits) {
    throw CommandLineError(fmt::format("argument {}: invalid int value: {}", option, pyfmt::repr(std::string_view(text))));
  }
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  (void)end;
  // A width beyond any picture behaves like the largest one: the whole picture.
  constexpr auto LIMIT = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // from_chars reports a number too large for 64 bits through ec; one that fits there but exceeds
  // the signed range is caught by the comparison. Both become 9223372036854775807, and since the
  // cap is the signed maximum, the negation below cannot overflow.
  if (ec != std::errc() || magnitude > LIMIT) magnitude = LIMIT;
  return negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}

// ---------------------------------------------------------------- shared with the receiving thread

// Lines of both threads to one stream; once the run is over, a thread that is
// still busy has nowhere to write and its lines are dropped.
class Printer {
 public:
  explicit Printer(std::ostream& out) : out_(&out) {}
  // The stream is written under the lock, so lines of the two threads do not mix, and close()
  // cannot return while a line is still being written. After close() returns, the stream is no
  // longer used here and may be destroyed.
  void print(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (out_) line(*out_, text);
  }
  void close() {
    std::lock_guard lock(mutex_);
    out_ = nullptr;
  }

 private:
  std::mutex mutex_;
  std::ostream* out_;
};

// One received picture and its scaled PPM, replaced whole.
struct Latest {
  std::shared_ptr<const BgrImage> picture;
  Bytes ppm;
};

// Everything the two threads exchange. Both sides hold it through a shared_ptr, so a receiving
// thread left running after the window is gone still has valid memory. Picture, failures and the
// end signal each have their own mutex, and no method takes two of them, so there is no lock order
// to keep.
struct Shared {
  explicit Shared(std::ostream& out) : printer(out) {}

  // Replaces the previous pair even if the window has not fetched it. Pictures are therefore
  // skipped rather than queued when drawing is slower than receiving.
  void put(std::shared_ptr<const Latest> pair) {
    std::lock_guard lock(slot_mutex);
    latest = std::move(pair);
  }
  // Returns a shared pointer, not a reference: the caller can go on reading its pair after the
  // lock is released while put() installs the next one.
  std::shared_ptr<const Latest> get() {
    std::lock_guard lock(slot_mutex);
    return latest;
  }
  void add_failure(std::string text) {
    std::lock_guard lock(failure_mutex);
    failure.push_back(std::move(text));
  }
  std::optional<std::string> first_failure() {
    std::lock_guard lock(failure_mutex);
    if (failure.empty()) return std::nullopt;
    return failure.front();
  }
  void finished() {
    std::lock_guard lock(done_mutex);
    done = true;
    done_signal.notify_all();
  }
  // True when the thread has finished, false when the time ran out first. The flag stays set, so a
  // thread that ended before this call is noticed without waiting, and a spurious wake-up does not
  // count as an end. Negative times are treated as zero.
  bool wait_finished(double seconds) {
    std::unique_lock lock(done_mutex);
    return done_signal.wait_for(lock, std::chrono::duration<double>(std::max(0.0, seconds)), [&] { return done; });
  }

  Printer printer;
  std::atomic<bool> stop{false};
  // Pictures received since the start, including those the window skipped, so it can run ahead of
  // the number shown.
  std::atomic<std::int64_t> received{0};

 private:
  std::mutex slot_mutex;
  std::shared_ptr<const Latest> latest;
  std::mutex failure_mutex;
  std::vector<std::string> failure;
  std::mutex done_mutex;
  std::condition_variable done_signal;
  bool done = false;
};

// Passed to the thread by value, because the thread may outlive the run that filled these in.
struct ReceiveArgs {
  std::string ip;
  VisionStreamOptions stream;
  std::int64_t width;
  double picture_timeout;
};

// The receiving thread: the newest picture wins, the window is never waited for.
void receive(const std::shared_ptr<Shared>& shared, const ReceiveArgs& args) {
  try {
    VisionStream stream(args.ip, args.stream);
    struct CloseAtExit {
      VisionStream& stream;
      ~CloseAtExit() {
        try {
          // Runs on every way out of receive(), before the stream itself is destroyed. An
          // exception must not leave a destructor, least of all while another one is unwinding,
          // since that would end the process; hence the empty handler.
          stream.close();
        } catch (...) {
        }
      }
    } closer{stream};
    while (!shared->stop) {
      // One pass lasts until next() yields nothing; then the silence is reported and, unless a
      // stop was requested, a new pass begins on the same open stream.
      VisionPictures pass = stream.images({.timeout = args.picture_timeout});
      while (std::optional<BgrImage> picture = pass.next()) {
        auto held = std::make_shared<const BgrImage>(std::move(*picture));
        // Scaled and encoded here, on the receiving thread, so the window's thread only has to
        // load a small finished picture. The full-size original travels along for snapshots.
        Bytes ppm = to_ppm(*held, args.width);
        shared->put(std::make_shared<const Latest>(Latest{std::move(held), std::move(ppm)}));
        ++shared->received;
        if (shared->stop) return;
      }
      shared->printer.print(fmt::format("  no picture for {} s; still listening", pyfmt::g(args.picture_timeout)));
    }
  } catch (const Error& e) {
    // Printed by the window's next tick, on the window's thread.
    shared->add_failure(e.what());
  } catch (const std::exception& e) {
    // An exception that left the thread's function would end the whole process, so whatever is not
    // a library error is caught and logged here.
    DaderuvidLog::warning([&] { return fmt::format("{}: the picture thread ended: {}", THREAD_NAME, e.what()); });
  } catch (...) {
    DaderuvidLog::warning([] { return fmt::format("{}: the picture thread ended", THREAD_NAME); });
  }
}

// The receiving thread from its start to the end of the run: the stop is set,
// and the thread is joined once it has noticed, or else left to end on its own
// (it holds everything it uses).
class Receiver {
 public:
  Receiver(std::shared_ptr<Shared> shared, ReceiveArgs args, double stop_wait)
      : shared_(std::move(shared)), stop_wait_(stop_wait) {
    // The thread captures its own shared_ptr and its own arguments and does not use this object,
    // so it may go on after the Receiver is destroyed. finished() comes last, so that a successful
    // wait means the join has next to nothing left to wait for.
    thread_ = std::thread([shared = shared_, args = std::move(args)] {
      platform::set_current_thread_name(THREAD_NAME);
      receive(shared, args);
      shared->finished();
    });
  }
  ~Receiver() {
    // The stop must be set before waiting, or the wait would run its full length whenever nobody
    // else had set it. One of join and detach has to happen, because destroying a joinable
    // std::thread terminates the process.
    shared_->stop = true;
    if (shared_->wait_finished(stop_wait_)) thread_.join();
    else thread_.detach();
    // Closed last: lines printed during the wait still appear, and a detached thread loses its
    // access to the stream before the caller can destroy it.
    shared_->printer.close();
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

 private:
  std::shared_ptr<Shared> shared_;
  double stop_wait_;
  std::thread thread_;
};

// ---------------------------------------------------------------- the window

class ViewerWindow final : public QWidget {
 public:
  // Both hooks must be set before the window receives events, since calling an empty std::function
  // throws. Viewer's constructor sets them before run() shows the window.
  std::function<void()> on_close;
  std::function<void()> on_snapshot;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) on_close();
    else if (event->key() == Qt::Key_S) on_snapshot();
    else QWidget::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    on_close();
    event->accept();
  }
};

// Owns the window and its event loop; its methods run on the window's thread. Timer ticks fetch
// pictures and key presses take snapshots, so the plain members need no lock. It keeps references
// to the setup and the error stream, which must both outlive it.
class Viewer {
 public:
  Viewer(std::shared_ptr<Shared> shared, const std::string& ip, const RunSetup& setup, std::ostream& err)
      : shared_(std::move(shared)),
        ip_(ip),
        setup_(setup),
        err_(err),
        clock_(setup.clock ? setup.clock : NowFn(monotonic_now)) {
    window_.setWindowTitle(QString::fromStdString("Vision Module " + ip_));
    QPalette colours = window_.palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    window_.setPalette(colours);
    window_.setAutoFillBackground(true);
    // The window is the parent and deletes the label, so label_ is a plain pointer.
    label_ = new QLabel(QStringLiteral("waiting for the picture ..."), &window_);
    label_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(&window_);
    layout->addWidget(label_);
    window_.on_close = [this] { close(); };
    window_.on_snapshot = [this] { snapshot(); };
    since_ = clock_();
    reported_ = since_;
  }

  // Shows the window and runs its events until it is closed.
  void run() {
    window_.show();
    // The window is the timer's context: should it be destroyed first, the callback is dropped
    // instead of reaching a dead Viewer.
    QTimer::singleShot(FIRST_TICK_MS, &window_, [this] { tick(); });
    loop_.exec();
  }

 private:
  void tick() {
    if (closed_) return;
    // Failures are printed here rather than by the receiving thread, so that the message and the
    // closing of the window happen together on this thread.
    if (const auto failure = shared_->first_failure()) {
      shared_->printer.print("error         " + *failure);
      close();
      return;
    }
    const std::shared_ptr<const Latest> ready = shared_->get();
    // Compares the identity of the picture, not its content, so ticks that find nothing new draw
    // nothing. Holding the old picture keeps its address from being reused by a new one, which
    // would make the two look the same. If loading fails, nothing changes and the previous picture
    // stays on screen.
    if (ready && ready->picture != held_picture_) {
      QPixmap photo;
      if (photo.loadFromData(ready->ppm.data(), static_cast<uint>(ready->ppm.size()), "PPM")) {
        held_photo_ = photo;
        held_picture_ = ready->picture;
        label_->setText(QString());
        label_->setPixmap(held_photo_);
        ++shown_;
      }
    }
    const double now = clock_();
    // The rate divides by the time that really passed, at least one second: 31 pictures in 1.03 s
    // show as 30. Statistics lines are considered only here, so with windows of 1.004 s the first
    // appears after the fifth, at 5.02 s, and gives the rate of that last window rather than an
    // average.
    if (now - since_ >= RATE_WINDOW) {
      const std::string rate = pyfmt::fixed(static_cast<double>(shown_) / (now - since_), 0);
      window_.setWindowTitle(QString::fromStdString(fmt::format("Vision Module {}{}{} pictures/s", ip_, DOT, rate)));
      if (now - reported_ >= REPORT_EVERY) {
        shared_->printer.print(
            fmt::format("  showing     {} pictures/s{}{} received", rate, DOT, shared_->received.load()));
        reported_ = now;
      }
      shown_ = 0;
      since_ = now;
    }
    if (setup_.after_tick) setup_.after_tick(window_);
    // The next tick is scheduled only when this one has ended, so slow drawing cannot pile up
    // ticks. The flag is looked at again because the hook above may have closed the window.
    if (!closed_) QTimer::singleShot(TICK_EVERY_MS, &window_, [this] { tick(); });
  }

  // Escape, the window's close button, or a stream failure.
  void close() {
    // May be reached more than once, for example through Escape and then a close event; only the
    // first call acts. It ends the event loop, and the window itself goes away with the Viewer.
    if (closed_) return;
    closed_ = true;
    shared_->stop = true;
    loop_.quit();
  }

  void snapshot() {
    // Before the first picture there is nothing to save, and the key is ignored.
    if (!held_picture_) return;
    const auto when = setup_.wall_clock ? setup_.wall_clock() : std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    // The time is local, to the second, as in "vision-20240131-154502.png".
    const QString name =
        QStringLiteral("vision-%1.png").arg(QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QDir folder(setup_.folder.empty() ? QDir::currentPath() : QString::fromStdString(setup_.folder));
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(folder.absoluteFilePath(name)));
    try {
      const Bytes png = to_png(*held_picture_);
      // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failed or
      // short write leaves no half-written PNG under the final name.
      QSaveFile file(path);
      const bool written = file.open(QIODevice::WriteOnly) &&
                           file.write(reinterpret_cast<const char*>(png.data()), static_cast<qint64>(png.size())) ==
                               static_cast<qint64>(png.size()) &&
                           file.commit();
      if (!written) {
        err_ << "snapshot not saved: " << path.toStdString() << ": " << file.errorString().toStdString() << '\n';
        return;
      }
      shared_->printer.print("  saved       " + path.toStdString());
    } catch (const std::exception& e) {
      // Caught here because exceptions must not pass through Qt's event loop. A failed snapshot is
      // reported and the viewer goes on.
      err_ << "snapshot not saved: " << path.toStdString() << ": " << e.what() << '\n';
    }
  }

  std::shared_ptr<Shared> shared_;
  std::string ip_;
  const RunSetup& setup_;
  std::ostream& err_;
  NowFn clock_;
  QEventLoop loop_;
  ViewerWindow window_;
  QLabel* label_ = nullptr;
  QPixmap held_photo_;
  std::shared_ptr<const BgrImage> held_picture_;
  std::int64_t shown_ = 0;
  double since_ = 0;
  double reported_ = 0;
  bool closed_ = false;
};

// The widgets' application: the running one, or one made for this run.
class Application {
 public:
  Application() {
    // Qt allows one application object per process. A running QApplication is used and left alive,
    // with own_ staying empty; a plain QCoreApplication cannot carry widgets and is refused.
    if (QCoreApplication* running = QCoreApplication::instance()) {
      if (qobject_cast<QApplication*>(running) == nullptr) {
        throw std::logic_error("vision_view needs a QApplication, and a plain QCoreApplication is running");
      }
      return;
    }
    own_ = std::make_unique<QApplication>(argc_, argv_);
  }

 private:
  static inline char name_[] = "vision_view";
  // Static because QApplication keeps referring to argc and argv for as long as it exists.
  static inline char* argv_[] = {name_, nullptr};
  static inline int argc_ = 1;
  std::unique_ptr<QApplication> own_;
};

}  // namespace

// ---------------------------------------------------------------- public

Parsed parse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ViewOptions options;
  std::vector<std::string> unrecognized;
  try {
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& arg = args[i];
      // Arguments that fit no option are collected, not refused at once, so that an error in a
      // later option is reported first: "foo --width x" complains about the width.
      if (options_ended || !option_like(arg)) {
        unrecognized.push_back(arg);
        continue;
      }
      if (arg == "--") {
        options_ended = true;
        continue;
      }
      std::string name = arg;
      std::optional<std::string> explicit_value;
      // Only the first "=" splits, so "--ip=a=b" gives the value "a=b". Short forms are not split,
      // which leaves "-h=1" unrecognized.
      if (const auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
        name = arg.substr(0, eq);
        explicit_value = arg.substr(eq + 1);
      }
      const OptionSpec* spec = option_named(name);
      if (spec == nullptr) {
        unrecognized.push_back(arg);
        continue;
      }
      const std::string shown = shown_name(*spec);
      std::vector<std::string> values;
      if (explicit_value) {
        if (spec->values == 0) {
          throw CommandLineError(fmt::format("argument {}: ignored explicit argument {}", shown,
                                             pyfmt::repr(std::string_view(*explicit_value))));
        }
        // The "=" form carries exactly one value, so "--join=NAME" is refused, as that option
        // needs two.
        if (spec->values != 1) throw CommandLineError(fmt::format("argument {}: expected {} arguments", shown, spec->values));
        values.push_back(*explicit_value);
      } else {
        // Takes the following arguments as values until there are enough or one looks like an
        // option. "--join Net --ip" stops after "Net" and is refused for having one value instead
        // of two.
        while (values.size() < static_cast<std::size_t>(spec->values) && i + 1 < args.size() &&
               !option_like(args[i + 1]) && !options_ended) {
          values.push_back(args[++i]);
        }
        if (values.size() < static_cast<std::size_t>(spec->values)) {
          throw CommandLineError(spec->values == 1
                                     ? fmt::format("argument {}: expected one argument", shown)
                                     : fmt::format("argument {}: expected {} arguments", shown, spec->values));
        }
      }
      // Help ends the parsing at once with status 0, even after unrecognized arguments. An error
      // met earlier in the line has already been thrown and wins.
      if (spec->name == "--help") {
        out << USAGE << HELP_BODY << std::flush;
        return {.options = std::nullopt, .status = 0};
      }
      if (spec->name == "--ip") options.ip = values[0];
      else if (spec->name == "--join") options.join = std::pair{values[0], values[1]};
      else if (spec->name == "--width") options.width = whole_number(shown, values[0]);
      else {
        const bool known = std::any_of(QUALITIES.begin(), QUALITIES.end(),
                                       [&](const auto& row) { return row.first == values[0]; });
        if (!known) {
          throw CommandLineError(fmt::format("argument --quality: invalid choice: {} (choose from 'low', 'medium', 'high')",
                                             pyfmt::repr(std::string_view(values[0]))));
        }
        options.quality = values[0];
      }
    }
    if (!unrecognized.empty()) {
      std::string listed;
      for (const auto& u : unrecognized) listed += (listed.empty() ? "" : " ") + u;
      throw CommandLineError("unrecognized arguments: " + listed);
    }
  } catch (const CommandLineError& e) {
    err << USAGE << PROGRAM << ": error: " << e.what() << '\n' << std::flush;
    return {.options = std::nullopt, .status = COMMAND_LINE_ERROR};
  }
  return {.options = options, .status = 0};
}

std::optional<std::string> find_ip(const ViewOptions& options, const RunSetup& setup, std::ostream& out) {
  if (options.join) {
    const auto& [name, password] = *options.join;
    line(out, "joining       " + pyfmt::repr(std::string_view(name)) + " through the module's Bluetooth ...");
    VisionNetworkStatus joined;
    {
      // The link closes at the end of this scope, however it ends.
      VisionModuleLink link = setup.connect ? setup.connect() : connect_vision_module();
      joined = link.join_wifi(name, password);
    }
    line(out, fmt::format("  on Wi-Fi    {}{}address {}{}HDMI {}", plain(joined.ssid), DOT, plain(joined.ip), DOT,
                          joined.hdmi));
    // An address given with --ip takes precedence over the one the module reported, although the
    // joining has still been carried out.
    if (!options.ip) return joined.ip;
  }
  if (options.ip) return options.ip;
  line(out, fmt::format("looking       for a Vision Module on this network ({} s) ...", pyfmt::g(setup.find_seconds)));
  const std::vector<std::string> found = find_vision_modules({.seconds = setup.find_seconds, .port = setup.beacon_port});
  if (found.empty()) {
    line(out, "  none found. Is the module on Wi-Fi (use --join), and this computer on the same network? Give its "
              "address with --ip if it is known.");
    return std::nullopt;
  }
  std::string listed;
  for (const auto& ip : found) listed += (listed.empty() ? "" : ", ") + ip;
  line(out, "  found       " + listed);
  return found.front();
}

bool display_available() { return platform::display_available(); }

int main(const ViewOptions& options, const RunSetup& setup, std::ostream& out, std::ostream& err) {
  // Checked before the application is built, because constructing a QApplication without a usable
  // display can abort the process instead of throwing.
  if (!display_available()) {
    line(out, NO_DISPLAY_LINE);
    return FAILED;
  }
  Application application;
  // Screens can be queried only once the application exists, hence this second check. It still
  // comes before find_ip(), so no module is joined or searched for when nothing could be shown.
  if (QGuiApplication::primaryScreen() == nullptr) {
    line(out, NO_DISPLAY_LINE);
    return FAILED;
  }

  std::optional<std::string> ip;
  try {
    ip = find_ip(options, setup, out);
  } catch (const Error& e) {
    line(out, std::string("error         ") + e.what());
    return FAILED;
  }
  if (!ip) return FAILED;

  // Declaration order matters from here on, as destruction runs backwards: the viewer with its
  // widgets first, then the receiver, which stops its thread and closes the printer, and the
  // application last.
  auto shared = std::make_shared<Shared>(out);
  shared->printer.print(fmt::format("picture       of the Vision Module at {}{}. S saves a PNG, Esc stops.", *ip,
                                    options.quality ? ", quality " + *options.quality : std::string()));
  // Starts receiving at once, after the introductory line, so that line comes before anything the
  // thread prints.
  Receiver receiver(shared,
                    ReceiveArgs{.ip = *ip,
                                .stream = {.port = setup.video_port,
                                           .quality = options.quality,
                                           .status_port = setup.status_port,
                                           .command_port = setup.command_port,
                                           .time = setup.stream_time},
                                .width = options.width,
                                .picture_timeout = setup.picture_timeout},
                    setup.stop_wait);
  Viewer viewer(shared, *ip, setup, err);
  viewer.run();
  return SHOWN;
}

int run(const std::vector<std::string>& args, const RunSetup& setup, std::ostream& out, std::ostream& err) {
  const Parsed parsed = parse(args, out, err);
  if (!parsed.options) return parsed.status;
  try {
    return main(*parsed.options, setup, out, err);
  } catch (const std::exception& e) {
    // Flushes the normal output first, so the error appears after the lines that led up to it when
    // both streams go to the same terminal.
    out.flush();
    err << "error: " << e.what() << '\n';
    return FAILED;
  }
}

}  // namespace daderuvid::examples::vision_view
