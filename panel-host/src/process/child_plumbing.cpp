/*
 * Ties --child and --child-program to the fields of ChildPlumbing in one table, built on the first
 * call and shared by both functions, so a row added for sessions reaches validate's children and
 * childArgumentsOf too.
 */
#include "process/child_plumbing.h"

namespace vorn::panelhost {

namespace {

OptionRow<ChildPlumbing> hidden(OptionRow<ChildPlumbing> row) {
    row.hidden = true;
    return row;
}

OptionRow<ChildPlumbing> channelOption() {
    return hidden(textOption("--child", &ChildPlumbing::channel, ""));
}

OptionRow<ChildPlumbing> programOption() {
    return hidden(textOption("--child-program", &ChildPlumbing::program, ""));
}

}  // namespace

const OptionTable<ChildPlumbing>& sessionPlumbingOptions() {
    static const OptionTable<ChildPlumbing> table = {channelOption(), programOption()};
    return table;
}

const OptionTable<ChildPlumbing>& checkPlumbingOptions() {
    return sessionPlumbingOptions();
}

}  // namespace vorn::panelhost
