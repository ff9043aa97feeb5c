#pragma once

namespace vorn {
// The one constant empty text at which unset parts and tokens point.
extern const char kEmptyText[1];
}  // namespace vorn
