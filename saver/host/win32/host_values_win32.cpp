// The one set of host-wide values, shared by the start-up and the windows it hands over to.
#include "host_values_win32.h"

namespace varnolt {

HostValues hostValues;

}  // namespace varnolt
