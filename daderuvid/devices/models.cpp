/*
 * Builds the equipment catalogue: one record per model, each made by its own function, and two
 * lists over those records. A row-set builder starts a Rows with the master's type, chains row and
 * each, and ends with take; the result becomes the record's device_setups. A record therefore
 * gives its type twice, as device_type and to the builder, and the two must agree. keep puts the
 * finished fields on the heap, and the local static around each call makes later calls return the
 * same record, which equality by address depends on. First use of either list makes the records it
 * names.
 */
#include "daderuvid/devices/models.h"

#include <string>
#include <utility>

namespace daderuvid {

namespace {

using D = DdvDevice;
using S = DdvSetup;
using List = std::vector<DdvDevice>;

// The four characteristics of every model that has a radio of its own.
constexpr const char* DATA_WRITE = "5a861ccb-687b-459a-af01-347792f07a0c";
// The data pair carries command and reply frames, the I/O-control pair below its own traffic. All
// four constants have the same type and RequiredText takes any of them, so a swapped pair in a
// record would still compile.
constexpr const char* DATA_READ = "c2720639-bdfc-4b8e-896d-b5bea0479976";
constexpr const char* IOCTL_WRITE = "7da5b2e6-071c-4601-9fde-ecaf291d0a04";
constexpr const char* IOCTL_READ = "eaa8212a-3551-4e98-adeb-0b68957a215a";

// Every service identifier is this prefix and a four-digit suffix.
std::string service(const char* suffix) { return std::string("4baee7eb-2122-4502-98e9-1ee792bd") + suffix; }

// Made once, never destroyed: see models.h.
const DaderuvidDeviceModel& keep(DaderuvidDeviceModel::Fields fields) {
  // fields is taken by value and moved on, so the strings and the row vector built for it are not
  // copied again. Nothing deletes the object, so references and pointers to it stay valid until
  // the process ends, even in destructors of other statics. Each call makes a distinct model, so
  // keep must run once per record; the static references in the callers see to that.
  return *new DaderuvidDeviceModel(std::move(fields));
}

// The module types that recur in the layout rows, in the order in which the
// rows list them.
List sliders() { return {D::ZUVOVA_ZUV, D::ZUVOVA_ZUV_PRO, D::SLIDE_MODULE, D::SLIDE_MODULE_V3, D::RADIZA_ZEZI_V1}; }
// Five types, so each over this list adds five rows. DUZAZ_IZ_V1 is not among them;
// zuda_rez_fm_rows adds its row separately. A type added here would lengthen each set that uses
// the list and move the position that zuda_rez_fm_rows inserts at.
List dollies() { return {D::RUDOD_IDA, D::RUDOD_IDA_V2, D::DUDER_UZED, D::DUDER_UZED_PRO, D::DUDER_UZED_V2}; }
// In the rows, these two reach a JIB_DARUVUZ layout only together with PAN_MODULE_FOR_VEV_ADA,
// which the calls pass in after. The plain JIB layouts take them without it.
List first_jibs() { return {D::VEV_ADA, D::VEV_ADA_MK2}; }
// The counterpart of first_jibs: these two form the JIB_DARUVUZ layouts without a pan module and
// have no row in the plain JIB layouts. The V3 sets name them one by one, because rows with
// ZUDA_REZ come between them.
List v3_jibs() { return {D::VEV_ADA_V3, D::JIB_DARUVUZ_V3}; }

// Builds a model's layout rows; every row starts with the master's type M.
class Rows {
 public:
  // row puts this type first in every row, so callers pass only the modules. Naming the master's
  // type among the modules as well means a second unit of that type.
  explicit Rows(DdvDevice master) : master_(master) {}

  // (setup, (M, modules...))
  Rows& row(DdvSetup setup, const List& modules = {}) {
    // The braces make a list of one element, the master. With the default empty modules nothing is
    // appended, so row(S::PAN_ONLY) under master ZUDA_REZ yields (PAN_ONLY, {ZUDA_REZ}).
    List devices{master_};
    devices.insert(devices.end(), modules.begin(), modules.end());
    // Rows are stored in call order, and that order becomes the matching order of device_setups,
    // so moving a call in a builder changes more than its looks.
    rows_.emplace_back(setup, std::move(devices));
    // Lets the builders chain calls on one temporary Rows. The temporary lives until the end of
    // the whole return expression, so it still exists when the closing take runs.
    return *this;
  }

  // (setup, (M, before..., x, after...)) for x in xs, one row per x in order.
  Rows& each(DdvSetup setup, const List& before, const List& xs, const List& after = {}) {
    // With master RIRE_VEDO, empty before, xs first_jibs() and after {DORAZ_OVIR_PRO}, the two
    // passes give {RIRE_VEDO, VEV_ADA, DORAZ_OVIR_PRO} and {RIRE_VEDO, VEV_ADA_MK2,
    // DORAZ_OVIR_PRO}, rows 25 and 26 of rire_vedo_rows. An empty xs adds no row.
    for (DdvDevice x : xs) {
      // A fresh copy on each pass; if one list were reused, the x and after of one row would still
      // be there in the next.
      List modules = before;
      modules.push_back(x);
      modules.insert(modules.end(), after.begin(), after.end());
      // row adds the master in front, so modules must not start with it unless the rig has a
      // second unit of that type.
      row(setup, modules);
    }
    return *this;
  }

  // Moves the rows out instead of copying them, so it belongs at the end of the chain: the builder
  // must not be relied on to hold the rows afterwards.
  std::vector<DeviceSetupSpec> take() { return std::move(rows_); }

