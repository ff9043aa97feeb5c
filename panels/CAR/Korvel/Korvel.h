// Korvel: the monitoring destination of one CAR bay. A pick in "Sources"
// routes that source's video on the SDI router and its audio on the audio
// router to the bay's monitor destinations; the panel shows what both routers
// report for those destinations, and "WFM_Mon" and "Audio_Mon" switch video
// and audio following on and off.
#pragma once

#include <cstdint>

#include "vorn/vorn_script_helper.h"

class Korvel : public vorn_script_helper {
  public:
    // The panel number under which the layout is shown and to which every
    // control command goes.
    static constexpr const char* PANEL_ID = "1";
    static constexpr const char* LAYOUT_FILE = "Korvel.vorn_ui";
    // Entry of name table DESTINATION_NAME_TABLE of the package XPTS device
    // that holds this bay's destination pair.
    static constexpr std::int32_t MONITOR_DESTINATION_INDEX = 361;
    static constexpr std::int32_t DESTINATION_NAME_TABLE = 1;
    // Name table whose entry N holds the pair of the source picked as entry N.
    static constexpr std::int32_t SOURCE_NAME_TABLE = 0;
    // Started after every pick; at its tick the selection of "Sources" clears.
    static constexpr std::int32_t DESELECT_TIMER = 1;
    static constexpr std::int32_t DESELECT_DELAY_MS = 250;

    // Runs the whole start-up: looks up the four devices, reads the
    // destination pair, shows the layout, sets both tallies, and registers
    // with and polls both routers.
    Korvel(PanelHost* host, const char* folder);
    // Unregisters from both routers; the base part then sends "AS".
    ~Korvel() override;

    void handleButton(ButtonEvent* event) override;
    int handleRevertive(RevertiveEvent* event) override;
    vorn_string handleParentQuery(ParentQuery* query) override;
    void handleTimer(int timerId) override;

    // Reads entry `index` of name table `nameTable` of the package XPTS device
    // as "video,audio", each side a number or "-" for none (0). Both outputs
    // are always written.
    void lookupCrosspointPair(std::int32_t index, std::int32_t nameTable, std::int32_t& video,
                              std::int32_t& audio);

  private:
    void showTally(bool enabled, const char* control);

    std::int32_t packageNamesDevice;
    std::int32_t packageXptsDevice;
    std::int32_t sdiRouterDevice;
    std::int32_t audioRouterDevice;
    std::int32_t videoDestination;
    std::int32_t audioDestination;
    bool videoEnabled;
    bool audioEnabled;
};
