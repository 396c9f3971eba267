/*
 * Builds the spin page in memory and writes it in one step. do_viewer groups the session's
 * first-shot rows by ring, puts them in stop order and has frame_of turn each readable photo into
 * Base64 text. viewer_html then sets those texts into the PAGE template, whose script indexes them
 * as F[ring][frame]. The write comes after the last frame is encoded, so an exception before it
 * leaves an earlier page as it was. The reported size is read back from disk.
 */
#include "app/exports/spin_viewer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QImage>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "app/exports/export_job.h"
#include "app/exports/image_info.h"
#include "app/runs/xmp_sidecar.h"
#include "daderuvid/json_writer.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

// On QImage::save's scale of 0 to 100. Photos that need no scaling are encoded again at this
// quality too, so it bears on the size of the whole page.
constexpr int FRAME_QUALITY = 82;

// The page as lines; "@T@" stands for the escaped title and "@F@" for the frames.
constexpr std::string_view PAGE[] = {
    "<!doctype html>",
    "<html lang=\"en\">",
    "<head>",
    "<meta charset=\"utf-8\">",
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
    "<title>@T@ - spin</title>",
    "<style>",
    ":root { --bg: #101213; --panel: #1B1E1F; --teal: #14A8B5; --text: #E6E8E8; --dim: #8A9091; }",
    "html, body { margin: 0; height: 100%; background: var(--bg); color: var(--text);",
    "  font: 14px/1.4 system-ui, -apple-system, \"Segoe UI\", sans-serif; }",
    ".wrap { display: flex; flex-direction: column; height: 100%; }",
    ".stage { flex: 1; min-height: 0; display: flex; align-items: center; justify-content: center;",
    "  overflow: hidden; cursor: grab; touch-action: none; user-select: none; -webkit-user-select: none; }",
    ".stage.drag { cursor: grabbing; }",
    ".stage img { max-width: 100%; max-height: 100%; pointer-events: none; }",
    ".bar { display: flex; gap: 12px; align-items: center; padding: 10px 16px; background: var(--panel);",
    "  flex-wrap: wrap; }",
    ".bar b { color: var(--teal); font-weight: 600; }",
    "button { background: var(--teal); color: #041416; border: none; border-radius: 4px; padding: 6px 14px;",
    "  font-weight: 600; cursor: pointer; }",
    "input[type=range] { accent-color: var(--teal); }",
    ".dim { color: var(--dim); }",
    "</style>",
    "</head>",
    "<body>",
    "<div class=\"wrap\">",
    "<div class=\"stage\" id=\"stage\"><img id=\"img\" alt=\"@T@\"></div>",
    "<div class=\"bar\">",
    "<b>@T@</b>",
    "<button id=\"play\">Pause</button>",
    "<span id=\"ringbox\">Ring <input type=\"range\" id=\"ring\" min=\"0\" value=\"0\"> <span id=\"ringn\"></span></span>",
    "<span class=\"dim\">Drag or &larr; &rarr; to turn &middot; &uarr; &darr; or the Ring slider for the other rings "
    "&middot; space plays/pauses</span>",
    "</div>",
    "</div>",
    "<script>",
    "const F = @F@;",
    "const img = document.getElementById(\"img\");",
    "const stage = document.getElementById(\"stage\");",
    "const play = document.getElementById(\"play\");",
    "const ring = document.getElementById(\"ring\");",
    "const ringn = document.getElementById(\"ringn\");",
    "let r = 0, i = 0, playing = true, drag = null, timer = null;",
    "ring.max = F.length - 1;",
    "if (F.length < 2) document.getElementById(\"ringbox\").style.display = \"none\";",
    "function show() {",
    "  const n = F[r].length;",
    "  i = ((i % n) + n) % n;",
    "  img.src = \"data:image/jpeg;base64,\" + F[r][i];",
    "  ringn.textContent = (r + 1) + \" / \" + F.length;",
    "}",
    "function setPlay(on) {",
    "  playing = on;",
    "  play.textContent = on ? \"Pause\" : \"Play\";",
    "  clearInterval(timer);",
    "  timer = null;",
    "  if (on) timer = setInterval(function () { i += 1; show(); }, 120);",
    "}",
    "function setRing(to) {",
    "  r = to;",
    "  ring.value = r;",
    "  show();",
    "}",
    "play.addEventListener(\"click\", function () { setPlay(!playing); });",
    "ring.addEventListener(\"input\", function () { r = Number(ring.value); show(); });",
    "stage.addEventListener(\"pointerdown\", function (e) {",
    "  drag = { x: e.clientX, i: i };",
    "  setPlay(false);",
    "  stage.classList.add(\"drag\");",
    "  stage.setPointerCapture(e.pointerId);",
    "});",
    "stage.addEventListener(\"pointermove\", function (e) {",
    "  if (!drag) return;",
    "  const step = Math.max(4, stage.clientWidth / (1.5 * F[r].length));",
    "  i = drag.i - Math.round((e.clientX - drag.x) / step);",
    "  show();",
    "});",
    "function endDrag() {",
    "  drag = null;",
    "  stage.classList.remove(\"drag\");",
    "}",
    "stage.addEventListener(\"pointerup\", endDrag);",
    "stage.addEventListener(\"pointercancel\", endDrag);",
    "document.addEventListener(\"keydown\", function (e) {",
    "  if (e.key === \"ArrowLeft\") { setPlay(false); i -= 1; show(); }",
    "  else if (e.key === \"ArrowRight\") { setPlay(false); i += 1; show(); }",
    "  else if (e.key === \"ArrowUp\") { if (r < F.length - 1) setRing(r + 1); }",
    "  else if (e.key === \"ArrowDown\") { if (r > 0) setRing(r - 1); }",
    "  else if (e.key === \" \") { e.preventDefault(); setPlay(!playing); }",
    "});",
    "show();",
    "setPlay(true);",
    "</script>",
    "</body>",
    "</html>",
};

