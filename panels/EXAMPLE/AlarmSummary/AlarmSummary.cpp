#include "AlarmSummary.h"

namespace {

// A count as the text of a "name=value" answer line.
vorn_string countLine(const char* name, std::int32_t count) {
    return vorn_string(name) + "=" + vorn_string(count, 0, 0, 10);
}

}  // namespace

AlarmSummary::AlarmSummary(PanelHost* host, const char* folder)
    : vorn_script_helper(host, folder), controls(0), raised(0), acknowledged(0) {
    // From the next button event on, "ActionAll" with the command "alarm"
    // and every "AckAll" run the group alarm action on panel "1" and never
    // reach handleButton, whichever panel they come from.
    alarmGroupHandling = true;
    panelShow(PANEL_ID, LAYOUT_FILE, "");
    refresh();
    startTimer(REFRESH_TIMER, REFRESH_PERIOD_MS);
}

AlarmSummary::~AlarmSummary() {
    stopTimer(REFRESH_TIMER);
    // A lamp test still running ends here, so that the test point is not
    // left raised with no panel to clear it.
    if (lampTest.armed()) {
        lampTest.stop();
        clearAlarm(TEST_POINT);
    }
}

void AlarmSummary::refresh() {
    controls = 0;
    raised = 0;
    acknowledged = 0;
    // Not const: the list's begin() and end() are not const operations.
    vorn_stringlist ids = controlList(ALARM_PANEL, ALARM_PATTERN);
    for (vorn_stringlistIterator it = ids.begin(); it != ids.end(); ++it) {
        // textGet sets `value` afresh for each control: empty when the host
        // has no answer, which reads as 0.
        vorn_string value;
        textGet("value", ALARM_PANEL, *it, value);
        const std::int32_t level = value.toInt();
        ++controls;
        if (level == RAISED) {
            ++raised;
        } else if (level == ACKNOWLEDGED) {
            ++acknowledged;
        }
    }
    // Numbers go into a text with the four-argument forms, 0, 0 and 10 after
    // the number: its plain decimal text.
    const vorn_string summary = vorn_string("%1 raised, %2 acknowledged, of %3")
                                    .arg(raised, 0, 0, 10)
                                    .arg(acknowledged, 0, 0, 10)
                                    .arg(controls, 0, 0, 10);
    textPut("text", summary, PANEL_ID, "summary");
}

void AlarmSummary::handleButton(ButtonEvent* event) {
    // The group buttons never come here while alarmGroupHandling is true,
    // except "ActionAll" with a command other than "alarm". The group action
    // changes the alarm values behind this panel's back; the summary shows
    // them at the next tick, or at a press of "Refresh".
    if (!(event->panel() == PANEL_ID)) {
        return;
    }
    const vorn_string id = event->id();
    if (id == "Refresh") {
        refresh();
    } else if (id == "Test") {
        startLampTest();
    }
}

void AlarmSummary::startLampTest() {
    // A press while a test runs raises the point again and starts the wait
    // afresh: the test then lasts LAMP_TEST_MS from this press.
    raiseAlarm(TEST_POINT);
    lampTest.start(LAMP_TEST_MS);
}

int AlarmSummary::handleRevertive(RevertiveEvent* /*event*/) {
    // The panel registers with no router, so no revertive is meant for it.
    return 0;
}

void AlarmSummary::handleTimer(int timerId) {
    // The refresh timer keeps ticking every REFRESH_PERIOD_MS until the
    // destructor stops it. The lamp test's one-shot takes its one tick, and
    // has stopped its timer by the time the point is cleared; a tick of it
    // that comes later is no one's.
    if (timerId == REFRESH_TIMER) {
        refresh();
    } else if (lampTest.takeTick(timerId)) {
        clearAlarm(TEST_POINT);
    }
}

vorn_string AlarmSummary::handleParentQuery(ParentQuery* query) {
    // "return=NAME" answers the count NAME (raised, acknowledged or
    // controls) as "NAME=N"; "return=all" answers all three, one a line.
    // Anything else gets no answer (the empty text). The answer is built
    // from what the panel holds: no command is sent while answering.
    if (!(query->command() == "return")) {
        return vorn_string();
    }
    const vorn_string asked = query->value();
    vorn_stringlist lines;
    if (asked == "all" || asked == "raised") {
        lines << countLine("raised", raised);
    }
    if (asked == "all" || asked == "acknowledged") {
        lines << countLine("acknowledged", acknowledged);
    }
    if (asked == "all" || asked == "controls") {
        lines << countLine("controls", controls);
    }
    return lines.toString('\n');
}
