/*
 * Turns a record into one line of text and back. Both directions work from a single table,
 * expanded from the same list as the RecordTag values, so a record added to that list is known to
 * writer and reader alike. Escaping leaves raw tabs and line ends as separators only, which lets
 * the reader split a line before it unescapes the fields.
 */
#include "process/records.h"

namespace vorn::panelhost {

namespace {

struct RecordForm {
    RecordTag tag;
    std::string_view name;
    std::size_t fixed;
    std::size_t group;
};

constexpr RecordForm kForms[] = {
#define VORN_RECORD_FORM(tag, name, fixed, group) {RecordTag::tag, name, fixed, group},
    VORN_CHILD_RECORDS(VORN_RECORD_FORM)
#undef VORN_RECORD_FORM
};

const RecordForm& formOf(RecordTag tag) {
    for (const RecordForm& form : kForms) {
        if (form.tag == tag) {
            return form;
        }
    }
    // Reached only by a value that is no named RecordTag, as the table has a row for each.
    return kForms[0];
}

bool fieldsFit(const RecordForm& form, std::size_t count) {
    // Must come first: the subtraction below is unsigned and would wrap. For coverage (1 fixed,
    // groups of 3), 1 or 4 fields fit and 5 do not.
    if (count < form.fixed) {
        return false;
    }
    return form.group == 0 ? count == form.fixed : (count - form.fixed) % form.group == 0;
}

void appendEscaped(std::string& line, std::string_view field) {
    // Start of the run not yet copied; runs without escapes are appended whole.
    std::size_t plain = 0;
    for (std::size_t at = 0; at < field.size(); ++at) {
        const char c = field[at];
        const char* escape = c == '\\'   ? "\\\\"
                             : c == '\t' ? "\\t"
                             : c == '\n' ? "\\n"
                             : c == '\r' ? "\\r"
                                         : nullptr;
        if (escape != nullptr) {
            line.append(field.data() + plain, at - plain);
            line += escape;
            plain = at + 1;
        }
    }
    line.append(field.data() + plain, field.size() - plain);
}

// The text of a field, its escapes read; a backslash before anything else
// stands for itself.
void unescape(std::string_view field, std::string& text) {
    text.clear();
    for (std::size_t at = 0; at < field.size(); ++at) {
        const char next = at + 1 < field.size() ? field[at + 1] : '\0';
        const char escaped = next == 't'    ? '\t'
                             : next == 'n'  ? '\n'
                             : next == 'r'  ? '\r'
                             : next == '\\' ? '\\'
                                            : '\0';
        if (field[at] == '\\' && escaped != '\0') {
            text += escaped;
            // Skips the character just used, so an escaped backslash followed by t gives a
            // backslash and a t, not a tab.
            ++at;
        } else {
            text += field[at];
        }
    }
}

}  // namespace

// Does not check the count against the tag's form; readRecord() refuses a record that does not
// fit.
void appendRecord(std::string& line, RecordTag tag, const std::string_view* fields,
                  std::size_t count) {
    line += formOf(tag).name;
    for (std::size_t at = 0; at < count; ++at) {
        line += '\t';
        appendEscaped(line, fields[at]);
    }
    line += '\n';
}

bool readRecord(std::string_view line, Record& record) {
    const std::size_t tab = line.find('\t');
    const std::string_view name = line.substr(0, tab);
    const RecordForm* form = nullptr;
    for (const RecordForm& known : kForms) {
        form = known.name == name ? &known : form;
    }
    if (form == nullptr) {
        return false;
    }
    std::size_t count = 0;
    for (std::size_t start = tab; start != std::string_view::npos; ++count) {
        const std::size_t end = line.find('\t', start + 1);
        // Strings from the record read before are reused, and resize() below drops those left
        // over.
        if (record.fields.size() <= count) {
            record.fields.emplace_back();
        }
        // For the last field end is npos, and substr cuts the huge length down to what is left. A
        // tab at the very end gives an empty field, which counts.
        unescape(line.substr(start + 1, end - start - 1), record.fields[count]);
        start = end;
    }
    record.fields.resize(count);
    record.tag = form->tag;
    // By now the record has been overwritten, even when this is false.
    return fieldsFit(*form, count);
}

}  // namespace vorn::panelhost
