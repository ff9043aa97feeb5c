// Reading what a page asks for: every event whole, into the host event it
// asks for, or refused with the reason before anything reaches the panel; and
// the event's record to the panel's process, read back as it was.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "serve/page_event.h"

namespace vorn::panelhost {
namespace {

using Fields = std::map<std::string, std::string>;

// A '+' reads as a blank, and hex digits may be of either case. Escapes are decoded after the body
// is split: "x%3Dy=a%3Db" is the field "x=y" with the value "a=b". An empty value is kept as a
// field, and an empty body is a form without fields, not an error.
TEST(FormBodies, ReadsNamesAndValuesWithTheirEscapes) {
    const FormReading reading = readForm("text=VT+1%2c%27a%27%00%ff&panel=1&id=&x%3Dy=a%3Db");
    EXPECT_EQ(reading.error, "");
    // The length 10 is given because the value holds a NUL: eight characters of VT 1,'a' and then
    // the bytes 0 and 0xff.
    const Fields expected{
        {"text", std::string("VT 1,'a'\0\xff", 10)}, {"panel", "1"}, {"id", ""}, {"x=y", "a=b"}};
    EXPECT_EQ(reading.fields, expected);
    EXPECT_TRUE(readForm("").fields.empty());
}

// The bodies lack an '=' or a name, hold an empty pair in the middle or at the end, cut an escape
// short, use digits that are not hex, or give a name twice. A repeated name is refused even though
// either value alone would be readable.
TEST(FormBodies, RefusesABodyItCannotRead) {
    for (const char* body :
         {"text", "=1", "a=1&&b=2", "text=%4", "text=%zz", "a=%", "a=1&a=2", "a=1&"}) {
        EXPECT_NE(readForm(body).error, "") << body;
    }
    EXPECT_EQ(readForm("a=1&a=2").error, "field \"a\" is given twice");
}

// The outline that events are checked against. "Sources" is both a control and a list, but
// "WFM_Mon" is a control only, so a press on it is read and a pick from it is refused. Router 13
// has the destination 40 and the sources 7 and 99; a route to 41 or from 8 is therefore refused.
PanelOutline korvelLikeOutline() {
    PanelOutline outline;
    outline.controls = {{"1", "Sources"}, {"1", "WFM_Mon"}};
    outline.lists = {{"1", "Sources"}};
    outline.crosspoints.routers = {13};
    outline.crosspoints.destinations = {{13, 40}};
    outline.crosspoints.sources = {{13, 7}, {13, 99}};
    return outline;
}

struct ReadCase {
    const char* kind;
    Fields fields;
    HostEvent event;
};

TEST(PageEvents, ReadsEachEventIntoTheHostEventItAsksFor) {
    // A press without a command field gets an empty command. A pick's entry is read as a number
    // and written anew, so "007" becomes "index=7", and a negative entry is allowed. The tick is
    // the largest that fits, 2147483647.
    const ReadCase cases[] = {
        {"press", {{"panel", "1"}, {"id", "WFM_Mon"}}, event::Button::plain("1", "WFM_Mon", "")},
        {"press",
         {{"panel", "1"}, {"id", "WFM_Mon"}, {"command", "alarm=2"}},
         event::Button::plain("1", "WFM_Mon", "alarm=2")},
        // A pick is the button event the host sends for it.
        {"pick",
         {{"panel", "1"}, {"id", "Sources"}, {"entry", "-1"}},
         event::Button::plain("1", "Sources", "index=-1")},
        {"pick",
         {{"panel", "1"}, {"id", "Sources"}, {"entry", "007"}},
         event::Button::plain("1", "Sources", "index=7")},
        {"revertive",
         {{"device", "13"}, {"index", "40"}, {"text", "VT 1"}},
         event::Revertive{13, 40, "VT 1"}},
        {"route",
         {{"device", "13"}, {"destination", "40"}, {"source", "7"}},
         event::Route{13, 40, 7}},
        {"query", {{"text", ""}}, event::Query{""}},
        {"tick", {{"ms", "2147483647"}}, event::Tick{2147483647}},
    };
    for (const ReadCase& c : cases) {
        const PageEventReading reading = readPageEvent(c.kind, c.fields, korvelLikeOutline());
        EXPECT_EQ(reading.error, "") << c.kind;
        // A reading without an event compares unequal here, so a missing event fails the test as a
        // wrong one does.
        EXPECT_TRUE(reading.event == c.event) << c.kind;
    }
}

struct RefusedCase {
    const char* kind;
    Fields fields;
    const char* error;
};

TEST(PageEvents, RefusesWhatTheHostWouldNeverSend) {
    // The numbers sit just outside their ranges: 2147483648 is one past the largest entry, and -1
    // one below the smallest tick. Router 14 has no destination 40 either, yet the message names
    // the router, so that is checked first. A leading blank, a field too many and a NUL inside a
    // text are refused as well.
    const RefusedCase cases[] = {
        {"press",
         {{"panel", "1"}, {"id", "Nope"}},
         "the host holds no control \"Nope\" on panel \"1\""},
        {"press",
         {{"panel", "2"}, {"id", "WFM_Mon"}},
         "the host holds no control \"WFM_Mon\" on panel \"2\""},
        {"pick",
         {{"panel", "1"}, {"id", "WFM_Mon"}, {"entry", "1"}},
         "the host knows no list \"WFM_Mon\" on panel \"1\""},
        {"pick",
         {{"panel", "1"}, {"id", "Sources"}, {"entry", "2147483648"}},
         "entry \"2147483648\" is not a whole number from -2147483648 to 2147483647"},
        {"pick", {{"panel", "1"}, {"id", "Sources"}}, "a pick needs the field \"entry\""},
        {"revertive",
         {{"device", "13"}, {"index", "x"}, {"text", ""}},
         "index \"x\" is not a whole number from -2147483648 to 2147483647"},
        {"revertive", {{"device", "13"}, {"index", "40"}}, "a revertive needs the field \"text\""},
        {"route",
         {{"device", "14"}, {"destination", "40"}, {"source", "7"}},
         "the facility has no router 14 (give it a router line)"},
        {"route",
         {{"device", "13"}, {"destination", "41"}, {"source", "7"}},
         "the facility gives no destination 41 of router 13 (give it a crosspoint line)"},
        {"route",
         {{"device", "13"}, {"destination", "40"}, {"source", "8"}},
         "the facility knows no source 8 of router 13 (name it with a source line)"},
        {"route",
         {{"device", "13"}, {"destination", "40"}, {"source", "x"}},
         "source \"x\" is not a whole number from -2147483648 to 2147483647"},
        {"route", {{"device", "13"}, {"destination", "40"}}, "a route needs the field \"source\""},
        {"query", {{"text", std::string("a\0b", 3)}}, "field \"text\" holds a NUL byte"},
        {"query", {{"text", "x"}, {"extra", "1"}}, "a query has no field \"extra\""},
        {"tick", {{"ms", "-1"}}, "ms \"-1\" is not a whole number from 0 to 2147483647"},
        {"tick", {{"ms", " 5"}}, "ms \" 5\" is not a whole number from 0 to 2147483647"},
        {"explode", {}, "no event \"explode\""},
    };
    for (const RefusedCase& c : cases) {
        const PageEventReading reading = readPageEvent(c.kind, c.fields, korvelLikeOutline());
        EXPECT_EQ(reading.error, c.error) << c.kind;
        // An error and an event exclude each other, so a caller that gets a reason has no
        // half-read event to deliver.
        EXPECT_FALSE(reading.event.has_value()) << c.kind;
    }
}

// Texts that a script line must quote or escape to carry: blanks at the
// ends, a comment's '#', quotes and backslashes, control and high bytes,
// the words the script language gives a meaning of its own.
const char* const kOddTexts[] = {
    "",       " ",    "  VT 1  ", "#WFM",     "a #b",        "\"",   "\\",   "\\x41",
    "\t\r\n", "\x01", "\x7f",     "\xe9\xff", "caf\xc3\xa9", "null", "hold", "index=\"5\"",
};

// Every event a page sends, made of odd texts and the numbers at the ends of
// their ranges.
std::vector<HostEvent> pageEvents() {
    // Each of the 16 odd texts goes into the five places that hold free text: a button's panel, id
    // and command, a revertive's text and a query's text. With twelve events of edge numbers and
    // three ticks that makes 95. No outline is consulted, so panels and controls need not exist.
    std::vector<HostEvent> events;
    for (const char* text : kOddTexts) {
        events.push_back(event::Button::plain(text, "Sources", "index=5"));
        events.push_back(event::Button::plain("1", text, ""));
        events.push_back(event::Button::plain("1", "WFM_Mon", text));
        events.push_back(event::Revertive{13, 40, text});
        events.push_back(event::Query{std::string(text)});
    }
    for (const std::int32_t number : {INT32_MIN, -1, 0, INT32_MAX}) {
        // The command is built by pickCommand, so that a pick's record is tried with the same text
        // a pick is given.
        events.push_back(event::Button::plain("1", "Sources", pickCommand(std::to_string(number))));
        events.push_back(event::Revertive{number, number, "x"});
        events.push_back(event::Route{number, number, number});
    }
    // Ticks start at 0, since a negative one is refused when read.
    for (const std::int32_t ms : {0, 1, INT32_MAX}) {
        events.push_back(event::Tick{ms});
    }
    return events;
}

// Writes each event as a record and reads it back, which must give an equal event and no problem.
// An event whose text was trimmed, cut at a '#' or taken for a keyword on the way would come back
// different.
TEST(PageEventRecords, ReadBackAsTheEventEveryPageEventWas) {
    for (const HostEvent& sent : pageEvents()) {
        const std::string record = eventRecordOf(sent);
        const EventReading back = eventOfRecord(record);
        EXPECT_EQ(back.problem, "") << record;
        EXPECT_TRUE(back.event == sent) << record;
        // A record is one line.
        EXPECT_EQ(record.find_first_of("\r\n"), std::string::npos) << record;
    }
}

TEST(PageEventRecords, RefuseARecordThatIsNoEventLine) {
    // A blank line, a comment and expect-end are each refused because they deliver no event, not
    // as unknown verbs. A known verb with a number out of range is told how to write it.
    const std::pair<const char*, const char*> cases[] = {
        {"", "a blank line or a comment delivers no event"},
        {"# a comment", "a blank line or a comment delivers no event"},
        {"expect-end", "expect-end delivers no event"},
        {"explode", "unknown verb \"explode\" (help lists the verbs)"},
        {"tick -1", "\"-1\" is not a whole number from 0 to 2147483647 (write tick MS)"},
    };
    for (const auto& [record, problem] : cases) {
        const EventReading back = eventOfRecord(record);
        EXPECT_EQ(back.problem, problem) << record;
        EXPECT_FALSE(back.event.has_value()) << record;
    }
}

}  // namespace
}  // namespace vorn::panelhost
