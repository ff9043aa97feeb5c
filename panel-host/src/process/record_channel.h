// The records of the protocol (process/records.h) on their way: written to a
// descriptor by one writer, each whole, and read from one as they come.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "process/records.h"

namespace vorn::panelhost {

// Where a writer's records go: a descriptor, and where the reader waits on
// one of its own, the doorbell that wakes it: records then go into the
// channel without waking the reader, which is woken when the channel is
// full or a record must be read at once.
struct RecordChannel {
    int descriptor = -1;  // -1: nothing is written
    int doorbell = -1;    // -1: the reader waits on the channel itself
};

class RecordWriter {
  public:
    enum class Flushing {
        eachRecord,  // each record is written at once
        whenAsked,   // records are held until flush(), or until they fill the buffer
    };

    // To `channel`; the writer closes neither descriptor. With a doorbell,
    // each record of eachRecord rings it.
    RecordWriter(RecordChannel channel, Flushing flushing);
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    bool enabled() const noexcept { return channel_.descriptor >= 0; }
    // From any thread. False once a record is lost (the other side has gone).
    bool write(RecordTag tag, std::initializer_list<std::string_view> fields);
    bool write(RecordTag tag, const std::vector<std::string_view>& fields);
    // As write(), but with eachRecord the doorbell is not rung for it: the
    // reader takes it with the next record that rings, or once the channel
    // is full. For records that come often and need not be read at once.
    bool writeUnrung(RecordTag tag, std::initializer_list<std::string_view> fields);
    bool flush();

    // As the process dies, with the system's own calls only: the records
    // held, whole, and then `bytes`.
    void writeAsItDies(const char* bytes, std::size_t size) noexcept;

  private:
    bool add(RecordTag tag, const std::string_view* fields, std::size_t count, bool rung);
    bool flushLocked();

    RecordChannel channel_;
    Flushing flushing_;
    std::mutex mutex_;
    std::string line_;  // the record being made
    std::unique_ptr<char[]> held_;
    volatile std::size_t heldBytes_ = 0;  // whole records only
    volatile bool writingHeld_ = false;   // the held records are on their way
    bool lost_ = false;
};

class RecordReader {
  public:
    enum class Read { some, nothingYet, ended };

    // Reads what `descriptor` holds; where it holds nothing, waits for some,
    // unless the descriptor does not block (nothingYet).
    Read readSome(int descriptor);
    // Bytes read elsewhere.
    void add(const char* bytes, std::size_t size) { received_.append(bytes, size); }
    // The next whole record read, into `record`; false when there is none.
    bool next(Record& record);

  private:
    std::string received_;
    std::size_t start_ = 0;  // of the first record not yet given
};

// Writes all of `bytes` to the channel, with the system's own calls only;
// false when it cannot. A channel that is full rings its doorbell, and the
// write waits for room.
bool writeAll(const RecordChannel& channel, const char* bytes, std::size_t size) noexcept;

}  // namespace vorn::panelhost
