/*
 * Builds the widgets of a run's box and fills them as the run goes on. run_group() stacks the
 * readouts, then whatever the caller's place() adds, then the start and resume buttons.
 * show_run_begun() resets such a group, and show_run_photo() then feeds its preview and strip
 * photo by photo. Engine making is kept apart from the widgets: engine_or_problem() runs a maker
 * and turns an exception into a log entry and a state text. Widgets belong to their Qt parents, so
 * the pointers handed out are not for the caller to delete.
 */
#include "app/ui/widgets/run_group.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QDir>
#include <QGridLayout>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/card/card_engine.h"
#include "app/core/engine_factory.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/prefs.h"
#include "app/core/services.h"
#include "app/ui/widgets/film_strip.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/preview_label.h"
#include "app/units/ask_guard.h"

namespace pivotta {

QPushButton* small_button(QWidget* parent) {
  auto* b = new QPushButton(QStringLiteral("..."), parent);
  b->setObjectName("small");
  return b;
}

// Adding `edit` to the layout makes it a child of the row, so it is destroyed with the row. `pick`
// is kept by the connection and must be callable, as a click calls it unchecked.
QWidget* folder_row(QLineEdit* edit, std::function<void()> pick, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(edit, 1);
  QPushButton* button = small_button(row);
  lay->addWidget(button);
  QObject::connect(button, &QPushButton::clicked, row, [pick = std::move(pick)] { pick(); });
  return row;
}

void pick_folder(AskGuard& asking, QLineEdit* edit, const std::string& caption) {
  const QString text = edit->text().trimmed();
  const std::filesystem::path start = text.isEmpty() ? path_from_qstring(QDir::homePath()) : path_from_qstring(text);
  // The dialog runs its own event loop: the field may be gone when it returns.
  const QPointer<QLineEdit> field(edit);
  const std::optional<std::filesystem::path> chosen =
      asking.about({}, BesideRuns::yes).folder(caption, start);
  // Without a choice, or with an empty one, the field keeps its text.
  if (!field || !chosen || chosen->empty()) return;
  field->setText(QDir::toNativeSeparators(path_to_qstring(*chosen)));
}

QLabel* hint_label(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName("hint");
  l->setWordWrap(true);
  return l;
}

QLabel* state_line(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName("stripteal");
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* state_label(QWidget* parent) {
  QLabel* label = state_line(parent);
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  // The style's font must be applied before it is measured. A line spacing of 16 then reserves 2 *
  // 16 + 4 = 36 pixels, so a text growing from one line to two does not move the widgets below.
  label->ensurePolished();
  label->setMinimumHeight(2 * QFontMetrics(label->font()).lineSpacing() + 4);
  return label;
}

QGroupBox* group(const QString& title, QVBoxLayout*& layout, int spacing, QWidget* parent) {
  auto* g = new QGroupBox(title, parent);
  layout = new QVBoxLayout(g);
  layout->setSpacing(spacing);
  return g;
}

NoScrollSpinBox* ispin(int lo, int hi, std::int64_t value, QWidget* parent) {
  auto* s = new NoScrollSpinBox(parent);
  s->setRange(lo, hi);
  // Clamped while still 64 bits wide: 5000000000 in a range up to 999 gives 999, where casting
  // first could give an unrelated number. Needs lo <= hi.
  s->setValue(static_cast<int>(std::clamp<std::int64_t>(value, lo, hi)));
  return s;
}

NoScrollDoubleSpinBox* real_spin(double lo, double hi, int decimals, double value, QWidget* parent) {
  auto* s = new NoScrollDoubleSpinBox(parent);
  s->setRange(lo, hi);
  // Decimals come before the value, because the box rounds a value to the decimals it has at that
  // moment: at Qt's default of two, 0.126 would be kept as 0.13.
  s->setDecimals(decimals);
  s->setValue(value);
  return s;
}

RunReadouts run_readouts(QVBoxLayout* layout, const std::array<const char*, 3>& captions) {
  RunReadouts r;
  // Null unless `layout` is already installed on a widget, so install it before calling.
  QWidget* host = layout->parentWidget();
  auto* grid = new QGridLayout;
  for (int c = 0; c < 3; ++c) {
    auto* cap = new QLabel(QString::fromLatin1(captions[c]), host);
    cap->setObjectName("fieldname");
    grid->addWidget(cap, 0, c);
  }
  for (int c = 0; c < 3; ++c) {
    r.values[c] = new QLabel(QStringLiteral("--"), host);
    r.values[c]->setObjectName(c == 0 ? "bigteal" : "big");
  }
  for (int c = 0; c < 3; ++c) grid->addWidget(r.values[c], 1, c);
  layout->addLayout(grid);
  r.bar = new QProgressBar(host);
  // A range of 0 to 1 at value 0 draws an empty bar; 0 to 0 would draw Qt's busy indicator.
  r.bar->setRange(0, 1);
  r.bar->setValue(0);
  r.bar->setTextVisible(false);
  layout->addWidget(r.bar);
  r.state = state_label(host);
  layout->addWidget(r.state);
  r.plan = new QLabel(host);
  r.plan->setObjectName("hint");
  r.plan->setWordWrap(true);
  layout->addWidget(r.plan);
  return r;
}

RunGroup run_group(QGroupBox* box, const RunGroupSpec& spec) {
  box->setObjectName(QStringLiteral("run"));
  auto* layout = new QVBoxLayout(box);
  layout->setSpacing(8);
  RunGroup g;
  g.readouts = run_readouts(layout, spec.captions);
  g.preview = new PreviewLabel(QStringLiteral("Last photo  (double-click to see it full size)"), box);
  g.strip = new FilmStrip(box);
  QObject::connect(g.strip, &FilmStrip::opened, box, spec.open);
  // Hidden until the first photo: show_run_photo() takes a hidden strip as the sign to swap it
  // with the preview.
  g.strip->hide();
  spec.place(layout, g.preview, g.strip);
  g.start = new QPushButton(spec.start, box);
  g.start->setObjectName("primary");
  g.start->setMinimumHeight(46);
  layout->addWidget(g.start);
  g.resume = new QPushButton(spec.resume, box);
  g.resume->setObjectName(QStringLiteral("resume"));
  g.resume->setToolTip(spec.resume_tip);
  layout->addWidget(g.resume);
  return g;
}

bool is_folder(const std::string& path) {
  std::error_code ec;
  // With the error code a path that cannot be examined counts as no folder instead of throwing.
  return !path.empty() && std::filesystem::is_directory(path_from_utf8(path), ec);
}

std::shared_ptr<capture::CameraEngine> make_run_engine(EngineFactory& engines, const Prefs& prefs, ClockRef clock,
                                                       std::vector<std::shared_ptr<ILink>> shutter_links,
                                                       const std::string& engine, const std::string& watch) {
  if (engine == "card") {
    const Prefs& p = prefs;
    return std::make_shared<CardEngine>(
        std::move(shutter_links), std::move(clock),
        CardEngineOptions{.wait_s = p.has("card_wait") ? p.real("card_wait") : CARD_WAIT_DEFAULT});
  }
  if (engine == "dcc" || engine == "watch") {
    return std::shared_ptr<capture::CameraEngine>(
        engines.make({.kind = engine, .watch_folder = path_from_utf8(watch)}));
  }
  // Any other engine name gives null, which engine_or_problem() passes on as a result, not as a
  // problem.
  return nullptr;
}

// Every problem goes to the log, but the state line shows just the first; an empty list leaves it
// untouched.
void show_problems(const LogFn& log, QLabel* state, const std::vector<std::string>& list) {
  for (const std::string& p : list) log(p, std::string(C_WARN));
  if (!list.empty()) state->setText(QString::fromStdString(list.front()));
}

// An empty optional means `make` threw and the problem is already shown; a held null pointer means
// it returned null.
std::optional<std::shared_ptr<capture::CameraEngine>> engine_or_problem(
    const LogFn& log, QLabel* state, const std::function<std::shared_ptr<capture::CameraEngine>()>& make) {
  try {
    return make();
  } catch (const std::exception& e) {
    show_problems(log, state, {describe_error(e)});
    return std::nullopt;
  }
}

void show_run_begun(const RunGroup& group, std::int64_t total, std::int64_t done, const QString& state) {
  // A run starts from an empty preview and its own time left.
  clear_run_photos(group.preview, group.strip);
  group.readouts.values[2]->setText(QStringLiteral("--"));
  // The range must be set before the value, since the bar ignores a value outside its range: with
  // 45 of 120 done, 45 would be lost on a bar still at 0 to 1.
  group.readouts.bar->setRange(0, static_cast<int>(total));
  group.readouts.bar->setValue(static_cast<int>(done));
  group.readouts.state->setText(state);
}

void clear_run_photos(PreviewLabel* preview, FilmStrip* strip) {
  strip->clear();
  strip->hide();
  preview->clear_photo();
  // Undoes the hiding done by show_run_photo() at the first photo.
  preview->show();
}

void show_run_photo(PreviewLabel* preview, FilmStrip* strip, const QString& path, const Bytes& jpeg,
                    const QString& label) {
  preview->show_photo(path, jpeg);
  // isHidden() is true only for a strip hidden itself, not for one whose tab is out of sight, so
  // the swap happens once per run. The hidden preview still receives each photo and holds its
  // bytes for the full view.
  if (strip->isHidden()) {
    preview->hide();
    strip->show();
  }
  strip->add(path, jpeg, label);
}

}  // namespace pivotta
