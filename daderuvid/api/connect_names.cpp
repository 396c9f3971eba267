// How units are named and matched, the joining of the modules a caller lists,
// and the process-wide registry of open units.

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "daderuvid/api/connect_steps.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/api/info.h"
#include "daderuvid/devices/models.h"

namespace daderuvid::connecting {

namespace {

// One code point of UTF-8 text; a broken sequence gives its first byte alone.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += length;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Lower case for the scripts model names can plausibly use (Latin, Greek,
// Cyrillic); other code points unchanged.
char32_t lower(char32_t cp) {
  if (cp >= U'A' && cp <= U'Z') return cp + 0x20;
  if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) ||
      (cp >= 0x410 && cp <= 0x42F)) {
    return cp + 0x20;
  }
  if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
  if (cp >= 0x100 && cp <= 0x17F && cp % 2 == 0 && cp != 0x130 && cp != 0x138) return cp + 1;
  return cp;
}

// Letters and digits: ASCII exactly; beyond it, everything outside the
// punctuation, symbol, space and control blocks.
bool is_letter_or_digit(char32_t cp) {
  if (cp < 0x80) return (cp >= U'0' && cp <= U'9') || (cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z');
  if (cp < 0xC0) return cp == 0xAA || cp == 0xB2 || cp == 0xB3 || cp == 0xB5 || cp == 0xB9 || cp == 0xBA ||
                        (cp >= 0xBC && cp <= 0xBE);
  if (cp == 0xD7 || cp == 0xF7 || cp == 0xFFFD) return false;
  if (cp >= 0x2000 && cp <= 0x2BFF) return false;  // punctuation, symbols, arrows, box drawing
  if (cp >= 0x3000 && cp <= 0x303F) return false;  // CJK punctuation
  if (cp >= 0xFE30 && cp <= 0xFE4F) return false;
  if (cp >= 0xFF00 && cp <= 0xFF0F) return false;
  return true;
}

[[noreturn]] void not_found(std::string message) {
  throw ConnectionError(std::string(reasons::NOT_FOUND), std::move(message));
}

bool holds_unit(const std::vector<DeviceRef>& units, const DeviceRef& unit) {
  return std::any_of(units.begin(), units.end(), [&](const DeviceRef& u) { return u.get() == unit.get(); });
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// ---- the registry

struct Entry {
  std::string key;
  std::weak_ptr<Device> device;
  std::vector<DeviceRef> modules;
};

std::mutex& registry_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<Entry>& registry() {
  static std::vector<Entry> entries;
  return entries;
}

std::vector<Entry> snapshot() {
  std::lock_guard lock(registry_mutex());
  return registry();
}

struct OpenDevice {
  std::shared_ptr<Device> device;
  std::vector<DeviceRef> modules;
};

// The entries whose device is alive and connected; no lock held while asking.
std::vector<OpenDevice> open_entries() {
  std::vector<OpenDevice> out;
  for (const Entry& entry : snapshot()) {
    auto device = entry.device.lock();
    if (!device) continue;
    bool up = false;
    try {
      up = device->is_connected();
    } catch (...) {
      up = false;
    }
    if (up) out.push_back({std::move(device), entry.modules});
  }
  return out;
}

struct Identity {
  std::string name;
  std::string mac;
};

// The open device's name and address, from its identity; from its unit record
// when the identity cannot be built.
Identity identity_of(const Device& device) {
  try {
    Info info = device.info();
    return {info.name, info.mac};
  } catch (...) {
    const auto& unit = *device.session().device();
    return {unit.display_name(), mac_text(unit.adv_data().mac)};
  }
}

}  // namespace

// ------------------------------------------------------------------ names and addresses

std::string normalise_name(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = lower(next_code_point(text, i));
    if (is_letter_or_digit(cp)) append_utf8(out, cp);
  }
  return out;
}

std::string normalise_mac(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) out += c;
  }
  return out;
}

bool is_a_mac(std::string_view text) {
  if (normalise_mac(text).size() != 12) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '-' ||
           c == '.' || c == ' ';
  });
}

bool answers_to(std::string_view name, const DaderuvidDeviceModel& model) {
  const std::string wanted = normalise_name(name);
  if (wanted.empty()) return false;
  return wanted == normalise_name(model.display_name()) || wanted == normalise_name(model.ble_adv_name());
}

std::string unit_mac(const DaderuvidDevice& device) { return normalise_mac(mac_text(device.adv_data().mac)); }

bool matches(const Rig& rig, const std::optional<std::string>& name, const std::optional<std::string>& mac) {
  const DaderuvidDevice& master = *rig.master();
  if (name && !answers_to(*name, master.model())) return false;
  if (mac && unit_mac(master) != normalise_mac(*mac)) return false;
  return true;
}

std::optional<Rig> module_of(const std::vector<Rig>& rigs, std::string_view mac) {
  const std::string wanted = normalise_mac(mac);
  for (const Rig& rig : rigs) {
    for (const DeviceRef& module : rig.ordered_slaves()) {
      if (unit_mac(*module) == wanted) return rig;
    }
  }
  return std::nullopt;
}

