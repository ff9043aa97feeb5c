/*
 * Builds a Facility from the lines of a text file and answers questions about its lists and picks.
 * The line reader hands each line to a FacilityReader, which checks it against what earlier lines
 * gave and adds it to the facility. A mistake ends only its own line: it is noted, reading goes
 * on, and the problems are thrown together as one FacilityError at the end, so a caller gets
 * either a facility without a noted problem or none. The command helpers turn that exception into
 * messages and a false result.
 */
#include "host/facility.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <set>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "kit/numbers.h"
#include "kit/shown_text.h"
#include "text/line_words.h"
#include "text/wrong_input.h"

namespace vorn::panelhost {

namespace {

using kit::briefQuoted;

// A control past this many properties has their names looked up in a set, so
// that a control of any number of properties is read in linear time.
constexpr std::size_t kPropertiesLookedUpInTurn = 16;

// What is wrong with the line being read.
struct LineMistake {
    // Without file name or line number; readLine adds the line and note has the file name put in.
    std::string what;
};

class FacilityReader {
  public:
    FacilityReader(const std::string& fileName, Facility& facility)
        : fileName_(fileName), facility_(facility) {}

    // Reads one line; a wrong line is noted, and the next is read as if it
    // had not been there. False once more than kMostWrongLinesTold lines were
    // wrong: no more are read.
    bool readLine(std::string_view line, int lineNumber) {
        // Kept for the maps that remember on which line an entry was first given.
        lineNumber_ = lineNumber;
        try {
            readEntry(line);
        } catch (const LineMistake& mistake) {
            note(LineFileProblem{lineNumber, mistake.what});
        }
        return wrongLines_ <= kMostWrongLinesTold;
    }

    // Notes a problem: a wrong line (told while no more than
    // kMostWrongLinesTold were), or one of the file as a whole.
    void note(const LineFileProblem& problem) {
        // The line is tested first so that a problem of the whole file, which has no line number,
        // is not counted as a wrong line. The count goes up even for the line that is not told;
        // that is how readLine knows to stop, and why the total can be one more than the problems
        // listed.
        if (problem.line > 0 && ++wrongLines_ > kMostWrongLinesTold) {
            return;
        }
        problems_.push_back(problem.told(fileName_));
    }

    // Throws the FacilityError of every problem noted, if there was one.
    void throwProblems() {
        // To be called last: the problems are moved into the exception, and the facility is
        // complete only if this returns.
        if (!problems_.empty()) {
            throw FacilityError(std::move(problems_), wrongLines_);
        }
    }

  private:
    void readEntry(std::string_view line) {
        LineWords split = splitLine(line);
        if (!split.error.empty()) {
            fail(split.error);
        }
        words_ = split.texts();
        commentWord_ = std::move(split.commentWord);
        // A blank line, or one with only a comment, is no entry and no mistake.
        if (words_.empty()) {
            return;
        }
        const std::string& keyword = words_[0];
        if (keyword == "instance") {
            readInstance();
        } else if (keyword == "name") {
            readName();
        } else if (keyword == "router") {
            readRouter();
        } else if (keyword == "source") {
            readSource();
        } else if (keyword == "crosspoint") {
            readCrosspoint();
        } else if (keyword == "control") {
            readControl();
        } else if (keyword == "list") {
            readList();
        } else if (keyword == "statesheet") {
            readStatesheet();
        } else if (keyword == "query") {
            readQuery();
        } else {
            fail("unknown entry " + briefQuoted(keyword) +
                 " (expected instance, name, router, source, crosspoint, control, list, "
                 "statesheet or query)");
        }
    }

    [[noreturn]] static void fail(const std::string& what) { throw LineMistake{what}; }

    // Both bounds count the keyword as a word, so "instance NAME DEVICE [SECOND]" is 3 to 4. An
    // unquoted '#' can be why values are missing: "statesheet Alarm #FF0000" leaves two words, so
    // the word that began the comment is passed on for a hint.
    void expectWords(std::size_t least, std::size_t most, const char* form) const {
        if (words_.size() < least || words_.size() > most) {
            const bool few = words_.size() < least;
            fail(std::string(few ? "too few" : "too many") + " values; write " + form +
                 (few ? commentHint(commentWord_) : std::string()));
        }
    }

    // Reads words_[at] without a check of its own, so expectWords must have made sure that the
    // word is there.
    std::int32_t number(std::size_t at, const char* what) const {
        const std::optional<std::int32_t> value = kit::wholeNumber<std::int32_t>(words_[at]);
        if (!value) {
            fail(kit::notAWholeNumber(what, words_[at], INT32_MIN, INT32_MAX));
        }
        return *value;
    }

