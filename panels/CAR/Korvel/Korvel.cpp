#include "Korvel.h"

namespace {

// The tally of a follow flag: red while it is on, black while it is off.
constexpr char kTallyOn[] = "ZQ_Tally_Red";
constexpr char kTallyOff[] = "ZQ_Tally_Black";

// One side of a crosspoint pair: "-" means none.
std::int32_t sideOf(const vorn_string& side) {
    return side == "-" ? 0 : side.toInt();
}

}  // namespace

Korvel::Korvel(PanelHost* host, const char* folder)
    : vorn_script_helper(host, folder),
      packageNamesDevice(0),
      packageXptsDevice(0),
      sdiRouterDevice(0),
      audioRouterDevice(0),
      videoDestination(0),
      audioDestination(0),
      videoEnabled(true),
      audioEnabled(true) {
    // A failed lookup leaves its device 0, and start-up goes on.
    lookupInstance("CAR Package Names", &packageNamesDevice, nullptr);
    lookupInstance("CAR Package XPTS", &packageXptsDevice, nullptr);
    lookupInstance("CAR SDI Router", &sdiRouterDevice, nullptr);
    lookupInstance("CAR Audio Router", &audioRouterDevice, nullptr);
    lookupCrosspointPair(MONITOR_DESTINATION_INDEX, DESTINATION_NAME_TABLE, videoDestination,
                         audioDestination);
    panelShow(PANEL_ID, LAYOUT_FILE, "");
    showTally(videoEnabled, "VideoEnable");
    showTally(audioEnabled, "AudioEnable");
    // Both registrations go before both polls, so the polls' revertives
    // already reach the panel.
    routerRegister(sdiRouterDevice, videoDestination, videoDestination, false);
    routerRegister(audioRouterDevice, audioDestination, audioDestination, false);
    routerPoll(sdiRouterDevice, videoDestination, videoDestination);
    routerPoll(audioRouterDevice, audioDestination, audioDestination);
}

Korvel::~Korvel() {
    // The deselect timer is left to the host, which drops it with the panel.
    routerUnregister(sdiRouterDevice);
    routerUnregister(audioRouterDevice);
}

void Korvel::lookupCrosspointPair(std::int32_t index, std::int32_t nameTable, std::int32_t& video,
                                  std::int32_t& audio) {
    vorn_string reply;
    routerName(packageXptsDevice, nameTable, index, reply);
    vorn_string left;
    vorn_string right;
    reply.split(',', left, right);
    video = sideOf(left);
    audio = sideOf(right);
}

void Korvel::showTally(bool enabled, const char* control) {
    // Each branch passes its tally as a literal.
    if (enabled) {
        textPut("statesheet", kTallyOn, PANEL_ID, control);
    } else {
        textPut("statesheet", kTallyOff, PANEL_ID, control);
    }
}

// Flattened: the toggles' calls of showTally are built in here, so that
// each one's tally and control texts reach textPut as literals.
#if defined(__GNUC__)
__attribute__((flatten))
#endif
void Korvel::handleButton(ButtonEvent* event) {
    if (!(event->panel() == 1)) {
        return;
    }
    const vorn_string id = event->id();
    if (id == "Sources") {
        if (!(event->command() == "index")) {
            return;
        }
        const std::int32_t entry = event->value();
        if (entry <= 0) {
            return;
        }
        std::int32_t video = 0;
        std::int32_t audio = 0;
        lookupCrosspointPair(entry, SOURCE_NAME_TABLE, video, audio);
        if (videoEnabled && video != 0) {
            routeCrosspoint(sdiRouterDevice, video, videoDestination, "", false);
        }
        if (audioEnabled && audio != 0) {
            routeCrosspoint(audioRouterDevice, audio, audioDestination, "", false);
        }
        startTimer(DESELECT_TIMER, DESELECT_DELAY_MS);
    } else if (id == "WFM_Mon") {
        videoEnabled = !videoEnabled;
        showTally(videoEnabled, "VideoEnable");
    } else if (id == "Audio_Mon") {
        audioEnabled = !audioEnabled;
        showTally(audioEnabled, "AudioEnable");
    }
}

int Korvel::handleRevertive(RevertiveEvent* event) {
    const std::int32_t device = event->device();
    const std::int32_t index = event->index();
    if (device == sdiRouterDevice && index == videoDestination) {
        textPut("text", event->text(), PANEL_ID, "video_source");
    } else if (device == audioRouterDevice && index == audioDestination) {
        textPut("text", event->text(), PANEL_ID, "audio_source");
    }
    return 0;
}

void Korvel::handleTimer(int timerId) {
    stopTimer(timerId);
    if (timerId == DESELECT_TIMER) {
        textPut("select=-1", PANEL_ID, "Sources");
    }
}

vorn_string Korvel::handleParentQuery(ParentQuery* query) {
    // "_events" answers "notify=*". "_commands", "return" with any value and
    // every other query answer with the empty text, which the dispatcher
    // passes on as no answer.
    if (query->command() == "_events") {
        return vorn_string("notify=*");
    }
    return vorn_string();
}
