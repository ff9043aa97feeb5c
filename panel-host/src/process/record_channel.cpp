/*
 * Carries records over a descriptor as plain bytes, with a line end as the only mark between them.
 * Going out, a record is formed in one reused line under the mutex, then either written at once or
 * gathered in a buffer that is emptied by flush() or when the next record does not fit. Coming in,
 * readSome() appends what a single read gives, wherever that cuts a record, and next() takes whole
 * lines out until it returns false.
 */
#include "process/record_channel.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace vorn::panelhost {

namespace {

// The records a writer holds before it writes them.
constexpr std::size_t kHeldBytes = 64 * 1024;

// Wakes the reader; a doorbell already rung stays rung.
void ring(int doorbell) noexcept {
#if !defined(_WIN32)
    if (doorbell >= 0) {
        const char bell = 1;
        [[maybe_unused]] const ssize_t rung = ::write(doorbell, &bell, 1);
    }
#else
    (void)doorbell;
#endif
}

}  // namespace

bool writeAll(const RecordChannel& channel, const char* bytes, std::size_t size) noexcept {
    while (size > 0) {
#if defined(_WIN32)
        const int written = _write(channel.descriptor, bytes, static_cast<unsigned>(size));
#else
        const ssize_t written = ::write(channel.descriptor, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno == EAGAIN) {
            // Full: the reader is woken, and the write goes on once there is room.
            ring(channel.doorbell);
            // What poll returns is not looked at: the next write tells whether there is room or
            // the channel has failed.
            pollfd room{channel.descriptor, POLLOUT, 0};
            ::poll(&room, 1, -1);
            continue;
        }
#endif
        if (written <= 0) {
            return false;
        }
        // A short write is no failure; the loop goes on with the rest.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

RecordWriter::RecordWriter(RecordChannel channel, Flushing flushing)
    : channel_(channel), flushing_(flushing) {
    if (flushing_ == Flushing::whenAsked && enabled()) {
        held_ = std::make_unique<char[]>(kHeldBytes);
    }
}

bool RecordWriter::write(RecordTag tag, std::initializer_list<std::string_view> fields) {
    return add(tag, fields.begin(), fields.size(), true);
}

bool RecordWriter::write(RecordTag tag, const std::vector<std::string_view>& fields) {
    return add(tag, fields.data(), fields.size(), true);
}

bool RecordWriter::writeUnrung(RecordTag tag, std::initializer_list<std::string_view> fields) {
    return add(tag, fields.begin(), fields.size(), false);
}

bool RecordWriter::add(RecordTag tag, const std::string_view* fields, std::size_t count,
                       bool rung) {
    // A writer without a channel reports success, since nothing was lost.
    if (!enabled()) {
        return true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    line_.clear();
    appendRecord(line_, tag, fields, count);
    if (!held_) {
        // lost_ stays set: after a failed write this line and flushLocked() send nothing more, so
        // no later record is joined to the torn end of an earlier one.
        lost_ = lost_ || !writeAll(channel_, line_.data(), line_.size());
        if (rung) {
            ring(channel_.doorbell);
        }
        return !lost_;
    }
    if (heldBytes_ + line_.size() > kHeldBytes) {
        flushLocked();
    }
    // A record larger than the whole buffer goes straight out. The test above was then true as
    // well, so what was held has gone first and the order is kept.
    if (line_.size() > kHeldBytes) {
        lost_ = lost_ || !writeAll(channel_, line_.data(), line_.size());
        return !lost_;
    }
    std::memcpy(held_.get() + heldBytes_, line_.data(), line_.size());
    // The record is whole before it counts as held, for writeAsItDies.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    heldBytes_ = heldBytes_ + line_.size();
    return !lost_;
}

bool RecordWriter::flush() {
    if (!held_) {
        return !lost_;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return flushLocked();
}

bool RecordWriter::flushLocked() {
    if (heldBytes_ > 0) {
        // Set before the first byte goes and cleared only once heldBytes_ is 0, so that a signal
        // handler interrupting this thread in between does not send the buffer again.
        writingHeld_ = true;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        lost_ = lost_ || !writeAll(channel_, held_.get(), heldBytes_);
        // Emptied even when the write failed, as add() copies into the buffer after this without
        // testing for room again.
        heldBytes_ = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        writingHeld_ = false;
    }
    return !lost_;
}

// Takes no lock, because the dying thread may itself hold mutex_; the volatile members and the
// fences stand in for it.
void RecordWriter::writeAsItDies(const char* bytes, std::size_t size) noexcept {
    if (!enabled()) {
        return;
    }
    // Held records that are on their way already are not written twice.
    if (held_ && !writingHeld_ && heldBytes_ > 0) {
        writeAll(channel_, held_.get(), heldBytes_);
        heldBytes_ = 0;
    }
    writeAll(channel_, bytes, size);
}

RecordReader::Read RecordReader::readSome(int descriptor) {
    char block[65536];
    for (;;) {
#if defined(_WIN32)
        const int got = _read(descriptor, block, sizeof block);
#else
        const ssize_t got = ::read(descriptor, block, sizeof block);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Read::nothingYet;
        }
#endif
        if (got <= 0) {
            return Read::ended;
        }
        add(block, static_cast<std::size_t>(got));
        return Read::some;
    }
}

bool RecordReader::next(Record& record) {
    for (;;) {
        const std::size_t end = received_.find('\n', start_);
        if (end == std::string::npos) {
            // Dropping the records already given only here spares moving the text for each one.
            // With "idle\nste" received, the first call gives idle and sets start_ to 5; the
            // second finds no line end, erases 5 characters and keeps "ste" for the next read.
            received_.erase(0, start_);
            start_ = 0;
            return false;
        }
        const std::string_view line(received_.data() + start_, end - start_);
        start_ = end + 1;
        if (readRecord(line, record)) {
            return true;
        }
    }
}

}  // namespace vorn::panelhost
