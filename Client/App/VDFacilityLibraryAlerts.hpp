#pragma once
// The library manager's alerts shown by the alert facility, with one suppression queue per
// queue name for the life of the process.

#include "Client/Library/VDLibraryAlerts.hpp"

VDLibraryAlertSink VDFacilityLibraryAlerts();