// `from` must not be empty, or the search would match at every position and not end. Moving past
// the inserted text keeps a title that itself contains "@T@" from being expanded again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

// The frame's JPEG as Base64, scaled down to `width` when wider; none when the
// bytes do not decode.
std::optional<std::string> frame_of(const std::string& bytes, std::int64_t width) {
  // fromRawData does not copy, so `bytes` has to stay alive and unchanged while the image is
  // decoded.
  QImage image;
  if (!image.loadFromData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())))) {
    return std::nullopt;
  }
  // The height follows in proportion: 6000 x 4000 at width 1200 becomes 1200 x 800. A narrower
  // image keeps its size.
  if (image.width() > width) image = image.scaledToWidth(static_cast<int>(width), Qt::SmoothTransformation);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG", FRAME_QUALITY)) return std::nullopt;
  // Base64 takes four characters for three bytes, so a 300,000-byte JPEG adds 400,000 characters
  // to the page.
  return jpeg.toBase64().toStdString();
}

}  // namespace

// Needs at least one ring and at least one frame in each: the script's show() reads F[0].length at
// once and takes the frame index modulo that length. do_viewer leaves empty rings out for this
// reason.
std::string viewer_html(std::string_view title, const SpinFrames& frames) {
  daderuvid::json::Value f = daderuvid::json::Value::array();
  for (const auto& ring : frames) f.push_back(ring);
  const std::string escaped = xml_escape(title);
  const std::string frame_text = daderuvid::json::dumps(f);
  std::string page;
  for (const std::string_view line : PAGE) {
    std::string text(line);
    // The marker is looked for in the template line before anything is inserted, so a title
    // containing "@F@" stays plain text. A line with "@F@" gets no title, so the two markers must
    // stay on separate lines of PAGE.
    if (text.find("@F@") != std::string::npos) {
      replace_all(text, "@F@", frame_text);
    } else {
      replace_all(text, "@T@", escaped);
    }
    page += text;
    page += LINE_END;
  }
  return page;
}

// Different session names can give the same file: "a:b" and "a?b" both become "a_b_spin.html", and
// the later export replaces the earlier one in the same folder.
std::string viewer_file_name(std::string_view session_name) {
  std::string name(session_name);
  for (char& c : name) {
    // Without the cast, a signed char would make the bytes of a UTF-8 letter negative, hence below
    // 0x20, and each would turn into "_".
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  return name + "_spin.html";
}

std::string megabytes_text(std::uintmax_t bytes) {
  return daderuvid::pyfmt::fixed(static_cast<double>(bytes) / 1000000.0, 1);
}

void do_viewer(ExportJob& job) {
  const Session& sess = job.sess();
  // The map keeps rings in ascending order, which becomes their order in the page. The pointers
  // refer into sess.photos, which must not change while they are used.
  std::map<std::int64_t, std::vector<const PhotoRecord*>> rings;
  for (const PhotoRecord& row : sess.photos) {
    // The session reader gives shot 1 to an empty or unreadable shot cell, so such rows count as
    // first shots too.
    if (row.shot_i == 1) rings[row.ring_i].push_back(&row);
  }
  std::int64_t total = 0;
  for (auto& [ring, rows] : rings) {
    // Stops logged as 3, 1, 2 turn as 1, 2, 3. Rows with an equal stop number keep their log
    // order, and each can become a frame.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PhotoRecord* a, const PhotoRecord* b) { return a->stop_i < b->stop_i; });
    total += static_cast<std::int64_t>(rows.size());
  }
  SpinFrames frames;
  std::int64_t n = 0;
  std::int64_t count = 0;
  for (const auto& [ring, rows] : rings) {
    std::vector<std::string> kept;
    for (const PhotoRecord* row : rows) {
      job.check();
      // Counted before the photo is looked up, so progress still reaches the total when photos are
      // skipped.
      job.progress(++n, total, "spin viewer");
      const std::optional<fs::path> image = image_for(*row, job.index());
      // A photo without a usable image is passed over without an error; the turn then steps
      // straight from the stop before it to the one after.
      if (!image) continue;
      const std::optional<std::string> bytes = image_bytes(*image);
      if (!bytes) continue;
      if (std::optional<std::string> frame = frame_of(*bytes, job.options().viewer_width)) {
        kept.push_back(std::move(*frame));
      }
    }
    count += static_cast<std::int64_t>(kept.size());
    // The page numbers rings by position, not by ring number: if only rings 1 and 4 have frames,
    // they show as "1 / 2" and "2 / 2".
    if (!kept.empty()) frames.push_back(std::move(kept));
  }
  // Also reached when no row is a first shot. It comes before the write, so no page without frames
  // is made.
  if (frames.empty()) throw ExportError("Spin viewer: no photos could be read.");
  const std::string file_name = viewer_file_name(sess.name);
  const fs::path out = sess.folder / path_from_utf8(file_name);
  job.check();
  write_file_atomic(out, viewer_html(sess.name, frames));
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(out, ec);
  // The page is already in place here; a failure to read its size still ends the step with an
  // error.
  if (ec) throw os_error(ec, out);
  job.say(fmt::format("Spin viewer: {} ({} frames, {} MB) -- open it in any browser.", file_name, count,
                      megabytes_text(size)));
}

}  // namespace pivotta
