// The interface the host sees of a panel object.
#pragma once

class vorn_client_callback {
  public:
    // The host destroys a panel object only through this destructor, which
    // also frees the object's memory with the library's own allocator. The
    // host object must stay valid until it returns: the panel still sends
    // its last commands from here.
    virtual ~vorn_client_callback() = default;

    // Delivers one event (see CallbackReason for `reason` and `data`). The
    // record behind `data` is the host's and is read only during the call.
    // The result is null, or for PARENT_QUERY an answer block that the
    // library owns: the host reads it and hands it back exactly once with
    // RELEASE_TEXT; until then it stays valid and unchanged. A call made while
    // the panel is being destroyed (from inside one of its teardown
    // commands) returns null and runs no handler.
    virtual char* callback(void* data, int reason) = 0;
};
