// Standard descriptors that the caller left closed, held by /dev/null.
#pragma once

namespace varnolt {

// A closed standard descriptor would be taken by the next file opened, and what is meant for
// it would land in that file. /dev/null holds its place, opened the other way round (standard
// input for writing, output and error for reading) so that using it fails as it would have on
// the closed descriptor. False, with errno, when /dev/null cannot take the place.
bool holdStandardDescriptors();

}  // namespace varnolt
