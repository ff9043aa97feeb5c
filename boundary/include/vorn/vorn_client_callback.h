// The interface the host sees of a panel object.
#pragma once

class vorn_client_callback {
  public:
    // The panel is the host's and goes only through here, which frees it with
    // the library's own allocator; the host object must outlive this call.
    virtual ~vorn_client_callback() = default;

    // One event (CallbackReason): the record behind `data` is the host's,
    // read only during the call. The result is null, or for PARENT_QUERY an
    // answer block that stays the library's, valid and unchanged, until the
    // host hands it back once with RELEASE_TEXT. Called from inside one of
    // the panel's teardown commands, it returns null and runs no handler.
    virtual char* callback(void* data, int reason) = 0;
};
