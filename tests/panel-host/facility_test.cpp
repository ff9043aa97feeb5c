// Reading facility files: what a good file gives, a clear error with the line
// for each kind of mistake, every wrong line told in one reading, and the
// limits on a line and on what is read.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "car_bay.h"
#include "fifo_without_writer.h"
#include "host/facility.h"
#include "host/host_state.h"
#include "kit/command_reader.h"
#include "scratch_folder.h"
#include "test_cases.h"

namespace vorn::panelhost {
namespace {

using test::operator<<;

// Checks the facility reader by giving it small texts and comparing the resulting Facility, or the
// full wording of its error. Texts held in memory go through read(), which gives them the name
// test.facility, so expected messages start with that name and a line number; the tests about
// opening a path call loadFacility() instead. A wrong text ends in a thrown FacilityError, from
// which the tests take what(), problems() and wrongLines(), with linesTold() pulling the line
// numbers out of the problems. One test also carries commands out on a HostState built from a
// loaded file, and the last turns picks into commands and back.
Facility read(const std::string& text) {
    std::istringstream in(text);
    return readFacility(in, "test.facility");
}

TEST(FacilityFile, GivesEveryKindOfEntry) {
    // One text mixes the forms a line may take: runs of blanks and a tab between words, a comment
    // after values, negative numbers, quoted and bare texts, a line ending in "\r\n" and a blank
    // last line. A reader that stumbled on one of them would throw here, before the first
    // expectation.
    const Facility facility = read(
        "# a bay\n"
        "instance \"CAR SDI Router\" 13\n"
        "instance  Second\t7 -2   # with a second value\n"
        "name 12 1 361 \"40,41\"\n"
        "name 12 0 5 7,9\n"
        "name 12 0 6 \"\"\n"
        "router 13 \"SDI # not a comment\"\n"
        "source 13 7 \"VT 1\"\n"
        "crosspoint 13 40 7\r\n"
        "control 1 Sources select=-1\n"
        "control 1 video_source text=\n"
        "control 1 Sources \"label=Source list\"\n"
        "\n");
    // An ASSERT rather than an EXPECT, because the lines below index the vector and a shorter one
    // would be read past its end.
    ASSERT_EQ(facility.instances.size(), 2u);
    EXPECT_EQ(facility.instances[0].name, "CAR SDI Router");
    EXPECT_EQ(facility.instances[0].device, 13);
    EXPECT_FALSE(facility.instances[0].second.has_value());
    EXPECT_EQ(facility.instances[1].name, "Second");
    EXPECT_EQ(facility.instances[1].second, -2);
    // The key holds device, table and index in the order of the line: "name 12 1 361" is found
    // under {12, 1, 361}. The comma in "40,41" is plain text and does not split the value.
    EXPECT_EQ(facility.names.at({12, 1, 361}), "40,41");
    EXPECT_EQ(facility.names.at({12, 0, 5}), "7,9");
    EXPECT_EQ(facility.names.at({12, 0, 6}), "");
    const Router& router = facility.routers.at(13);
    EXPECT_EQ(router.label, "SDI # not a comment");
    EXPECT_EQ(router.sourceNames.at(7), "VT 1");
    // A crosspoint is kept by its destination: "crosspoint 13 40 7" puts source 7 on destination
    // 40. This line of the text ends in "\r\n", so the carriage return must not become part of the
    // number 7.
    EXPECT_EQ(router.crosspoints.at(40), 7);
    // Three control lines give two controls: the second Sources line adds to the control begun by
    // the first, although the video_source line stands between them.
    ASSERT_EQ(facility.controls.size(), 2u);
    EXPECT_EQ(facility.controls[0].id, "Sources");
    // A vector of pairs, not a map, so the order of the properties counts as well: select from the
    // first Sources line comes before label from the later one. The quotes around "label=Source
    // list" enclose name and value together and are gone from both.
    const std::vector<std::pair<std::string, std::string>> sources = {{"select", "-1"},
                                                                      {"label", "Source list"}};
    EXPECT_EQ(facility.controls[0].properties, sources);
    EXPECT_EQ(facility.controls[1].properties[0].second, "");
}

// The example bay answers the panel's start-up, and the pick of entry 5,
// as the bay of the Korvel tests does: both describe the one CAR bay.
TEST(ExampleBay, AnswersAsTheBayOfTheKorvelTests) {
    const Facility facility = loadFacility(VORN_EXAMPLE_FACILITY);
    // The second argument is a callback that takes a text; this test compares replies alone, so it
    // does nothing with what it is given.
    HostState state(facility, [](const std::string&) {});
    std::vector<test::car_bay::Answer> answers(std::begin(test::car_bay::kStartUpAnswers),
                                               std::end(test::car_bay::kStartUpAnswers));
    // The pick comes last because one HostState carries out the whole sequence, so it is answered
    // after the start-up commands, as it is when a panel runs.
    answers.push_back(test::car_bay::kPickAnswer);
    for (const test::car_bay::Answer& answer : answers) {
        kit::ReadError error;
        const std::optional<kit::SentCommand> command = kit::readCommand(answer.command, error);
        // Stops the test here if the command cannot be read, since the next line dereferences the
        // optional.
        ASSERT_TRUE(command) << answer.command << ": " << error.what;
        // The expected reply is wrapped in an optional so that a command carried out without a
        // reply (nullopt) counts as different from one answered with an empty text.
        EXPECT_EQ(state.carryOut(*command), std::optional<std::string>(answer.reply))
            << answer.command;
    }
}

// " p0=0 p1=1 ...": `count` properties.
std::string manyProperties(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Each property brings its own leading blank, so the result can follow "control 1 x"
        // directly, and a further " p5=x" can follow the result.
        text += " p" + std::to_string(i) + "=" + std::to_string(i);
    }
    return text;
}

// One wrong text and the exact message it must give. The text is a std::string rather than a C
// string because one case holds a NUL byte, at which a C string would end.
struct BadCase {
    const char* name;
    std::string text;
    std::string error;
};

// Holds no state of its own; it ties the TEST_P body to the table of cases instantiated under the
// same name.
class BadFacilityFiles : public ::testing::TestWithParam<BadCase> {};

// The whole of what() is compared, so a text in the table may hold just one wrong line: a second
// would add its own line to the message. FAIL() covers a text that is read without an error, which
// would otherwise pass unnoticed.
TEST_P(BadFacilityFiles, NameTheFileTheLineAndTheMistake) {
    try {
        read(GetParam().text);
        FAIL() << "no error";
    } catch (const FacilityError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadFacilityFiles,
    ::testing::Values(
        BadCase{
            "unknown entry", "# x\nrooter 13\n",
            "test.facility:2: error: unknown entry \"rooter\" (expected instance, name, router, "
            "source, crosspoint, control, list, statesheet or query)"},
        BadCase{"not a number", "instance A 1x\n",
                "test.facility:1: error: device \"1x\" is not a whole number from -2147483648 to "
                "2147483647"},
        BadCase{
            "out of range", "name 1 0 2147483648 x\n",
            "test.facility:1: error: index \"2147483648\" is not a whole number from -2147483648 "
            "to 2147483647"},
        BadCase{"too few values", "instance A\n",
                "test.facility:1: error: too few values; write instance NAME DEVICE [SECOND]"},
        BadCase{"too many values", "name 1 0 1 two words\n",
                "test.facility:1: error: too many values; write name DEVICE TABLE INDEX TEXT"},
        BadCase{"unclosed quote", "instance \"A 1\n",
                "test.facility:1: error: a double quote is not closed"},
        BadCase{"quote inside a word", "control 1 x text=\"a b\"\n",
                "test.facility:1: error: a double quote inside a word; quote the whole word"},
        BadCase{
            "quote runs on", "instance \"A\"1 2\n",
            "test.facility:1: error: a quoted text runs into the next word; put a space after it"},
        BadCase{"instance twice", "instance A 1\n\ninstance A 2\n",
                "test.facility:3: error: instance \"A\" is given twice (on line 1)"},
        BadCase{"name twice", "name 1 0 1 a\nname 1 0 1 b\n",
                "test.facility:2: error: entry 1 of name table 0 of device 1 is given twice (on "
                "line 1)"},
        BadCase{"router twice", "router 3\nrouter 3\n",
                "test.facility:2: error: router 3 is given twice (on line 1)"},
        BadCase{"source before its router", "source 3 1 x\n",
                "test.facility:1: error: no router 3 is given above; add \"router 3\" first"},
        BadCase{"source named twice", "router 3\nsource 3 1 x\nsource 3 1 y\n",
                "test.facility:3: error: source 1 of router 3 is named twice"},
        BadCase{"destination twice", "router 3\ncrosspoint 3 1 2\ncrosspoint 3 1 4\n",
                "test.facility:3: error: destination 1 of router 3 is given twice"},
        BadCase{"property without =", "control 1 x statesheet\n",
                "test.facility:1: error: \"statesheet\" is not PROPERTY=VALUE"},
        BadCase{"property twice", "control 1 x a=1\ncontrol 1 x a=2\n",
                "test.facility:2: error: property \"a\" of control \"x\" is given twice"},
        BadCase{"a NUL byte", std::string("instance A 1\0\n", 14),
                "test.facility:1: error: the line holds a NUL byte"},
        BadCase{"a list with half its names", "list 1 Sources 11\n",
                "test.facility:1: error: a list's names need both DEVICE and TABLE; write list "
                "PANEL ID "
                "[DEVICE TABLE]"},
        BadCase{"two lists on a panel", "list 1 a\nlist 1 b\n",
                "test.facility:2: error: panel \"1\" has a list already: \"a\""},
        BadCase{
            "a colour that is a style", "statesheet Red \"red;background:url(x)\"\n",
            "test.facility:1: error: colour \"red;background:url(x)\" is neither a colour name of "
            "letters nor \"#RRGGBB\""},
        BadCase{"a short hexadecimal colour", "statesheet Red \"#f00\"\n",
                "test.facility:1: error: colour \"#f00\" is neither a colour name of letters nor "
                "\"#RRGGBB\""},
        BadCase{"a statesheet given twice", "statesheet Red red\nstatesheet Red \"#ff0000\"\n",
                "test.facility:2: error: statesheet \"Red\" is given a colour twice"},
        BadCase{"a query given twice", "query _events\nquery \"_events\"\n",
                "test.facility:2: error: query \"_events\" is given twice"},
        BadCase{"a query of two words", "query a b\n",
                "test.facility:1: error: too many values; write query TEXT"},
        // A '#' where a value was needed starts a comment: the message says so.
        BadCase{"a colour cut by a comment", "statesheet X #ff0000\n",
                "test.facility:1: error: too few values; write statesheet NAME COLOUR (a '#' that "
                "begins a word starts a comment; to give it as a value, quote it: \"#ff0000\")"},
        BadCase{"a property cut by a comment", "control 1 X statesheet #ff0000 # red\n",
                "test.facility:1: error: \"statesheet\" is not PROPERTY=VALUE (a '#' that begins a "
                "word starts a comment; to give it as a value, quote it: \"#ff0000\")"},
        BadCase{
            "too few values, a comment only", "instance A # 1\n",
            "test.facility:1: error: too few values; write instance NAME DEVICE [SECOND] (a '#' "
            "that begins a word starts a comment; to give it as a value, quote it: \"#\")"},
        // Values in messages are escaped as the trace escapes them: no raw
        // escape sequence or byte of no UTF-8 character reaches the terminal.
        BadCase{"an escape sequence", "\x1b[31mred 1\n",
                "test.facility:1: error: unknown entry \"\\x1b[31mred\" (expected instance, name, "
                "router, source, crosspoint, control, list, statesheet or query)"},
        BadCase{"bytes of no UTF-8 character", "statesheet \"caf\xc3\xa9\" \"\x9b\"\n",
                "test.facility:1: error: colour \"\\x9b\" is neither a colour name of letters nor "
                "\"#RRGGBB\""},
        BadCase{
            "UTF-8 shown as it is", "statesheet caf\xc3\xa9 \"\xc3\xa9\"\n",
            "test.facility:1: error: colour \"\xc3\xa9\" is neither a colour name of letters nor "
            "\"#RRGGBB\""},
        BadCase{"a byte-order mark inside the file", "# x\n\xef\xbb\xbfrouter 1\n",
                "test.facility:2: error: unknown entry \"\\xef\\xbb\\xbfrouter\" (expected "
                "instance, name, router, source, crosspoint, control, list, statesheet or "
                "query)"},
        BadCase{"a property of control bytes twice", "control 1 \"\x07\" a=1 a=2\n",
                "test.facility:1: error: property \"a\" of control \"\\x07\" is given twice"},
        // Past a few properties, their names are looked up another way.
        BadCase{"a property twice among many", "control 1 x" + manyProperties(20) + " p5=x\n",
                "test.facility:1: error: property \"p5\" of control \"x\" is given twice"},
        BadCase{"a property twice among many on another line",
                "control 1 x" + manyProperties(20) + "\ncontrol 1 x q=1 p19=2\n",
                "test.facility:2: error: property \"p19\" of control \"x\" is given twice"}));

// A file saved with a UTF-8 byte-order mark (as editors on Windows do) reads
// as the same file without it.
TEST(FacilityFile, SkipsAByteOrderMarkAtItsStart) {
    // In the second text the mark stands right before a '#'. Were it left in place, the '#' would
    // no longer begin its word, and the comment would be read as an unknown entry.
    for (const std::string text :
         {"\xef\xbb\xbfinstance A 1\n", "\xef\xbb\xbf# bay\ninstance A 1\n"}) {
        const Facility facility = read(text);
        ASSERT_EQ(facility.instances.size(), 1u) << text;
        EXPECT_EQ(facility.instances[0].name, "A");
    }
}

TEST(FacilityFile, ReadsAControlWithAnyNumberOfProperties) {
    std::string line = "control 1 x";
    for (int i = 0; i < 40; ++i) {
        line += " p" + std::to_string(i) + "=" + std::to_string(i);
    }
    const Facility facility = read(line + "\n");
    ASSERT_EQ(facility.controls.size(), 1u);
    EXPECT_EQ(facility.controls[0].properties.size(), 40u);
    // The last of p0 to p39 has the value "39", which together with the size shows that the end of
    // a long line is neither cut off nor put out of order.
    EXPECT_EQ(facility.controls[0].properties.back().second, "39");
}

TEST(FacilityFile, NamesTheListOfAPanelAndItsEntries) {
    // Index 2 is given before index 1, and "other" has the same device and index as "CAM 1" but
    // lies in table 1. The list on panel 1 names device 11 and table 0, so "other" must stay out
    // of its entries.
    const Facility facility = read(
        "name 11 0 2 \"CAM 2\"\n"
        "name 11 0 1 \"CAM 1\"\n"
        "name 11 1 1 other\n"
        "control 1 Sources select=-1\n"
        "control 2 picker select=0\n"
        "control 3 plain text=x\n"
        "list 1 Sources 11 0\n");
    const std::optional<ListControl> declared = facility.listOn("1");
    ASSERT_TRUE(declared.has_value());
    EXPECT_EQ(declared->id, "Sources");
    const std::map<std::int32_t, std::string> entries{{1, "CAM 1"}, {2, "CAM 2"}};
    EXPECT_EQ(facility.entriesOf(*declared), entries);
    // Without a list line, the control with a select property is the list.
    const std::optional<ListControl> taken = facility.listOn("2");
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->id, "picker");
    // A list taken from a control has no device and table to look names up in, so it has no
    // entries, even though the file holds names.
    EXPECT_TRUE(facility.entriesOf(*taken).empty());
    // Panel 3 has a control too, but with only a text property, and that does not make it a list.
    EXPECT_FALSE(facility.listOn("3").has_value());
}

TEST(FacilityFile, NamesTheColourOfEachStatesheet) {
    // The hexadecimal colour is quoted because a bare '#' at the start of a word would begin a
    // comment. Its mixed case, "#FFbf00", is expected back unchanged.
    const Facility facility = read(
        "statesheet ZQ_Tally_Red red\n"
        "statesheet ZQ_Tally_Amber \"#FFbf00\"  # amber\n");
    const std::map<std::string, std::string> colours{{"ZQ_Tally_Amber", "#FFbf00"},
                                                     {"ZQ_Tally_Red", "red"}};
    EXPECT_EQ(facility.statesheetColours, colours);
}

TEST(FacilityFile, NamesTheParentQueriesOfThePanelInTheirOrder) {
    const Facility facility = read(
        "query return=VideoEnable\n"
        "query \"get all\"  # with a blank\n"
        "query \"\"\n");
    // The quotes keep "get all" together as one query; without them the line would have too many
    // values. Comparing vectors also checks that the file's order is kept.
    EXPECT_EQ(facility.queries, (std::vector<std::string>{"return=VideoEnable", "get all", ""}));
}

TEST(FacilityFile, ThatCannotBeOpenedIsNamed) {
    try {
        loadFacility("no/such/file.facility");
        FAIL() << "no error";
    } catch (const FacilityError& error) {
        // A file that cannot be opened has no line to point to, so the message starts with the
        // program's name and the path instead of the "file:line: error:" form.
        EXPECT_EQ(std::string(error.what()),
                  "panel-host: no/such/file.facility: cannot open the facility file");
    }
}

// The number of each line a FacilityError tells.
std::vector<int> linesTold(const FacilityError& error) {
    std::vector<int> lines;
    for (const std::string& problem : error.problems()) {
        // Takes the number after the first colon, and stoi stops at the next one:
        // "test.facility:6: error: ..." gives 6. This needs a file name without a colon and a
        // problem that has a line number; for one such as "panel-host: x: ..." stoi would throw.
        lines.push_back(std::stoi(problem.substr(problem.find(':') + 1)));
    }
    return lines;
}

// Every wrong line of a file is told in one reading, in the file's order, and
// what() gives them one a line.
TEST(FacilityFile, TellsEveryWrongLineAtOnce) {
    try {
        read(
            "instance A x\n"
            "rooter 1\n"
            "control 1 a b\n"
            "# a comment\n"
            "query q\n"
            "query q\n"
            "list 1 a 3\n"
            "statesheet X #f\n"
            "name 1 2 3\n");
        FAIL() << "no error";
    } catch (const FacilityError& error) {
        EXPECT_EQ(error.wrongLines(), 7u);
        EXPECT_EQ(linesTold(error), (std::vector<int>{1, 2, 3, 6, 7, 8, 9}));
        std::string joined;
        for (const std::string& problem : error.problems()) {
            // The line break goes before each problem but the first, so the joined text ends
            // without one, as what() must.
            joined += (joined.empty() ? "" : "\n") + problem;
        }
        EXPECT_EQ(error.what(), joined);
        EXPECT_EQ(error.problems()[3], "test.facility:6: error: query \"q\" is given twice");
    }
}

// The first kMostWrongLinesTold wrong lines are told; the file is read no
// further than the next, which is counted, and a wrong line after it is not.
TEST(FacilityFile, TellsTheFirstWrongLinesAndReadsNoFurtherThanTheNext) {
    // With the limit of 100, the first round puts the 101st wrong line in the tail added below,
    // and the second puts it in the loop's own text. Both must end alike.
    for (const std::size_t wrong : {kMostWrongLinesTold, kMostWrongLinesTold + 1}) {
        std::string text;
        for (std::size_t i = 0; i < wrong; ++i) {
            // The blank line after each "bogus" puts the wrong lines on the odd numbers 1, 3, 5
            // and so on, so that a count of wrong lines cannot be mistaken for a line number.
            text += "bogus\n\n";
        }
        try {
            // The tail holds more mistakes, the last of them a line over the byte limit. Reading
            // on past the 101st wrong line would raise the count checked below.
            read(text + "bogus\nbogus\n" + std::string(kMostLineBytes + 1, 'x'));
            FAIL() << "no error";
        } catch (const FacilityError& error) {
            EXPECT_EQ(error.wrongLines(), kMostWrongLinesTold + 1);
            ASSERT_EQ(error.problems().size(), kMostWrongLinesTold);
            EXPECT_EQ(linesTold(error).back(), static_cast<int>(2 * kMostWrongLinesTold - 1));
        }
    }
}

// A line of kMostLineBytes reads; one byte more is told by its line, with
// the wrong lines before it, and nothing after it is read.
TEST(FacilityFile, ALineAtTheLimitReadsAndOneByteMoreIsTold) {
    const std::string start = "control 1 x text=";
    // The start takes 17 bytes, so the value fills the other 4194287 of the 4 MiB (4194304 bytes).
    // The line end added when it is read does not count towards the limit.
    const std::string atLimit = start + std::string(kMostLineBytes - start.size(), 'a');
    const Facility facility = read(atLimit + "\n");
    ASSERT_EQ(facility.controls.size(), 1u);
    EXPECT_EQ(facility.controls[0].properties[0].second.size(), kMostLineBytes - start.size());
    try {
        read("bogus\n" + atLimit + "a\nbogus\n");
        FAIL() << "no error";
    } catch (const FacilityError& error) {
        EXPECT_EQ(error.wrongLines(), 2u);
        EXPECT_EQ(linesTold(error), (std::vector<int>{1, 2}));
        EXPECT_EQ(
            error.problems()[1],
            "test.facility:2: error: the line is longer than 4 MiB, the most a line may hold; the "
            "facility file is read no further");
    }
}

// What is not a regular file is refused by what it is, and no line counted.
TEST(FacilityFile, ThatIsNoRegularFileIsRefusedByWhatItIs) {
    // Declared before the FIFO that is made inside it, so it is destroyed after it.
    const test::ScratchFolder folder;
    // Gives back the message, or "no error" if the path loads, so that a missing refusal shows up
    // as a plain difference between texts.
    const auto refusal = [](const std::string& path) {
        try {
            loadFacility(path);
        } catch (const FacilityError& error) {
            EXPECT_EQ(error.wrongLines(), 0u);
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(refusal(folder.path("")),
              "panel-host: " + folder.path("") + ": is a folder, not a facility file");
#if !defined(_WIN32)
    // This device gives bytes without end, so the refusal has to come from what the path is and
    // not from reading it.
    EXPECT_EQ(refusal("/dev/zero"), "panel-host: /dev/zero: is a device, not a facility file");
    const test::FifoWithoutWriter fifo(folder.path("fifo.facility"));
    ASSERT_TRUE(fifo.made());
    std::string told;
    // Opening a FIFO for reading normally waits until a writer comes, and this one has none, so
    // the refusal must come without such a wait. The message is stored in told to be compared
    // afterwards.
    EXPECT_TRUE(fifo.returnsAtOnce([&] { told = refusal(fifo.path()); }));
    EXPECT_EQ(told, "panel-host: " + fifo.path() + ": is a FIFO, not a facility file");
#endif
}

// The host's button command for a pick, and the entry read back from it;
// any other command picks nothing.
TEST(PickCommands, GiveTheirEntryBack) {
    // Both ends of the 32-bit range are included, so an entry must survive the way through text
    // and back without being cut or changing its sign.
    for (const std::int32_t entry : {INT32_MIN, -1, 0, 5, INT32_MAX}) {
        EXPECT_EQ(pickedEntry(pickCommand(std::to_string(entry))), entry);
    }
    // Near misses of "index=" and a number: a missing number, a capital letter, a plus sign, a
    // blank before or after, and 2147483648, one more than INT32_MAX, which must be refused and
    // not wrap round.
    for (const char* command : {"", "index=", "index", "Index=5", "index=+5", "index=5 ",
                                "index=2147483648", "index=abc", "alarm=2", " index=5"}) {
        EXPECT_EQ(pickedEntry(command), std::nullopt) << command;
    }
}

}  // namespace
}  // namespace vorn::panelhost
