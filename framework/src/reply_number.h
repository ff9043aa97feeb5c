// Reading the numbers of an instance lookup ("SD") reply.
#pragma once

#include <cstdint>

namespace vorn {

// The number that `token` begins with: after any leading white space, an
// optional sign and the decimal digits up to the first other character. A
// token that does not begin so, the empty token included, gives 0; so does a
// number outside the signed 32-bit range, as no device number lies there and
// reading it any other way would name some unrelated device.
std::int32_t leadingNumber(const char* token) noexcept;

}  // namespace vorn