 private:
  DdvDevice master_;
  // Grows by one for each row call. The row numbered n in a set's line-end comments sits at index
  // n - 1 here.
  std::vector<DeviceSetupSpec> rows_;
};

// Pan module row set, 11 rows.
std::vector<DeviceSetupSpec> pan_module_rows(DdvDevice m) {
  // 1 + 5 + 5 = 11 rows, none with a tilt, a jib, a ZudaREZ or DORAZ_OVIR_PRO. For master
  // PAN_MODULE_FOR_VEV_ADA, row 2 is {PAN_MODULE_FOR_VEV_ADA, ZUVOVA_ZUV} and row 7 is
  // {PAN_MODULE_FOR_VEV_ADA, RUDOD_IDA}. The numbers at the line ends are 1-based positions in the
  // result and must be kept in step with the calls.
  return Rows(m)
      .row(S::PAN_ONLY)                                   // 1
      .each(S::PAN_AND_SLIDE, {}, sliders())              // 2-6
      .each(S::PAN_AND_DOLLY, {}, dollies())              // 7-11
      .take();
}

// ZudaREZ row set, 51 rows. Where two rows hold the same types, the pan-role
// row comes before the tilt-role row.
std::vector<DeviceSetupSpec> zuda_rez_rows(DdvDevice m) {
  // Rows 1 and 2 both hold {m}, and rows 4 and 9 both hold {m, ZUVOVA_ZUV}; only the setup tells
  // such rows apart, so the order of the calls decides which comes first. With master ZUDA_REZ,
  // row 3 is {ZUDA_REZ, ZUDA_REZ}, two units of one type. The second ZudaREZ stands before the
  // slider, dolly or jib here, while the V3 sets put ZUDA_REZ after it. zuda_rez_fm_rows counts on
  // row 23 being the last PAN_AND_DOLLY row, so a row added or removed before that point must be
  // matched there.
  return Rows(m)
      .row(S::PAN_ONLY)                                                                     // 1
      .row(S::TILT_ONLY)                                                                    // 2
      .row(S::PAN_TILT, {D::ZUDA_REZ})                                                      // 3
      .each(S::PAN_AND_SLIDE, {}, sliders())                                                // 4-8
      .each(S::TILT_AND_SLIDE, {}, sliders())                                               // 9-13
      .each(S::PAN_TILT_AND_SLIDE, {D::ZUDA_REZ}, sliders())                                // 14-18
      .each(S::PAN_AND_DOLLY, {}, dollies())                                                // 19-23
      .each(S::TILT_AND_DOLLY, {}, dollies())                                               // 24-28
      .each(S::PAN_TILT_AND_DOLLY, {D::ZUDA_REZ}, dollies())                                // 29-33
      .each(S::PAN_AND_JIB, {}, first_jibs())                                               // 34-35
      .each(S::TILT_AND_JIB, {}, first_jibs())                                              // 36-37
      .each(S::PAN_TILT_AND_JIB, {D::ZUDA_REZ}, first_jibs())                               // 38-39
      .each(S::PAN_AND_JIB_DARUVUZ, {}, first_jibs(), {D::PAN_MODULE_FOR_VEV_ADA})          // 40-41
      .each(S::PAN_AND_JIB_DARUVUZ, {}, v3_jibs())                                          // 42-43
      .each(S::TILT_AND_JIB_DARUVUZ, {}, first_jibs(), {D::PAN_MODULE_FOR_VEV_ADA})         // 44-45
      .each(S::TILT_AND_JIB_DARUVUZ, {}, v3_jibs())                                         // 46-47
      .each(S::PAN_TILT_AND_JIB_DARUVUZ, {D::ZUDA_REZ}, first_jibs(), {D::PAN_MODULE_FOR_VEV_ADA})  // 48-49
      .each(S::PAN_TILT_AND_JIB_DARUVUZ, {D::ZUDA_REZ}, v3_jibs())                          // 50-51
      .take();
}

// The ZudaREZ row set with the DuzazIZ dolly row added after row 23, 52 rows.
std::vector<DeviceSetupSpec> zuda_rez_fm_rows(DdvDevice m) {
  std::vector<DeviceSetupSpec> rows = zuda_rez_rows(m);
  // Index 23 is row 24, the first TILT_AND_DOLLY row, and insert places the new row before it. The
  // PAN_AND_DOLLY rows then run from 19 to 24, and the old rows 24-51 become 25-52. rows was built
  // for this call, so the set held by ZUDA_REZ keeps its 51 rows.
  rows.insert(rows.begin() + 23, DeviceSetupSpec(S::PAN_AND_DOLLY, {m, D::DUZAZ_IZ_V1}));
  return rows;
}

// RireVEDO row set, 34 rows.
std::vector<DeviceSetupSpec> rire_vedo_rows(DdvDevice m) {
  // Each layout comes first without DORAZ_OVIR_PRO and then with it, and that type is always the
  // last module: row 3 is {m, ZUVOVA_ZUV}, row 8 is {m, ZUVOVA_ZUV, DORAZ_OVIR_PRO}, and row 31 is
  // {m, VEV_ADA, PAN_MODULE_FOR_VEV_ADA, DORAZ_OVIR_PRO}. No two rows hold the same types, and
  // none holds ZUDA_REZ. Six records use this set with four different masters, so an edit here
  // reaches all of them.
  return Rows(m)
      .row(S::PAN_TILT)                                                                         // 1
      .row(S::PAN_TILT, {D::DORAZ_OVIR_PRO})                                                    // 2
      .each(S::PAN_TILT_AND_SLIDE, {}, sliders())                                               // 3-7
      .each(S::PAN_TILT_AND_SLIDE, {}, sliders(), {D::DORAZ_OVIR_PRO})                          // 8-12
      .each(S::PAN_TILT_AND_DOLLY, {}, dollies())                                               // 13-17
      .each(S::PAN_TILT_AND_DOLLY, {}, dollies(), {D::DORAZ_OVIR_PRO})                          // 18-22
      .each(S::PAN_TILT_AND_JIB, {}, first_jibs())                                              // 23-24
      .each(S::PAN_TILT_AND_JIB, {}, first_jibs(), {D::DORAZ_OVIR_PRO})                         // 25-26
      .each(S::PAN_TILT_AND_JIB_DARUVUZ, {}, first_jibs(), {D::PAN_MODULE_FOR_VEV_ADA})         // 27-28
      .each(S::PAN_TILT_AND_JIB_DARUVUZ, {}, v3_jibs())                                         // 29-30
      .each(S::PAN_TILT_AND_JIB_DARUVUZ, {}, first_jibs(), {D::PAN_MODULE_FOR_VEV_ADA, D::DORAZ_OVIR_PRO})  // 31-32
      .each(S::PAN_TILT_AND_JIB_DARUVUZ, {}, v3_jibs(), {D::DORAZ_OVIR_PRO})                    // 33-34
      .take();
}

// V3 head row set, 76 rows.
std::vector<DeviceSetupSpec> v3_head_rows(DdvDevice m) {
  // dollies() cannot supply rows 29-35 in one call, because the ZUDA_REZ row of RUDOD_IDA_V2, row
  // 31, comes before the DUDER_UZED rows.
  const D ZR = D::ZUDA_REZ;
  // FF comes last in every row that has it, after any ZR. Where one each call passes {ZR, FF} as
  // xs, the two are alternatives: row 74 ends in ZUDA_REZ, row 75 in DORAZ_OVIR_PRO, and only row
  // 76 holds both.
  const D FF = D::DORAZ_OVIR_PRO;
  // Within a row the modules run from dolly, slider or jib to the ZUDA_REZ units and then
  // DORAZ_OVIR_PRO: row 19 is {m, ZUVOVA_ZUV, ZUDA_REZ, ZUDA_REZ, DORAZ_OVIR_PRO}. Where a dolly
  // is joined by a jib or slider, the dolly comes first. Not every mix has a row: ZUVOVA_ZUV and
  // RADIZA_ZEZI_V1 occur with up to two ZUDA_REZ units, the other sliders with one at most.
  // v3_head_new_ble_rows replaces rows 3 and 4 by position, so those two must stay where they are.
  return Rows(m)
      .row(S::PAN_TILT)                                                     // 1
      .row(S::PAN_TILT, {ZR})                                               // 2
      .row(S::PAN_TILT, {FF})                                               // 3
      .row(S::PAN_TILT, {ZR, FF})                                           // 4
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV})                          // 5
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV, ZR})                      // 6
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV, ZR, ZR})                  // 7
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV_PRO})                      // 8
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV_PRO, ZR})                  // 9
      .row(S::PAN_TILT_AND_SLIDE, {D::SLIDE_MODULE})                        // 10
      .row(S::PAN_TILT_AND_SLIDE, {D::SLIDE_MODULE, ZR})                    // 11
      .row(S::PAN_TILT_AND_SLIDE, {D::SLIDE_MODULE_V3})                     // 12
      .row(S::PAN_TILT_AND_SLIDE, {D::SLIDE_MODULE_V3, ZR})                 // 13
      .row(S::PAN_TILT_AND_SLIDE, {D::RADIZA_ZEZI_V1})                      // 14
      .row(S::PAN_TILT_AND_SLIDE, {D::RADIZA_ZEZI_V1, ZR})                  // 15
      .row(S::PAN_TILT_AND_SLIDE, {D::RADIZA_ZEZI_V1, ZR, ZR})              // 16
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV, FF})                      // 17
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV, ZR, FF})                  // 18
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV, ZR, ZR, FF})              // 19
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV_PRO, FF})                  // 20
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV_PRO, ZR, FF})              // 21
      .row(S::PAN_TILT_AND_SLIDE, {D::SLIDE_MODULE, FF})                    // 22
      .row(S::PAN_TILT_AND_SLIDE, {D::SLIDE_MODULE, ZR, FF})                // 23
      .row(S::PAN_TILT_AND_SLIDE, {D::SLIDE_MODULE_V3, FF})                 // 24
      .row(S::PAN_TILT_AND_SLIDE, {D::SLIDE_MODULE_V3, ZR, FF})             // 25
      .row(S::PAN_TILT_AND_SLIDE, {D::RADIZA_ZEZI_V1, FF})                  // 26
      .row(S::PAN_TILT_AND_SLIDE, {D::RADIZA_ZEZI_V1, ZR, FF})              // 27
      .row(S::PAN_TILT_AND_SLIDE, {D::RADIZA_ZEZI_V1, ZR, ZR, FF})          // 28
      .each(S::PAN_TILT_AND_DOLLY, {}, {D::RUDOD_IDA, D::RUDOD_IDA_V2})                           // 29-30
      .row(S::PAN_TILT_AND_DOLLY, {D::RUDOD_IDA_V2, ZR})                                          // 31
      .each(S::PAN_TILT_AND_DOLLY, {}, {D::DUDER_UZED, D::DUDER_UZED_PRO, D::DUDER_UZED_V2})      // 32-34
      .row(S::PAN_TILT_AND_DOLLY, {D::DUDER_UZED_V2, ZR})                                         // 35
      .each(S::PAN_TILT_AND_DOLLY, {}, {D::RUDOD_IDA, D::RUDOD_IDA_V2}, {FF})                     // 36-37
      .row(S::PAN_TILT_AND_DOLLY, {D::RUDOD_IDA_V2, ZR, FF})                                      // 38
      .each(S::PAN_TILT_AND_DOLLY, {}, {D::DUDER_UZED, D::DUDER_UZED_PRO, D::DUDER_UZED_V2}, {FF})  // 39-41
      .row(S::PAN_TILT_AND_DOLLY, {D::DUDER_UZED_V2, ZR, FF})                                     // 42
      .each(S::PAN_TILT_AND_JIB, {}, first_jibs())                                                // 43-44
      .each(S::PAN_TILT_AND_JIB, {}, first_jibs(), {FF})                                          // 45-46
      .each(S::PAN_TILT_AND_JIB_DARUVUZ, {}, first_jibs(), {D::PAN_MODULE_FOR_VEV_ADA})           // 47-48
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::VEV_ADA_V3})                                          // 49
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::VEV_ADA_V3, ZR})                                      // 50
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::VEV_ADA_V3, ZR, ZR})                                  // 51
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::JIB_DARUVUZ_V3})                                      // 52
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::JIB_DARUVUZ_V3, ZR})                                  // 53
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::JIB_DARUVUZ_V3, ZR, ZR})                              // 54
      .each(S::PAN_TILT_AND_JIB_DARUVUZ, {}, first_jibs(), {D::PAN_MODULE_FOR_VEV_ADA, FF})       // 55-56
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::VEV_ADA_V3, FF})                                      // 57
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::VEV_ADA_V3, ZR, FF})                                  // 58
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::VEV_ADA_V3, ZR, ZR, FF})                              // 59
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::JIB_DARUVUZ_V3, FF})                                  // 60
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::JIB_DARUVUZ_V3, ZR, FF})                              // 61
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::JIB_DARUVUZ_V3, ZR, ZR, FF})                          // 62
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::DUDER_UZED_V2, D::JIB_DARUVUZ_V3})              // 63
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::DUDER_UZED_V2, D::JIB_DARUVUZ_V3, ZR})          // 64
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::DUDER_UZED_V2, D::VEV_ADA_V3})                  // 65
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::DUDER_UZED_V2, D::VEV_ADA_V3, ZR})              // 66
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::RUDOD_IDA_V2, D::VEV_ADA_V3})                   // 67
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::RUDOD_IDA_V2, D::VEV_ADA_V3, ZR})               // 68
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::DUDER_UZED_V2, D::JIB_DARUVUZ_V3, FF})          // 69
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::DUDER_UZED_V2, D::JIB_DARUVUZ_V3, ZR, FF})      // 70
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::DUDER_UZED_V2, D::VEV_ADA_V3, FF})              // 71
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::DUDER_UZED_V2, D::VEV_ADA_V3, ZR, FF})          // 72
      .row(S::PAN_TILT_DOLLY_AND_SLIDER, {D::DUDER_UZED_V2, D::RADIZA_ZEZI_V1})                   // 73
      .each(S::PAN_TILT_DOLLY_AND_SLIDER, {D::DUDER_UZED_V2, D::RADIZA_ZEZI_V1}, {ZR, FF})        // 74-75
      .row(S::PAN_TILT_DOLLY_AND_SLIDER, {D::DUDER_UZED_V2, D::RADIZA_ZEZI_V1, ZR, FF})           // 76
      .take();
}