    std::string where(int line) const { return " (on line " + std::to_string(line) + ")"; }

    void readInstance() {
        expectWords(3, 4, "instance NAME DEVICE [SECOND]");
        Instance instance;
        instance.name = words_[1];
        instance.device = number(2, "device");
        if (words_.size() == 4) {
            instance.second = number(3, "second value");
        }
        // Looked up before anything is stored, so the first instance of a name stays and the
        // message can point to its line. The numbers were read before this, so a wrong number is
        // told rather than the repetition.
        if (const auto seen = instanceLines_.find(instance.name); seen != instanceLines_.end()) {
            fail("instance " + briefQuoted(instance.name) + " is given twice" +
                 where(seen->second));
        }
        instanceLines_[instance.name] = lineNumber_;
        facility_.instances.push_back(std::move(instance));
    }

    void readName() {
        expectWords(5, 5, "name DEVICE TABLE INDEX TEXT");
        // The braces fix the order of evaluation from left to right, so with several wrong numbers
        // the leftmost is told.
        const NameKey key{number(1, "device"), number(2, "name table"), number(3, "index")};
        if (const auto seen = nameLines_.find(key); seen != nameLines_.end()) {
            fail("entry " + words_[3] + " of name table " + words_[2] + " of device " + words_[1] +
                 " is given twice" + where(seen->second));
        }
        nameLines_[key] = lineNumber_;
        facility_.names[key] = words_[4];
    }

    void readRouter() {
        expectWords(2, 3, "router DEVICE [LABEL]");
        const std::int32_t device = number(1, "device");
        if (const auto seen = routerLines_.find(device); seen != routerLines_.end()) {
            fail("router " + words_[1] + " is given twice" + where(seen->second));
        }
        routerLines_[device] = lineNumber_;
        Router& router = facility_.routers[device];
        router.device = device;
        router.label = words_.size() == 3 ? words_[2] : std::string();
    }

    // Finds the router that a source or crosspoint line belongs to. The router line must have been
    // read without a mistake before it; if that line was wrong, the lines that depend on it are
    // reported as well. The reference stays good while routers are added, as a std::map does not
    // move its elements.
    Router& routerOf(std::size_t at) {
        const std::int32_t device = number(at, "device");
        const auto found = facility_.routers.find(device);
        if (found == facility_.routers.end()) {
            fail("no router " + words_[at] + " is given above; add \"router " + words_[at] +
                 "\" first");
        }
        return found->second;
    }

    void readSource() {
        expectWords(4, 4, "source DEVICE INDEX NAME");
        Router& router = routerOf(1);
        const std::int32_t index = number(2, "source");
        // emplace leaves an existing name as it is and says so, which makes the insertion itself
        // the test for a repetition.
        if (!router.sourceNames.emplace(index, words_[3]).second) {
            fail("source " + words_[2] + " of router " + words_[1] + " is named twice");
        }
    }

    void readCrosspoint() {
        expectWords(4, 4, "crosspoint DEVICE DESTINATION SOURCE");
        Router& router = routerOf(1);
        const std::int32_t destination = number(2, "destination");
        const std::int32_t source = number(3, "source");
        if (!router.crosspoints.emplace(destination, source).second) {
            fail("destination " + words_[2] + " of router " + words_[1] + " is given twice");
        }
    }

    void readControl() {
        // The upper bound is the line's own length, so any number of properties is accepted and
        // only too few words can fail.
        expectWords(3, words_.size(), "control PANEL ID [PROPERTY=VALUE ...]");
        // Found by name, so that reading stays linear in the lines of the file.
        const auto [place, added] = controlPlaces_.try_emplace(ControlName{words_[1], words_[2]},
                                                               facility_.controls.size());
        if (added) {
            facility_.controls.push_back(Control{words_[1], words_[2], {}});
        }
        // Taken after the push_back, which could have moved the controls; nothing in the loop adds
        // another, so it stays good.
        Control* control = &facility_.controls[place->second];
        for (std::size_t i = 3; i < words_.size(); ++i) {
            const std::string& assignment = words_[i];
            // Only the first '=' divides: "label=a=b" gives property "label" the value "a=b", and
            // "label=" gives it an empty value. "=a" has no property name and is refused.
            const std::size_t equals = assignment.find('=');
            if (equals == std::string::npos || equals == 0) {
                // A comment can have cut off only the last word of the line, so the hint is given
                // for that one alone.
                const bool last = i + 1 == words_.size();
                fail(briefQuoted(assignment) + " is not PROPERTY=VALUE" +
                     (last ? commentHint(commentWord_) : std::string()));
            }
            std::string property = assignment.substr(0, equals);
            if (!addsProperty(place->second, *control, property)) {
                fail("property " + briefQuoted(property) + " of control " +
                     briefQuoted(control->id) + " is given twice");
            }
            control->properties.emplace_back(std::move(property), assignment.substr(equals + 1));
        }
    }

