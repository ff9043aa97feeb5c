// The host's side of the link: the object through which a panel sends its
// commands. The host implements it; the library only calls call().
#pragma once

// The codes of PanelHost::call.
enum PanelHostCode : int {
    // Sends a command text; the result is the host's reply or null.
    COMMAND = 0,
    // Hands back a reply that an earlier COMMAND call returned; the result
    // is ignored.
    RELEASE = 5,
};

class PanelHost {
  public:
    // First entry of the host's operation table. The library never calls it;
    // it stands first so that call() is the second entry under every
    // compiler, which a virtual destructor here would not give.
    virtual void reserved() = 0;

    // code COMMAND: `text` is a NUL-terminated command text owned by the
    // library and valid only during this call. The result is a NUL-terminated
    // reply owned by the host, or null when the host has no answer. A reply
    // stays valid until the library hands it back with RELEASE, or, for a
    // reply that is never handed back, until the host's next call into the
    // panel.
    // code RELEASE: `text` is a reply that this host returned, passed back
    // unchanged (for a name query, possibly null); the library does not touch
    // it afterwards. The result is ignored.
    // The library calls this only from inside the factory, callback() or the
    // panel's destructor, on the host's thread.
    virtual const char* call(const char* text, int code) = 0;

  protected:
    // The library never destroys the host.
    ~PanelHost() = default;
};