// The V3 head row set in which the two focus-module rows 3 and 4 run as
// PAN_TILT_AND_SLIDE instead of PAN_TILT, 76 rows.
std::vector<DeviceSetupSpec> v3_head_new_ble_rows(DdvDevice m) {
  // A newly built vector, so the set held by RIRE_VEDO_V3 keeps PAN_TILT in its own rows 3 and 4.
  std::vector<DeviceSetupSpec> rows = v3_head_rows(m);
  // The indices are 0-based, so rows[2] is row 3 and rows[3] is row 4. A DeviceSetupSpec has no
  // setters, so each row is replaced whole and must repeat its types, m first, exactly as
  // v3_head_rows lists them. Assigning in place keeps the count at 76 and the later rows in
  // position. Rows 1 and 2, which lack DORAZ_OVIR_PRO, still run as PAN_TILT.
  rows[2] = DeviceSetupSpec(S::PAN_TILT_AND_SLIDE, {m, D::DORAZ_OVIR_PRO});
  rows[3] = DeviceSetupSpec(S::PAN_TILT_AND_SLIDE, {m, D::ZUDA_REZ, D::DORAZ_OVIR_PRO});
  return rows;
}

// RireVEDO V3 PRO row set, 72 rows.
std::vector<DeviceSetupSpec> v3_pro_rows(DdvDevice m) {
  // Positions cannot be carried over from v3_head_rows: row 2 is {m, DORAZ_OVIR_PRO} here and {m,
  // ZUDA_REZ} there, and the numbering differs from then on.
  const D ZR = D::ZUDA_REZ;
  const D FF = D::DORAZ_OVIR_PRO;
  // Against v3_head_rows, PAN_TILT has no row with ZUDA_REZ; ZUVOVA_ZUV_PRO, SLIDE_MODULE and
  // SLIDE_MODULE_V3 gain rows with two ZUDA_REZ units; the two slide modules have no row with both
  // ZUDA_REZ and DORAZ_OVIR_PRO; under PAN_TILT_AND_DOLLY, ZUDA_REZ occurs only together with
  // DORAZ_OVIR_PRO; and RUDOD_IDA_V2 is not combined with a jib. By layout that makes 2 + 26 + 12
  // + 4 + 16 + 8 + 4 = 72 rows, against 4 + 24 + 14 + 4 + 16 + 10 + 4 = 76.
  return Rows(m)
      .row(S::PAN_TILT)                                                     // 1
      .row(S::PAN_TILT, {FF})                                               // 2
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV})                          // 3
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV, ZR})                      // 4
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV, ZR, ZR})                  // 5
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV_PRO})                      // 6
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV_PRO, ZR})                  // 7
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV_PRO, ZR, ZR})              // 8
      .row(S::PAN_TILT_AND_SLIDE, {D::SLIDE_MODULE})                        // 9
      .row(S::PAN_TILT_AND_SLIDE, {D::SLIDE_MODULE, ZR})                    // 10
      .row(S::PAN_TILT_AND_SLIDE, {D::SLIDE_MODULE, ZR, ZR})                // 11
      .row(S::PAN_TILT_AND_SLIDE, {D::SLIDE_MODULE_V3})                     // 12
      .row(S::PAN_TILT_AND_SLIDE, {D::SLIDE_MODULE_V3, ZR})                 // 13
      .row(S::PAN_TILT_AND_SLIDE, {D::SLIDE_MODULE_V3, ZR, ZR})             // 14
      .row(S::PAN_TILT_AND_SLIDE, {D::RADIZA_ZEZI_V1})                      // 15
      .row(S::PAN_TILT_AND_SLIDE, {D::RADIZA_ZEZI_V1, ZR})                  // 16
      .row(S::PAN_TILT_AND_SLIDE, {D::RADIZA_ZEZI_V1, ZR, ZR})              // 17
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV, FF})                      // 18
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV, ZR, FF})                  // 19
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV, ZR, ZR, FF})              // 20
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV_PRO, FF})                  // 21
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV_PRO, ZR, FF})              // 22
      .row(S::PAN_TILT_AND_SLIDE, {D::ZUVOVA_ZUV_PRO, ZR, ZR, FF})          // 23
      .each(S::PAN_TILT_AND_SLIDE, {}, {D::SLIDE_MODULE, D::SLIDE_MODULE_V3, D::RADIZA_ZEZI_V1}, {FF})  // 24-26
      .row(S::PAN_TILT_AND_SLIDE, {D::RADIZA_ZEZI_V1, ZR, FF})              // 27
      .row(S::PAN_TILT_AND_SLIDE, {D::RADIZA_ZEZI_V1, ZR, ZR, FF})          // 28
      .each(S::PAN_TILT_AND_DOLLY, {}, dollies())                                                 // 29-33
      .each(S::PAN_TILT_AND_DOLLY, {}, {D::RUDOD_IDA, D::RUDOD_IDA_V2}, {FF})                     // 34-35
      .row(S::PAN_TILT_AND_DOLLY, {D::RUDOD_IDA_V2, ZR, FF})                                      // 36
      .each(S::PAN_TILT_AND_DOLLY, {}, {D::DUDER_UZED, D::DUDER_UZED_PRO, D::DUDER_UZED_V2}, {FF})  // 37-39
      .row(S::PAN_TILT_AND_DOLLY, {D::DUDER_UZED_V2, ZR, FF})                                     // 40
      .each(S::PAN_TILT_AND_JIB, {}, first_jibs())                                                // 41-42
      .each(S::PAN_TILT_AND_JIB, {}, first_jibs(), {FF})                                          // 43-44
      .each(S::PAN_TILT_AND_JIB_DARUVUZ, {}, first_jibs(), {D::PAN_MODULE_FOR_VEV_ADA})           // 45-46
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::VEV_ADA_V3})                                          // 47
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::VEV_ADA_V3, ZR})                                      // 48
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::VEV_ADA_V3, ZR, ZR})                                  // 49
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::JIB_DARUVUZ_V3})                                      // 50
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::JIB_DARUVUZ_V3, ZR})                                  // 51
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::JIB_DARUVUZ_V3, ZR, ZR})                              // 52
      .each(S::PAN_TILT_AND_JIB_DARUVUZ, {}, first_jibs(), {D::PAN_MODULE_FOR_VEV_ADA, FF})       // 53-54
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::VEV_ADA_V3, FF})                                      // 55
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::VEV_ADA_V3, ZR, FF})                                  // 56
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::VEV_ADA_V3, ZR, ZR, FF})                              // 57
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::JIB_DARUVUZ_V3, FF})                                  // 58
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::JIB_DARUVUZ_V3, ZR, FF})                              // 59
      .row(S::PAN_TILT_AND_JIB_DARUVUZ, {D::JIB_DARUVUZ_V3, ZR, ZR, FF})                          // 60
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::DUDER_UZED_V2, D::JIB_DARUVUZ_V3})              // 61
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::DUDER_UZED_V2, D::JIB_DARUVUZ_V3, ZR})          // 62
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::DUDER_UZED_V2, D::VEV_ADA_V3})                  // 63
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::DUDER_UZED_V2, D::VEV_ADA_V3, ZR})              // 64
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::DUDER_UZED_V2, D::JIB_DARUVUZ_V3, FF})          // 65
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::DUDER_UZED_V2, D::JIB_DARUVUZ_V3, ZR, FF})      // 66
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::DUDER_UZED_V2, D::VEV_ADA_V3, FF})              // 67
      .row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {D::DUDER_UZED_V2, D::VEV_ADA_V3, ZR, FF})          // 68
      .row(S::PAN_TILT_DOLLY_AND_SLIDER, {D::DUDER_UZED_V2, D::RADIZA_ZEZI_V1})                   // 69
      .each(S::PAN_TILT_DOLLY_AND_SLIDER, {D::DUDER_UZED_V2, D::RADIZA_ZEZI_V1}, {ZR, FF})        // 70-71
      .row(S::PAN_TILT_DOLLY_AND_SLIDER, {D::DUDER_UZED_V2, D::RADIZA_ZEZI_V1, ZR, FF})           // 72
      .take();
}