Rig with_modules(const Rig& rig, const std::vector<Rig>& seen, const std::vector<std::string>& macs,
                 const std::vector<DeviceRef>& also) {
  std::set<std::string> wanted;
  for (const std::string& m : macs) wanted.insert(normalise_mac(m));
  const DeviceRef& master = rig.master();
  if (wanted.contains(unit_mac(*master))) {
    throw CommandError(std::string(reasons::BAD_ARGUMENT),
                       "connect: with_modules lists " + mac_text(master->adv_data().mac) + ", " +
                           master->display_name() + " itself; it names only the modules to join to it");
  }
  std::vector<DeviceRef> units{master};
  for (const DeviceRef& unit : also) {
    if (!holds_unit(units, unit)) units.push_back(unit);
  }
  for (const Rig& other : seen) {
    for (const DeviceRef& unit : other.devices()) {
      if (wanted.contains(unit_mac(*unit)) && !holds_unit(units, unit)) units.push_back(unit);
    }
  }
  std::set<std::string> missing = wanted;
  for (const DeviceRef& unit : units) missing.erase(unit_mac(*unit));
  if (!missing.empty()) {
    not_found("these modules were not seen: " + joined({missing.begin(), missing.end()}, ", ") +
              ". Seen: " + describe(seen));
  }
  if (std::any_of(units.begin(), units.end(), [](const DeviceRef& u) { return &u->model() == &VISION_MODULE(); })) {
    throw NotSupported(std::string(reasons::UNSUPPORTED),
                       "connect: a Vision Module is not named in with_modules \u2014 it joins its head by the link "
                       "cable, not by radio. Leave it out; its Wi-Fi is set up with "
                       "daderuvid.connect_vision_module() and its picture received with daderuvid.VisionStream(ip).");
  }
  std::optional<Rig> built = rig_from_selection(units);
  if (!built) {
    std::vector<std::string> names;
    for (const DeviceRef& unit : units) names.push_back(unit->display_name());
    throw NotSupported(std::string(reasons::UNSUPPORTED),
                       "the SDK's registry lists no layout for " + joined(names, " + ") +
                           "; these parts cannot be joined");
  }
  const auto& resolved = built->resolved();
  if (resolved && resolved->master_device && resolved->master_device.get() != built->master().get()) {
    auto lead = std::find_if(units.begin(), units.end(),
                             [&](const DeviceRef& u) { return u.get() == resolved->master_device.get(); });
    if (lead != units.end()) {
      DeviceRef head = *lead;
      std::vector<DeviceRef> slaves;
      for (const DeviceRef& unit : units) {
        if (unit.get() != head.get()) slaves.push_back(unit);
      }
      return Rig(head, std::move(slaves), resolved->setup_type, resolved);
    }
  }
  return *built;
}

// ------------------------------------------------------------------ the registry

void register_open(const std::string& mac, const std::shared_ptr<Device>& device, std::vector<DeviceRef> modules) {
  const std::string key = normalise_mac(mac);
  std::lock_guard lock(registry_mutex());
  auto& entries = registry();
  auto at = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == key; });
  if (at != entries.end()) {
    at->device = device;
    at->modules = std::move(modules);
  } else {
    entries.push_back({key, device, std::move(modules)});
  }
}

void forget_open_units() {
  std::lock_guard lock(registry_mutex());
  registry().clear();
}

std::vector<std::shared_ptr<Device>> open_devices() {
  std::vector<std::shared_ptr<Device>> out;
  for (auto& open : open_entries()) out.push_back(std::move(open.device));
  return out;
}

std::vector<std::pair<std::string, std::pair<std::shared_ptr<Device>, DeviceRef>>> open_modules() {
  std::vector<std::pair<std::string, std::pair<std::shared_ptr<Device>, DeviceRef>>> out;
  for (const OpenDevice& open : open_entries()) {
    for (const DeviceRef& module : open.modules) {
      const std::string key = unit_mac(*module);
      auto at = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == key; });
      if (at != out.end()) {
        at->second = {open.device, module};
      } else {
        out.push_back({key, {open.device, module}});
      }
    }
  }
  return out;
}

std::set<std::string> open_macs() {
  std::set<std::string> out;
  for (const auto& device : open_devices()) out.insert(normalise_mac(identity_of(*device).mac));
  for (const auto& [key, pair] : open_modules()) out.insert(key);
  return out;
}

void refuse_a_module_of_an_open_unit(const std::optional<std::string>& mac) {
  if (!mac) return;
  const std::string wanted = normalise_mac(*mac);
  for (const auto& [key, pair] : open_modules()) {
    if (key != wanted) continue;
    const auto& [device, module] = pair;
    const Identity owner = identity_of(*device);
    not_found(module->display_name() + " (" + mac_text(module->adv_data().mac) + ") is a module of " + owner.name +
              " (" + owner.mac +
              "), which this program has open: drive it through that Device. To use the module on its own, "
              "disconnect, then power the units off and on; the layout does not survive a restart.");
  }
}

void refuse_if_already_open(const std::optional<std::string>& name, const std::optional<std::string>& mac) {
  if (!name && !mac) return;
  for (const auto& device : open_devices()) {
    const Identity identity = identity_of(*device);
    if (mac && normalise_mac(identity.mac) != normalise_mac(*mac)) continue;
    if (name && !answers_to(*name, device->session().device()->model())) continue;
    std::string message = identity.name + " (" + identity.mac +
                          ") is already connected in this program. Use the Device that connect() returned, or "
                          "disconnect() it first; a unit that is connected does not advertise, so a second "
                          "connect() cannot find it.";
    if (!mac) message += " To reach another unit of the same name, pass its mac=.";
    throw ConnectionError(std::string(reasons::ALREADY_CONNECTED), std::move(message));
  }
}

}  // namespace daderuvid::connecting
