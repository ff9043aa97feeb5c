// A small panel for framework tests: it writes down every handler call and
// answers parent queries with a text the test sets.
#pragma once

#include <new>
#include <string>
#include <vector>

#include "vorn/vorn_script_helper.h"

namespace vorn::test {

// Each handler first adds a line to the log and then, except for event 6, may throw on request. A
// test can therefore see that a handler was reached even when it failed. The log grows until the
// test clears it.
class TestPanel : public vorn_script_helper {
  public:
    TestPanel(PanelHost* host, const char* folder) : vorn_script_helper(host, folder) {}

    void handleButton(ButtonEvent* event) override {
        // Fields are joined by single spaces, so panel 1, id Sources, command index and value 5
        // give "button 1 Sources index 5"; an empty value leaves a trailing space.
        log.push_back("button " + str(event->panel()) + " " + str(event->id()) + " " +
                      str(event->command()) + " " + str(event->value()));
        failIfAsked();
    }
    int handleRevertive(RevertiveEvent* event) override {
        log.push_back("revertive " + std::to_string(event->device()) + " " +
                      std::to_string(event->index()) + " " + str(event->text()));
        failIfAsked();
        return 0;
    }
    vorn_string handleParentQuery(ParentQuery* query) override {
        log.push_back("query " + str(query->command()) + " " + str(query->value()));
        failIfAsked();
        return vorn_string(answer.c_str());
    }
    void handleTimer(int timerId) override {
        log.push_back("timer " + std::to_string(timerId));
        failIfAsked();
    }
    void handleEvent6(RawEvent* event) override {
        // Does not look at failNext, so a failure asked for earlier stays pending for the next
        // handler that does.
        log.push_back(std::string("event6") + (event->record == nullptr ? " null" : ""));
    }

    // These members open up state inherited from the base class to tests, which could not
    // otherwise reach it through the handlers.
    void switchAlarmGroupHandling(bool on) { alarmGroupHandling = on; }
    bool alarmGroupHandlingIsOn() const { return alarmGroupHandling; }
    std::string folder() const { return str(panelFolder); }
    PanelHost* hostLink() const { return host; }

    std::vector<std::string> log;
    std::string answer;
    // The next handler throws, as one whose allocation failed would.
    bool failNext = false;

  private:
    static std::string str(const vorn_string& text) { return static_cast<const char*>(text); }
    void failIfAsked() {
        if (failNext) {
            // Cleared before the throw, so exactly one handler call fails and the following one
            // runs normally.
            failNext = false;
            throw std::bad_alloc();
        }
    }
};

// Panel 6 and 7 handlers left to the framework's defaults.
class DefaultsPanel : public vorn_script_helper {
  public:
    DefaultsPanel(PanelHost* host, const char* folder) : vorn_script_helper(host, folder) {}
    void handleButton(ButtonEvent*) override {}
    int handleRevertive(RevertiveEvent*) override { return 0; }
    vorn_string handleParentQuery(ParentQuery*) override { return vorn_string(); }
    void handleTimer(int) override {}
};

}  // namespace vorn::test
