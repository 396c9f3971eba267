/*
 * Turns the unit tables into the decisions and the wording of connecting. RigPlanner passes its
 * tables, roles and link box to free functions and reshapes their pairs; the functions after it
 * build a unit's connect record, pick the units to connect, work out a rig's members from the scan
 * rows and read a master's address out of an error text. The rest compose log lines and questions
 * from names already made for display. Results are returned to the caller, and nothing here
 * changes the tables.
 */
#include "app/units/link_events.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "app/core/helpers.h"
#include "app/core/texts.h"

namespace pivotta {

namespace {

// Entries that are not strings are skipped, and a value that is not an array counts as no names.
// The caller picks the text for that case: "?" for a rig, "no axes" for a single unit.
std::string axes_text(const Json& sdk_axes, const std::string& none) {
  std::vector<std::string> names;
  if (sdk_axes.is_array()) {
    for (const Json& a : sdk_axes) {
      if (a.is_string()) names.push_back(a.get<std::string>());
    }
  }
  return names.empty() ? none : join_names(names);
}

bool has_link(const UnitTables& t, const std::string& mac) { return t.links.find(mac) != t.links.end(); }

std::optional<RigPlanner::HeadPair> head_pair(const RigPair& pair) {
  // This test comes first because both members are dereferenced below.
  if (!pair) return std::nullopt;
  return RigPlanner::HeadPair{*pair.head, *pair.slider};
}

}  // namespace

// ---------------------------------------------------------------- rig plan

RigPlanner::RigPlanner(const UnitTables& tables, UseAsOf use_as, bool link_box)
    : t_(tables), use_as_(std::move(use_as)), link_box_(link_box) {}

// Goes by the name's kind alone, while the two tests below also take the role the user chose into
// account.
bool RigPlanner::is_head(const ScanRow& row) const { return unit_kind(row.name) == "head"; }

bool RigPlanner::pan_candidate(const ScanRow& row) const { return is_pan_candidate(use_as_, row); }

bool RigPlanner::tilt_head(const ScanRow& row) const { return is_tilt_head(use_as_, row); }

std::optional<RigPlanner::HeadPair> RigPlanner::pair(const std::vector<const ScanRow*>& rows) const {
  return head_pair(rig_pair(use_as_, rows));
}

std::vector<const ScanRow*> RigPlanner::free_ticked() const { return free_ticked_rows(t_); }

std::optional<RigPlanner::HeadPair> RigPlanner::rig_plan() const {
  // The namespace is spelled out because the method of the same name hides the free function;
  // without it the call would look up this method and not compile. The same holds for the three
  // planners below.
  return head_pair(pivotta::rig_plan(t_, use_as_, link_box_));
}

std::optional<std::string> RigPlanner::rig_tilt_plan(const std::string& head) const {
  return pivotta::rig_tilt_plan(t_, use_as_, head);
}

std::optional<std::string> RigPlanner::tilt_alone(const std::string& head) const {
  return pivotta::tilt_alone(t_, use_as_, head);
}

std::optional<RigPlanner::HeadPair> RigPlanner::separate_pair() const {
  return head_pair(pivotta::separate_pair(t_, use_as_, link_box_));
}

// ---------------------------------------------------------------- records and queue

Json unit_record_for(const ScanRow& row, const ByKey<RigMembers>& rigs) {
  Json record = row.to_json();
  // Only a unit that is a key of `rigs` gets "link_with"; for the others the field is absent, not
  // an empty array.
  if (const auto rig = rigs.find(row.mac); rig != rigs.end()) {
    Json with = Json::array();
    for (const std::string& m : rig_member_list(rig->second)) with.push_back(m);
    record["link_with"] = std::move(with);
  }
  return record;
}

// The queue keeps the order of the unit list, not the order of ticking. A row gets in when it is
// ticked, has no link yet and is a master.
std::vector<std::string> connect_queue(const UnitTables& tables) {
  const std::set<std::string> members = rig_member_set(tables.rig_links);
  std::vector<std::string> queue;
  for (const ScanRow& row : tables.units) {
    if (!tables.checked.contains(row.mac) || has_link(tables, row.mac) || !row.is_master) continue;
    // A unit that belongs to a rig in rig_links is left out even when it is ticked and has no link
    // entry of its own.
    if (members.contains(row.mac)) continue;
    queue.push_back(row.mac);
  }
  return queue;
}

// Works in two passes: the first finds the group of the head's row, the second collects the other
// rows of that group by the kind in their names. With the head and a slider in group 3, a second
// head in group 3 and another slider in group 5, the first slider becomes `slide`, the second head
// becomes `tilt`, and the slider of group 5 is ignored.
RigMembers adopt_rig(const std::string& head, const ScanRows& units) {
  std::optional<std::int64_t> group;
  for (const ScanRow& row : units) {
    if (row.mac == head) {
      group = row.group;
      break;
    }
  }
  RigMembers rig;
  // A head no longer in the list has no group: nothing is adopted.
  if (!group) return rig;
  for (const ScanRow& row : units) {
    // The head itself must be skipped, or its own row would be taken as the tilt.
    if (row.mac == head || row.group != *group) continue;
    const std::string_view kind = unit_kind(row.name);
    if (kind == "slider") {
      // Each match overwrites the one before, so with two sliders in the group the later row
      // stands. Kinds other than slider and head leave the rig as it is.
      rig.slide = row.mac;
    } else if (kind == "head") {
      rig.tilt = row.mac;
    }
  }
  return rig;
}

// Gives the address in upper case whatever the case in the text: "is a module of X
// (aa:bb:cc:dd:ee:ff)" gives AA:BB:CC:DD:EE:FF. None is returned when no lead phrase is followed
// by such a bracket on its own line.
std::optional<std::string> module_master(const std::string& error) {
  // "is a module of ", as few characters as possible (no line break), then a
  // bracketed 17 characters of hexadecimal digits and colons.
  static constexpr std::string_view lead = "is a module of ";
  // The cast matters: isxdigit is undefined for a negative char, which a byte of a UTF-8 name can
  // be.
  const auto addr_char = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':'; };
  // When one occurrence of the phrase leads to no address, the search goes on from the next one.
  for (std::size_t at = error.find(lead); at != std::string::npos; at = error.find(lead, at + 1)) {
    for (std::size_t i = at + lead.size(); i < error.size() && error[i] != '\n' && error[i] != '\r'; ++i) {
      // The bracketed form takes 19 characters, so with "(" at 20 the text must be at least 39
      // long and ")" sits at 38. This check keeps both reads below inside the string. A bracket
      // holding something else, such as part of a name, is passed over and the scan goes on.
      if (error[i] != '(' || error.size() < i + 19) continue;
      const std::string_view inside(error.data() + i + 1, 17);
      if (error[i + 18] != ')' || !std::all_of(inside.begin(), inside.end(), addr_char)) continue;
      // Copied out because `inside` only views the error text and the letters are changed next.
      std::string mac(inside);
      for (char& c : mac) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return mac;
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- texts

std::string joined_names(const std::vector<std::string>& names) { return join_and(names); }

std::string relink_question(const std::vector<std::string>& members) {
  return joined_names(members) +
         " are not all linked yet. Reconnect them now as one linked rig?\n\n"
         "(They disconnect first, then link; this takes about half a minute.)";
}

std::string explain_question(const std::string& head, const std::string& slider,
                             const std::optional<std::string>& tilt) {
  // `tilt` switches the wording in two places, the list of units and what the head drives, so the
  // two must agree.
  return head + ", " + slider + (tilt ? " and " + *tilt : std::string()) +
         " will be linked as one rig, like PAIR and CONNECT in the phone app: the head drives the " +
         (tilt ? "slider and the tilt" : "slider") +
         ", and every move is one smooth move of them all.\n\n"
         "Linked units stay linked until they lose power. To use them on their own again (for example for " +
         std::string(TUNE_NAME) +
         "), take their batteries out for a few seconds and back in.\n\n"
         "Linking can clear the positions stored on the head (P1-P6 and the MOTION keys); MOTION stores its "
         "keys again when it needs them.";
}

std::string connect_line(const std::string& display, const std::vector<std::string>& members) {
  if (members.empty()) return "Connecting to " + display + "...";
  return "Linking " + display + " with " + join_names(members) + " as one rig...";
}

std::string rig_linked_line(const std::string& display, const std::vector<std::string>& members,
                            const Json& sdk_axes) {
  return display + " connected as a linked rig" + (members.empty() ? std::string() : " with " + join_names(members)) +
         " (axes " + axes_text(sdk_axes, "?") + "). Every move of the rig is one move that starts and ends together.";
}

std::string while_linked_line() {
  return "While linked: " + std::string(TUNE_NAME) +
         " needs the units on their own, and positioning for Capture, Panorama and MOVE BY is slower.";
}

std::string unknown_tilt_line() {
  return "A tilt head is linked into this rig, but the tool could not tell which unit it is: take the units' "
         "batteries out for a few seconds, then CONNECT with the tilt head ticked.";
}

std::string unit_linked_line(const std::string& display, const Json& sdk_axes, const Json& firmware) {
  // Firmware that is not a JSON string, a number included, is shown as "?".
  const std::string fw = firmware.is_string() ? firmware.get<std::string>() : std::string("?");
  return display + " connected (unit reports " + axes_text(sdk_axes, "no axes") + ", firmware " + fw + ").";
}

std::string still_linked_line(const std::string& display) {
  return display +
         " is still linked with other units (they stay linked until they lose power). Only its own axis is used "
         "and can be tuned like this. To use or tune the others on their own: take the batteries out of ALL the "
         "units for a few seconds, then CONNECT.";
}

std::string tilt_limits_note(const Json& ref) {
  std::string when;
  if (ref.is_object()) {
    const auto it = ref.find("when");
    // A missing or null "when" leaves the text empty, and the note then drops its bracket. Another
    // type is shown as its JSON text.
    if (it != ref.end() && !it->is_null()) when = it->is_string() ? it->get<std::string>() : it->dump();
  }
  for (char& c : when) {
    if (c == 'T') c = ' ';
  }
  // An ISO stamp is cut to the minute: 10 characters of date, the blank that replaced the T and 5
  // of time make 16. The length is tested first because resize would pad a shorter text with null
  // characters.
  if (when.size() > 16) when.resize(16);
  return "Tilt limits in use" + (when.empty() ? std::string() : " (set " + when + ")") +
         ". If the camera, lens or mount changed since, SET LIMITS again before tilting.";
}

std::string module_warning(const std::string& display, const std::string& master) {
  return display + " is still linked to " + master +
         " -- linked units stay linked until they lose power. Take the batteries out of ALL the units for a few "
         "seconds, put them back, then CONNECT.";
}

std::string connect_failed_line(const std::string& display, const std::string& error) {
  return "Could not connect to " + display + ": " + error;
}

std::string rig_end_note(const std::string& display, const std::vector<std::string>& members, bool link_box) {
  const std::string who = display + " and " + join_names(members);
  // The setting decides the advice: with the box ticked, CONNECT is offered first and cutting the
  // power is the alternative; without it, the power has to be cut before CONNECT.
  if (link_box) {
    return who +
           " are still linked: CONNECT links them again; take their batteries out for a few seconds to use them "
           "on their own.";
  }
  return who + " stay linked until they lose power: take their batteries out for a few seconds now, put them "
               "back, then CONNECT.";
}

std::string muted_note() {
  return "The units stay muted after disconnecting. To hear their beeps again, untick 'Mute the units' beeps' "
         "while they are connected.";
}

}  // namespace pivotta
