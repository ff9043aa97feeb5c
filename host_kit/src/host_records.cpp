/*
 * Builds the records that the panel reads for button and revertive events, either in objects that
 * own their bytes or in single blocks lent from a HostMemory. Each lending function works out the
 * size, reserves the block, fills it through space.bytes and lends it last, because the host may
 * be unable to write afterwards. Pointers stored in a block are made from space.lent, since the
 * panel may see the block at another address than the one the host writes to.
 */
#include "kit/host_records.h"

#include <cstddef>
#include <cstring>

namespace vorn::kit {

ButtonEventRecord::ButtonEventRecord(std::string panel, std::string id, const std::string& command)
    : panel_(std::move(panel)), id_(std::move(id)), parsed_(command.c_str()), record_() {
    // These pointers lead to this object's own members, so the record is good only while the
    // object lives and stays where it is. They are set here because the members must exist first.
    record_.panel = panel_.c_str();
    record_.id = id_.c_str();
    record_.parsedCommand = &parsed_;
}

namespace {

// The bytes of a revertive record, `text` inline: 16 bytes of head, the text,
// its NUL. The bytes the panel does not read are zero.
std::size_t revertiveSize(std::string_view text) {
    // With the 16-byte head, the text "ab" takes 19 bytes.
    return kRevertiveTextOffset + text.size() + 1;
}

void writeRevertive(void* where, std::int32_t device, std::int32_t index, std::string_view text) {
    char* const bytes = static_cast<char*>(where);
    // Clears the head before the fields go in, so that the gaps between them are zero as well.
    std::memset(bytes, 0, kRevertiveTextOffset);
    std::memcpy(bytes + offsetof(RevertiveRecord, device), &device, sizeof device);
    std::memcpy(bytes + offsetof(RevertiveRecord, index), &index, sizeof index);
    std::memcpy(bytes + kRevertiveTextOffset, text.data(), text.size());
    // A string_view need not end in a NUL, so it is written separately.
    bytes[kRevertiveTextOffset + text.size()] = '\0';
}

}  // namespace

RevertiveEventRecord::RevertiveEventRecord(std::int32_t device, std::int32_t index,
                                           std::string_view text)
    : bytes_(revertiveSize(text)) {
    writeRevertive(bytes_.data(), device, index, text);
}

void* timerData(std::int32_t id) noexcept {
    // The number itself travels as the pointer value, which must not be dereferenced. Widening
    // first keeps the sign of a negative id.
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}

namespace {

std::size_t roundedUp(std::size_t value, std::size_t alignment) {
    // Rounds 20 up to 24 for alignment 8 and leaves 24 as it is. The alignment must not be 0.
    return (value + alignment - 1) / alignment * alignment;
}

// `text` of the host's own ParsedCommand moved to where its copy lies in
// the block; the shared empty text stays where it is.
const char* movedText(const char* text, const ParsedCommand& parsed, std::size_t length,
                      const char* copy) {
    // The end is included, because an empty text can point at the closing NUL at buffer + length.
    if (parsed.buffer == nullptr || text < parsed.buffer || text > parsed.buffer + length) {
        return text;
    }
    return copy + (text - parsed.buffer);
}

}  // namespace

LentBlock lendButton(HostMemory& memory, const std::string& panel, const std::string& id,
                     const std::string& command) {
    const ParsedCommand parsed(command.c_str());
    // The command's copy holds NULs where the parser cut it.
    const std::size_t length = std::strlen(command.c_str());
    const std::size_t copyBytes = parsed.buffer == nullptr ? 0 : length + 1;
    // The ParsedCommand needs its alignment, so there may be a gap after the record. The texts
    // behind it are characters and follow one another without gaps.
    const std::size_t parsedAt = roundedUp(sizeof(ButtonRecord), alignof(ParsedCommand));
    const std::size_t panelAt = parsedAt + sizeof(ParsedCommand);
    const std::size_t idAt = panelAt + panel.size() + 1;
    const std::size_t copyAt = idAt + id.size() + 1;
    const std::size_t size = copyAt + copyBytes;
    const BlockSpace space = memory.reserve(size, alignof(ParsedCommand), "the button record");
    // Listed in ascending order of offset, as the search for a part's name needs it.
    memory.nameParts(space.id, {{0, "the record"},
                                {parsedAt, "its parsed command"},
                                {panelAt, "its panel text"},
                                {idAt, "its control id"},
                                {copyAt, "its command text"}});
    std::memcpy(space.bytes + panelAt, panel.c_str(), panel.size() + 1);
    std::memcpy(space.bytes + idAt, id.c_str(), id.size() + 1);
    const char* copy = space.lent + copyAt;
    if (copyBytes > 0) {
        std::memcpy(space.bytes + copyAt, parsed.buffer, copyBytes);
    }
    // The block's ParsedCommand: the host's, with its texts in the block and
    // its unused bytes zero.
    std::memset(space.bytes, 0, panelAt);
    ParsedCommand* lentParsed = reinterpret_cast<ParsedCommand*>(space.bytes + parsedAt);
    lentParsed->partCount = parsed.partCount;
    lentParsed->hasValue = parsed.hasValue;
    lentParsed->command = movedText(parsed.command, parsed, length, copy);
    lentParsed->value = movedText(parsed.value, parsed, length, copy);
    // Goes through all entries, not just partCount of them, so that none is left null by the
    // clearing or points into the host's buffer, which is not part of the block.
    for (int i = 0; i < ParsedCommand::MAX_PARTS; ++i) {
        lentParsed->parts[i] = movedText(parsed.parts[i], parsed, length, copy);
    }
    lentParsed->buffer = copyBytes > 0 ? const_cast<char*>(copy) : nullptr;
    ButtonRecord record{};
    record.panel = space.lent + panelAt;
    record.id = space.lent + idAt;
    record.parsedCommand = reinterpret_cast<const ParsedCommand*>(space.lent + parsedAt);
    // Put together in a local record first and then copied to the start of the block, where the
    // panel expects it.
    std::memcpy(space.bytes, &record, sizeof record);
    memory.lend(space.id);
    return LentBlock(memory, space);
}

LentBlock lendRevertive(HostMemory& memory, std::int32_t device, std::int32_t index,
                        std::string_view text) {
    const BlockSpace space =
        memory.reserve(revertiveSize(text), alignof(RevertiveRecord), "the revertive record");
    memory.nameParts(space.id, {{0, "the record"}, {kRevertiveTextOffset, "its text"}});
    writeRevertive(space.bytes, device, index, text);
    memory.lend(space.id);
    return LentBlock(memory, space);
}

LentBlock lendZeroRecord(HostMemory& memory, std::size_t size) {
    // The strictest ordinary alignment, since the type of the record is not known here. In guarded
    // memory this can leave a few bytes between the block and the inaccessible page.
    const BlockSpace space = memory.reserve(size, alignof(std::max_align_t), "the host record");
    std::memset(space.bytes, 0, size);
    memory.lend(space.id);
    return LentBlock(memory, space);
}

}  // namespace vorn::kit
