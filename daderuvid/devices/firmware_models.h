#pragma once
// Units that advertise under a newer name and service identifier than the
// catalogue model that describes them. Each variant is a distinct model made
// from its base's fields with the advertised name and the service identifier
// replaced; everything else, the layout rows included, is the base's. Like the
// catalogue's models, each is made on first use and never destroyed.

#include "daderuvid/devices/models.h"

namespace daderuvid {

const DaderuvidDeviceModel& DUDERUZEDPRO_NEW_BLE();  // DUDER_UZED_PRO as "DiredAzAv"
const DaderuvidDeviceModel& DIRAZEVID2_NEW_BLE();    // RUDOD_IDA_V2 as "DivazAru2"
const DaderuvidDeviceModel& ZUVOVAZUVV3();           // ZUVOVA_ZUV as "DaruRozE3"
const DaderuvidDeviceModel& DUDERUZEDV2_NEW_BLE();   // DUDER_UZED_V2 as "RizevOvE2"

// The four variants above, in this order; identification tries them after
// ALL_DEVICES.
const ModelSequence& EXTRA_DEVICES();

}  // namespace daderuvid
