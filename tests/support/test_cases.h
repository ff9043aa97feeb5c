// What the tables of test cases share. GoogleTest names a failing case of a
// table by printing it: a case prints as its `name`, or, where what names it
// is its input, as the member its `kNamedBy` points to. A test brings the
// printing into the namespace of its cases with `using test::operator<<;`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vorn::test {

using Texts = std::vector<std::string>;

template <class Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(os << c.name) {
    return os << c.name;
}

template <class Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(os << (c.*Case::kNamedBy)) {
    return os << (c.*Case::kNamedBy);
}

}  // namespace vorn::test