    // Whether `property` is new to `control`, the control at `place`; a new
    // one is remembered where the control's properties are many.
    bool addsProperty(std::size_t place, const Control& control, const std::string& property) {
        // With fewer than 16 properties a scan is enough. The 17th finds the set empty, fills it
        // with the 16 names already there and then adds its own; later ones need only the
        // insertion. This holds because readControl stores a property exactly when this returns
        // true, so set and control keep the same names.
        if (control.properties.size() < kPropertiesLookedUpInTurn) {
            return std::none_of(control.properties.begin(), control.properties.end(),
                                [&property](const auto& known) { return known.first == property; });
        }
        std::set<std::string>& names = manyProperties_[place];
        if (names.empty()) {
            for (const auto& known : control.properties) {
                names.insert(known.first);
            }
        }
        return names.insert(property).second;
    }

    void readList() {
        expectWords(3, 5, "list PANEL ID [DEVICE TABLE]");
        // Four words pass the range above but give a DEVICE without its TABLE.
        if (words_.size() == 4) {
            fail("a list's names need both DEVICE and TABLE; write list PANEL ID [DEVICE TABLE]");
        }
        ListControl list{words_[1], words_[2], std::nullopt};
        if (words_.size() == 5) {
            list.names = NameTable{number(3, "device"), number(4, "name table")};
        }
        // The panel alone is the key, so a second list line for a panel is refused even with the
        // same ID. The panel and ID are copied here, which leaves the list whole for the move
        // below.
        if (const auto [known, added] = listOnPanel_.try_emplace(list.panel, list.id); !added) {
            fail("panel " + briefQuoted(list.panel) +
                 " has a list already: " + briefQuoted(known->second));
        }
        facility_.lists.push_back(std::move(list));
    }

    // A colour is a name of letters or "#" and six hexadecimal digits, so that
    // what the page is told to paint is a colour and nothing else.
    static bool isColour(const std::string& text) {
        // "#12AB9f" passes here. "#FFF" is too short, goes on to the test for letters and fails
        // there on its '#'. The casts matter: the character functions are undefined for negative
        // values, which a plain char may hold.
        if (text.size() == 7 && text[0] == '#') {
            return std::all_of(text.begin() + 1, text.end(),
                               [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
        }
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return std::isalpha(static_cast<unsigned char>(c));
        });
    }

    void readStatesheet() {
        expectWords(3, 3, "statesheet NAME COLOUR");
        if (!isColour(words_[2])) {
            fail("colour " + briefQuoted(words_[2]) +
                 " is neither a colour name of letters nor \"#RRGGBB\"");
        }
        if (!facility_.statesheetColours.emplace(words_[1], words_[2]).second) {
            fail("statesheet " + briefQuoted(words_[1]) + " is given a colour twice");
        }
    }

    void readQuery() {
        expectWords(2, 2, "query TEXT");
        // The set only finds repetitions; the vector keeps the queries in file order.
        if (!queryTexts_.insert(words_[1]).second) {
            fail("query " + briefQuoted(words_[1]) + " is given twice");
        }
        facility_.queries.push_back(words_[1]);
    }