// A model with a single layout, the master alone.
std::vector<DeviceSetupSpec> alone(DdvSetup setup, DdvDevice m) { return Rows(m).row(setup).take(); }

// The first two VevADA jibs: alone, or with a pan module for them.
std::vector<DeviceSetupSpec> first_jib_rows(DdvDevice m) {
  // Gives {m} as JIB_ONLY and {m, PAN_MODULE_FOR_VEV_ADA} as JIB_DARUVUZ_ONLY. The V3 jibs do not
  // use this: they run as JIB_DARUVUZ_ONLY with no module, so alone is enough for them.
  return Rows(m).row(S::JIB_ONLY).row(S::JIB_DARUVUZ_ONLY, {D::PAN_MODULE_FOR_VEV_ADA}).take();
}

}  // namespace

// The only record whose type is PAN_MODULE_FOR_VEV_ADA. It masters the pan module rows itself, and
// the same type appears as a module behind VEV_ADA and VEV_ADA_MK2 in the jib rows of other
// masters.
const DaderuvidDeviceModel& DED_IRI() {
  // The initialiser runs on the first call only, and C++ makes that safe between threads; without
  // static, each call would make another, unequal model. The designators must follow the
  // declaration order of Fields. This pattern repeats in the model functions below.
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "DedIRI",
      .display_name = "Der Ozeviv",
      .device_type = D::PAN_MODULE_FOR_VEV_ADA,
      .service_uuid = service("5602"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibHeadModule",
      .device_firmware_name = "dedIri",
      .device_setups = pan_module_rows(D::PAN_MODULE_FOR_VEV_ADA),
      .minimum_main_version = "0.116",
      .minimum_radio_version = "0.34",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Its type is shared with ZUDA_REZ_FM, so the type alone does not say which of the two a unit is.
// pairable_devices is a present but empty list, which is not the same value as the nullopt in
// ZUDA_REZ_FM.
const DaderuvidDeviceModel& ZUDA_REZ() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "ZudaRez",
      .display_name = "ZudaREZ V1",
      .device_type = D::ZUDA_REZ,
      .service_uuid = service("5576"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = List{},
      .device_library = "LibHeadModule",
      .device_firmware_name = "zudaRezV1",
      .device_setups = zuda_rez_rows(D::ZUDA_REZ),
      .minimum_main_version = "0.120",
      .minimum_radio_version = "0.33",
      .main_firmware_type = FirmwareType::TYPE2,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = FirmwareType::TYPE1,
  });
  return model;
}

