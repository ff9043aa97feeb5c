// The host commands of vorn_script_helper: sending, reading the replies, and
// handing them back.
#include <cstdint>

#include "command_composers.h"
#include "reply_number.h"
#include "vorn/decode_vorn_string.h"
#include "vorn/vorn_script_helper.h"

namespace {

// A reply held until it goes back to the host, as the host command set says
// for the command that got it. The destructor hands it back, so a query that
// fails part-way still returns what it borrowed.
class HeldReply {
  public:
    HeldReply(PanelHost* host, const char* reply, vorn::HandBack rule) noexcept
        : host_(host), reply_(reply), pending_(vorn::owesHandBack(rule, reply != nullptr)) {}
    ~HeldReply() { handBack(); }
    HeldReply(const HeldReply&) = delete;
    HeldReply& operator=(const HeldReply&) = delete;

    const char* text() const noexcept { return reply_; }
    void handBack() noexcept {
        if (pending_) {
            pending_ = false;
            host_->call(reply_, RELEASE);
        }
    }

  private:
    PanelHost* host_;
    const char* reply_;
    bool pending_;
};

const char* send(PanelHost* host, const vorn::CommandText& command) {
    return host->call(command.text(), COMMAND);
}

// Sends a query and holds its reply.
template <const vorn::HostCommand& Command>
HeldReply ask(PanelHost* host, const vorn::CommandTextOf<Command>& command) {
    return HeldReply(host, send(host, command), Command.handBack);
}

const char* const kTextGetMismatch =
    "textGet: value returned \"%1\" was not the value requested \"%2\" (value returned was "
    "\"%3\" from control \"%4\", on panel \"%5\")";

}  // namespace

bool vorn_script_helper::lookupInstance(vorn_string instance, std::int32_t* device,
                                        std::int32_t* secondValue) {
    if (device != nullptr) {
        *device = 0;
    }
    if (secondValue != nullptr) {
        *secondValue = 0;
    }
    if (host == nullptr) {
        return false;
    }
    HeldReply reply = ask(host, vorn::commands::lookupInstance(instance));
    if (reply.text() == nullptr) {
        return false;
    }
    const decodeVORNString tokens(reply.text(), '\'');
    if (device != nullptr) {
        *device = vorn::leadingNumber(tokens.tokens[0]);
    }
    if (secondValue != nullptr) {
        *secondValue = vorn::leadingNumber(tokens.tokens[1]);
    }
    reply.handBack();
    return true;
}

vorn_stringlist vorn_script_helper::controlList(const vorn_string& panel,
                                                const vorn_string& pattern) {
    const auto command = vorn::commands::controlList(panel, pattern);
    if (host == nullptr) {
        return vorn_stringlist();
    }
    // The list is built where the caller receives it, with no copy, before
    // the reply goes back as `reply` ends.
    const HeldReply reply = ask(host, command);
    return reply.text() != nullptr ? vorn_stringlist(vorn_string(reply.text()), ',')
                                   : vorn_stringlist();
}

bool vorn_script_helper::panelShow(const vorn_string& panel, const vorn_string& layoutFile,
                                   const vorn_string& extra) {
    const auto command = vorn::commands::panelShow(panel, panelFolder, layoutFile, extra);
    if (host == nullptr) {
        return true;
    }
    // The reply is only tested; it is never handed back.
    return send(host, command) != nullptr;
}

void vorn_script_helper::routeCrosspoint(std::int32_t device, std::int32_t source,
                                         std::int32_t destination, const vorn_string& extra,
                                         bool flag) {
    if (host != nullptr) {
        send(host, vorn::commands::routeCrosspoint(device, source, destination, extra, flag));
    }
}

void vorn_script_helper::routerName(std::int32_t device, std::int32_t nameTable, std::int32_t index,
                                    vorn_string& name) {
    if (host == nullptr) {
        return;
    }
    // Of the queries, only this one hands back a null reply as well.
    HeldReply reply = ask(host, vorn::commands::routerName(device, nameTable, index));
    if (reply.text() != nullptr) {
        name = reply.text();
    }
}

void vorn_script_helper::routerPoll(std::int32_t device, std::int32_t fromIndex,
                                    std::int32_t toIndex) {
    if (host != nullptr) {
        send(host, vorn::commands::routerPoll(device, fromIndex, toIndex));
    }
}

void vorn_script_helper::routerRegister(std::int32_t device, std::int32_t fromIndex,
                                        std::int32_t toIndex, bool add) {
    if (host != nullptr) {
        send(host, vorn::commands::routerRegister(device, fromIndex, toIndex, add));
    }
}

void vorn_script_helper::routerUnregister(std::int32_t device) {
    if (host != nullptr) {
        send(host, vorn::commands::routerUnregister(device));
    }
}

void vorn_script_helper::textGet(const vorn_string& property, const vorn_string& panel,
                                 const vorn_string& control, vorn_string& result) {
    const auto command = vorn::commands::textGet(property, panel, control);
    if (host == nullptr) {
        result = "";
        return;
    }
    HeldReply reply = ask(host, command);
    if (reply.text() == nullptr) {
        result = "";
        return;
    }
    const vorn_string whole(reply.text());
    reply.handBack();
    if (property == "all") {
        result = whole;
        return;
    }
    vorn_string name;
    vorn_string value;
    whole.split('=', name, value);
    if (name == static_cast<const char*>(property)) {
        result = value;
        return;
    }
    // The message goes first: `result` may be the very object passed as
    // `property`, `panel` or `control`, and the message shows their texts.
    debugMessage(kTextGetMismatch, name, property, whole, control, panel);
    result = "";
}

void vorn_script_helper::textPut(const vorn_string& property, const vorn_string& value,
                                 const vorn_string& panel, const vorn_string& control) {
    if (host != nullptr) {
        send(host, vorn::commands::textPut(property, value, panel, control));
    }
}

void vorn_script_helper::textPut(const vorn_string& assignment, const vorn_string& panel,
                                 const vorn_string& control) {
    if (host != nullptr) {
        send(host, vorn::commands::textPut(assignment, panel, control));
    }
}

void vorn_script_helper::startTimer(std::int32_t timerId, std::int32_t duration) {
    if (host != nullptr) {
        send(host, vorn::commands::timer(timerId, duration));
    }
}

void vorn_script_helper::stopTimer(std::int32_t timerId) {
    if (host != nullptr) {
        send(host, vorn::commands::timer(timerId, 0));
    }
}
