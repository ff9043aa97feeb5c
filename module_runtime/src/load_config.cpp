// The load-configuration table of every module. Its purpose here is the list
// of the module's exception handlers (SafeSEH): the linker gathers them from
// the objects, and Windows calls a handler of a 32-bit module only when the
// module lists it. Without the table the linker marks the module as having
// no safe handlers, and Windows refuses every one of them, so that the first
// exception thrown ends the host's process. (wine checks none of this.)
#include <windows.h>

#include <cstddef>

extern "C" {
// Made by the linker: the handlers' addresses, and a symbol whose address is
// their number.
extern const void* const __safe_se_handler_table[];
extern const unsigned char __safe_se_handler_count;
}

namespace {

// IMAGE_LOAD_CONFIG_DIRECTORY32, with the fields that hold addresses typed as
// pointers, so that the table is constant data the linker fills in, not
// something built when the module starts (the loader reads it before).
struct LoadConfiguration {
    DWORD size;
    DWORD timeDateStamp;
    WORD majorVersion;
    WORD minorVersion;
    DWORD globalFlagsClear;
    DWORD globalFlagsSet;
    DWORD criticalSectionDefaultTimeout;
    DWORD deCommitFreeBlockThreshold;
    DWORD deCommitTotalFreeThreshold;
    const void* lockPrefixTable;
    DWORD maximumAllocationSize;
    DWORD virtualMemoryThreshold;
    DWORD processHeapFlags;
    DWORD processAffinityMask;
    WORD csdVersion;
    WORD dependentLoadFlags;
    const void* editList;
    const void* securityCookie;
    const void* const* seHandlerTable;
    const void* seHandlerCount;
};

static_assert(sizeof(LoadConfiguration) == sizeof(IMAGE_LOAD_CONFIG_DIRECTORY32),
              "the load-configuration table of a 32-bit module");
static_assert(offsetof(LoadConfiguration, securityCookie) ==
                  offsetof(IMAGE_LOAD_CONFIG_DIRECTORY32, SecurityCookie),
              "the load-configuration table of a 32-bit module");
static_assert(offsetof(LoadConfiguration, seHandlerTable) ==
                  offsetof(IMAGE_LOAD_CONFIG_DIRECTORY32, SEHandlerTable),
              "the load-configuration table of a 32-bit module");
static_assert(offsetof(LoadConfiguration, seHandlerCount) ==
                  offsetof(IMAGE_LOAD_CONFIG_DIRECTORY32, SEHandlerCount),
              "the load-configuration table of a 32-bit module");

}  // namespace

// The linker finds the table by this name. The modules are built without
// stack cookies, so the table names none.
extern "C" const LoadConfiguration _load_config_used = {sizeof(LoadConfiguration),
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        nullptr,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        0,
                                                        nullptr,
                                                        nullptr,
                                                        __safe_se_handler_table,
                                                        &__safe_se_handler_count};
