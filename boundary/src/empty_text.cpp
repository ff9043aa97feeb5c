#include "vorn/detail/empty_text.h"

namespace vorn {
const char kEmptyText[1] = {'\0'};
}  // namespace vorn
