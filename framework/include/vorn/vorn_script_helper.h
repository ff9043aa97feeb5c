// The base of every panel class: the host link, the dispatch of callbacks to
// the panel's handlers, and the host commands through which a panel acts.
#pragma once

#include <cstdint>

#include "vorn/callback_reason.h"
#include "vorn/event_views.h"
#include "vorn/panel_host.h"
#include "vorn/vorn_client_callback.h"
#include "vorn_string.h"

class vorn_script_helper : public vorn_client_callback {
  public:
    // Stores `host` (may be null; not owned; must outlive this object) and
    // copies `folder` (may be empty or null) into panelFolder.
    vorn_script_helper(PanelHost* host, const char* folder);
    // Sends "AS" as the panel's last command when there is a host, after the
    // derived panel's own teardown has run.
    ~vorn_script_helper() override;
    vorn_script_helper(const vorn_script_helper&) = delete;
    vorn_script_helper& operator=(const vorn_script_helper&) = delete;

    // The dispatcher: turns `data` into the event view of `reason` and calls
    // the matching handler. Returns null, or for PARENT_QUERY a non-empty
    // answer block (see vorn_client_callback). Nothing is thrown: an event
    // whose handling fails part-way ends there and the call returns null.
    // Once teardown has begun no handler runs and the result is null; an
    // answer block handed back then is still freed. A panel class never
    // overrides it; the panel object the factory builds dispatches through
    // dispatchEvent() itself (vorn/create_panel.h).
    char* callback(void* data, int reason) override;

    // The panel's handlers, in the slot order the host's panels are built with.
    virtual void handleButton(ButtonEvent* event) = 0;
    virtual int handleRevertive(RevertiveEvent* event) = 0;
    virtual vorn_string handleParentQuery(ParentQuery* query) = 0;
    virtual void handleEvent7(RawEvent* event);
    virtual void handleTimer(int timerId) = 0;
    virtual void handleEvent6(RawEvent* event);

    // Host commands. Each tests `host` first: with no host nothing is sent and
    // the operation gives the result named. Text arguments go between single
    // quotes; a single quote inside one is sent as a grave accent (`), since
    // the host's command language has no escape and a quote would end the
    // argument early. Replies are the host's: each query copies what it needs
    // and hands the reply back where noted, also when it fails part-way.

    // SD: the instance's device number into *device and the second number of
    // the reply into *secondValue (either pointer may be null; both read 0
    // first). A reply token that does not begin with a number in the signed
    // 32-bit range reads 0. True when the host replied. Hands the reply back.
    bool lookupInstance(vorn_string instance, std::int32_t* device, std::int32_t* secondValue);
    // XI: the ids of the panel's controls that match `pattern`, from the
    // comma-separated reply; empty with no host or reply. Hands the reply back.
    vorn_stringlist controlList(const vorn_string& panel, const vorn_string& pattern);
    // PS: shows `layoutFile` (under panelFolder when it is not empty) as
    // `panel`. True with no host or when the host replied; the reply is not
    // handed back.
    bool panelShow(const vorn_string& panel, const vorn_string& layoutFile,
                   const vorn_string& extra);
    // RC: routes `source` to `destination` on `device`.
    void routeCrosspoint(std::int32_t device, std::int32_t source, std::int32_t destination,
                         const vorn_string& extra, bool flag);
    // RN: entry `index` of name table `nameTable` of `device` into `name`,
    // which keeps its text when there is no host or reply. Hands the reply
    // back whenever a command went out, a null reply included.
    void routerName(std::int32_t device, std::int32_t nameTable, std::int32_t index,
                    vorn_string& name);
    // RP: asks `device` for revertives of indexes fromIndex to toIndex.
    void routerPoll(std::int32_t device, std::int32_t fromIndex, std::int32_t toIndex);
    // RR: registers for revertives of indexes fromIndex to toIndex of
    // `device`, adding to earlier registrations when `add` is true.
    void routerRegister(std::int32_t device, std::int32_t fromIndex, std::int32_t toIndex,
                        bool add);
    // RU: drops the registrations for `device`.
    void routerUnregister(std::int32_t device);
    // TG: `property` of `control` on `panel` into `result`: the value of a
    // "name=value" reply whose name is `property`, or the whole reply for
    // "all". Empty with no host or reply, and empty with a debug message when
    // the reply names another property. Hands the reply back.
    void textGet(const vorn_string& property, const vorn_string& panel, const vorn_string& control,
                 vorn_string& result);
    // TP: sets `property` of `control` on `panel` to `value`.
    void textPut(const vorn_string& property, const vorn_string& value, const vorn_string& panel,
                 const vorn_string& control);
    // TP: the same with a ready "property=value" assignment.
    void textPut(const vorn_string& assignment, const vorn_string& panel,
                 const vorn_string& control);
    // ET: starts timer `timerId` for `duration` milliseconds; a duration of 0
    // stops it instead.
    void startTimer(std::int32_t timerId, std::int32_t duration);
    // ET: stops timer `timerId`.
    void stopTimer(std::int32_t timerId);

    // Writes `format` with its placeholders filled by the arguments, in
    // order, to the debug output. Needs no host.
    void debugMessage(const vorn_string& format, const vorn_string& a1 = vorn_string(),
                      const vorn_string& a2 = vorn_string(), const vorn_string& a3 = vorn_string(),
                      const vorn_string& a4 = vorn_string(), const vorn_string& a5 = vorn_string(),
                      const vorn_string& a6 = vorn_string(), const vorn_string& a7 = vorn_string(),
                      const vorn_string& a8 = vorn_string(), const vorn_string& a9 = vorn_string());

    // The group alarm action on every "alm_" control of panel "1": writes
    // `action` into each control's "alarm", then sets or acknowledges its
    // "value" by the level that `action` names.
    void alarmAll(const vorn_string& action);
    // Raises `control`, one alarm control of panel "1", as the group action
    // acts on each of its controls for the action "1": the control's "alarm"
    // and then its "value" become 1, raised and waiting for an
    // acknowledgement. Works whether alarmGroupHandling is on or not.
    void raiseAlarm(const vorn_string& control);
    // Clears it in the same way, as for the action "0": both become 0, no
    // alarm.
    void clearAlarm(const vorn_string& control);

  protected:
    // From here on callback() runs no handler. The destructor of the panel
    // object the factory builds calls it before the panel's own teardown.
    void beginTeardown() noexcept { tearingDown = true; }
    // The dispatch of callback() without its test for teardown; inline, so
    // that the panel object the factory builds dispatches in its own
    // callback() with no call between.
    inline char* dispatchEvent(void* data, int reason);

    PanelHost* const host;
    vorn_string panelFolder;
    // While true, the group buttons "ActionAll" and "AckAll" run the group
    // alarm action instead of reaching handleButton. Read at every button
    // event; only a derived panel sets it.
    bool alarmGroupHandling;

  private:
    bool tearingDown;
    // The alarm group step of button dispatch: true when it consumed the event.
    bool interceptAlarmGroup(const ButtonEvent& event);
    char* answerParentQuery(const char* text);
};

#include "vorn/detail/dispatch_event.h"
