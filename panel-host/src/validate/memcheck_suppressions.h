// Memcheck's suppressions of what the system's own code does (the loader's
// word-wise compare of an rpath), which validate --memcheck hands to
// valgrind: the text of memcheck.supp, built into the program.
#pragma once

namespace vorn::panelhost {

extern const char kMemcheckSuppressions[];

}  // namespace vorn::panelhost