// Differs from ZUDA_REZ in its names, service, minimum versions and pairable_devices, and in one
// extra row, the one with DUZAZ_IZ_V1. It needs zuda_rez_fm_rows for that row; zuda_rez_rows would
// give it the 51 rows of ZUDA_REZ.
const DaderuvidDeviceModel& ZUDA_REZ_FM() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "ZidaVavAD",
      .display_name = "ZudaREZ V2",
      .device_type = D::ZUDA_REZ,
      .service_uuid = service("5594"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibHeadModule",
      .device_firmware_name = "zudaRezV2",
      .device_setups = zuda_rez_fm_rows(D::ZUDA_REZ),
      .minimum_main_version = "1.1",
      .minimum_radio_version = "0.34",
      .main_firmware_type = FirmwareType::TYPE2,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = FirmwareType::TYPE1,
  });
  return model;
}

// Shares display name, type, service and row set with RIRE_VEDO_NEW_BLE. Among the fields a scan
// can see, only the advertised name separates them, and it leads to a different firmware name and
// minimum main version.
const DaderuvidDeviceModel& RIRE_VEDO() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "HeadMdlv20",
      .display_name = "RireVEDO V1",
      .device_type = D::RIRE_VEDO,
      .service_uuid = service("5574"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibHeadModule",
      .device_firmware_name = "rireVedoV1",
      .device_setups = rire_vedo_rows(D::RIRE_VEDO),
      .minimum_main_version = "0.1",
      .minimum_radio_version = "0.33",
      .main_firmware_type = FirmwareType::TYPE2,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = FirmwareType::TYPE1,
  });
  return model;
}

// The second RireVEDO V1 record: minimum main version "1.1" where RIRE_VEDO has "0.1". Each record
// builds its own row vector, but since the master is the same, the rows compare equal.
const DaderuvidDeviceModel& RIRE_VEDO_NEW_BLE() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "RuzeDezV1",
      .display_name = "RireVEDO V1",
      .device_type = D::RIRE_VEDO,
      .service_uuid = service("5574"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibHeadModule",
      .device_firmware_name = "rireVedoV1NewBLE",
      .device_setups = rire_vedo_rows(D::RIRE_VEDO),
      .minimum_main_version = "1.1",
      .minimum_radio_version = "0.33",
      .main_firmware_type = FirmwareType::TYPE2,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = FirmwareType::TYPE1,
  });
  return model;
}

// Uses the same service as the two V1 records but a type of its own, so its rows start with
// RIRE_VEDO_PRO and equal none of theirs, although the same builder makes them. As in ZUDA_REZ,
// pairable_devices is present and empty.
const DaderuvidDeviceModel& RIRE_VEDO_PRO() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "RuzeDezPr",
      .display_name = "RireVEDO V1 PRO",
      .device_type = D::RIRE_VEDO_PRO,
      .service_uuid = service("5574"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = List{},
      .device_library = "LibHeadModule",
      .device_firmware_name = "rireVedoV1Pro",
      .device_setups = rire_vedo_rows(D::RIRE_VEDO_PRO),
      .minimum_main_version = "1.1",
      .minimum_radio_version = "0.33",
      .main_firmware_type = FirmwareType::TYPE2,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = FirmwareType::TYPE1,
  });
  return model;
}

// Names TYPE1 as its main firmware and no bootlader type. Across the catalogue the two go
// together: a record has a bootlader_firmware_type, then TYPE1, exactly where its main firmware is
// TYPE2.
const DaderuvidDeviceModel& RIRE_VEDO_V2() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "RuzeDezV2",
      .display_name = "RireVEDO V2",
      .device_type = D::RIRE_VEDO_V2,
      .service_uuid = service("5588"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibHeadModule",
      .device_firmware_name = "rireVedoV2",
      .device_setups = rire_vedo_rows(D::RIRE_VEDO_V2),
      .minimum_main_version = "1.12",
      .minimum_radio_version = "0.34",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Same type, service and rows as RIRE_VEDO_PRO_V2_NEW_BLE. The advertised names "RuzeDezPr2" and
// "RuzeDezP2" are close, so a lookup by prefix or by part of the name could confuse the two.
const DaderuvidDeviceModel& RIRE_VEDO_PRO_V2() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "RuzeDezPr2",
      .display_name = "RireVEDO V2 PRO",
      .device_type = D::RIRE_VEDO_PRO_V2,
      .service_uuid = service("5589"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibHeadModule",
      .device_firmware_name = "rireVedoV2Pro",
      .device_setups = rire_vedo_rows(D::RIRE_VEDO_PRO_V2),
      .minimum_main_version = "0.1",
      .minimum_radio_version = "0.33",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Takes the minimum main version "1.12" where RIRE_VEDO_PRO_V2 has "0.1"; picking the wrong one of
// the pair would therefore apply the wrong minimum, though type and layouts agree.
const DaderuvidDeviceModel& RIRE_VEDO_PRO_V2_NEW_BLE() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "RuzeDezP2",
      .display_name = "RireVEDO V2 PRO",
      .device_type = D::RIRE_VEDO_PRO_V2,
      .service_uuid = service("5589"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibHeadModule",
      .device_firmware_name = "rireVedoV2ProNewBLE",
      .device_setups = rire_vedo_rows(D::RIRE_VEDO_PRO_V2),
      .minimum_main_version = "1.12",
      .minimum_radio_version = "0.33",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Also the base of GIMBAL_MODULE_V1 in hand_models.cpp, which copies these fields and replaces
// six. A change to the rows, the library, the characteristics or the firmware types here reaches
// that record too.
const DaderuvidDeviceModel& RIRE_VEDO_V3() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "VaraZedE3",
      .display_name = "RireVEDO V3",
      .device_type = D::RIRE_VEDO_V3,
      .service_uuid = service("5597"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibHeadModule",
      .device_firmware_name = "rireVedoV3",
      .device_setups = v3_head_rows(D::RIRE_VEDO_V3),
      .minimum_main_version = "0.31",
      .minimum_radio_version = "0.34",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// The only user of v3_pro_rows. Its rows differ from those of RIRE_VEDO_PRO_V3_NEW_BLE although
// type and service are the same, so a layout must be looked up in the record and not by device
// type.
const DaderuvidDeviceModel& RIRE_VEDO_PRO_V3() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "DiveVirOr3",
      .display_name = "RireVEDO V3 PRO",
      .device_type = D::RIRE_VEDO_PRO_V3,
      .service_uuid = service("5598"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibHeadModule",
      .device_firmware_name = "rireVedoV3Pro",
      .device_setups = v3_pro_rows(D::RIRE_VEDO_PRO_V3),
      .minimum_main_version = "0.31",
      .minimum_radio_version = "0.34",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Takes the V3 head rows under the PRO type, 76 rows and not the 72 of RIRE_VEDO_PRO_V3.
// {RIRE_VEDO_PRO_V3, ZUDA_REZ} has a row here and none there, and {RIRE_VEDO_PRO_V3,
// DORAZ_OVIR_PRO} runs as PAN_TILT_AND_SLIDE here and as PAN_TILT there.
const DaderuvidDeviceModel& RIRE_VEDO_PRO_V3_NEW_BLE() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "RidaRavE3",
      .display_name = "RireVEDO V3 PRO",
      .device_type = D::RIRE_VEDO_PRO_V3,
      .service_uuid = service("5598"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibHeadModule",
      .device_firmware_name = "rireVedoV3ProNewBLE",
      .device_setups = v3_head_new_ble_rows(D::RIRE_VEDO_PRO_V3),
      .minimum_main_version = "0.31",
      .minimum_radio_version = "0.34",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Its type is the last module in the RireVEDO and V3 rows that include it; alone it masters only
// FOLLOW_FOCUS_ONLY. DORAZ_OVIR_PRO_F4 has the same type, so a rig's list of types cannot tell
// which of the two is fitted.
const DaderuvidDeviceModel& DORAZ_OVIR_PRO() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "DorazOvPr",
      .display_name = "Vaziz Azed Uvuved",
      .device_type = D::DORAZ_OVIR_PRO,
      .service_uuid = service("5587"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibDorazOvir",
      .device_firmware_name = "dorazOvirPro",
      .device_setups = alone(S::FOLLOW_FOCUS_ONLY, D::DORAZ_OVIR_PRO),
      .minimum_main_version = "0.0",
      .minimum_radio_version = "0.32",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Repeats DORAZ_OVIR_PRO except for advertised name, service and firmware name. Even the display
// name is the same, so text shown to people does not separate the two records.
const DaderuvidDeviceModel& DORAZ_OVIR_PRO_F4() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "DorazOPr",
      .display_name = "Vaziz Azed Uvuved",
      .device_type = D::DORAZ_OVIR_PRO,
      .service_uuid = service("5590"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibDorazOvir",
      .device_firmware_name = "dorazOvirProF4",
      .device_setups = alone(S::FOLLOW_FOCUS_ONLY, D::DORAZ_OVIR_PRO),
      .minimum_main_version = "0.0",
      .minimum_radio_version = "0.32",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// The one record with a filled pairable_devices, naming ZUDA_REZ. It is also the base of
// ZUVOVAZUVV3 in firmware_models.cpp, so a field changed here changes there, apart from the
// advertised name and the service.
const DaderuvidDeviceModel& ZUVOVA_ZUV() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "VareViz",
      .display_name = "ZuvovaZUV V2",
      .device_type = D::ZUVOVA_ZUV,
      .service_uuid = service("5577"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = List{D::ZUDA_REZ},
      .device_library = "LibSlideModule",
      .device_firmware_name = "zuvovaZuvV2",
      .device_setups = alone(S::SLIDE_ONLY, D::ZUVOVA_ZUV),
      .minimum_main_version = "0.77",
      .minimum_radio_version = "0.32",
      .main_firmware_type = FirmwareType::TYPE2,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = FirmwareType::TYPE1,
  });
  return model;
}

// Not the same record as ZUVOVAZUVV3, despite the display name "ZuvovaZUV V3": that one is a
// renamed ZUVOVA_ZUV and keeps its "ZuvovaZUV V2". The minimum "0.80" is kept as text, so its last
// zero is preserved.
const DaderuvidDeviceModel& ZUVOVA_ZUV_FM() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "ZeriRezOV",
      .display_name = "ZuvovaZUV V3",
      .device_type = D::ZUVOVA_ZUV,
      .service_uuid = service("5595"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibSlideModule",
      .device_firmware_name = "zuvovaZuvV3",
      .device_setups = alone(S::SLIDE_ONLY, D::ZUVOVA_ZUV),
      .minimum_main_version = "0.80",
      .minimum_radio_version = "0.32",
      .main_firmware_type = FirmwareType::TYPE2,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = FirmwareType::TYPE1,
  });
  return model;
}

// Has its own type, so the rows list it apart from ZUVOVA_ZUV. The V3 head rows give it at most
// one ZUDA_REZ unit, the V3 PRO rows up to two.
const DaderuvidDeviceModel& ZUVOVA_ZUV_PRO() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "VareVizPr",
      .display_name = "ZuvovaZUV V2 PRO",
      .device_type = D::ZUVOVA_ZUV_PRO,
      .service_uuid = service("5578"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibSlideModule",
      .device_firmware_name = "zuvovaZuvV2Pro",
      .device_setups = alone(S::SLIDE_ONLY, D::ZUVOVA_ZUV_PRO),
      .minimum_main_version = "0.73",
      .minimum_radio_version = "0.32",
      .main_firmware_type = FirmwareType::TYPE2,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = FirmwareType::TYPE1,
  });
  return model;
}

// Type SLIDE_MODULE stands for this model alone; SLIDE_MODULE_V3 is a separate type, and sets that
// accept both give each a row of its own.
const DaderuvidDeviceModel& SLIDE_MODULE() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "SldMdlV2",
      .display_name = "Raved Adezaz V2",
      .device_type = D::SLIDE_MODULE,
      .service_uuid = service("5575"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibSlideModule",
      .device_firmware_name = "slideModuleV2",
      .device_setups = alone(S::SLIDE_ONLY, D::SLIDE_MODULE),
      .minimum_main_version = "0.76",
      .minimum_radio_version = "0.32",
      .main_firmware_type = FirmwareType::TYPE2,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = FirmwareType::TYPE1,
  });
  return model;
}

