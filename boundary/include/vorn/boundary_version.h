// The version of the plug-in boundary: the factory, the panel's interface and
// the host object, the reasons, the records' layouts and the host command
// set. A host names it to say which boundary it speaks; it changes whenever
// any of these changes in a way that a panel library or a host can see.
#pragma once

namespace vorn {

inline constexpr char kBoundaryVersion[] = "1";

}  // namespace vorn
