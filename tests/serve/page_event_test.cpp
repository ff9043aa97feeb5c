// Reading what a page asks for: every event whole, or refused with the reason
// before anything reaches the panel.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "serve/page_event.h"

namespace vorn::panelhost {
namespace {

using Fields = std::map<std::string, std::string>;

// The body mixes a plus for a blank, escapes in both letter cases, a NUL, a byte past ASCII, an
// empty value and an escaped equals sign. The escapes are decoded after the body is cut at & and
// =, so x%3Dy=a%3Db is the field "x=y" with the value "a=b".
TEST(PageForm, ReadsNamesAndValuesWithTheirEscapes) {
    const FormReading reading = readForm("text=VT+1%2c%27a%27%00%ff&panel=1&id=&x%3Dy=a%3Db");
    EXPECT_EQ(reading.error, "");
    // The length 10 is given because the text holds a NUL: built from the literal alone, the
    // string would end after its eighth byte and lose the NUL and the 0xff.
    const Fields expected{
        {"text", std::string("VT 1,'a'\0\xff", 10)}, {"panel", "1"}, {"id", ""}, {"x=y", "a=b"}};
    EXPECT_EQ(reading.fields, expected);
    EXPECT_TRUE(readForm("").fields.empty());
}

TEST(PageForm, RefusesABodyItCannotRead) {
    // In turn: no equals sign, an empty name, an empty pair between two others, an escape cut
    // short, one that is not hexadecimal, a lone percent sign, a repeated name, and an empty pair
    // at the end.
    for (const char* body :
         {"text", "=1", "a=1&&b=2", "text=%4", "text=%zz", "a=%", "a=1&a=2", "a=1&"}) {
        EXPECT_NE(readForm(body).error, "") << body;
    }
    EXPECT_EQ(readForm("a=1&a=2").error, "field \"a\" is given twice");
}

// WFM_Mon is a control but no list, so a press of it is read while a pick from it is refused.
PanelOutline korvelLikeOutline() {
    PanelOutline outline;
    outline.controls = {{"1", "Sources"}, {"1", "WFM_Mon"}};
    outline.lists = {{"1", "Sources"}};
    return outline;
}

TEST(PageEvents, ReadsEachEventFromItsFields) {
    const PanelOutline outline = korvelLikeOutline();
    PageEventReading press = readPageEvent("press", {{"panel", "1"}, {"id", "WFM_Mon"}}, outline);
    EXPECT_EQ(press.error, "");
    EXPECT_EQ(press.event.kind, PageEvent::Kind::press);
    EXPECT_EQ(press.event.id, "WFM_Mon");
    EXPECT_EQ(press.event.text, "");
    // An entry may be negative, as its range is that of a 32-bit signed number; the ms of a tick
    // starts at 0.
    const PageEventReading pick =
        readPageEvent("pick", {{"panel", "1"}, {"id", "Sources"}, {"entry", "-1"}}, outline);
    EXPECT_EQ(pick.error, "");
    EXPECT_EQ(pick.event.number, -1);
    const PageEventReading revertive =
        readPageEvent("revertive", {{"device", "13"}, {"index", "40"}, {"text", "VT 1"}}, outline);
    EXPECT_EQ(revertive.error, "");
    EXPECT_EQ(revertive.event.device, 13);
    EXPECT_EQ(revertive.event.number, 40);
    EXPECT_EQ(revertive.event.text, "VT 1");
    // An empty text is still a given text; leaving the field out is what gets refused.
    EXPECT_EQ(readPageEvent("query", {{"text", ""}}, outline).error, "");
    EXPECT_EQ(readPageEvent("tick", {{"ms", "2147483647"}}, outline).event.number, 2147483647);
}

struct RefusedCase {
    const char* kind;
    Fields fields;
    const char* error;
};

TEST(PageEvents, RefusesWhatTheHostWouldNeverSend) {
    // The numbers lie one past their limits: 2147483648 for an entry, -1 for ms. The blank in " 5"
    // is not skipped. A field the event does not know is refused just as a missing one is.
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
        {"query", {{"text", std::string("a\0b", 3)}}, "field \"text\" holds a NUL byte"},
        {"query", {{"text", "x"}, {"extra", "1"}}, "a query has no field \"extra\""},
        {"tick", {{"ms", "-1"}}, "ms \"-1\" is not a whole number from 0 to 2147483647"},
        {"tick", {{"ms", " 5"}}, "ms \" 5\" is not a whole number from 0 to 2147483647"},
        {"explode", {}, "no event \"explode\""},
    };
    for (const RefusedCase& c : cases) {
        // The whole message is compared, so a change to its wording has to be made here too.
        EXPECT_EQ(readPageEvent(c.kind, c.fields, korvelLikeOutline()).error, c.error) << c.kind;
    }
}

}  // namespace
}  // namespace vorn::panelhost
