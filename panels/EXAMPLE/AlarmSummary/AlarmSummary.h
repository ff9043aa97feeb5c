// AlarmSummary: an example panel for engineers, not part of the product. It
// shows on panel "2" how many of the alarm controls of panel "1" are raised
// and how many acknowledged, and with that the parts of the framework that
// Korvel does not use: the group alarm actions switched on (the buttons
// "ActionAll" and "AckAll" of its layout act on the alarm controls of panel
// "1"), the XI and TG queries, a timer that keeps ticking, one alarm point
// raised and cleared, a one-shot timer, and answers to a parent panel's
// queries.
#pragma once

#include <cstdint>

#include "vorn/one_shot_timer.h"
#include "vorn/vorn_script_helper.h"

class AlarmSummary : public vorn_script_helper {
  public:
    // The panel the layout is shown under, with the summary and the buttons.
    static constexpr const char* PANEL_ID = "2";
    static constexpr const char* LAYOUT_FILE = "AlarmSummary.vorn_ui";
    // The alarm controls summed up: those whose ids begin with "alm_" on
    // panel "1", the controls the group alarm actions act on.
    static constexpr const char* ALARM_PANEL = "1";
    static constexpr const char* ALARM_PATTERN = "alm_";
    // Alarm values as this panel reads them: 1 is raised and waits for an
    // acknowledgement, which makes it 4.
    static constexpr std::int32_t RAISED = 1;
    static constexpr std::int32_t ACKNOWLEDGED = 4;
    // The summary is read afresh at every tick of this timer.
    static constexpr std::int32_t REFRESH_TIMER = 1;
    static constexpr std::int32_t REFRESH_PERIOD_MS = 1000;
    // The lamp test: "Test" raises TEST_POINT, an alarm control of panel "1"
    // outside the group (its id does not begin with "alm_", so neither the
    // summary nor the group actions count it), and the one-shot timer
    // LAMP_TEST_TIMER clears it LAMP_TEST_MS later.
    static constexpr const char* TEST_POINT = "lamp_test";
    static constexpr std::int32_t LAMP_TEST_TIMER = 2;
    static constexpr std::int32_t LAMP_TEST_MS = 5000;

    // Switches the group alarm actions on, shows the layout, reads and shows
    // the summary, and starts the refresh timer.
    AlarmSummary(PanelHost* host, const char* folder);
    // Stops the refresh timer and ends a lamp test that runs still; the base
    // part then sends "AS".
    ~AlarmSummary() override;

    void handleButton(ButtonEvent* event) override;
    int handleRevertive(RevertiveEvent* event) override;
    vorn_string handleParentQuery(ParentQuery* query) override;
    void handleTimer(int timerId) override;

  private:
    // Reads every alarm control's value (XI, then a TG for each) and shows
    // the counts in "summary".
    void refresh();
    // Raises the test point for LAMP_TEST_MS from now.
    void startLampTest();

    std::int32_t controls;
    std::int32_t raised;
    std::int32_t acknowledged;
    // The lamp test's wait, armed while the test point is raised.
    vorn::OneShotTimer lampTest{*this, LAMP_TEST_TIMER};
};
