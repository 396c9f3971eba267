/*
 * Supplies the shutter-cable parts that run tabs share: texts for the camera choice, the wait
 * field, the test photo, the note after a run and the line after an import. The wait field and the
 * note write to the settings, while the test photo touches neither settings nor widgets and hands
 * its outcome to the bridge. The note stores the session folder before it logs, and the import
 * line later compares the folder an import filled with the tab's own.
 */
#include "app/ui/widgets/card_ui.h"

#include <exception>
#include <utility>

#include <QFrame>
#include <QString>

#include "app/card/card_engine.h"
#include "app/card/card_sessions.h"
#include "app/core/abort.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/widgets/no_scroll.h"

namespace pivotta {

std::string_view engine_hint(std::string_view kind) {
  if (const auto hint = capture::brand_hint(kind)) return *hint;
  if (kind == CARD_ITEM.key) return CARD_HINT;
  return NO_CAMERA_HINT;
}

CardReadiness card_readiness(std::size_t units) {
  // The same words as the test photo's refusal with no unit to fire through.
  if (units == 0) return {false, "Shutter cable: no unit is connected to fire the shutter"};
  return {true, "Shutter cable: ready on " + std::to_string(units) + " unit(s) -- press CHECK to fire a test photo."};
}

CardWaitRow card_wait_row(Prefs& prefs) {
  auto* field = new NoScrollDoubleSpinBox();
  // Range and decimals go in before the value: a Qt spin box starts with a maximum of 99.99, so a
  // stored 110 would otherwise be cut to that.
  field->setRange(0.0, CARD_WAIT_MAX);
  field->setDecimals(CARD_WAIT_DECIMALS);
  field->setSingleStep(CARD_WAIT_STEP);
  field->setValue(prefs.has("card_wait") ? prefs.real("card_wait") : CARD_WAIT_DEFAULT);
  field->setToolTip(QString::fromUtf8(CARD_WAIT_TIP.data(), static_cast<qsizetype>(CARD_WAIT_TIP.size())));
  // Connected after the first value, so showing the setting writes nothing.
  QObject::connect(field, &QDoubleSpinBox::valueChanged, field,
                   [&prefs](double value) { prefs.set("card_wait", value); });
  QFrame* row = field_row(QString::fromUtf8(CARD_WAIT_NAME.data(), static_cast<qsizetype>(CARD_WAIT_NAME.size())),
                          field, QStringLiteral("s"));
  return {row, field};
}

void card_test_job(BridgeSink& bridge, std::vector<std::shared_ptr<ILink>> links, ClockRef clock) {
  std::string failure;
  // The engine lives only inside this block, so a failure to build it is reported like a failure
  // to fire, and it is destroyed before the result goes out.
  try {
    CardEngine engine(std::move(links), std::move(clock), {.wait_s = 0.0});
    engine.fire();
  } catch (const Abort& abort) {
    failure = abort.what();
  } catch (...) {
    failure = describe_error(std::current_exception());
  }
  try {
    if (failure.empty()) {
      bridge.engine_status(std::string(CARD_ITEM.key), true, std::string(CARD_TEST_FIRED));
    } else {
      bridge.engine_status(std::string(CARD_ITEM.key), false, "Shutter cable: " + failure);
    }
  } catch (...) {
    // the check's thread ends quietly; the tab keeps "Checking..."
  }
}

std::string card_note_text(std::int64_t fired, const std::optional<std::filesystem::path>& folder) {
  // 1 gives "1 photo is", 3 gives "3 photos are".
  return std::to_string(fired) + " photo" + (fired == 1 ? " is" : "s are") +
         " on the camera's card. Put the card in a card reader (or copy the photos to the PC), then File > "
         "Import Card Photos puts them in " +
         (folder ? final_name(*folder) : std::string("the session folder")) + " with their positions.";
}

void card_note(Prefs& prefs, const LogFn& log, const capture::CameraEngine* engine,
               const std::optional<std::filesystem::path>& folder) {
  // The cast yields null for a null engine as well as for another type, so both leave here. The
  // count tested is this engine's own: a resumed run that fired nothing writes no note, even if
  // its session holds earlier shots.
  const auto* card = dynamic_cast<const CardEngine*>(engine);
  if (!card || card->kind() != CARD_ITEM.key || card->fired() <= 0) return;
  const std::optional<std::filesystem::path> where = folder ? folder : card->folder();
  if (where) prefs.set("card_last_session", path_to_utf8(*where));
  // A resumed run's engine fired only the shots after the stop; the note counts
  // every shot of the session.
  if (log) log(card_note_text(card->session_shots(), where), std::string(C_TEAL));
}

std::optional<std::string> card_imported_line(const Json& res, const std::filesystem::path& folder) {
  if (!res.is_object() || res.contains("error")) return std::nullopt;
  const auto session = res.find("session");
  if (session == res.end() || !session->is_string()) return std::nullopt;
  std::error_code ec;
  // Compares the directories on disk, not their spelling, so two paths to one folder match. With
  // the error code passed in, a folder that no longer exists gives no line instead of an
  // exception.
  if (!std::filesystem::equivalent(path_from_utf8(session->get<std::string>()), folder, ec)) return std::nullopt;
  return "Photos imported into " + path_to_utf8(folder.filename()) + ".";
}

}  // namespace pivotta