    // This and the facility are held by reference, so both must outlive the reader.
    const std::string& fileName_;
    Facility& facility_;
    int lineNumber_ = 0;
    // The words of the line being read, its keyword at 0; the read methods take their values from
    // here, and the next line that splits replaces them.
    std::vector<std::string> words_;
    std::string commentWord_;
    // Line numbers by key, for the "given twice" messages only; they are not part of the facility.
    std::map<std::string, int> instanceLines_;
    std::map<NameKey, int> nameLines_;
    std::map<std::int32_t, int> routerLines_;
    std::map<ControlName, std::size_t> controlPlaces_;
    std::map<std::size_t, std::set<std::string>> manyProperties_;  // by control place
    std::map<std::string, std::string> listOnPanel_;               // panel -> list id
    std::set<std::string> queryTexts_;
    std::vector<std::string> problems_;
    std::size_t wrongLines_ = 0;
};

// Reads every line `read` gives into a facility, then throws the problems of
// the lines and of the file, if there were any.
template <class Read>
Facility readLinesOf(const std::string& fileName, const Read& read) {
    Facility facility;
    FacilityReader reader(fileName, facility);
    // The result is a problem of the file as a whole, or nothing; wrong lines reach the reader
    // through the callback, whose false asks for no more lines.
    const std::optional<LineFileProblem> problem = read(
        [&reader](std::string_view line, int number) { return reader.readLine(line, number); });
    // Noted before the throw, so that a problem of the file is told along with the wrong lines
    // found until then.
    if (problem) {
        reader.note(*problem);
    }
    reader.throwProblems();
    return facility;
}

constexpr char kNoun[] = "facility file";

// The host's button command for a pick begins with it.
constexpr std::string_view kPickPrefix = "index=";

}  // namespace

std::string pickCommand(const std::string& entry) {
    return std::string(kPickPrefix) + entry;
}

std::optional<std::int32_t> pickedEntry(std::string_view command) {
    // substr shortens rather than throws when the command is shorter than the prefix, so an empty
    // command is simply no pick. "index=7" gives 7, and "index=x" gives nullopt because the rest
    // is no whole number.
    if (command.substr(0, kPickPrefix.size()) != kPickPrefix) {
        return std::nullopt;
    }
    return kit::wholeNumber<std::int32_t>(command.substr(kPickPrefix.size()));
}

// A declared list wins over any control with a "select" property, so the controls are searched
// only after all the lists. A list found that way has no name table, and entriesOf gives no
// entries for it.
std::optional<ListControl> Facility::listOn(const std::string& panel) const {
    for (const ListControl& list : lists) {
        if (list.panel == panel) {
            return list;
        }
    }
    for (const Control& control : controls) {
        for (const auto& property : control.properties) {
            if (control.panel == panel && property.first == "select") {
                return ListControl{control.panel, control.id, std::nullopt};
            }
        }
    }
    return std::nullopt;
}

std::map<std::int32_t, std::string> Facility::entriesOf(const ListControl& list) const {
    std::map<std::int32_t, std::string> entries;
    if (list.names) {
        const auto [device, table] = *list.names;
        // Keys sort by device, then table, then index, so the entries of one table lie side by
        // side. The search starts at the lowest possible index and ends at the first key of
        // another table or device: for device 7, table 2, it begins at {7, 2, INT32_MIN} and stops
        // at, say, {7, 3, 0}.
        for (auto it = names.lower_bound({device, table, INT32_MIN});
             it != names.end() && std::get<0>(it->first) == device &&
             std::get<1>(it->first) == table;
             ++it) {
            entries[std::get<2>(it->first)] = it->second;
        }
    }
    return entries;
}

FacilityError::FacilityError(std::vector<std::string> problems, std::size_t wrongLines)
    : std::runtime_error([&problems] {
          // The base class is built before the members, so the joined text is made while the
          // problems are still here; the move into problems_ comes after. Two problems "a" and "b"
          // give "a", a line break and "b".
          std::string text;
          for (const std::string& problem : problems) {
              text += (text.empty() ? "" : "\n") + problem;
          }
          return text;
      }()),
      problems_(std::move(problems)),
      wrongLines_(wrongLines) {}

Facility readFacility(std::istream& in, const std::string& fileName, const LineLimits& limits) {
    return readLinesOf(
        fileName, [&](const LineSink& sink) { return readLineStream(in, kNoun, sink, limits); });
}

Facility loadFacility(const std::string& path) {
    return readLinesOf(path, [&](const LineSink& sink) { return readLineFile(path, kNoun, sink); });
}

bool loadFacilityOption(const std::string& path, Facility& facility) {
    if (path.empty()) {
        return true;
    }
    try {
        // Assigned only once loading has succeeded; after a failure the caller's facility is as it
        // was.
        facility = loadFacility(path);
    } catch (const FacilityError& error) {
        for (const std::string& problem : error.problems()) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            noteWrongInput(problem);
        }
        // Zero when only the file as a whole is wrong, for example when it cannot be opened; a
        // count of lines would then say nothing.
        if (error.wrongLines() > 0) {
            const std::string count = linesThatCannotBeRead(error.wrongLines());
            std::fprintf(stderr, "panel-host: the facility file has %s; nothing was run\n",
                         count.c_str());
            noteWrongInput("the facility file has " + count + "; nothing was run");
        }
        return false;
    }
    return true;
}

bool checkFacilityOption(const std::string& path) {
    bool readable = false;
    {
        // The inner block ends the facility's life before the trim below, which can give back only
        // memory that is already freed.
        Facility facility;
        readable = loadFacilityOption(path, facility);
    }
#if defined(__GLIBC__)
    // The many small blocks of a large facility, freed, go back to the system
    // rather than stay with the process for its life.
    malloc_trim(0);
#endif
    return readable;
}

}  // namespace vorn::panelhost