// Differs from SLIDE_MODULE in firmware as well as type: TYPE1 with no bootlader type, where the
// V2 has TYPE2 and TYPE1. Its lower minimum main version, "0.39" against "0.76", belongs to that
// separate firmware name.
const DaderuvidDeviceModel& SLIDE_MODULE_V3() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "SldMdlV3",
      .display_name = "Raved Adezaz V3",
      .device_type = D::SLIDE_MODULE_V3,
      .service_uuid = service("5584"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibSlideModule",
      .device_firmware_name = "slideModuleV3",
      .device_setups = alone(S::SLIDE_ONLY, D::SLIDE_MODULE_V3),
      .minimum_main_version = "0.39",
      .minimum_radio_version = "0.32",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// The type and the BY_NAME key end in V1, while the display and firmware names end in V6, so none
// of them can be derived from another. It is the only slider in the PAN_TILT_DOLLY_AND_SLIDER
// rows.
const DaderuvidDeviceModel& RADIZA_ZEZI_V1() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "RuzoVirI1",
      .display_name = "RadizaZEZI V6",
      .device_type = D::RADIZA_ZEZI_V1,
      .service_uuid = service("5603"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibSlideModule",
      .device_firmware_name = "radizaZeziV6",
      .device_setups = alone(S::SLIDE_ONLY, D::RADIZA_ZEZI_V1),
      .minimum_main_version = "0.6",
      .minimum_radio_version = "0.32",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// As a module it follows a ZudaREZ in the ZudaREZ sets, but the V3 sets have no row that joins it
// with ZUDA_REZ; there only RUDOD_IDA_V2 and DUDER_UZED_V2 are dollies with such rows.
const DaderuvidDeviceModel& RUDOD_IDA() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "RudodIda",
      .display_name = "RudodIDA V1",
      .device_type = D::RUDOD_IDA,
      .service_uuid = service("5579"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibDolly",
      .device_firmware_name = "rudodIdaV1",
      .device_setups = alone(S::DOLLY_ONLY, D::RUDOD_IDA),
      .minimum_main_version = "0.85",
      .minimum_radio_version = "0.32",
      .main_firmware_type = FirmwareType::TYPE2,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = FirmwareType::TYPE1,
  });
  return model;
}

// Base of DIRAZEVID2_NEW_BLE in firmware_models.cpp, which keeps the type, the firmware name and
// the minimums given here. Its firmware name is "dirazEviD2", not a form of the display name.
const DaderuvidDeviceModel& RUDOD_IDA_V2() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "DirazEviD2",
      .display_name = "RudodIDA V2",
      .device_type = D::RUDOD_IDA_V2,
      .service_uuid = service("5591"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibDolly",
      .device_firmware_name = "dirazEviD2",
      .device_setups = alone(S::DOLLY_ONLY, D::RUDOD_IDA_V2),
      .minimum_main_version = "0.13",
      .minimum_radio_version = "0.32",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Shares its service identifier with DUDER_UZED_V2, so the service does not settle which model a
// unit is. The advertised name or the type does.
const DaderuvidDeviceModel& DUDER_UZED() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "ZuzarIvi",
      .display_name = "DuderUZED V1",
      .device_type = D::DUDER_UZED,
      .service_uuid = service("5581"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibDolly",
      .device_firmware_name = "duderUzedV1",
      .device_setups = alone(S::DOLLY_ONLY, D::DUDER_UZED),
      .minimum_main_version = "0.85",
      .minimum_radio_version = "0.32",
      .main_firmware_type = FirmwareType::TYPE2,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = FirmwareType::TYPE1,
  });
  return model;
}

