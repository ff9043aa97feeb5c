// The host's side of the link: the object through which a panel sends its
// commands. The host implements it; the library only calls call(), and only
// from inside the factory, callback() or the panel's destructor, on the
// host's thread.
#pragma once

// The codes of PanelHost::call.
enum PanelHostCode : int {
    // `text`: a command text, the library's, valid during the call. Result:
    // the host's reply, which stays the host's and valid until it is handed
    // back, or until the host's next call into the panel; or null.
    COMMAND = 0,
    // `text`: a reply this host returned (for a name query possibly null),
    // passed back unchanged and never touched again. Result: ignored.
    RELEASE = 5,
};

class PanelHost {
  public:
    // Never called by the library. It stands first so that call() is the
    // second entry of the operation table under every compiler, which a
    // virtual destructor here would not give.
    virtual void reserved() = 0;

    // Sends a command or hands a reply back, as `code` says (PanelHostCode).
    virtual const char* call(const char* text, int code) = 0;

  protected:
    // The host object is the host's: the library never destroys it.
    ~PanelHost() = default;
};
