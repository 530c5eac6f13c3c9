#pragma once

// The traffic texts live with the column table that shows them.
#include "inventory/TrafficText.h"