// Base of DUDERUZEDV2_NEW_BLE in firmware_models.cpp. Its type is the dolly in every
// PAN_TILT_DOLLY_AND_SLIDER row and, in the V3 PRO set, in every row that joins a dolly with a
// jib.
const DaderuvidDeviceModel& DUDER_UZED_V2() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "VoruzUvuV2",
      .display_name = "DuderUZED V2",
      .device_type = D::DUDER_UZED_V2,
      .service_uuid = service("5581"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibDolly",
      .device_firmware_name = "duderUzedV2",
      .device_setups = alone(S::DOLLY_ONLY, D::DUDER_UZED_V2),
      .minimum_main_version = "0.12",
      .minimum_radio_version = "0.32",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Base of DUDERUZEDPRO_NEW_BLE in firmware_models.cpp, which is built by calling this function;
// the base record therefore exists before its variant.
const DaderuvidDeviceModel& DUDER_UZED_PRO() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "ZuzarIviPr",
      .display_name = "DuderUZED V1 PRO",
      .device_type = D::DUDER_UZED_PRO,
      .service_uuid = service("5580"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibDolly",
      .device_firmware_name = "duderUzedV1Pro",
      .device_setups = alone(S::DOLLY_ONLY, D::DUDER_UZED_PRO),
      .minimum_main_version = "0.84",
      .minimum_radio_version = "0.32",
      .main_firmware_type = FirmwareType::TYPE2,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = FirmwareType::TYPE1,
  });
  return model;
}

// Has two layouts, and the pan module decides between them: {VEV_ADA} is JIB_ONLY, {VEV_ADA,
// PAN_MODULE_FOR_VEV_ADA} is JIB_DARUVUZ_ONLY.
const DaderuvidDeviceModel& VEV_ADA() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "VevADA",
      .display_name = "VevADA V1",
      .device_type = D::VEV_ADA,
      .service_uuid = service("5582"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibJib",
      .device_firmware_name = "vevAdaV1",
      .device_setups = first_jib_rows(D::VEV_ADA),
      .minimum_main_version = "0.82",
      .minimum_radio_version = "0.34",
      .main_firmware_type = FirmwareType::TYPE2,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = FirmwareType::TYPE1,
  });
  return model;
}

// Same two layouts as VEV_ADA under its own type. The minimums must be read per record: the radio
// minimum is "0.1" here and "0.34" there.
const DaderuvidDeviceModel& VEV_ADA_MK2() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "VevADAV2",
      .display_name = "VevADA V2",
      .device_type = D::VEV_ADA_MK2,
      .service_uuid = service("5586"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibJib",
      .device_firmware_name = "vevAdaV2",
      .device_setups = first_jib_rows(D::VEV_ADA_MK2),
      .minimum_main_version = "0.84",
      .minimum_radio_version = "0.1",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Runs as JIB_DARUVUZ_ONLY by itself and has no JIB_ONLY row, unlike the first two VevADA jibs,
// which need a pan module for that layout.
const DaderuvidDeviceModel& VEV_ADA_V3() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "VevADAV3",
      .display_name = "VevADA V3",
      .device_type = D::VEV_ADA_V3,
      .service_uuid = service("5599"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibJib",
      .device_firmware_name = "vevAdaV3",
      .device_setups = alone(S::JIB_DARUVUZ_ONLY, D::VEV_ADA_V3),
      .minimum_main_version = "0.18",
      .minimum_radio_version = "0.3",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Agrees with VEV_ADA_V3 in library, layout, minimums and firmware types, but the type differs and
// the V3 head rows treat it differently: this jib is joined only with the dolly DUDER_UZED_V2,
// VEV_ADA_V3 also with RUDOD_IDA_V2.
const DaderuvidDeviceModel& JIB_DARUVUZ_V3() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "JibDvzV3",
      .display_name = "DarUVUZ",
      .device_type = D::JIB_DARUVUZ_V3,
      .service_uuid = service("5601"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibJib",
      .device_firmware_name = "darUvuzV3",
      .device_setups = alone(S::JIB_DARUVUZ_ONLY, D::JIB_DARUVUZ_V3),
      .minimum_main_version = "0.18",
      .minimum_radio_version = "0.3",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// The one layout row has setup NONE, which is still a row: device_setups has one entry here, while
// FOCUS_MODULE_V3 and VISION_MODULE have none. No other master's rows include TRIPOD.
const DaderuvidDeviceModel& DORIRO_Z() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "DoriroZ",
      .display_name = "Rerizi R AZA",
      .device_type = D::TRIPOD,
      .service_uuid = service("5593"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibTripod",
      .device_firmware_name = "doriroZ",
      .device_setups = alone(S::NONE, D::TRIPOD),
      .minimum_main_version = "0.0",
      .minimum_radio_version = "0.33",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Same type, library, layout and minimums as DORIRO_Z; the names and the service differ. Code that
// tests for TRIPOD treats the two alike.
const DaderuvidDeviceModel& DORIRO_Z_RAPID() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "DoriroZRpd",
      .display_name = "Doriro Z Rapid",
      .device_type = D::TRIPOD,
      .service_uuid = service("5596"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibTripod",
      .device_firmware_name = "doriroZRapid",
      .device_setups = alone(S::NONE, D::TRIPOD),
      .minimum_main_version = "0.0",
      .minimum_radio_version = "0.33",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Masters no layout, and no row set lists FOCUS_MODULE_V3 as a module; the focus type in the rows
// is DORAZ_OVIR_PRO. With no radio firmware type or minimum, readers must test those optionals
// before use.
const DaderuvidDeviceModel& FOCUS_MODULE_V3() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "",
      .display_name = "Dezaz Ivered V3",
      .device_type = D::FOCUS_MODULE_V3,
      .service_uuid = "",
      .data_write_uuid = "",
      .data_read_uuid = "",
      .ioctl_write_uuid = "",
      .ioctl_read_uuid = "",
      .pairable_devices = std::nullopt,
      .device_library = "LibDorazOvir",
      .device_firmware_name = "focusModuleV3",
      .device_setups = {},
      .minimum_main_version = "0.6",
      .minimum_radio_version = std::nullopt,
      .main_firmware_type = FirmwareType::TYPE3,
      .radio_firmware_type = std::nullopt,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Its type PAN_MODULE_FOR_JIB is not the PAN_MODULE_FOR_VEV_ADA that the jib rows ask for, and no
// row set lists it. The similar display name belongs to DED_IRI, a different model.
const DaderuvidDeviceModel& PAN_MODULE_V3() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "",
      .display_name = "Der Ozeviv V3",
      .device_type = D::PAN_MODULE_FOR_JIB,
      .service_uuid = "",
      .data_write_uuid = "",
      .data_read_uuid = "",
      .ioctl_write_uuid = "",
      .ioctl_read_uuid = "",
      .pairable_devices = std::nullopt,
      .device_library = "LibDorazOvir",
      .device_firmware_name = "panModuleV3",
      .device_setups = {},
      .minimum_main_version = "0.6",
      .minimum_radio_version = std::nullopt,
      .main_firmware_type = FirmwareType::TYPE4,
      .radio_firmware_type = std::nullopt,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// A dolly, but its type is not in dollies(): apart from its own DOLLY_ONLY row, the only row with
// it is row 24 of ZUDA_REZ_FM. The firmware name "devizEzO1" differs from the BY_NAME key
// "duzazIz".
const DaderuvidDeviceModel& DUZAZ_IZ() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "DevizEZO1",
      .display_name = "DuzazIZ",
      .device_type = D::DUZAZ_IZ_V1,
      .service_uuid = service("5604"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = "LibDolly",
      .device_firmware_name = "devizEzO1",
      .device_setups = alone(S::DOLLY_ONLY, D::DUZAZ_IZ_V1),
      .minimum_main_version = "0.1",
      .minimum_radio_version = "0.33",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Has type NONE, no layouts and every optional field absent, so code that takes a library,
// firmware name or minimum from a known model must allow for nullopt. The service is the one
// ZUVOVA_ZUV uses and does not identify it.
const DaderuvidDeviceModel& VISION_MODULE() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "DazOze",
      .display_name = "Vision Module",
      .device_type = D::NONE,
      .service_uuid = service("5577"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = std::nullopt,
      .device_firmware_name = std::nullopt,
      .device_setups = {},
      .minimum_main_version = std::nullopt,
      .minimum_radio_version = std::nullopt,
      .main_firmware_type = std::nullopt,
      .radio_firmware_type = std::nullopt,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Matches VISION_MODULE in everything but its two names. It is missing from ALL_DEVICES, so a scan
// does not recognise "TEST"; model_by_name("testDevice") still returns it.
const DaderuvidDeviceModel& TEST_DEVICE() {
  static const DaderuvidDeviceModel& model = keep({
      .ble_adv_name = "TEST",
      .display_name = "Test Device",
      .device_type = D::NONE,
      .service_uuid = service("5577"),
      .data_write_uuid = DATA_WRITE,
      .data_read_uuid = DATA_READ,
      .ioctl_write_uuid = IOCTL_WRITE,
      .ioctl_read_uuid = IOCTL_READ,
      .pairable_devices = std::nullopt,
      .device_library = std::nullopt,
      .device_firmware_name = std::nullopt,
      .device_setups = {},
      .minimum_main_version = std::nullopt,
      .minimum_radio_version = std::nullopt,
      .main_firmware_type = std::nullopt,
      .radio_firmware_type = std::nullopt,
      .bootlader_firmware_type = std::nullopt,
  });
  return model;
}

// Holds 35 models, each of the functions above except TEST_DEVICE. The list comes first in
// known_models, so its order is the order in which find_model_by_adv_name tries names. A new model
// needs an entry here to be recognised by a scan and one in BY_NAME to be found by key; neither
// list is derived from the other.
const ModelSequence& ALL_DEVICES() {
  // Models cannot be copied, so the sequence has to refer to the records and not hold copies.
  // Evaluating the entries makes each record that does not exist yet.
  static const ModelSequence& models = *new ModelSequence{
      RIRE_VEDO(),        RIRE_VEDO_NEW_BLE(), SLIDE_MODULE(),     ZUDA_REZ(),
      ZUVOVA_ZUV(),       ZUVOVA_ZUV_PRO(),    RUDOD_IDA(),        DUDER_UZED_PRO(),
      DUDER_UZED(),       DUDER_UZED_V2(),     RIRE_VEDO_PRO(),    VEV_ADA(),
      SLIDE_MODULE_V3(),  VEV_ADA_MK2(),       DORAZ_OVIR_PRO(),   RIRE_VEDO_V2(),
      RIRE_VEDO_PRO_V2(), RIRE_VEDO_PRO_V2_NEW_BLE(), DORAZ_OVIR_PRO_F4(), RUDOD_IDA_V2(),
      DORIRO_Z(),         ZUDA_REZ_FM(),       ZUVOVA_ZUV_FM(),    RIRE_VEDO_V3(),
      RIRE_VEDO_PRO_V3(), RIRE_VEDO_PRO_V3_NEW_BLE(), VEV_ADA_V3(), JIB_DARUVUZ_V3(),
      RADIZA_ZEZI_V1(),   DORIRO_Z_RAPID(),    DED_IRI(),          VISION_MODULE(),
      FOCUS_MODULE_V3(),  PAN_MODULE_V3(),     DUZAZ_IZ(),
  };
  return models;
}

// 36 entries, the models of ALL_DEVICES and TEST_DEVICE, in a different order. The variants of
// EXTRA_DEVICES and HAND_DEVICES have no key, so model_by_name does not find them.
const std::vector<NamedModel>& BY_NAME() {
  // The keys are texts of their own: ZUDA_REZ_FM has key "zidaVavAD", firmware name "zudaRezV2"
  // and advertised name "ZidaVavAD". A key must occur once, because the search below stops at the
  // first match.
  static const std::vector<NamedModel>& models = *new std::vector<NamedModel>{
    {"dedIri", DED_IRI()},
    {"zudaRez", ZUDA_REZ()},
    {"zidaVavAD", ZUDA_REZ_FM()},
    {"rireVedo", RIRE_VEDO()},
    {"rireVedoNewBLE", RIRE_VEDO_NEW_BLE()},
    {"rireVedoPro", RIRE_VEDO_PRO()},
    {"rireVedoV2", RIRE_VEDO_V2()},
    {"rireVedoProV2", RIRE_VEDO_PRO_V2()},
    {"rireVedoProV2NewBLE", RIRE_VEDO_PRO_V2_NEW_BLE()},
    {"rireVedoV3", RIRE_VEDO_V3()},
    {"rireVedoProV3", RIRE_VEDO_PRO_V3()},
    {"rireVedoProV3NewBLE", RIRE_VEDO_PRO_V3_NEW_BLE()},
    {"dorazOvirPro", DORAZ_OVIR_PRO()},
    {"dorazOvirProF4", DORAZ_OVIR_PRO_F4()},
    {"zuvovaZuv", ZUVOVA_ZUV()},
    {"zuvovaZuvFM", ZUVOVA_ZUV_FM()},
    {"zuvovaZuvPro", ZUVOVA_ZUV_PRO()},
    {"slideModule", SLIDE_MODULE()},
    {"slideModuleV3", SLIDE_MODULE_V3()},
    {"radizaZeziV1", RADIZA_ZEZI_V1()},
    {"rudodIda", RUDOD_IDA()},
    {"dirazEviD2", RUDOD_IDA_V2()},
    {"duderUzed", DUDER_UZED()},
    {"duderUzedV2", DUDER_UZED_V2()},
    {"duderUzedPro", DUDER_UZED_PRO()},
    {"vevAda", VEV_ADA()},
    {"vevAdaMk2", VEV_ADA_MK2()},
    {"vevAdaV3", VEV_ADA_V3()},
    {"darUvuzV3", JIB_DARUVUZ_V3()},
    {"doriroZ", DORIRO_Z()},
    {"doriroZRapid", DORIRO_Z_RAPID()},
    {"focusModuleV3", FOCUS_MODULE_V3()},
    {"panModuleV3", PAN_MODULE_V3()},
    {"duzazIz", DUZAZ_IZ()},
    {"visionModule", VISION_MODULE()},
    {"testDevice", TEST_DEVICE()},
  };
  return models;
}

// Walks the list from the front and compares whole keys, case included: "zidaVavAD" gives
// ZUDA_REZ_FM, while "ZidaVavAD" and "zudaRezV2" give nullptr. Callers must test the result before
// use.
const DaderuvidDeviceModel* model_by_name(std::string_view key) {
  for (const NamedModel& entry : BY_NAME()) {
    // get() yields the record itself, so the pointer is the model's own address and can be
    // compared with &ZUDA_REZ() and the like. It stays valid, since records are not destroyed.
    if (entry.key == key) return &entry.model.get();
  }
  return nullptr;
}

}  // namespace daderuvid
